// The glTF reader.
//
// A document is parsed in one pass over nlohmann/json's tree: every top-level
// array is sized first, so that the records can point at each other by
// address, then each array is filled in dependency order (buffers, views,
// accessors, images, samplers, textures, materials, meshes, skins, nodes,
// scenes, animations). Every index in the file is checked against the array
// it names while the pointer is set, so a parsed document holds no dangling
// reference; a node listed as a child of two parents is refused, so the node
// graph is a forest and walks from the roots end.
//
// Memory: all records, strings and decoded data URIs live in the document's
// storage, a list of blocks freed with the document. Bytes that came through
// the file options (the file itself and external buffers) are handed back
// through the file options' release function. A GLB's binary chunk is used
// in place, never copied.
//
// Buffers are checked once after loading: a view must lie inside its buffer,
// an accessor inside its view, and an accessor without data may not claim
// more than a modest element count. After that the accessor readers still
// check every element against the loaded bytes; they cost a few comparisons
// per element and keep a hostile file from reading outside memory even when
// the caller skipped cgltf_load_buffers.

#include "render/Gltf.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using nlohmann::json;

struct cgltf_storage {
    std::vector<std::shared_ptr<void>> blocks;
    struct Loaded {
        void* data;
    };
    std::vector<Loaded> released; ///< bytes to return through the file options
};

namespace {

thread_local std::string lastError;

// Largest element count of an accessor that has no bytes behind it (zeros or
// sparse): such elements cost nothing in the file, so a count has to be
// bounded before a caller sizes arrays by it.
constexpr cgltf_size MaxDatalessCount = cgltf_size(1) << 24;

struct ParseError {
    std::string what;
    bool legacy = false;
};

[[noreturn]] void fail(const std::string& what) {
    throw ParseError{what};
}

template <class T> T* allocArray(cgltf_storage& storage, size_t count) {
    if (count == 0)
        return nullptr;
    std::shared_ptr<T[]> block(new T[count]());
    storage.blocks.emplace_back(block);
    return block.get();
}

char* copyString(cgltf_storage& storage, const std::string& text) {
    char* out = allocArray<char>(storage, text.size() + 1);
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = 0;
    return out;
}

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

uint32_t readU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// ---- Reading the JSON tree -----------------------------------------------------------

class Parser {
public:
    Parser(cgltf_data& data, cgltf_storage& storage) : data_(data), s_(storage) {}

    void parse(const json& root);

private:
    cgltf_data& data_;
    cgltf_storage& s_;

    const json* member(const json& obj, const char* key) {
        auto it = obj.find(key);
        return it == obj.end() ? nullptr : &*it;
    }

    const json& arrayOf(const json& root, const char* key) {
        static const json empty = json::array();
        const json* value = member(root, key);
        if (!value)
            return empty;
        if (!value->is_array())
            fail(std::string("\"") + key + "\" is not an array");
        return *value;
    }

    void requireObject(const json& value, const std::string& what) {
        if (!value.is_object())
            fail(what + " is not an object");
    }

    size_t readIndex(const json& value, const std::string& what, size_t count) {
        if (!value.is_number_unsigned())
            fail(what + " is not an index");
        uint64_t index = value.get<uint64_t>();
        if (index >= count)
            fail(what + " is " + std::to_string(index) + ", past the " + std::to_string(count) + " there are");
        return size_t(index);
    }

    template <class T>
    T* ref(const json& obj, const char* key, T* array, size_t count, const std::string& what, bool required = false) {
        const json* value = member(obj, key);
        if (!value) {
            if (required)
                fail(what + " has no \"" + key + "\"");
            return nullptr;
        }
        return &array[readIndex(*value, what + " \"" + key + "\"", count)];
    }

    cgltf_size getSize(const json& obj, const char* key, const std::string& what, bool required,
                       cgltf_size fallback = 0) {
        const json* value = member(obj, key);
        if (!value) {
            if (required)
                fail(what + " has no \"" + key + "\"");
            return fallback;
        }
        if (!value->is_number_unsigned())
            fail(what + " \"" + key + "\" is not a count");
        return cgltf_size(value->get<uint64_t>());
    }

    int getInt(const json& obj, const char* key, const std::string& what, int fallback) {
        const json* value = member(obj, key);
        if (!value)
            return fallback;
        if (!value->is_number_integer())
            fail(what + " \"" + key + "\" is not an integer");
        int64_t v = value->get<int64_t>();
        if (v < INT32_MIN || v > INT32_MAX)
            fail(what + " \"" + key + "\" is out of range");
        return int(v);
    }

    float getFloat(const json& obj, const char* key, const std::string& what, float fallback) {
        const json* value = member(obj, key);
        if (!value)
            return fallback;
        if (!value->is_number())
            fail(what + " \"" + key + "\" is not a number");
        return value->get<float>();
    }

    bool getFloats(const json& obj, const char* key, float* out, size_t count, const std::string& what) {
        const json* value = member(obj, key);
        if (!value)
            return false;
        if (!value->is_array())
            fail(what + " \"" + key + "\" is not an array");
        size_t n = std::min(count, value->size());
        for (size_t i = 0; i < n; ++i) {
            if (!(*value)[i].is_number())
                fail(what + " \"" + key + "\" holds something that is not a number");
            out[i] = (*value)[i].get<float>();
        }
        return true;
    }

