#pragma once
/// HLOD proxy files: the simplified, single-material geometry that stands in for a far cell, one file per cell in
/// the level's cells folder ("hlod_<x>_<z>.bin"), and the model name under which a cell's proxy is known
/// ("@hlod/<folder number>/<x>_<z>"). Main thread.
///
/// The file: "KHLD", u32 version 1, u32 vertex count V, u32 index count I, u32 full-detail triangles, then V
/// positions (3 floats), V normals (3 floats), V colours (RGBA bytes) and I u32 indices, all little-endian:
/// 20 + 28 V + 4 I bytes.

#include "scene/PartitionState.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace World {

/// The geometry of one cell's proxy, in world space (metres).
struct HlodMesh {
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals; ///< unit length; (0, 1, 0) where none could be made
    std::vector<std::uint32_t> colours; ///< bytes R, G, B, A in memory order
    std::vector<std::uint32_t> indices; ///< three per triangle, each below the vertex count
    std::uint32_t fullTriangles = 0; ///< triangles of the geometry the proxy replaces
};

inline constexpr std::uint32_t kHlodMaxVertices = 1u << 26;
inline constexpr std::uint32_t kHlodMaxIndices = 1u << 28;

/// Writes the proxy file (folders made first, safe write). False when the file could not be written or the mesh's
/// arrays disagree in length.
bool writeHlodFile(const std::string& path, const HlodMesh& mesh);
/// Reads a proxy file. False for a short or foreign header, counts over the limits or beyond the file's size, or an
/// index not below the vertex count; `mesh` is then not to be used. Bytes after the indices are ignored.
bool readHlodFile(const std::string& path, HlodMesh& mesh);
/// The same over bytes in memory.
bool readHlodBytes(const std::string& bytes, HlodMesh& mesh);
/// "@hlod/<n>/<x>_<z>", n numbering cells folders per process in the order they are first named.
std::string hlodModelName(const std::string& cellsFolder, CellKey key);

} // namespace World
