#pragma once
/// A small project on disk for the cook tests: pictures of each use, a
/// material, levels and cells, a prefab, scripts, an interface folder and,
/// when the system has them, glTF models of the assimp test set.

#include "TestSupport.h"

#include <filesystem>
#include <map>
#include <string>

namespace CookFixture {

/// A w x h RGBA8 PNG with a deterministic pattern seeded by `seed`.
void writePicture(const std::filesystem::path& path, int width, int height, int seed);

/// Writes the project into `root` (which exists); true when glTF models were added too.
bool writeProject(const std::filesystem::path& root);

/// Every file under `folder` with its bytes, keyed by the path relative to it.
std::map<std::string, std::string> readTree(const std::filesystem::path& folder);

/// The folder of the assimp glTF 2 test models, or empty when not installed.
std::filesystem::path gltfSamples();

} // namespace CookFixture