    bool getBool(const json& obj, const char* key, const std::string& what, bool fallback) {
        const json* value = member(obj, key);
        if (!value)
            return fallback;
        if (!value->is_boolean())
            fail(what + " \"" + key + "\" is not true or false");
        return value->get<bool>();
    }

    char* getString(const json& obj, const char* key, const std::string& what) {
        const json* value = member(obj, key);
        if (!value)
            return nullptr;
        if (!value->is_string())
            fail(what + " \"" + key + "\" is not a string");
        return copyString(s_, value->get_ref<const std::string&>());
    }

    void readExtras(const json& obj, cgltf_extras& out) {
        const json* value = member(obj, "extras");
        if (value)
            out.data = copyString(s_, value->dump(-1, ' ', false, json::error_handler_t::replace));
    }

    const json* extension(const json& obj, const char* name) {
        const json* extensions = member(obj, "extensions");
        if (!extensions || !extensions->is_object())
            return nullptr;
        const json* value = member(*extensions, name);
        return value && value->is_object() ? value : nullptr;
    }

    template <class T> T* sizeArray(const json& root, const char* key, cgltf_size& count) {
        const json& array = arrayOf(root, key);
        count = array.size();
        return allocArray<T>(s_, count);
    }

    char** stringList(const json& root, const char* key, cgltf_size& count) {
        const json& array = arrayOf(root, key);
        count = array.size();
        char** out = allocArray<char*>(s_, count);
        for (size_t i = 0; i < count; ++i) {
            if (!array[i].is_string())
                fail(std::string("\"") + key + "\" holds something that is not a string");
            out[i] = copyString(s_, array[i].get_ref<const std::string&>());
        }
        return out;
    }

    void readTextureView(const json& obj, const char* key, cgltf_texture_view& view, const std::string& what,
                         const char* scaleKey) {
        const json* value = member(obj, key);
        if (!value)
            return;
        std::string name = what + " " + key;
        requireObject(*value, name);
        view.texture = ref(*value, "index", data_.textures, data_.textures_count, name, true);
        view.texcoord = getInt(*value, "texCoord", name, 0);
        if (scaleKey)
            view.scale = getFloat(*value, scaleKey, name, 1.0f);
        if (const json* transform = extension(*value, "KHR_texture_transform")) {
            view.has_transform = 1;
            getFloats(*transform, "offset", view.transform.offset, 2, name);
            view.transform.rotation = getFloat(*transform, "rotation", name, 0.0f);
            getFloats(*transform, "scale", view.transform.scale, 2, name);
            if (member(*transform, "texCoord")) {
                view.transform.has_texcoord = 1;
                view.transform.texcoord = getInt(*transform, "texCoord", name, 0);
            }
        }
    }

    cgltf_attribute* readAttributes(const json& obj, cgltf_size& count, const std::string& what) {
        requireObject(obj, what);
        count = obj.size();
        cgltf_attribute* out = allocArray<cgltf_attribute>(s_, count);
        size_t i = 0;
        for (auto it = obj.begin(); it != obj.end(); ++it, ++i) {
            cgltf_attribute& a = out[i];
            const std::string& name = it.key();
            a.name = copyString(s_, name);
            a.data = &data_.accessors[readIndex(it.value(), what + " " + name, data_.accessors_count)];
            classifyAttribute(name, a);
        }
        return out;
    }

