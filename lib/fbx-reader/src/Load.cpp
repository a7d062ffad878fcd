#include <fstream>
#include <iterator>

#include "AsciiParser.h"
#include "BinaryParser.h"
#include "ParseError.h"
#include "SceneBuilder.h"
#include "fbxr/fbxr.h"

namespace fbxr {

std::unique_ptr<Scene> loadMemory(std::span<const std::byte> data, Error& error) {
    error = Error{};
    if (data.empty()) {
        error.type = ErrorType::EmptyFile;
        error.description = kEmptyFile;
        error.detail = "The file has no bytes";
        return nullptr;
    }
    Tree tree;
    const bool parsed = hasBinaryMagic(data) ? parseBinary(data, tree, error) : parseAscii(data, tree, error);
    if (!parsed) return nullptr;
    auto scene = std::make_unique<Scene>();
    if (!buildScene(tree, *scene, error)) return nullptr;
    updateSceneDerived(*scene);
    return scene;
}

std::unique_ptr<Scene> loadFile(const std::string& path, Error& error) {
    error = Error{};
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error.type = ErrorType::FileNotFound;
        error.description = kFileNotFound;
        error.info = path;
        error.detail = "Cannot open " + path;
        return nullptr;
    }
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = makeError("Read error on " + path);
        return nullptr;
    }
    return loadMemory(std::as_bytes(std::span<const char>(bytes)), error);
}

}  // namespace fbxr
