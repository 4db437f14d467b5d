// Buffers of a parsed glTF document: the GLB binary chunk, base64 data URIs and files beside the model, read
// through the caller's file options, then the check that every view lies inside its buffer and every accessor
// inside its view, and that an accessor without data claims no more than a modest count.

#include "assets/model/gltf/GltfInternal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace GltfDetail;

namespace {

void* defaultAlloc(void*, cgltf_size size) {
    return std::malloc(size);
}
void defaultFree(void*, void* ptr) {
    std::free(ptr);
}

void* allocWith(const cgltf_memory_options* memory, cgltf_size size) {
    if (memory && memory->alloc_func)
        return memory->alloc_func(memory->user_data, size);
    return defaultAlloc(nullptr, size);
}

void freeWith(const cgltf_memory_options* memory, void* ptr) {
    if (memory && memory->free_func)
        memory->free_func(memory->user_data, ptr);
    else
        defaultFree(nullptr, ptr);
}

int base64Value(unsigned char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+' || c == '-')
        return 62;
    if (c == '/' || c == '_')
        return 63;
    return -1;
}

// Decodes `size` bytes from base64 text; false when the text is shorter or
// holds anything else.
bool decodeBase64(const char* text, size_t length, size_t size, uint8_t* out) {
    size_t written = 0;
    uint32_t bits = 0;
    int count = 0;
    for (size_t i = 0; i < length && written < size; ++i) {
        int value = base64Value(static_cast<unsigned char>(text[i]));
        if (value < 0) {
            if (text[i] == '=')
                break;
            return false;
        }
        bits = bits << 6 | uint32_t(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out[written++] = uint8_t(bits >> count);
        }
    }
    return written == size;
}

} // namespace

