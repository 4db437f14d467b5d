// The glTF loader's material step: one Material per glTF material, in file
// order, so that glTF material i is model material i.
//
// Pictures become textures through two caches per load, one for colour maps
// (sRGB) and one for data maps (linear), keyed by the glTF image: a picture
// is decoded at most once per cache, and a failed one keeps id 0 so it is not
// tried again. Colour maps of MASK and BLEND materials are decoded per
// material, because their alpha is classified or cut out per material.
//
// While the cook's texture capture is set on the thread, no GL call is made:
// pictures become capture records whose 1-based index is the texture id, and
// samplers are written into the records.
//
// Picture URIs are joined to the model's folder and must stay inside it (or
// in a place the project layer accepts for outside paths).

#include "core/Log.h"
#include "files/media/Picture.h"
#include "assets/model/GltfLoad.h"
#include "assets/texture/TextureCache.h"
#include "assets/texture/TextureLoading.h"

#include <glad/gl.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>

namespace GltfImport {

namespace {

constexpr int32_t GlRepeat = 10497;
constexpr int32_t GlClampToEdge = 33071;
constexpr int32_t GlMirroredRepeat = 33648;
constexpr int32_t GlNearest = 9728;

std::string materialName(const cgltf_material& material) {
    return material.name ? material.name : "?";
}

const cgltf_image* imageOf(const cgltf_texture_view& view) {
    return view.texture ? view.texture->image : nullptr;
}

bool sameTransform(const cgltf_texture_view& a, const cgltf_texture_view& b) {
    return a.transform.offset[0] == b.transform.offset[0] && a.transform.offset[1] == b.transform.offset[1] &&
           a.transform.scale[0] == b.transform.scale[0] && a.transform.scale[1] == b.transform.scale[1] &&
           a.transform.rotation == b.transform.rotation;
}

} // namespace

std::string describeUri(const char* uri) {
    constexpr size_t Longest = 120;
    const std::string text = uri;
    if (text.compare(0, 5, "data:") == 0) {
        const size_t comma = text.find(',');
        const std::string head = text.substr(0, std::min(comma, Longest));
        return head + ", a data URI of " + std::to_string(text.size()) + " characters";
    }
    return text.size() <= Longest ? text : text.substr(0, Longest) + "...";
}

unsigned char* decodeImage(const cgltf_image* image, const std::string& folder, int* width, int* height) {
    if (Textures::skipLoading() && !textureCapture())
        return nullptr;
    if (!image)
        return nullptr;
    if (image->buffer_view) {
        const cgltf_buffer_view* view = image->buffer_view;
        if (!view->buffer || !view->buffer->data || view->offset > view->buffer->size ||
            view->size > view->buffer->size - view->offset)
            return nullptr;
        const unsigned char* bytes = static_cast<const unsigned char*>(view->buffer->data) + view->offset;
        return Picture::decode(bytes, view->size, width, height, 4);
    }
    if (image->uri) {
        std::string path = folder.empty() ? gltfDecodeUri(image->uri) : folder + "/" + gltfDecodeUri(image->uri);
        FileScope scope{"", folder};
        if (!allowedPath(scope, path)) {
            Log::print(1, "LogAsset", "The picture %s lies outside the model's folder and is not read", path.c_str());
            return nullptr;
        }
        return Picture::load(path, width, height, 4);
    }
    return nullptr;
}

uint32_t uploadTexture(const unsigned char* pixels, int width, int height, bool srgb, bool alphaTested,
                       float alphaCutoff) {
    std::vector<CapturedTexture>* capture = textureCapture();
    if (!capture) {
        if (!glGenTextures) // no GL on this thread: nothing can be made
            return 0;
        return Textures::uploadPixels(pixels, width, height, srgb, alphaTested, alphaCutoff);
    }
    CapturedTexture record;
    record.pixels.assign(pixels, pixels + size_t(width) * size_t(height) * 4);
    record.width = width;
    record.height = height;
    record.colour = srgb ? 1 : 0;
    record.alphaTested = alphaTested ? 1 : 0;
    record.alphaCutoff = alphaCutoff;
    capture->push_back(std::move(record));
    return uint32_t(capture->size());
}

int classifyAlpha(const unsigned char* pixels, int width, int height) {
    const int64_t n = !pixels || width < 0 || height < 0 ? 0 : int64_t(width) * height;
    if (n == 0)
        return 0;
    int64_t opaque = 0, mid = 0;
    double sum = 0.0;
    for (int64_t i = 0; i < n; ++i) {
        const unsigned char* p = pixels + i * 4;
        const int a = p[3];
        opaque += a >= 250;
        mid += a >= 16 && a <= 239;
        const int luma = (54 * p[0] + 183 * p[1] + 19 * p[2]) >> 8;
        sum += std::abs(a - luma);
    }
    const int64_t nonOpaque = n - opaque;
    if (double(nonOpaque) < 0.002 * double(n))
        return 0;
    if (sum / double(n) < 10.0)
        return 2;
    if (double(nonOpaque) * 0.25 > double(mid))
        return 1;
    return 3;
}

void warnUnreadMap(const ModelAsset& model, const cgltf_texture* texture, const char* map,
                   const std::string& material) {
    std::string reason = "no image";
    if (texture && texture->has_basisu)
        reason = "a KTX2 / Basis image: export it as PNG, JPEG or WebP";
    else if (texture && texture->image && texture->image->uri)
        reason = describeUri(texture->image->uri);
    else if (texture && texture->image && texture->image->mime_type)
        reason = texture->image->mime_type;
    Log::print(1, "LogAsset", "%s: the %s map of material '%s' could not be read (%s)", model.name.c_str(), map,
               material.c_str(), reason.c_str());
}

void resolveWebpSources(const cgltf_data* data) {
    for (size_t i = 0; i < data->textures_count; ++i) {
        cgltf_texture& texture = data->textures[i];
        if (!texture.image && texture.has_webp && texture.webp_image)
            texture.image = texture.webp_image;
    }
}

namespace {

uint32_t cachedTexture(LoadState& state, std::map<const cgltf_image*, uint32_t>& cache, const cgltf_image* image,
                       bool srgb) {
    auto found = cache.find(image);
    if (found != cache.end())
        return found->second;
    int width = 0, height = 0;
    uint32_t id = 0;
    if (unsigned char* pixels = decodeImage(image, state.folder, &width, &height)) {
        id = uploadTexture(pixels, width, height, srgb, false, 0.5f);
        Picture::free(pixels);
    }
    state.model.textures.push_back(id);
    cache[image] = id;
    return id;
}

CapturedTexture* capturedRecord(LoadState& state, uint32_t id) {
    if (!state.capture || id == 0 || id > state.capture->size())
        return nullptr;
    return &(*state.capture)[id - 1];
}

} // namespace

uint32_t TextureCache::colourTexture(LoadState& state, const cgltf_image* image) {
    return cachedTexture(state, colour, image, true);
}

uint32_t TextureCache::linearTexture(LoadState& state, const cgltf_image* image) {
    return cachedTexture(state, linear, image, false);
}

void SamplerMap::apply(LoadState& state, uint32_t id, const cgltf_texture* texture) {
    if (id == 0 || !texture || !texture->sampler)
        return;
    auto normal = [](int32_t wrap) { return wrap == GlClampToEdge || wrap == GlMirroredRepeat ? wrap : GlRepeat; };
    const int32_t wrapS = normal(texture->sampler->wrap_s);
    const int32_t wrapT = normal(texture->sampler->wrap_t);
    const bool nearest = texture->sampler->mag_filter == GlNearest;
    const std::pair<int32_t, int32_t> key(wrapS * 4 + (nearest ? 1 : 0), wrapT);
    auto found = keys.find(id);
    if (found != keys.end()) {
        if (found->second != key)
            Log::print(1, "LogAsset",
                       "%s: one image is used with two different samplers (wrap / filter); the first one is kept",
                       state.model.name.c_str());
        return;
    }
    keys[id] = key;
    if (state.capture) {
        if (CapturedTexture* record = capturedRecord(state, id)) {
            record->wrapS = wrapS;
            record->wrapT = wrapT;
            record->nearest = nearest ? 1 : 0;
        }
        return;
    }
    if (!glBindTexture)
        return;
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrapS);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrapT);
    if (nearest) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_LINEAR);
    }
}

