#pragma once

// Locations of the FBX fixtures and their expected results (made with the reference library).

#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

namespace fbxtest {

inline std::string fixturePath(const std::string& name)
{
    return std::string(VELMAR_TEST_DATA_DIR) + "/fbx/" + name;
}

// expected/<file>@t=<time>@gi=<index>.json
inline nlohmann::json expectedResult(const std::string& file, const std::string& time = "0", int geometryIndex = 0)
{
    std::ifstream in(fixturePath("expected/" + file + "@t=" + time + "@gi=" + std::to_string(geometryIndex) + ".json"));
    if (!in)
        return nlohmann::json();
    return nlohmann::json::parse(in);
}

} // namespace fbxtest
