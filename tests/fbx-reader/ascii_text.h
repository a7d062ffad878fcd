/*
 * Builds small ASCII FBX documents as strings and loads them through fbxr::loadMemory, so tests
 * only write the Objects, Connections and other lines they care about.
 */
#pragma once

// Small ASCII FBX texts for tests.

#include <memory>
#include <span>
#include <string>

#include "fbxr/fbxr.h"

namespace fbxtest {

// The header line comes first, then fixed header-extension and GlobalSettings blocks.
// globalSettings lands inside Properties70, and definitions, objects and connections each go
// between their block's braces, so callers pass tab-indented lines without the enclosing braces.
inline std::string asciiScene(const std::string& objects, const std::string& connections,
                              const std::string& definitions = "", const std::string& globalSettings = "",
                              const std::string& header = "; FBX 7.4.0 project file\n")
{
    return header + "FBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n" +
           "GlobalSettings:  {\n\tVersion: 1000\n\tProperties70:  {\n" + globalSettings + "\t}\n}\n" +
           "Definitions:  {\n" + definitions + "}\n" + "Objects:  {\n" + objects + "}\n" + "Connections:  {\n" +
           connections + "}\n";
}

inline std::unique_ptr<fbxr::Scene> loadText(const std::string& text, fbxr::Error& error)
{
    return fbxr::loadMemory(std::as_bytes(std::span<const char>(text.data(), text.size())), error);
}

} // namespace fbxtest
