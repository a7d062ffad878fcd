#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace abcread {

// Key/value pairs of an object or property header, parsed from "k1=v1;k2=v2".
// Parsing stops quietly at the first malformed segment (pairs read so far are kept), and the first
// occurrence of a repeated key wins: files written by other tools must still be readable.
class MetaData {
public:
    MetaData() = default;
    static MetaData parse(std::string_view text);

    // The value stored under key, empty when absent (absent and empty cannot be told apart).
    std::string get(std::string_view key) const;
    bool contains(std::string_view key) const;
    const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }

private:
    std::vector<std::pair<std::string, std::string>> entries_;
};

} // namespace abcread