namespace {

const char* const AlphaClassText[] = {"solid", "a cut-out", "a copy of the brightness (cut out where it is black)",
                                      "see-through"};

Material convertMaterial(LoadState& state, const cgltf_material& source) {
    ModelAsset& model = state.model;
    const std::string name = materialName(source);
    Material material;
    const cgltf_texture_view* colour = nullptr;
    const cgltf_texture_view* metallicRoughness = nullptr;
    bool base = true;
    if (source.has_pbr_metallic_roughness) {
        const cgltf_pbr_metallic_roughness& pbr = source.pbr_metallic_roughness;
        material.baseColor = glm::vec4(pbr.base_color_factor[0], pbr.base_color_factor[1], pbr.base_color_factor[2],
                                       pbr.base_color_factor[3]);
        material.metallic = pbr.metallic_factor;
        material.roughness = pbr.roughness_factor;
        colour = &pbr.base_color_texture;
        metallicRoughness = &pbr.metallic_roughness_texture;
    } else if (source.has_pbr_specular_glossiness) {
        const cgltf_pbr_specular_glossiness& sg = source.pbr_specular_glossiness;
        material.baseColor =
            glm::vec4(sg.diffuse_factor[0], sg.diffuse_factor[1], sg.diffuse_factor[2], sg.diffuse_factor[3]);
        material.metallic = 0.0f;
        material.roughness = 1.0f - sg.glossiness_factor;
        colour = &sg.diffuse_texture;
        if (!state.specularGlossinessLogged) {
            state.specularGlossinessLogged = true;
            Log::print(0, "LogAsset",
                       "%s: its materials are specular-glossiness ones (an older glTF): read as colour + roughness, "
                       "without metals",
                       model.name.c_str());
        }
    } else {
        base = false;
    }

    if (base) {
        // Colour map.
        if (source.alpha_mode == cgltf_alpha_mode_blend)
            material.translucent = material.baseColor.a < 0.99f;
        if (colour->texture) {
            if (!colour->texture->image) {
                warnUnreadMap(model, colour->texture, "colour", name);
            } else {
                uint32_t id = 0;
                if (source.alpha_mode == cgltf_alpha_mode_opaque) {
                    id = state.textureCache.colourTexture(state, colour->texture->image);
                } else {
                    int width = 0, height = 0;
                    if (unsigned char* pixels = decodeImage(colour->texture->image, state.folder, &width, &height)) {
                        bool alphaTested = false;
                        float cutoff = material.alphaCutoff;
                        if (source.alpha_mode == cgltf_alpha_mode_blend) {
                            int c = material.translucent ? 3 : classifyAlpha(pixels, width, height);
                            Log::print(0, "LogAsset", "%s: material '%s' is marked BLEND, its alpha is %s",
                                       model.name.c_str(), name.c_str(), AlphaClassText[c]);
                            material.translucent = c == 3;
                            material.masked = c == 1 || c == 2;
                            if (c == 1) {
                                material.alphaCutoff = 0.5f;
                                alphaTested = true;
                                cutoff = 0.5f;
                            } else if (c == 2) {
                                material.alphaCutoff = 0.03f;
                                cutoff = 0.03f;
                            }
                        } else {
                            material.translucent = false;
                            material.masked = true;
                            material.alphaCutoff = source.alpha_cutoff;
                            alphaTested = true;
                            cutoff = source.alpha_cutoff;
                        }
                        id = uploadTexture(pixels, width, height, true, alphaTested, cutoff);
                        if (id != 0)
                            model.textures.push_back(id);
                        Picture::free(pixels);
                    }
                }
                material.albedoMap = id;
                if (id == 0)
                    warnUnreadMap(model, colour->texture, "colour", name);
                state.samplerMap.apply(state, id, colour->texture);
            }
        }

        // The colour map's placement, followed by every map.
        if (colour->texture && colour->has_transform) {
            const cgltf_texture_transform& t = colour->transform;
            const float c = std::cos(t.rotation), s = std::sin(t.rotation);
            material.uvRow0.x = c * t.scale[0];
            material.uvRow0.y = s * t.scale[1];
            material.uvRow0.z = t.offset[0];
            material.uvRow1.x = -s * t.scale[0];
            material.uvRow1.y = c * t.scale[1];
            material.uvRow1.z = t.offset[1];
            const cgltf_texture_view& normal = source.normal_texture;
            const bool normalAgrees = !normal.texture || (normal.has_transform && sameTransform(normal, *colour));
            bool differs = !normalAgrees;
            if (metallicRoughness && metallicRoughness->texture)
                differs =
                    !(metallicRoughness->has_transform && sameTransform(*metallicRoughness, *colour)) || !normalAgrees;
            if (differs)
                Log::print(1, "LogAsset",
                           "%s: material '%s' places its normal or roughness map differently from its colour map "
                           "(KHR_texture_transform); all its maps follow the colour map",
                           model.name.c_str(), name.c_str());
        }

        // Metallic-roughness map.
        if (metallicRoughness && metallicRoughness->texture && metallicRoughness->texture->image) {
            uint32_t id = state.textureCache.linearTexture(state, metallicRoughness->texture->image);
            material.ormMap = id;
            if (CapturedTexture* record = capturedRecord(state, id))
                record->linearData = 1;
            if (id == 0)
                warnUnreadMap(model, metallicRoughness->texture, "metallic-roughness", name);
            state.samplerMap.apply(state, id, metallicRoughness->texture);
            const cgltf_texture_view& occlusion = source.occlusion_texture;
            material.ormOcclusion = imageOf(occlusion) &&
                                                    imageOf(occlusion) == imageOf(*metallicRoughness) &&
                                                    occlusion.texcoord == metallicRoughness->texcoord;
        }
    }

    // Normal map.
    const cgltf_texture_view& normal = source.normal_texture;
    if (normal.texture && normal.texture->image) {
        uint32_t id = state.textureCache.linearTexture(state, normal.texture->image);
        material.normalMap = id;
        material.normalScale = normal.scale;
        if (CapturedTexture* record = capturedRecord(state, id))
            record->normalMap = 1;
        if (id == 0)
            warnUnreadMap(model, normal.texture, "normal", name);
        state.samplerMap.apply(state, id, normal.texture);
    }

    // Occlusion map, unless it is packed in the metallic-roughness texture.
    const cgltf_texture_view& occlusion = source.occlusion_texture;
    if (occlusion.texture && occlusion.texture->image && !material.ormOcclusion) {
        uint32_t id = state.textureCache.linearTexture(state, occlusion.texture->image);
        material.aoMap = id;
        if (CapturedTexture* record = capturedRecord(state, id))
            record->linearData = 1;
        state.samplerMap.apply(state, id, occlusion.texture);
        material.aoMapUV1 = occlusion.texcoord == 1;
    }

    // Emissive map.
    const cgltf_texture_view& emissive = source.emissive_texture;
    if (emissive.texture && emissive.texture->image) {
        uint32_t id = state.textureCache.colourTexture(state, emissive.texture->image);
        material.emissiveMap = id;
        if (id == 0)
            warnUnreadMap(model, emissive.texture, "emissive", name);
        state.samplerMap.apply(state, id, emissive.texture);
        material.emissiveMapUV1 = emissive.texcoord == 1;
    }

    if (base && (colour->texcoord > 0 || (metallicRoughness && metallicRoughness->texcoord > 0) || normal.texcoord > 0))
        Log::print(
            1, "LogAsset",
            "%s: material '%s' lays its colour, normal or roughness map on a second UV set; the first one is used",
            model.name.c_str(), name.c_str());

    material.emissive = glm::vec3(source.emissive_factor[0], source.emissive_factor[1], source.emissive_factor[2]);
    if (source.has_emissive_strength)
        material.emissiveStrength = source.emissive_strength.emissive_strength;
    if (source.extras.data)
        readShadingExtras(source.extras.data, material);
    return material;
}

} // namespace

void readMaterials(LoadState& state) {
    resolveWebpSources(state.data);
    for (size_t i = 0; i < state.data->materials_count; ++i)
        state.model.materials.push_back(convertMaterial(state, state.data->materials[i]));
}

} // namespace GltfImport
