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

#include "assets/model/gltf/GltfInternal.h"

#include "core/JsonParse.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using nlohmann::json;
using namespace GltfDetail;

namespace {

struct ParseError {
    std::string what;
    bool legacy = false;
};

[[noreturn]] void fail(const std::string& what) {
    throw ParseError{what};
}

uint32_t readU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// JSON numbers with an integral value are integers whatever their spelling:
// 1, 1.0 and 1e0 alike.
bool unsignedValue(const json& value, uint64_t& out) {
    if (value.is_number_unsigned()) {
        out = value.get<uint64_t>();
        return true;
    }
    if (!value.is_number_float())
        return false;
    const double d = value.get<double>();
    if (!(d >= 0.0 && d < 18446744073709551616.0) || d != std::floor(d))
        return false;
    out = uint64_t(d);
    return true;
}

bool integerValue(const json& value, int64_t& out) {
    if (value.is_number_unsigned()) {
        if (value.get<uint64_t>() > uint64_t(INT64_MAX))
            return false;
        out = int64_t(value.get<uint64_t>());
        return true;
    }
    if (value.is_number_integer()) {
        out = value.get<int64_t>();
        return true;
    }
    if (!value.is_number_float())
        return false;
    const double d = value.get<double>();
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0) || d != std::floor(d))
        return false;
    out = int64_t(d);
    return true;
}

// ---- Reading the JSON tree -----------------------------------------------------------

cgltf_component_type componentTypeOf(int code);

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
        uint64_t index = 0;
        if (!unsignedValue(value, index))
            fail(what + " is not an index");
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
        uint64_t size = 0;
        if (!unsignedValue(*value, size))
            fail(what + " \"" + key + "\" is not a count");
        return cgltf_size(size);
    }

    int getInt(const json& obj, const char* key, const std::string& what, int fallback) {
        const json* value = member(obj, key);
        if (!value)
            return fallback;
        int64_t v = 0;
        if (!integerValue(*value, v))
            fail(what + " \"" + key + "\" is not an integer");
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

    void readSparse(const json& sparse, cgltf_accessor_sparse& out, const std::string& what) {
        requireObject(sparse, what);
        out.count = getSize(sparse, "count", what, true);
        if (out.count == 0)
            fail(what + " has a count of 0");
        const json* indices = member(sparse, "indices");
        const json* values = member(sparse, "values");
        if (!indices || !values)
            fail(what + " has no indices or no values");
        requireObject(*indices, what + " indices");
        requireObject(*values, what + " values");
        out.indices_buffer_view =
            ref(*indices, "bufferView", data_.buffer_views, data_.buffer_views_count, what + " indices", true);
        out.indices_byte_offset = getSize(*indices, "byteOffset", what + " indices", false);
        int code = getInt(*indices, "componentType", what + " indices", 0);
        out.indices_component_type = componentTypeOf(code);
        if (out.indices_component_type != cgltf_component_type_r_8u &&
            out.indices_component_type != cgltf_component_type_r_16u &&
            out.indices_component_type != cgltf_component_type_r_32u)
            fail(what + " indices have the component type " + std::to_string(code) + " (not unsigned)");
        out.values_buffer_view =
            ref(*values, "bufferView", data_.buffer_views, data_.buffer_views_count, what + " values", true);
        out.values_byte_offset = getSize(*values, "byteOffset", what + " values", false);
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
            if (!typeFits(a))
                fail(what + " " + name + " is a " + typeName(a.data->type) + " accessor, which it cannot be");
        }
        return out;
    }

    static const char* typeName(cgltf_type type) {
        static const char* const names[] = {"invalid", "SCALAR", "VEC2", "VEC3", "VEC4", "MAT2", "MAT3", "MAT4"};
        return names[std::clamp(int(type), 0, 7)];
    }

    // The element types glTF allows for each attribute (a morph target's
    // TANGENT is a VEC3 of deltas); custom attributes take any.
    static bool typeFits(const cgltf_attribute& a) {
        const cgltf_type t = a.data->type;
        switch (a.type) {
        case cgltf_attribute_type_position:
        case cgltf_attribute_type_normal:
            return t == cgltf_type_vec3;
        case cgltf_attribute_type_tangent:
            return t == cgltf_type_vec4 || t == cgltf_type_vec3;
        case cgltf_attribute_type_texcoord:
            return t == cgltf_type_vec2;
        case cgltf_attribute_type_color:
            return t == cgltf_type_vec3 || t == cgltf_type_vec4;
        case cgltf_attribute_type_joints:
        case cgltf_attribute_type_weights:
            return t == cgltf_type_vec4;
        default:
            return true;
        }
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
        int64_t componentCode = 0;
        if (!componentType || !integerValue(*componentType, componentCode))
            fail(what + " has no component type");
        out.component_type = componentTypeOf(int(std::clamp<int64_t>(componentCode, 0, 65535)));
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
        if (const json* sparse = member(a, "sparse")) {
            out.is_sparse = 1;
            readSparse(*sparse, out.sparse, what + " sparse");
        }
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

} // namespace

