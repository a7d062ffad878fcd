#pragma once

#include "abcread/abcread.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace abctest {

std::string dataPath(const std::string& name);     // tests/data/alembic/<name>
std::string expectedPath(const std::string& name); // tests/data/alembic/expected/<name>
nlohmann::json loadJson(const std::string& path);
std::vector<std::uint8_t> readFile(const std::string& path);
// Writes bytes to a fresh temporary file and returns its path; removed by removeTemp.
std::string writeTemp(const std::vector<std::uint8_t>& bytes, const std::string& tag);
void removeTemp(const std::string& path);

// The searches the scene loaders make: the first camera in pre-order, and every polygon mesh in
// pre-order (strict matching, wrapped, valid).
abcread::Camera findFirstCamera(const abcread::Object& object);
void collectPolyMeshes(const abcread::Object& object, std::vector<abcread::PolyMesh>& out);

// Visits every object, property and sample of an archive, reading each one, until `budget` reads
// are spent. Throws whatever the reader throws.
void readEverything(const abcread::Archive& archive, double time, std::size_t budget = 20000);

} // namespace abctest
