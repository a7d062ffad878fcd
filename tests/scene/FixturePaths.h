#pragma once

// Where the Alembic fixtures and their expected results are: the project's test data first, the
// shared fixture folder beside the checkout second (it also holds the big files).

#include <string>

namespace scenetest {

// Full path of an Alembic fixture file, or empty when neither place has it.
std::string alembicFixture(const std::string& fileName);
// Full path of an expected-result file (or index.json), or empty when neither place has it.
std::string alembicExpected(const std::string& fileName);
// A fresh, empty directory for files a test writes.
std::string scratchDirectory(const std::string& name);

} // namespace scenetest
