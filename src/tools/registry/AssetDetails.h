#pragma once
/// Reading one asset file for its details and reference texts. Every function here is free of registry state and
/// may run on any thread: the registry's background job runs computeDetails on its own copy of a record. Files are
/// read within their own size; nothing here throws for bad file contents.

#include "tools/registry/AssetRegistry.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>

namespace AssetRegistry {

/// The record completed with its details, references, kind (for glTF files) and unreadable mark.
Asset computeDetails(Asset record);

/// Reads a ".gltf" file's JSON or a ".glb" file's JSON chunk; true when it parses to an object. A GLB whose JSON
/// chunk is longer than 256 MiB or than the file holds is refused before anything is allocated for it.
bool readGltfJson(const std::string& path, nlohmann::json& document);
/// "Animation", "Skeletal Mesh" or "Static Mesh" from what the document holds.
std::string gltfKind(const nlohmann::json& document);
/// The size of a GIF, PNG, BMP, WebP, JPEG or TGA picture from its header.
bool pictureSize(const std::string& path, int& width, int& height);
/// The kind the registry would give the file (glTF kinds by content); empty when no kind holds its extension.
std::string kindNameOfFile(const std::string& path);
/// Decimal digits with "," between groups of three: 1234567 gives "1,234,567".
std::string groupedNumber(uint64_t value);

} // namespace AssetRegistry