    static void classifyAttribute(const std::string& name, cgltf_attribute& a) {
        struct Prefix {
            const char* text;
            cgltf_attribute_type type;
        };
        static const Prefix sets[] = {{"TEXCOORD_", cgltf_attribute_type_texcoord},
                                      {"COLOR_", cgltf_attribute_type_color},
                                      {"JOINTS_", cgltf_attribute_type_joints},
                                      {"WEIGHTS_", cgltf_attribute_type_weights}};
        if (name == "POSITION")
            a.type = cgltf_attribute_type_position;
        else if (name == "NORMAL")
            a.type = cgltf_attribute_type_normal;
        else if (name == "TANGENT")
            a.type = cgltf_attribute_type_tangent;
        else {
            a.type = cgltf_attribute_type_custom;
            for (const Prefix& p : sets) {
                size_t len = std::strlen(p.text);
                if (name.compare(0, len, p.text) != 0)
                    continue;
                std::string digits = name.substr(len);
                if (digits.empty() || digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string::npos)
                    break;
                a.type = p.type;
                a.index = std::atoi(digits.c_str());
                break;
            }
        }
    }
};

cgltf_component_type componentTypeOf(int code) {
    switch (code) {
    case 5120:
        return cgltf_component_type_r_8;
    case 5121:
        return cgltf_component_type_r_8u;
    case 5122:
        return cgltf_component_type_r_16;
    case 5123:
        return cgltf_component_type_r_16u;
    case 5125:
        return cgltf_component_type_r_32u;
    case 5126:
        return cgltf_component_type_r_32f;
    default:
        return cgltf_component_type_invalid;
    }
}

cgltf_type typeOf(const std::string& name) {
    static const char* const names[] = {"SCALAR", "VEC2", "VEC3", "VEC4", "MAT2", "MAT3", "MAT4"};
    for (int i = 0; i < 7; ++i)
        if (name == names[i])
            return cgltf_type(i + 1);
    return cgltf_type_invalid;
}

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

void Parser::parse(const json& root) {
    if (!root.is_object())
        fail("the document is not a JSON object");

    // The asset: glTF 2 only.
    const json* asset = member(root, "asset");
    if (!asset || !asset->is_object())
        fail("the document has no \"asset\" object");
    if (const json* v = member(*asset, "version"); v && v->is_number())
        throw ParseError{"glTF " + v->dump() + " (only 2.x is read)", true};
    data_.asset.version = getString(*asset, "version", "asset");
    data_.asset.generator = getString(*asset, "generator", "asset");
    readExtras(*asset, data_.asset.extras);
    if (!data_.asset.version)
        fail("the asset names no version");
    std::string version = data_.asset.version;
    if (version.size() >= 1 && version[0] >= '0' && version[0] < '2' && (version.size() == 1 || version[1] == '.'))
        throw ParseError{"glTF " + version + " (only 2.x is read)", true};
    readExtras(root, data_.extras);

    data_.extensions_used = stringList(root, "extensionsUsed", data_.extensions_used_count);
    data_.extensions_required = stringList(root, "extensionsRequired", data_.extensions_required_count);

    // Size every array first: records point at each other.
    const json& buffers = arrayOf(root, "buffers");
    const json& views = arrayOf(root, "bufferViews");
    const json& accessors = arrayOf(root, "accessors");
    const json& images = arrayOf(root, "images");
    const json& samplers = arrayOf(root, "samplers");
    const json& textures = arrayOf(root, "textures");
    const json& materials = arrayOf(root, "materials");
    const json& meshes = arrayOf(root, "meshes");
    const json& skins = arrayOf(root, "skins");
    const json& cameras = arrayOf(root, "cameras");
    const json& nodes = arrayOf(root, "nodes");
    const json& scenes = arrayOf(root, "scenes");
    const json& animations = arrayOf(root, "animations");
    static const json noLights = json::array();
    const json* lights = &noLights;
    if (const json* ext = extension(root, "KHR_lights_punctual")) {
        if (const json* list = member(*ext, "lights"); list && list->is_array())
            lights = list;
    }
    data_.buffers = sizeArray<cgltf_buffer>(root, "buffers", data_.buffers_count);
    data_.buffer_views = sizeArray<cgltf_buffer_view>(root, "bufferViews", data_.buffer_views_count);
    data_.accessors = sizeArray<cgltf_accessor>(root, "accessors", data_.accessors_count);
    data_.images = sizeArray<cgltf_image>(root, "images", data_.images_count);
    data_.samplers = sizeArray<cgltf_sampler>(root, "samplers", data_.samplers_count);
    data_.textures = sizeArray<cgltf_texture>(root, "textures", data_.textures_count);
    data_.materials = sizeArray<cgltf_material>(root, "materials", data_.materials_count);
    data_.meshes = sizeArray<cgltf_mesh>(root, "meshes", data_.meshes_count);
    data_.skins = sizeArray<cgltf_skin>(root, "skins", data_.skins_count);
    data_.cameras = sizeArray<cgltf_camera>(root, "cameras", data_.cameras_count);
    data_.nodes = sizeArray<cgltf_node>(root, "nodes", data_.nodes_count);
    data_.scenes = sizeArray<cgltf_scene>(root, "scenes", data_.scenes_count);
    data_.animations = sizeArray<cgltf_animation>(root, "animations", data_.animations_count);
    data_.lights_count = lights->size();
    data_.lights = allocArray<cgltf_light>(s_, data_.lights_count);

    for (size_t i = 0; i < data_.buffers_count; ++i) {
        const json& b = buffers[i];
        std::string what = "buffer " + std::to_string(i);
        requireObject(b, what);
        cgltf_buffer& out = data_.buffers[i];
        out.name = getString(b, "name", what);
        out.uri = getString(b, "uri", what);
        out.size = getSize(b, "byteLength", what, true);
        readExtras(b, out.extras);
    }

    for (size_t i = 0; i < data_.buffer_views_count; ++i) {
        const json& v = views[i];
        std::string what = "buffer view " + std::to_string(i);
        requireObject(v, what);
        cgltf_buffer_view& out = data_.buffer_views[i];
        out.name = getString(v, "name", what);
        out.buffer = ref(v, "buffer", data_.buffers, data_.buffers_count, what, true);
        out.offset = getSize(v, "byteOffset", what, false);
        out.size = getSize(v, "byteLength", what, true);
        out.stride = getSize(v, "byteStride", what, false);
        if (out.stride > 255)
            fail(what + " has a stride of " + std::to_string(out.stride) + " bytes (at most 255)");
        int target = getInt(v, "target", what, 0);
        out.type = target == 34963   ? cgltf_buffer_view_type_indices
                   : target == 34962 ? cgltf_buffer_view_type_vertices
                                     : cgltf_buffer_view_type_invalid;
        if (extension(v, "EXT_meshopt_compression") || extension(v, "KHR_meshopt_compression"))
            out.has_meshopt_compression = 1;
        readExtras(v, out.extras);
    }

    for (size_t i = 0; i < data_.accessors_count; ++i) {
        const json& a = accessors[i];
        std::string what = "accessor " + std::to_string(i);
        requireObject(a, what);
        cgltf_accessor& out = data_.accessors[i];
        out.name = getString(a, "name", what);
        out.buffer_view = ref(a, "bufferView", data_.buffer_views, data_.buffer_views_count, what);
        out.offset = getSize(a, "byteOffset", what, false);
        const json* componentType = member(a, "componentType");
        if (!componentType || !componentType->is_number_integer())
            fail(what + " has no component type");
        out.component_type = componentTypeOf(componentType->get<int>());
        if (out.component_type == cgltf_component_type_invalid)
            fail(what + " has the unknown component type " + componentType->dump());
        out.normalized = getBool(a, "normalized", what, false);
        const json* type = member(a, "type");
        if (!type || !type->is_string())
            fail(what + " has no element type");
        out.type = typeOf(type->get_ref<const std::string&>());
        if (out.type == cgltf_type_invalid)
            fail(what + " has the unknown element type " + type->dump());
        out.count = getSize(a, "count", what, true);
        out.has_min = getFloats(a, "min", out.min, 16, what);
        out.has_max = getFloats(a, "max", out.max, 16, what);
        out.is_sparse = member(a, "sparse") != nullptr;
        size_t size = elementSize(out.type, out.component_type);
        out.stride = out.buffer_view && out.buffer_view->stride ? out.buffer_view->stride : size;
        if (out.stride < size)
            fail(what + " has elements of " + std::to_string(size) + " bytes in a stride of " +
                 std::to_string(out.stride));
        readExtras(a, out.extras);
    }

    for (size_t i = 0; i < data_.images_count; ++i) {
        const json& im = images[i];
        std::string what = "image " + std::to_string(i);
        requireObject(im, what);
        cgltf_image& out = data_.images[i];
        out.name = getString(im, "name", what);
        out.uri = getString(im, "uri", what);
        out.mime_type = getString(im, "mimeType", what);
        out.buffer_view = ref(im, "bufferView", data_.buffer_views, data_.buffer_views_count, what);
        readExtras(im, out.extras);
    }

    for (size_t i = 0; i < data_.samplers_count; ++i) {
        const json& sm = samplers[i];
        std::string what = "sampler " + std::to_string(i);
        requireObject(sm, what);
        cgltf_sampler& out = data_.samplers[i];
        out.name = getString(sm, "name", what);
        out.mag_filter = getInt(sm, "magFilter", what, 0);
        out.min_filter = getInt(sm, "minFilter", what, 0);
        out.wrap_s = getInt(sm, "wrapS", what, 10497);
        out.wrap_t = getInt(sm, "wrapT", what, 10497);
        readExtras(sm, out.extras);
    }

    for (size_t i = 0; i < data_.textures_count; ++i) {
        const json& t = textures[i];
        std::string what = "texture " + std::to_string(i);
        requireObject(t, what);
        cgltf_texture& out = data_.textures[i];
        out.name = getString(t, "name", what);
        out.image = ref(t, "source", data_.images, data_.images_count, what);
        out.sampler = ref(t, "sampler", data_.samplers, data_.samplers_count, what);
        if (const json* webp = extension(t, "EXT_texture_webp")) {
            out.has_webp = 1;
            out.webp_image = ref(*webp, "source", data_.images, data_.images_count, what + " WebP");
        }
        if (const json* basisu = extension(t, "KHR_texture_basisu")) {
            out.has_basisu = 1;
            out.basisu_image = ref(*basisu, "source", data_.images, data_.images_count, what + " KTX2");
        }
        readExtras(t, out.extras);
    }

    for (size_t i = 0; i < data_.materials_count; ++i) {
        const json& m = materials[i];
        std::string what = "material " + std::to_string(i);
        requireObject(m, what);
        cgltf_material& out = data_.materials[i];
        out.name = getString(m, "name", what);
        if (const json* pbr = member(m, "pbrMetallicRoughness")) {
            requireObject(*pbr, what + " pbrMetallicRoughness");
            out.has_pbr_metallic_roughness = 1;
            cgltf_pbr_metallic_roughness& p = out.pbr_metallic_roughness;
            getFloats(*pbr, "baseColorFactor", p.base_color_factor, 4, what);
            p.metallic_factor = getFloat(*pbr, "metallicFactor", what, 1.0f);
            p.roughness_factor = getFloat(*pbr, "roughnessFactor", what, 1.0f);
            readTextureView(*pbr, "baseColorTexture", p.base_color_texture, what, nullptr);
            readTextureView(*pbr, "metallicRoughnessTexture", p.metallic_roughness_texture, what, nullptr);
        }
        if (const json* sg = extension(m, "KHR_materials_pbrSpecularGlossiness")) {
            out.has_pbr_specular_glossiness = 1;
            cgltf_pbr_specular_glossiness& p = out.pbr_specular_glossiness;
            getFloats(*sg, "diffuseFactor", p.diffuse_factor, 4, what);
            getFloats(*sg, "specularFactor", p.specular_factor, 3, what);
            p.glossiness_factor = getFloat(*sg, "glossinessFactor", what, 1.0f);
            readTextureView(*sg, "diffuseTexture", p.diffuse_texture, what, nullptr);
            readTextureView(*sg, "specularGlossinessTexture", p.specular_glossiness_texture, what, nullptr);
        }
        if (const json* es = extension(m, "KHR_materials_emissive_strength")) {
            out.has_emissive_strength = 1;
            out.emissive_strength.emissive_strength = getFloat(*es, "emissiveStrength", what, 1.0f);
        }
        out.unlit = extension(m, "KHR_materials_unlit") != nullptr;
        readTextureView(m, "normalTexture", out.normal_texture, what, "scale");
        readTextureView(m, "occlusionTexture", out.occlusion_texture, what, "strength");
        readTextureView(m, "emissiveTexture", out.emissive_texture, what, nullptr);
        getFloats(m, "emissiveFactor", out.emissive_factor, 3, what);
        if (const json* mode = member(m, "alphaMode")) {
            if (!mode->is_string())
                fail(what + " \"alphaMode\" is not a string");
            const std::string& text = mode->get_ref<const std::string&>();
            out.alpha_mode = text == "MASK"    ? cgltf_alpha_mode_mask
                             : text == "BLEND" ? cgltf_alpha_mode_blend
                                               : cgltf_alpha_mode_opaque;
        }
        out.alpha_cutoff = getFloat(m, "alphaCutoff", what, 0.5f);
        out.double_sided = getBool(m, "doubleSided", what, false);
        readExtras(m, out.extras);
    }

    for (size_t i = 0; i < data_.meshes_count; ++i) {
        const json& m = meshes[i];
        std::string what = "mesh " + std::to_string(i);
        requireObject(m, what);
        cgltf_mesh& out = data_.meshes[i];
        out.name = getString(m, "name", what);
        const json* prims = member(m, "primitives");
        if (!prims || !prims->is_array())
            fail(what + " has no primitive list");
        out.primitives_count = prims->size();
        out.primitives = allocArray<cgltf_primitive>(s_, out.primitives_count);
        for (size_t p = 0; p < out.primitives_count; ++p) {
            const json& pj = (*prims)[p];
            std::string pwhat = what + " primitive " + std::to_string(p);
            requireObject(pj, pwhat);
            cgltf_primitive& prim = out.primitives[p];
            int mode = getInt(pj, "mode", pwhat, 4);
            if (mode < 0 || mode > 6)
                fail(pwhat + " has the unknown mode " + std::to_string(mode));
            prim.type = cgltf_primitive_type(mode);
            prim.indices = ref(pj, "indices", data_.accessors, data_.accessors_count, pwhat);
            prim.material = ref(pj, "material", data_.materials, data_.materials_count, pwhat);
            const json* attributes = member(pj, "attributes");
            if (!attributes)
                fail(pwhat + " has no attributes");
            prim.attributes = readAttributes(*attributes, prim.attributes_count, pwhat);
            const json& targets = arrayOf(pj, "targets");
            prim.targets_count = targets.size();
            prim.targets = allocArray<cgltf_morph_target>(s_, prim.targets_count);
            for (size_t t = 0; t < prim.targets_count; ++t)
                prim.targets[t].attributes = readAttributes(targets[t], prim.targets[t].attributes_count,
                                                            pwhat + " target " + std::to_string(t));
            prim.has_draco_mesh_compression = extension(pj, "KHR_draco_mesh_compression") != nullptr;
            readExtras(pj, prim.extras);
        }
        const json& weights = arrayOf(m, "weights");
        out.weights_count = weights.size();
        out.weights = allocArray<cgltf_float>(s_, out.weights_count);
        getFloats(m, "weights", out.weights, out.weights_count, what);
        readExtras(m, out.extras);
        if (const json* extras = member(m, "extras"); extras && extras->is_object()) {
            if (const json* names = member(*extras, "targetNames"); names && names->is_array()) {
                out.target_names_count = names->size();
                out.target_names = allocArray<char*>(s_, out.target_names_count);
                for (size_t t = 0; t < out.target_names_count; ++t)
                    out.target_names[t] =
                        copyString(s_, (*names)[t].is_string() ? (*names)[t].get<std::string>() : std::string());
            }
        }
    }

    for (size_t i = 0; i < data_.cameras_count; ++i) {
        std::string what = "camera " + std::to_string(i);
        requireObject(cameras[i], what);
        data_.cameras[i].name = getString(cameras[i], "name", what);
        readExtras(cameras[i], data_.cameras[i].extras);
    }
    for (size_t i = 0; i < data_.lights_count; ++i) {
        std::string what = "light " + std::to_string(i);
        requireObject((*lights)[i], what);
        data_.lights[i].name = getString((*lights)[i], "name", what);
    }

    for (size_t i = 0; i < data_.skins_count; ++i) {
        const json& sk = skins[i];
        std::string what = "skin " + std::to_string(i);
        requireObject(sk, what);
        cgltf_skin& out = data_.skins[i];
        out.name = getString(sk, "name", what);
        const json* joints = member(sk, "joints");
        if (!joints || !joints->is_array())
            fail(what + " has no joint list");
        out.joints_count = joints->size();
        out.joints = allocArray<cgltf_node*>(s_, out.joints_count);
        for (size_t j = 0; j < out.joints_count; ++j)
            out.joints[j] = &data_.nodes[readIndex((*joints)[j], what + " joint", data_.nodes_count)];
        out.skeleton = ref(sk, "skeleton", data_.nodes, data_.nodes_count, what);
        out.inverse_bind_matrices = ref(sk, "inverseBindMatrices", data_.accessors, data_.accessors_count, what);
        readExtras(sk, out.extras);
    }

    for (size_t i = 0; i < data_.nodes_count; ++i) {
        const json& n = nodes[i];
        std::string what = "node " + std::to_string(i);
        requireObject(n, what);
        cgltf_node& out = data_.nodes[i];
        out.name = getString(n, "name", what);
        out.mesh = ref(n, "mesh", data_.meshes, data_.meshes_count, what);
        out.skin = ref(n, "skin", data_.skins, data_.skins_count, what);
        out.camera = ref(n, "camera", data_.cameras, data_.cameras_count, what);
        if (const json* light = extension(n, "KHR_lights_punctual"))
            out.light = ref(*light, "light", data_.lights, data_.lights_count, what);
        out.has_matrix = getFloats(n, "matrix", out.matrix, 16, what);
        out.has_translation = getFloats(n, "translation", out.translation, 3, what);
        out.has_rotation = getFloats(n, "rotation", out.rotation, 4, what);
        out.has_scale = getFloats(n, "scale", out.scale, 3, what);
        const json& weights = arrayOf(n, "weights");
        out.weights_count = weights.size();
        out.weights = allocArray<cgltf_float>(s_, out.weights_count);
        getFloats(n, "weights", out.weights, out.weights_count, what);
        const json& children = arrayOf(n, "children");
        out.children_count = children.size();
        out.children = allocArray<cgltf_node*>(s_, out.children_count);
        for (size_t c = 0; c < out.children_count; ++c) {
            cgltf_node* child = &data_.nodes[readIndex(children[c], what + " child", data_.nodes_count)];
            if (child->parent)
                fail("node " + std::to_string(child - data_.nodes) + " has two parents");
            child->parent = &out;
            out.children[c] = child;
        }
        readExtras(n, out.extras);
    }

    // Every node has at most one parent, so a node that no root reaches sits
    // on a loop of children; refuse those, so walks from the roots end.
    std::vector<cgltf_node*> stack;
    size_t reached = 0;
    for (size_t i = 0; i < data_.nodes_count; ++i)
        if (!data_.nodes[i].parent)
            stack.push_back(&data_.nodes[i]);
    while (!stack.empty()) {
        cgltf_node* node = stack.back();
        stack.pop_back();
        ++reached;
        stack.insert(stack.end(), node->children, node->children + node->children_count);
    }
    if (reached < data_.nodes_count)
        fail("the nodes' children form a loop");

    for (size_t i = 0; i < data_.scenes_count; ++i) {
        const json& sc = scenes[i];
        std::string what = "scene " + std::to_string(i);
        requireObject(sc, what);
        cgltf_scene& out = data_.scenes[i];
        out.name = getString(sc, "name", what);
        const json& list = arrayOf(sc, "nodes");
        out.nodes_count = list.size();
        out.nodes = allocArray<cgltf_node*>(s_, out.nodes_count);
        for (size_t j = 0; j < out.nodes_count; ++j)
            out.nodes[j] = &data_.nodes[readIndex(list[j], what + " node", data_.nodes_count)];
        readExtras(sc, out.extras);
    }
    data_.scene = ref(root, "scene", data_.scenes, data_.scenes_count, "the document");

    for (size_t i = 0; i < data_.animations_count; ++i) {
        const json& an = animations[i];
        std::string what = "animation " + std::to_string(i);
        requireObject(an, what);
        cgltf_animation& out = data_.animations[i];
        out.name = getString(an, "name", what);
        const json& samplerList = arrayOf(an, "samplers");
        out.samplers_count = samplerList.size();
        out.samplers = allocArray<cgltf_animation_sampler>(s_, out.samplers_count);
        for (size_t j = 0; j < out.samplers_count; ++j) {
            const json& sj = samplerList[j];
            std::string swhat = what + " sampler " + std::to_string(j);
            requireObject(sj, swhat);
            cgltf_animation_sampler& sm = out.samplers[j];
            sm.input = ref(sj, "input", data_.accessors, data_.accessors_count, swhat, true);
            sm.output = ref(sj, "output", data_.accessors, data_.accessors_count, swhat, true);
            if (const json* interp = member(sj, "interpolation")) {
                if (!interp->is_string())
                    fail(swhat + " \"interpolation\" is not a string");
                const std::string& text = interp->get_ref<const std::string&>();
                sm.interpolation = text == "STEP"          ? cgltf_interpolation_type_step
                                   : text == "CUBICSPLINE" ? cgltf_interpolation_type_cubic_spline
                                                           : cgltf_interpolation_type_linear;
            }
        }
        const json& channelList = arrayOf(an, "channels");
        out.channels_count = channelList.size();
        out.channels = allocArray<cgltf_animation_channel>(s_, out.channels_count);
        for (size_t j = 0; j < out.channels_count; ++j) {
            const json& cj = channelList[j];
            std::string cwhat = what + " channel " + std::to_string(j);
            requireObject(cj, cwhat);
            cgltf_animation_channel& ch = out.channels[j];
            ch.sampler = ref(cj, "sampler", out.samplers, out.samplers_count, cwhat, true);
            const json* target = member(cj, "target");
            if (!target)
                fail(cwhat + " has no target");
            requireObject(*target, cwhat + " target");
            ch.target_node = ref(*target, "node", data_.nodes, data_.nodes_count, cwhat);
            if (const json* path = member(*target, "path"); path && path->is_string()) {
                const std::string& text = path->get_ref<const std::string&>();
                ch.target_path = text == "translation" ? cgltf_animation_path_type_translation
                                 : text == "rotation"  ? cgltf_animation_path_type_rotation
                                 : text == "scale"     ? cgltf_animation_path_type_scale
                                 : text == "weights"   ? cgltf_animation_path_type_weights
                                                       : cgltf_animation_path_type_invalid;
            }
        }
        readExtras(an, out.extras);
    }
}

// ---- Buffers -------------------------------------------------------------------------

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


bool sumFits(cgltf_size a, cgltf_size b, cgltf_size limit) {
    return a <= limit && b <= limit - a;
}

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

// ---- Public entries --------------------------------------------------------------------

const char* cgltf_last_error() {
    return lastError.c_str();
}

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

cgltf_result cgltf_parse(const cgltf_options* options, const void* bytes, cgltf_size size, cgltf_data** out_data) {
    lastError.clear();
    if (!out_data)
        return cgltf_result_invalid_options;
    *out_data = nullptr;
    if (!bytes) {
        lastError = "no data";
        return cgltf_result_invalid_options;
    }
    cgltf_options defaults;
    if (!options)
        options = &defaults;
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    bool glb = size >= 4 && std::memcmp(p, "glTF", 4) == 0;
    cgltf_file_type type = options->type;
    if (type == cgltf_file_type_invalid)
        type = glb ? cgltf_file_type_glb : cgltf_file_type_gltf;

    const char* jsonText = static_cast<const char*>(bytes);
    size_t jsonSize = size;
    const void* bin = nullptr;
    size_t binSize = 0;
    if (type == cgltf_file_type_glb) {
        if (size < 12) {
            lastError = "the binary header is cut short";
            return cgltf_result_data_too_short;
        }
        if (!glb) {
            lastError = "no binary glTF header";
            return cgltf_result_unknown_format;
        }
        uint32_t version = readU32(p + 4);
        if (version != 2) {
            lastError = "binary glTF version " + std::to_string(version) + " (only 2 is read)";
            return version < 2 ? cgltf_result_legacy_gltf : cgltf_result_unknown_format;
        }
        uint32_t total = readU32(p + 8);
        if (total > size || size < 20) {
            lastError = "the file is shorter than its header says (" + std::to_string(size) + " of " +
                        std::to_string(total) + " bytes)";
            return cgltf_result_data_too_short;
        }
        uint32_t jsonLength = readU32(p + 12);
        if (readU32(p + 16) != 0x4E4F534Au) {
            lastError = "the first chunk is not JSON";
            return cgltf_result_unknown_format;
        }
        if (uint64_t(20) + jsonLength > total) {
            lastError = "the JSON chunk runs past the end of the file";
            return cgltf_result_data_too_short;
        }
        jsonText = reinterpret_cast<const char*>(p + 20);
        jsonSize = jsonLength;
        uint64_t binStart = 20 + uint64_t(jsonLength);
        if (binStart + 8 <= total) {
            uint32_t binLength = readU32(p + binStart);
            if (readU32(p + binStart + 4) != 0x004E4942u) {
                lastError = "the second chunk is not BIN";
                return cgltf_result_unknown_format;
            }
            if (binStart + 8 + binLength > total) {
                lastError = "the binary chunk runs past the end of the file";
                return cgltf_result_data_too_short;
            }
            bin = p + binStart + 8;
            binSize = binLength;
        }
    }

    json root = json::parse(jsonText, jsonText + jsonSize, nullptr, false);
    if (root.is_discarded()) {
        lastError = "the JSON does not read";
        return cgltf_result_invalid_json;
    }

    auto data = new (std::nothrow) cgltf_data;
    if (!data)
        return cgltf_result_out_of_memory;
    data->storage = new cgltf_storage;
    data->file_type = type;
    data->json = jsonText;
    data->json_size = jsonSize;
    data->bin = bin;
    data->bin_size = binSize;
    data->memory = options->memory;
    data->file = options->file;
    try {
        Parser parser(*data, *data->storage);
        parser.parse(root);
    } catch (const ParseError& error) {
        lastError = error.what;
        cgltf_free(data);
        return error.legacy ? cgltf_result_legacy_gltf : cgltf_result_invalid_gltf;
    } catch (const std::bad_alloc&) {
        lastError = "out of memory";
        cgltf_free(data);
        return cgltf_result_out_of_memory;
    } catch (const json::exception& error) {
        lastError = error.what();
        cgltf_free(data);
        return cgltf_result_invalid_gltf;
    }
    *out_data = data;
    return cgltf_result_success;
}

cgltf_result cgltf_parse_file(const cgltf_options* options, const char* path, cgltf_data** out_data) {
    lastError.clear();
    if (!options || !path || !out_data)
        return cgltf_result_invalid_options;
    *out_data = nullptr;
    cgltf_read_func read = options->file.read ? options->file.read : defaultRead;
    void* bytes = nullptr;
    cgltf_size size = 0;
    cgltf_result result = read(&options->memory, &options->file, path, &size, &bytes);
    if (result != cgltf_result_success) {
        lastError = result == cgltf_result_file_not_found ? "the file cannot be read" : "reading the file failed";
        return result;
    }
    result = cgltf_parse(options, bytes, size, out_data);
    if (result != cgltf_result_success) {
        std::string error = lastError;
        releaseFileData(&options->memory, &options->file, bytes);
        lastError = error;
        return result;
    }
    (*out_data)->file_data = bytes;
    return cgltf_result_success;
}

cgltf_result cgltf_load_buffers(const cgltf_options* options, cgltf_data* data, const char* gltf_path) {
    lastError.clear();
    if (!options || !data)
        return cgltf_result_invalid_options;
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
                lastError = what + " is longer than the binary chunk";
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
                lastError = what + " has a data URI that is not base64";
                return cgltf_result_unknown_format;
            }
            uint8_t* bytes = allocArray<uint8_t>(*data->storage, std::max<cgltf_size>(buffer.size, 1));
            if (!decodeBase64(uri.c_str() + comma + 1, uri.size() - comma - 1, buffer.size, bytes)) {
                lastError = what + " has a data URI shorter than its byte length or not base64";
                return cgltf_result_data_too_short;
            }
            buffer.data = bytes;
            continue;
        }
        if (uri.find("://") != std::string::npos || uri.empty() || uri[0] == '/' || uri[0] == '\\') {
            lastError = what + " names \"" + uri + "\", which is not a file beside the model";
            return cgltf_result_unknown_format;
        }
        std::string path = folder + gltfDecodeUri(buffer.uri);
        void* bytes = nullptr;
        cgltf_size size = 0;
        cgltf_result result = read(&options->memory, &options->file, path.c_str(), &size, &bytes);
        if (result != cgltf_result_success) {
            lastError = what + ": the file " + path + " cannot be read";
            return result;
        }
        data->storage->released.push_back({bytes});
        if (size < buffer.size) {
            lastError =
                what + ": " + path + " holds " + std::to_string(size) + " of " + std::to_string(buffer.size) + " bytes";
            return cgltf_result_data_too_short;
        }
        buffer.data = bytes;
    }

    // Every view inside its buffer, every accessor inside its view.
    for (size_t i = 0; i < data->buffer_views_count; ++i) {
        const cgltf_buffer_view& view = data->buffer_views[i];
        if (!view.buffer->data) {
            lastError = "buffer view " + std::to_string(i) + " uses buffer " +
                        std::to_string(view.buffer - data->buffers) + ", which has no data";
            return cgltf_result_invalid_gltf;
        }
        if (!sumFits(view.offset, view.size, view.buffer->size)) {
            lastError = "buffer view " + std::to_string(i) + " reaches past the end of its buffer";
            return cgltf_result_data_too_short;
        }
    }
    for (size_t i = 0; i < data->accessors_count; ++i) {
        const cgltf_accessor& accessor = data->accessors[i];
        std::string what = "accessor " + std::to_string(i);
        if (!accessor.buffer_view || accessor.is_sparse) {
            if (accessor.count > MaxDatalessCount) {
                lastError = what + " claims " + std::to_string(accessor.count) + " elements with no data behind them";
                return cgltf_result_invalid_gltf;
            }
            continue;
        }
        if (accessor.count == 0)
            continue;
        size_t size = elementSize(accessor.type, accessor.component_type);
        const cgltf_size limit = accessor.buffer_view->size;
        cgltf_size last = accessor.count - 1;
        if (accessor.stride && last > limit / accessor.stride) {
            lastError = what + " reaches past the end of its buffer view";
            return cgltf_result_data_too_short;
        }
        cgltf_size start = accessor.offset;
        if (!sumFits(start, last * accessor.stride, limit) || !sumFits(start + last * accessor.stride, size, limit)) {
            lastError = what + " reaches past the end of its buffer view";
            return cgltf_result_data_too_short;
        }
    }
    return cgltf_result_success;
}

void cgltf_free(cgltf_data* data) {
    if (!data)
        return;
    if (data->storage) {
        for (const cgltf_storage::Loaded& loaded : data->storage->released)
            releaseFileData(&data->memory, &data->file, loaded.data);
        delete data->storage;
    }
    releaseFileData(&data->memory, &data->file, data->file_data);
    delete data;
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