namespace GltfDetail {

cgltf_result defaultRead(const cgltf_memory_options* memory, const cgltf_file_options*, const char* path,
                         cgltf_size* size, void** data) {
    FILE* file = std::fopen(path, "rb");
    if (!file)
        return cgltf_result_file_not_found;
    if (std::fseek(file, 0, SEEK_END) != 0) {
        std::fclose(file);
        return cgltf_result_io_error;
    }
    long length = std::ftell(file);
    if (length < 0 || std::fseek(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        return cgltf_result_io_error;
    }
    void* bytes = allocWith(memory, length > 0 ? size_t(length) : 1);
    if (!bytes) {
        std::fclose(file);
        return cgltf_result_out_of_memory;
    }
    size_t got = std::fread(bytes, 1, size_t(length), file);
    std::fclose(file);
    if (got != size_t(length)) {
        freeWith(memory, bytes);
        return cgltf_result_io_error;
    }
    *size = size_t(length);
    *data = bytes;
    return cgltf_result_success;
}

void releaseFileData(const cgltf_memory_options* memory, const cgltf_file_options* file, void* data) {
    if (!data)
        return;
    if (file && file->release)
        file->release(memory, file, data);
    else
        freeWith(memory, data);
}

} // namespace GltfDetail

std::string gltfDecodeUri(const char* uri) {
    std::string out;
    for (const char* p = uri; *p; ++p) {
        auto hex = [](char c) {
            return c >= '0' && c <= '9'   ? c - '0'
                   : c >= 'a' && c <= 'f' ? c - 'a' + 10
                   : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                          : -1;
        };
        if (*p == '%' && p[1] && p[2] && hex(p[1]) >= 0 && hex(p[2]) >= 0) {
            out += char(hex(p[1]) * 16 + hex(p[2]));
            p += 2;
        } else {
            out += *p;
        }
    }
    return out;
}

namespace {

// The sparse substitutions of an accessor: both views loaded, the indices
// and values inside them, the indices rising strictly below the count.
bool checkSparse(const cgltf_accessor& accessor, const std::string& what) {
    const cgltf_accessor_sparse& sparse = accessor.sparse;
    if (sparse.count > accessor.count) {
        lastError() = what + " substitutes " + std::to_string(sparse.count) + " of its " +
                      std::to_string(accessor.count) + " elements";
        return false;
    }
    const size_t indexBytes = componentSize(sparse.indices_component_type);
    const size_t valueBytes = elementSize(accessor.type, accessor.component_type);
    const cgltf_buffer_view* indices = sparse.indices_buffer_view;
    const cgltf_buffer_view* values = sparse.values_buffer_view;
    if (sparse.count > indices->size / indexBytes ||
        !sumFits(sparse.indices_byte_offset, sparse.count * indexBytes, indices->size) ||
        sparse.count - 1 > values->size / valueBytes ||
        !sumFits(sparse.values_byte_offset, (sparse.count - 1) * valueBytes, values->size) ||
        !sumFits(sparse.values_byte_offset + (sparse.count - 1) * valueBytes,
                 elementExtent(accessor.type, accessor.component_type), values->size)) {
        lastError() = what + " has sparse indices or values past the end of their buffer view";
        return false;
    }
    const uint8_t* p =
        static_cast<const uint8_t*>(indices->buffer->data) + indices->offset + sparse.indices_byte_offset;
    uint64_t previous = 0;
    for (cgltf_size i = 0; i < sparse.count; ++i, p += indexBytes) {
        uint64_t index = p[0];
        if (indexBytes >= 2)
            index |= uint64_t(p[1]) << 8;
        if (indexBytes == 4)
            index |= uint64_t(p[2]) << 16 | uint64_t(p[3]) << 24;
        if (index >= accessor.count || (i > 0 && index <= previous)) {
            lastError() = what + " has sparse indices that do not rise strictly below its count";
            return false;
        }
        previous = index;
    }
    return true;
}

cgltf_result loadBuffers(const cgltf_options* options, cgltf_data* data, const char* gltf_path);

} // namespace

cgltf_result cgltf_load_buffers(const cgltf_options* options, cgltf_data* data, const char* gltf_path) {
    lastError().clear();
    if (!options || !data)
        return cgltf_result_invalid_options;
    try {
        return loadBuffers(options, data, gltf_path);
    } catch (const std::bad_alloc&) {
        lastError() = "out of memory";
        return cgltf_result_out_of_memory;
    }
}

namespace {

cgltf_result loadBuffers(const cgltf_options* options, cgltf_data* data, const char* gltf_path) {
    cgltf_read_func read = options->file.read ? options->file.read : defaultRead;
    std::string folder;
    if (gltf_path) {
        std::string path = gltf_path;
        size_t slash = path.find_last_of('/');
        if (slash != std::string::npos)
            folder = path.substr(0, slash + 1);
    }
    for (size_t i = 0; i < data->buffers_count; ++i) {
        cgltf_buffer& buffer = data->buffers[i];
        std::string what = "buffer " + std::to_string(i);
        if (buffer.data)
            continue;
        if (i == 0 && data->bin && !buffer.uri) {
            if (data->bin_size < buffer.size) {
                lastError() = what + " is longer than the binary chunk";
                return cgltf_result_data_too_short;
            }
            buffer.data = const_cast<void*>(data->bin);
            continue;
        }
        if (!buffer.uri)
            continue;
        std::string uri = buffer.uri;
        if (uri.compare(0, 5, "data:") == 0) {
            size_t comma = uri.find(',');
            if (comma == std::string::npos || comma < 7 || uri.compare(comma - 7, 7, ";base64") != 0) {
                lastError() = what + " has a data URI that is not base64";
                return cgltf_result_unknown_format;
            }
            // Four base64 characters carry three bytes: the text bounds the
            // length before anything is allocated for it.
            const size_t text = uri.size() - comma - 1;
            if (buffer.size > text / 4 * 3 + (text % 4) * 3 / 4) {
                lastError() = what + " has a data URI shorter than its byte length or not base64";
                return cgltf_result_data_too_short;
            }
            uint8_t* bytes = allocArray<uint8_t>(*data->storage, std::max<cgltf_size>(buffer.size, 1));
            if (!decodeBase64(uri.c_str() + comma + 1, uri.size() - comma - 1, buffer.size, bytes)) {
                lastError() = what + " has a data URI shorter than its byte length or not base64";
                return cgltf_result_data_too_short;
            }
            buffer.data = bytes;
            continue;
        }
        if (uri.find("://") != std::string::npos || uri.empty() || uri[0] == '/' || uri[0] == '\\') {
            lastError() = what + " names \"" + uri + "\", which is not a file beside the model";
            return cgltf_result_unknown_format;
        }
        std::string path = folder + gltfDecodeUri(buffer.uri);
        void* bytes = nullptr;
        cgltf_size size = 0;
        cgltf_result result = read(&options->memory, &options->file, path.c_str(), &size, &bytes);
        if (result != cgltf_result_success) {
            lastError() = what + ": the file " + path + " cannot be read";
            return result;
        }
        data->storage->released.push_back({bytes});
        if (size < buffer.size) {
            lastError() =
                what + ": " + path + " holds " + std::to_string(size) + " of " + std::to_string(buffer.size) + " bytes";
            return cgltf_result_data_too_short;
        }
        buffer.data = bytes;
    }

    // Every view inside its buffer, every accessor inside its view.
    for (size_t i = 0; i < data->buffer_views_count; ++i) {
        const cgltf_buffer_view& view = data->buffer_views[i];
        if (!view.buffer->data) {
            lastError() = "buffer view " + std::to_string(i) + " uses buffer " +
                          std::to_string(view.buffer - data->buffers) + ", which has no data";
            return cgltf_result_invalid_gltf;
        }
        if (!sumFits(view.offset, view.size, view.buffer->size)) {
            lastError() = "buffer view " + std::to_string(i) + " reaches past the end of its buffer";
            return cgltf_result_data_too_short;
        }
    }
    for (size_t i = 0; i < data->accessors_count; ++i) {
        const cgltf_accessor& accessor = data->accessors[i];
        std::string what = "accessor " + std::to_string(i);
        if (accessor.is_sparse && !checkSparse(accessor, what))
            return cgltf_result_data_too_short;
        if (!accessor.buffer_view) {
            if (accessor.count > MaxDatalessCount) {
                lastError() = what + " claims " + std::to_string(accessor.count) + " elements with no data behind them";
                return cgltf_result_invalid_gltf;
            }
            continue;
        }
        if (accessor.count == 0)
            continue;
        size_t size = elementExtent(accessor.type, accessor.component_type);
        const cgltf_size limit = accessor.buffer_view->size;
        cgltf_size last = accessor.count - 1;
        if (accessor.stride && last > limit / accessor.stride) {
            lastError() = what + " reaches past the end of its buffer view";
            return cgltf_result_data_too_short;
        }
        cgltf_size start = accessor.offset;
        if (!sumFits(start, last * accessor.stride, limit) || !sumFits(start + last * accessor.stride, size, limit)) {
            lastError() = what + " reaches past the end of its buffer view";
            return cgltf_result_data_too_short;
        }
    }
    return cgltf_result_success;
}

} // namespace
