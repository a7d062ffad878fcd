#pragma once

// Where the Alembic fixtures and their expected results are: the project's test data, and for the
// big grid the copy the build unpacks.

#include <string>

namespace scenetest {

// Full path of an Alembic fixture file, or empty when no such file is there.
std::string alembicFixture(const std::string& fileName);
// Full path of an expected-result file (or index.json), or empty when there is none.
std::string alembicExpected(const std::string& fileName);
// A fresh, empty directory for the files a test writes, removed with everything in it when the
// object goes (also when the test fails).
class ScratchDirectory {
public:
    explicit ScratchDirectory(const std::string& name);
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::string& path() const { return path_; }
    // The path of a file in it.
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

} // namespace scenetest
