#pragma once
// What the three parts of the glTF reader share (document parsing in Gltf.cpp, buffers and URIs in
// GltfBuffers.cpp, accessor reads in GltfAccessors.cpp). Internal to the reader: nothing outside this folder
// includes it.

#include "assets/model/gltf/Gltf.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

/// Everything a parsed document owns: its records, strings and decoded data URIs, in blocks freed with the
/// document, and the external bytes to hand back through the file options.
struct cgltf_storage {
    std::vector<std::shared_ptr<void>> blocks;
    struct Loaded {
        void* data;
    };
    std::vector<Loaded> released; ///< bytes to return through the file options
};

namespace GltfDetail {

/// The reason of the calling thread's last failed call (`cgltf_last_error`).
std::string& lastError();

// Largest element count of an accessor that has no buffer view (zeros, or
// zeros under sparse substitutions): such elements cost nothing in the file,
// so a count has to be bounded before a caller sizes arrays by it.
constexpr cgltf_size MaxDatalessCount = cgltf_size(1) << 24;

template <class T> T* allocArray(cgltf_storage& storage, size_t count) {
    if (count == 0)
        return nullptr;
    std::shared_ptr<T[]> block(new T[count]());
    storage.blocks.emplace_back(block);
    return block.get();
}

/// A copy of the text, zero-terminated, in the document's storage.
char* copyString(cgltf_storage& storage, const std::string& text);

/// Reads a whole file through the memory options (the default file reader).
cgltf_result defaultRead(const cgltf_memory_options* memory, const cgltf_file_options*, const char* path,
                         cgltf_size* size, void** data);
/// Hands bytes that came through the file options back to them.
void releaseFileData(const cgltf_memory_options* memory, const cgltf_file_options* file, void* data);

/// Bytes of one component; 0 for an unknown type.
size_t componentSize(cgltf_component_type type);
/// Bytes of one element. Matrix columns start on 4-byte boundaries, which pads the columns of byte and short
/// matrices.
size_t elementSize(cgltf_type type, cgltf_component_type component);
/// Bytes an element's components reach: its size without the padding after a matrix's last column (what the last
/// element of a tight view needs).
size_t elementExtent(cgltf_type type, cgltf_component_type component);
/// True when a + b stays within `limit` (no overflow).
inline bool sumFits(cgltf_size a, cgltf_size b, cgltf_size limit) {
    return a <= limit && b <= limit - a;
}

} // namespace GltfDetail
