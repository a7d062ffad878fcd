#pragma once

#include <stdexcept>
#include <string>

namespace abcread {

// Every failure after an archive has been opened (damaged structure, bad sample, wrong property type)
// is thrown as this type. The message says what failed and where: an object path, a property name or
// a byte offset in the file.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace abcread
