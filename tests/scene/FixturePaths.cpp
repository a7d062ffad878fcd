/*
 * Looks up fixture files first in the project's test data and then in the build's data directory,
 * and returns an empty string when neither holds a regular file. Expected-result files are looked
 * up only under the test data. ScratchDirectory names a temporary directory after the test and the
 * process id, clears any leftover of that name, creates it, and removes it with its contents on
 * destruction.
 */
#include "FixturePaths.h"

#include <filesystem>

#include <unistd.h>

namespace fs = std::filesystem;

namespace scenetest {

namespace {

std::string firstExisting(const fs::path& a, const fs::path& b)
{
    // Errors go into ec, so a path that cannot be checked counts as absent instead of throwing.
    std::error_code ec;
    if (fs::is_regular_file(a, ec))
        return a.string();
    if (fs::is_regular_file(b, ec))
        return b.string();
    return {};
}

} // namespace

std::string alembicFixture(const std::string& fileName)
{
    return firstExisting(fs::path(VELMAR_TEST_DATA_DIR) / "alembic" / fileName,
                         fs::path(VELMAR_BUILT_DATA_DIR) / "alembic" / fileName);
}

std::string alembicExpected(const std::string& fileName)
{
    std::error_code ec;
    const fs::path path = fs::path(VELMAR_TEST_DATA_DIR) / "alembic" / "expected" / fileName;
    return fs::is_regular_file(path, ec) ? path.string() : std::string();
}

ScratchDirectory::ScratchDirectory(const std::string& name)
    : path_((fs::temp_directory_path() / ("velmar_scene_tests_" + name + "_" + std::to_string(getpid()))).string())
{
    std::error_code ec;
    fs::remove_all(path_, ec);
    fs::create_directories(path_);
}

ScratchDirectory::~ScratchDirectory()
{
    std::error_code ec;
    fs::remove_all(path_, ec);
}

} // namespace scenetest