namespace GltfDetail {

std::string& lastError() {
    thread_local std::string error;
    return error;
}

char* copyString(cgltf_storage& storage, const std::string& text) {
    char* out = allocArray<char>(storage, text.size() + 1);
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = 0;
    return out;
}

} // namespace GltfDetail

// ---- Public entries --------------------------------------------------------------------

const char* cgltf_last_error() {
    return lastError().c_str();
}

cgltf_result cgltf_parse(const cgltf_options* options, const void* bytes, cgltf_size size, cgltf_data** out_data) {
    lastError().clear();
    if (!out_data)
        return cgltf_result_invalid_options;
    *out_data = nullptr;
    if (!bytes) {
        lastError() = "no data";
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
            lastError() = "the binary header is cut short";
            return cgltf_result_data_too_short;
        }
        if (!glb) {
            lastError() = "no binary glTF header";
            return cgltf_result_unknown_format;
        }
        uint32_t version = readU32(p + 4);
        if (version != 2) {
            lastError() = "binary glTF version " + std::to_string(version) + " (only 2 is read)";
            return version < 2 ? cgltf_result_legacy_gltf : cgltf_result_unknown_format;
        }
        uint32_t total = readU32(p + 8);
        if (total > size || size < 20) {
            lastError() = "the file is shorter than its header says (" + std::to_string(size) + " of " +
                          std::to_string(total) + " bytes)";
            return cgltf_result_data_too_short;
        }
        uint32_t jsonLength = readU32(p + 12);
        if (readU32(p + 16) != 0x4E4F534Au) {
            lastError() = "the first chunk is not JSON";
            return cgltf_result_unknown_format;
        }
        if (uint64_t(20) + jsonLength > total) {
            lastError() = "the JSON chunk runs past the end of the file";
            return cgltf_result_data_too_short;
        }
        jsonText = reinterpret_cast<const char*>(p + 20);
        jsonSize = jsonLength;
        // The chunks after JSON: the first BIN chunk is the binary buffer;
        // chunks of other types are skipped, as glTF asks.
        uint64_t chunkStart = 20 + uint64_t(jsonLength);
        while (chunkStart + 8 <= total) {
            const uint32_t chunkLength = readU32(p + chunkStart);
            const uint32_t chunkType = readU32(p + chunkStart + 4);
            if (chunkStart + 8 + chunkLength > total) {
                lastError() = "a chunk runs past the end of the file";
                return cgltf_result_data_too_short;
            }
            if (chunkType == 0x004E4942u && !bin) {
                bin = p + chunkStart + 8;
                binSize = chunkLength;
            }
            chunkStart += 8 + uint64_t(chunkLength);
        }
    }

    json root;
    std::string reason;
    if (!Json::parse(std::string_view(jsonText, jsonSize), root, reason)) {
        lastError() = "the JSON does not read: " + reason;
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
        lastError() = error.what;
        cgltf_free(data);
        return error.legacy ? cgltf_result_legacy_gltf : cgltf_result_invalid_gltf;
    } catch (const std::bad_alloc&) {
        lastError() = "out of memory";
        cgltf_free(data);
        return cgltf_result_out_of_memory;
    } catch (const json::exception& error) {
        lastError() = error.what();
        cgltf_free(data);
        return cgltf_result_invalid_gltf;
    }
    *out_data = data;
    return cgltf_result_success;
}

cgltf_result cgltf_parse_file(const cgltf_options* options, const char* path, cgltf_data** out_data) {
    lastError().clear();
    if (!options || !path || !out_data)
        return cgltf_result_invalid_options;
    *out_data = nullptr;
    cgltf_read_func read = options->file.read ? options->file.read : defaultRead;
    void* bytes = nullptr;
    cgltf_size size = 0;
    cgltf_result result = read(&options->memory, &options->file, path, &size, &bytes);
    if (result != cgltf_result_success) {
        lastError() = result == cgltf_result_file_not_found ? "the file cannot be read" : "reading the file failed";
        return result;
    }
    result = cgltf_parse(options, bytes, size, out_data);
    if (result != cgltf_result_success) {
        std::string error = lastError();
        releaseFileData(&options->memory, &options->file, bytes);
        lastError() = error;
        return result;
    }
    (*out_data)->file_data = bytes;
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
