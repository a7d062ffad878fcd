#include <cstdio>
#include <memory>
#include <vector>
#include <sys/stat.h>
#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

#include "AsciiParser.h"
#include "BinaryParser.h"
#include "NodeTree.h"
#include "ParseError.h"
#include "SceneBuilder.h"
#include "fbxr/fbxr.h"

namespace fbxr {

namespace {

// Opened without blocking and checked again on the open file: a path that became a named pipe after
// the check above must not make the open wait for a writer forever. `st` becomes the opened file's
// own status, so its size is that of the file read, not of whatever the path named before.
std::FILE* openRegularFile(const std::string& path, struct stat& st)
{
#if defined(_WIN32)
    (void)st;
    return std::fopen(path.c_str(), "rb");
#else
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    std::FILE* file = fdopen(fd, "rb");
    if (!file)
        ::close(fd);
    return file;
#endif
}

bool parseTree(std::span<const std::byte> data, Tree& tree, Error& error)
{
    error = Error{};
    if (data.empty()) {
        error.type = ErrorType::EmptyFile;
        error.description = kEmptyFile;
        error.detail = "The file has no bytes";
        return false;
    }
    return hasBinaryMagic(data) ? parseBinary(data, tree, error) : parseAscii(data, tree, error);
}

std::unique_ptr<Scene> sceneFromTree(Tree& tree, Error& error)
{
    auto scene = std::make_unique<Scene>();
    if (!buildScene(tree, *scene, error))
        return nullptr;
    updateSceneDerived(*scene);
    return scene;
}

} // namespace

std::unique_ptr<Scene> loadMemory(std::span<const std::byte> data, Error& error)
{
    Tree tree;
    if (!parseTree(data, tree, error))
        return nullptr;
    return sceneFromTree(tree, error);
}

std::unique_ptr<Scene> loadFile(const std::string& path, Error& error)
{
    error = Error{};
    auto notFound = [&](const std::string& why) {
        error.type = ErrorType::FileNotFound;
        error.description = kFileNotFound;
        error.info = path;
        error.detail = why + " " + path;
        return nullptr;
    };
    // Only regular files: a folder or a device named like a scene must not reach the parser.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return notFound("Cannot open");
    if (!S_ISREG(st.st_mode))
        return notFound("Not a regular file:");
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(openRegularFile(path, st), &std::fclose);
    if (!file)
        return notFound("Cannot open (or no longer a regular file)");
    // The size comes from the file system, not from the file's contents; a file that shrinks while
    // it is read is cut to what was read.
    DecodedVector<char> bytes(static_cast<std::size_t>(st.st_size)); // filled by the read, not zeroed first
    const std::size_t got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), file.get());
    if (std::ferror(file.get())) {
        error = makeError("Read error on " + path);
        return nullptr;
    }
    bytes.resize(got);
    Tree tree;
    if (!parseTree(std::as_bytes(std::span<const char>(bytes)), tree, error))
        return nullptr;
    // The tree holds copies of everything the scene needs: give the file's bytes back first.
    DecodedVector<char>().swap(bytes);
    return sceneFromTree(tree, error);
}

} // namespace fbxr
