// Accessor reads: one element at a time, each checked against the bytes loaded behind its view, converted to
// floats (normalized integers scaled) or unsigned integers.

#include "render/model/gltf/GltfInternal.h"

#include <algorithm>
#include <cstring>

using namespace GltfDetail;

namespace {

const uint8_t* elementAt(const cgltf_accessor* accessor, cgltf_size index, size_t bytes) {
    const cgltf_buffer_view* view = accessor->buffer_view;
    const cgltf_buffer* buffer = view->buffer;
    if (!buffer || !buffer->data || index >= accessor->count)
        return nullptr;
    if (!sumFits(view->offset, view->size, buffer->size))
        return nullptr;
    if (accessor->stride && index > (view->size / accessor->stride))
        return nullptr;
    cgltf_size start = accessor->offset + index * accessor->stride;
    if (start < accessor->offset || !sumFits(start, bytes, view->size))
        return nullptr;
    return static_cast<const uint8_t*>(buffer->data) + view->offset + start;
}

int64_t readInteger(const uint8_t* p, cgltf_component_type type) {
    switch (type) {
    case cgltf_component_type_r_8:
        return int8_t(p[0]);
    case cgltf_component_type_r_8u:
        return p[0];
    case cgltf_component_type_r_16: {
        int16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    case cgltf_component_type_r_16u: {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    case cgltf_component_type_r_32u: {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    default:
        return 0;
    }
}

float readComponentFloat(const uint8_t* p, cgltf_component_type type, bool normalized) {
    if (type == cgltf_component_type_r_32f) {
        float v;
        std::memcpy(&v, p, 4);
        return v;
    }
    int64_t v = readInteger(p, type);
    if (normalized) {
        switch (type) {
        case cgltf_component_type_r_8:
            return std::max(float(v) / 127.0f, -1.0f);
        case cgltf_component_type_r_8u:
            return float(v) / 255.0f;
        case cgltf_component_type_r_16:
            return std::max(float(v) / 32767.0f, -1.0f);
        case cgltf_component_type_r_16u:
            return float(v) / 65535.0f;
        default:
            break;
        }
    }
    return float(v);
}

// Byte offset of component i of an element: matrix columns of byte and
// short components are padded to 4 bytes.
size_t componentOffset(cgltf_type type, size_t componentBytes, size_t i) {
    size_t rows = type == cgltf_type_mat2 ? 2 : type == cgltf_type_mat3 ? 3 : type == cgltf_type_mat4 ? 4 : 0;
    if (rows == 0)
        return i * componentBytes;
    size_t column = (rows * componentBytes + 3) & ~size_t(3);
    return (i / rows) * column + (i % rows) * componentBytes;
}

} // namespace

namespace GltfDetail {

size_t componentSize(cgltf_component_type type) {
    switch (type) {
    case cgltf_component_type_r_8:
    case cgltf_component_type_r_8u:
        return 1;
    case cgltf_component_type_r_16:
    case cgltf_component_type_r_16u:
        return 2;
    case cgltf_component_type_r_32u:
    case cgltf_component_type_r_32f:
        return 4;
    default:
        return 0;
    }
}

// Bytes of one element. Matrix columns start on 4-byte boundaries, which
// pads the columns of byte and short matrices.
size_t elementSize(cgltf_type type, cgltf_component_type component) {
    size_t size = componentSize(component);
    if (type == cgltf_type_mat2 && size == 1)
        return 8;
    if (type == cgltf_type_mat3 && size == 1)
        return 12;
    if (type == cgltf_type_mat3 && size == 2)
        return 24;
    return size * cgltf_num_components(type);
}

} // namespace GltfDetail

cgltf_size cgltf_num_components(cgltf_type type) {
    switch (type) {
    case cgltf_type_scalar:
        return 1;
    case cgltf_type_vec2:
        return 2;
    case cgltf_type_vec3:
        return 3;
    case cgltf_type_vec4:
    case cgltf_type_mat2:
        return 4;
    case cgltf_type_mat3:
        return 9;
    case cgltf_type_mat4:
        return 16;
    default:
        return 0;
    }
}

cgltf_bool cgltf_accessor_read_float(const cgltf_accessor* accessor, cgltf_size index, cgltf_float* out,
                                     cgltf_size element_size) {
    if (!accessor || accessor->is_sparse)
        return 0;
    cgltf_size n = cgltf_num_components(accessor->type);
    if (element_size < n)
        return 0;
    if (!accessor->buffer_view) {
        if (index >= accessor->count)
            return 0;
        std::fill(out, out + n, 0.0f);
        return 1;
    }
    size_t bytes = componentSize(accessor->component_type);
    const uint8_t* element = elementAt(accessor, index, elementSize(accessor->type, accessor->component_type));
    if (!element)
        return 0;
    for (cgltf_size i = 0; i < n; ++i)
        out[i] = readComponentFloat(element + componentOffset(accessor->type, bytes, i), accessor->component_type,
                                    accessor->normalized);
    return 1;
}

cgltf_bool cgltf_accessor_read_uint(const cgltf_accessor* accessor, cgltf_size index, cgltf_uint* out,
                                    cgltf_size element_size) {
    if (!accessor || accessor->is_sparse)
        return 0;
    cgltf_size n = cgltf_num_components(accessor->type);
    if (element_size < n || accessor->type >= cgltf_type_mat2)
        return 0;
    if (!accessor->buffer_view) {
        if (index >= accessor->count)
            return 0;
        std::fill(out, out + n, 0u);
        return 1;
    }
    size_t bytes = componentSize(accessor->component_type);
    const uint8_t* element = elementAt(accessor, index, bytes * n);
    if (!element)
        return 0;
    for (cgltf_size i = 0; i < n; ++i)
        out[i] = cgltf_uint(readInteger(element + i * bytes, accessor->component_type));
    return 1;
}

cgltf_size cgltf_accessor_read_index(const cgltf_accessor* accessor, cgltf_size index) {
    if (!accessor || accessor->is_sparse || !accessor->buffer_view)
        return 0;
    size_t bytes = componentSize(accessor->component_type);
    const uint8_t* element = elementAt(accessor, index, bytes);
    if (!element)
        return 0;
    if (accessor->component_type == cgltf_component_type_r_32f) {
        float v;
        std::memcpy(&v, element, 4);
        return v >= 0.0f && v < 4294967296.0f ? cgltf_size(v) : 0;
    }
    int64_t v = readInteger(element, accessor->component_type);
    return v < 0 ? 0 : cgltf_size(v);
}
