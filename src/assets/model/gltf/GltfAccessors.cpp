// Accessor reads: one element at a time, each checked against the bytes loaded behind its view, converted to
// floats (normalized integers scaled) or unsigned integers.

#include "assets/model/gltf/GltfInternal.h"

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

// Where element `index` comes from: a sparse substitution, the accessor's
// view, or nothing (zeros). Null with `zero` clear when it cannot be read.
const uint8_t* sparseValue(const cgltf_accessor* accessor, cgltf_size index, bool& found) {
    const cgltf_accessor_sparse& sparse = accessor->sparse;
    found = false;
    const cgltf_buffer_view* indices = sparse.indices_buffer_view;
    const cgltf_buffer_view* values = sparse.values_buffer_view;
    const size_t indexBytes = componentSize(sparse.indices_component_type);
    const size_t valueBytes = elementSize(accessor->type, accessor->component_type);
    if (!indices || !values || !indices->buffer->data || !values->buffer->data || indexBytes == 0 ||
        sparse.count == 0 || sparse.count > indices->size / indexBytes)
        return nullptr;
    const cgltf_size indexEnd = sparse.indices_byte_offset + sparse.count * indexBytes;
    if (!sumFits(indices->offset, indices->size, indices->buffer->size) || indexEnd > indices->size ||
        indexEnd < sparse.indices_byte_offset)
        return nullptr;
    const uint8_t* base =
        static_cast<const uint8_t*>(indices->buffer->data) + indices->offset + sparse.indices_byte_offset;
    // The indices rise strictly (checked when the buffers were loaded).
    cgltf_size low = 0, high = sparse.count;
    while (low < high) {
        const cgltf_size mid = low + (high - low) / 2;
        const uint64_t at = uint64_t(readInteger(base + mid * indexBytes, sparse.indices_component_type));
        if (at < index)
            low = mid + 1;
        else
            high = mid;
    }
    if (low == sparse.count || uint64_t(readInteger(base + low * indexBytes, sparse.indices_component_type)) != index)
        return nullptr;
    const cgltf_size start = sparse.values_byte_offset + low * valueBytes;
    const size_t extent = elementExtent(accessor->type, accessor->component_type);
    if (low > values->size / valueBytes || !sumFits(values->offset, values->size, values->buffer->size) ||
        !sumFits(start, extent, values->size))
        return nullptr;
    found = true;
    return static_cast<const uint8_t*>(values->buffer->data) + values->offset + start;
}

// The bytes of element `index`, or null for an element of zeros (`zero` set)
// or one that cannot be read (`zero` clear).
const uint8_t* elementBytes(const cgltf_accessor* accessor, cgltf_size index, bool& zero) {
    zero = false;
    if (index >= accessor->count)
        return nullptr;
    if (accessor->is_sparse) {
        bool found = false;
        const uint8_t* value = sparseValue(accessor, index, found);
        if (found)
            return value;
    }
    if (!accessor->buffer_view) {
        zero = true;
        return nullptr;
    }
    return elementAt(accessor, index, elementExtent(accessor->type, accessor->component_type));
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
size_t elementExtent(cgltf_type type, cgltf_component_type component) {
    const size_t bytes = componentSize(component);
    const size_t rows = type == cgltf_type_mat2 ? 2 : type == cgltf_type_mat3 ? 3 : type == cgltf_type_mat4 ? 4 : 0;
    if (rows == 0)
        return elementSize(type, component);
    return componentOffset(type, bytes, rows * rows - 1) + bytes;
}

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
    if (!accessor)
        return 0;
    cgltf_size n = cgltf_num_components(accessor->type);
    if (element_size < n)
        return 0;
    bool zero = false;
    const uint8_t* element = elementBytes(accessor, index, zero);
    if (zero) {
        std::fill(out, out + n, 0.0f);
        return 1;
    }
    if (!element)
        return 0;
    size_t bytes = componentSize(accessor->component_type);
    for (cgltf_size i = 0; i < n; ++i)
        out[i] = readComponentFloat(element + componentOffset(accessor->type, bytes, i), accessor->component_type,
                                    accessor->normalized);
    return 1;
}

cgltf_bool cgltf_accessor_read_uint(const cgltf_accessor* accessor, cgltf_size index, cgltf_uint* out,
                                    cgltf_size element_size) {
    if (!accessor)
        return 0;
    cgltf_size n = cgltf_num_components(accessor->type);
    if (element_size < n || accessor->type >= cgltf_type_mat2)
        return 0;
    bool zero = false;
    const uint8_t* element = elementBytes(accessor, index, zero);
    if (zero) {
        std::fill(out, out + n, 0u);
        return 1;
    }
    if (!element)
        return 0;
    size_t bytes = componentSize(accessor->component_type);
    for (cgltf_size i = 0; i < n; ++i)
        out[i] = cgltf_uint(readInteger(element + i * bytes, accessor->component_type));
    return 1;
}

cgltf_size cgltf_accessor_read_index(const cgltf_accessor* accessor, cgltf_size index) {
    if (!accessor)
        return 0;
    bool zero = false;
    const uint8_t* element = elementBytes(accessor, index, zero);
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
