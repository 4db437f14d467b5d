// HLOD proxy files.
//
// The reader checks the counts against the limits and then against the bytes the file really has
// (20 + 28 V + 4 I) before it sizes any array, so a 20-byte file that claims millions of vertices costs nothing.
// Arrays are copied whole; the host is little-endian like the file (the build refuses others).

#include "world/HlodFile.h"

#include "core/Files.h"
#include "world/Cells.h"

#include <bit>
#include <cstring>
#include <filesystem>
#include <map>

static_assert(std::endian::native == std::endian::little, "HLOD files are read and written as they lie in memory");

namespace World {
namespace {

constexpr char kMagic[4] = {'K', 'H', 'L', 'D'};
constexpr std::size_t kHeaderSize = 20;

std::uint32_t readU32(const std::string& bytes, std::size_t offset) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

void appendU32(std::string& bytes, std::uint32_t value) {
    bytes.append(reinterpret_cast<const char*>(&value), 4);
}

template <typename T> void appendArray(std::string& bytes, const std::vector<T>& values) {
    if (!values.empty()) {
        bytes.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
    }
}

template <typename T> void copyArray(const std::string& bytes, std::size_t& offset, std::vector<T>& values) {
    if (!values.empty()) {
        std::memcpy(values.data(), bytes.data() + offset, values.size() * sizeof(T));
    }
    offset += values.size() * sizeof(T);
}

} // namespace

bool writeHlodFile(const std::string& path, const HlodMesh& mesh) {
    const std::size_t vertices = mesh.positions.size();
    if (mesh.normals.size() != vertices || mesh.colours.size() != vertices || vertices > kHlodMaxVertices ||
        mesh.indices.size() > kHlodMaxIndices) {
        return false;
    }
    std::string bytes(kMagic, 4);
    bytes.reserve(kHeaderSize + 28 * vertices + 4 * mesh.indices.size());
    appendU32(bytes, 1);
    appendU32(bytes, std::uint32_t(vertices));
    appendU32(bytes, std::uint32_t(mesh.indices.size()));
    appendU32(bytes, mesh.fullTriangles);
    appendArray(bytes, mesh.positions);
    appendArray(bytes, mesh.normals);
    appendArray(bytes, mesh.colours);
    appendArray(bytes, mesh.indices);
    return writeFile(path, bytes);
}

bool readHlodBytes(const std::string& bytes, HlodMesh& mesh) {
    if (bytes.size() < kHeaderSize || std::memcmp(bytes.data(), kMagic, 4) != 0 || readU32(bytes, 4) != 1) {
        return false;
    }
    const std::uint32_t vertices = readU32(bytes, 8);
    const std::uint32_t indices = readU32(bytes, 12);
    if (vertices > kHlodMaxVertices || indices > kHlodMaxIndices) {
        return false;
    }
    const std::uint64_t needed = kHeaderSize + 28 * std::uint64_t(vertices) + 4 * std::uint64_t(indices);
    if (bytes.size() < needed) {
        return false;
    }
    mesh.positions.resize(vertices);
    mesh.normals.resize(vertices);
    mesh.colours.resize(vertices);
    mesh.indices.resize(indices);
    mesh.fullTriangles = readU32(bytes, 16);
    std::size_t offset = kHeaderSize;
    copyArray(bytes, offset, mesh.positions);
    copyArray(bytes, offset, mesh.normals);
    copyArray(bytes, offset, mesh.colours);
    copyArray(bytes, offset, mesh.indices);
    for (const std::uint32_t index : mesh.indices) {
        if (index >= vertices) {
            return false;
        }
    }
    return true;
}

bool readHlodFile(const std::string& path, HlodMesh& mesh) {
    std::string bytes;
    // No valid file is larger than 20 + 28 * 2^26 + 4 * 2^28 bytes.
    const std::uint64_t limit = kHeaderSize + 28ull * kHlodMaxVertices + 4ull * kHlodMaxIndices;
    return Files::readRegularFile(path, bytes, limit) && readHlodBytes(bytes, mesh);
}

std::string hlodModelName(const std::string& cellsFolder, CellKey key) {
    static std::map<std::string, std::size_t> folders;
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(cellsFolder), error);
    if (error) {
        absolute = std::filesystem::path(cellsFolder);
    }
    const std::string text = absolute.lexically_normal().generic_string();
    const auto [found, inserted] = folders.emplace(text, folders.size() + 1);
    (void)inserted;
    return "@hlod/" + std::to_string(found->second) + "/" + std::to_string(key.x) + "_" + std::to_string(key.z);
}

} // namespace World
