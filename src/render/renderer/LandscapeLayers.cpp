// Landscape layers: the gather's landscape items, the ground's uniforms and the layer texture array.
//
// Each frame the gather has every landscape rebuild its dirty chunks (held back to quick rebuilds while the view
// options ask) and adds one draw item per chunk mesh, placed at the landscape's position with neither rotation nor
// scale, always lightmapped and casting shadows; the chunk's level of detail is chosen like any mesh's. Landscapes
// share one material record each from a small process-wide cache, since the ground's look comes from its own
// uniforms, not from the material.
//
// A landscape chunk is drawn like any mesh, plus the landscape's own inputs:
// weight maps, colour map, per-layer colours, tiling, roughness and the
// layer texture array. The array gathers the detail texture of each paint
// layer (4 to 8 of them) into one sRGB GL_TEXTURE_2D_ARRAY at one common
// side, copied by the "Landscape layer array" program so that every source
// is resampled from a fitting mip level. The gather builds it once per
// landscape per frame; draws only look it up. While texture streaming still
// holds some layer at reduced detail, the array is built from what is there
// and built once more when every layer is whole.

#include "core/Log.h"
#include "gpu/gl/GLContext.h"
#include "render/renderer/GatherView.h"
#include "render/renderer/RenderMath.h"
#include "render/renderer/Renderer.h"
#include "render/renderer/ViewOptions.h"
#include "assets/texture/TextureCache.h"
#include "assets/texture/TextureFileLoad.h"
#include "assets/texture/TextureStreaming.h"
#include "scene/LandscapeComponents.h"
#include "scene/Scene.h"
#include "assets/mesh/Mesh.h"
#include "world/landscape/Landscape.h"
#include "world/landscape/chunks/LandscapeChunks.h"

#include <glad/gl.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include <glm/gtc/matrix_transform.hpp>

namespace {

int textureWidth(uint32_t texture) {
    GLint width = 0;
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    return std::max(width, 1);
}

bool isAutoMaterial(const Renderer& r, const void* landscape) {
    return std::find(r.autoMaterialLandscapes.begin(), r.autoMaterialLandscapes.end(), landscape) !=
           r.autoMaterialLandscapes.end();
}

/// The landscapes' material records and the chunks' level-of-detail bytes, kept between frames. Main thread.
struct LandscapeDrawCache {
    std::unordered_map<const void*, Material> materials;
    std::unordered_map<const Mesh*, uint8_t> lodBytes;
};

LandscapeDrawCache& landscapeDrawCache() {
    static LandscapeDrawCache cache;
    return cache;
}

} // namespace

void Renderer::gatherLandscapes(Scene& scene, const GatherView& view, const ViewOptions& options) {
    LandscapeDrawCache& cache = landscapeDrawCache();
    autoMaterialLandscapes.clear();
    if (cache.materials.size() > 256) {
        cache.materials.clear();
        cache.lodBytes.clear();
    }
    for (auto [entity, transform, land] : scene.registry.view<TransformComponent, LandscapeComponent>().each()) {
        Landscape::rebuildChunks(land, !options.holdLandscapeRebuilds);
        landscapeLayerArray(&land, true);
        const LandscapeLayersComponent* layers = scene.registry.try_get<LandscapeLayersComponent>(entity);
        if (layers && layers->autoMaterial) {
            autoMaterialLandscapes.push_back(&land);
        }
        Material& material = cache.materials[&land];
        material.baseColor = glm::vec4(land.layerColors[0], 1.0f);
        material.roughness = 0.9f;
        const glm::mat4 model = glm::translate(glm::mat4(1.0f), transform.position);
        for (const std::shared_ptr<Mesh>& mesh : land.chunkMeshes) {
            if (!mesh) {
                continue;
            }
            DrawItem& item = drawItems.emplace_back();
            item.mesh = mesh.get();
            item.model = model;
            item.previousModel = model; // landscapes never move
            item.material = &material;
            item.entity = entt::to_integral(entity);
            item.castShadows = true;
            item.lightmapped = true;
            item.landscape = &land;
            item.landscapeOrigin = transform.position;
            item.centre = transform.position + mesh->center;
            item.radius = mesh->radius;
            item.inView = sphereInFrustum(view.planes, item.centre, item.radius);
            item.lod = chooseLod(*mesh, item.centre, item.radius, cache.lodBytes[mesh.get()]);
        }
    }
}

/// The paint layers a landscape draws, 4 to 8 (the landscape code's count).
int landscapeLayerCount(const LandscapeComponent& land) {
    return Landscape::layerCount(land);
}

void setLandscapeUniforms(Renderer& r, Shader& p, const DrawItem& item) {
    const auto& land = *static_cast<const LandscapeComponent*>(item.landscape);
    glUniform1i(p.uniform("uSplat"), 17);
    glActiveTexture(GL_TEXTURE0 + 17);
    glBindTexture(GL_TEXTURE_2D, land.weightTexture);
    const glm::vec3 origin = item.landscapeOrigin;
    glUniform4f(p.uniform("uLandRect"), origin.x - land.size / 2.0f, origin.z - land.size / 2.0f, land.size, origin.y);
    const bool automatic = isAutoMaterial(r, item.landscape);
    glUniform1f(p.uniform("uRockSlope"), automatic ? 9.0f : land.rockSlope);
    glUniform1f(p.uniform("uSnowHeight"), automatic ? 1000000.0f : land.snowHeight);
    glUniform1f(p.uniform("uLayerContrast"), std::clamp(land.textureContrast, 0.0f, 1.0f));
    const bool fast = r.settings.effects < 1;
    glUniform1f(p.uniform("uLayerNear"), fast ? 0.0f : std::clamp(land.nearDetail, 0.0f, 1.0f));
    glUniform1i(p.uniform("uLandscapeFast"), fast ? 1 : 0);
    std::string colorPath = land.colorMap;
    glm::vec4 rect(0.0f, 0.0f, 1.0f, 1.0f);
    Landscape::splitTextureRect(land.colorMap, colorPath, rect);
    glUniform4f(p.uniform("uColorMapRect"), rect.x, rect.y, rect.z, rect.w);
    const uint32_t colorMap = Textures::loadFile(colorPath, true, false, 0.0f);
    glUniform1i(p.uniform("uHasColorMap"), colorMap != 0 ? 1 : 0);
    glUniform1i(p.uniform("uColorMap"), 24);
    glActiveTexture(GL_TEXTURE0 + 24);
    glBindTexture(GL_TEXTURE_2D, colorMap);

    const int n = landscapeLayerCount(land);
    const Renderer::LayerArray* array = r.landscapeLayerArray(item.landscape, false);
    float colors[24], tiling[8], rough[8], texColor[8], mean[24];
    for (int i = 0; i < 8; ++i) {
        const auto index = static_cast<size_t>(i);
        const std::string& path = land.layerTextures[index];
        const bool textured =
            i < n && array && i < array->layers && !path.empty() && Textures::loadFile(path, true, false, 0.0f) != 0;
        glm::vec3 average(1.0f);
        if (textured) {
            const Textures::LinearColor c = Textures::averageColor(path);
            average = glm::vec3(c.r, c.g, c.b);
        }
        tiling[i] = textured ? std::max(land.layerTiling[index], 0.05f) : 0.0f;
        texColor[i] = textured ? std::clamp(land.layerTextureColor[index], 0.0f, 1.0f) : 0.0f;
        rough[i] = land.layerRoughness[index];
        for (int c = 0; c < 3; ++c) {
            colors[i * 3 + c] = land.layerColors[index][c];
            mean[i * 3 + c] = average[c];
        }
    }
    glUniform1i(p.uniform("uLandLayers"), n);
    glUniform3fv(p.uniform("uLayerColor"), 8, colors);
    glUniform1fv(p.uniform("uLayerTiling"), 8, tiling);
    glUniform1fv(p.uniform("uLayerRough"), 8, rough);
    glUniform1fv(p.uniform("uLayerTexColor"), 8, texColor);
    glUniform3fv(p.uniform("uLayerMean"), 8, mean);
    glUniform1i(p.uniform("uLayerArray"), 27);
    glActiveTexture(GL_TEXTURE0 + 27);
    glBindTexture(GL_TEXTURE_2D_ARRAY, array ? array->texture : 0);
    glUniform1i(p.uniform("uSplat2"), 26);
    glActiveTexture(GL_TEXTURE0 + 26);
    glBindTexture(GL_TEXTURE_2D, n > 4 ? land.weightTexture2 : 0);
    glUniform1f(p.uniform("uLandSpecular"), land.specular);
}

const Renderer::LayerArray* Renderer::landscapeLayerArray(const void* landscapePointer, bool build) {
    if (!landscapePointer) {
        return nullptr;
    }
    const auto& land = *static_cast<const LandscapeComponent*>(landscapePointer);
    const int n = landscapeLayerCount(land);
    std::string key;
    bool anyPath = false;
    for (int i = 0; i < n; ++i) {
        key += land.layerTextures[static_cast<size_t>(i)];
        key += '\n';
        anyPath = anyPath || !land.layerTextures[static_cast<size_t>(i)].empty();
    }
    if (!anyPath || layerArrayProgram.program == 0 || emptyVao == 0) {
        return nullptr;
    }
    if (!build) {
        const auto found = layerArrays.find(key);
        return found != layerArrays.end() && found->second.texture != 0 ? &found->second : nullptr;
    }
    LayerArray& record = layerArrays[key];
    if (record.texture != 0 && record.whole) {
        return &record;
    }
    // 3. Sources, their widths and residency.
    std::vector<uint32_t> sources(static_cast<size_t>(n), 0);
    std::vector<int> widths(static_cast<size_t>(n), 1);
    bool whole = true;
    int largest = 1;
    GLint savedTexture = 0;
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &savedTexture);
    for (int i = 0; i < n; ++i) {
        const auto index = static_cast<size_t>(i);
        sources[index] = Textures::loadFile(land.layerTextures[index], true, false, 0.0f);
        if (sources[index] == 0) {
            continue;
        }
        widths[index] = textureWidth(sources[index]);
        largest = std::max(largest, widths[index]);
        whole = whole && TextureStreaming::residentLevel(sources[index]) < 1;
    }
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(savedTexture));
    const int side = std::clamp(largest, 256, 2048);
    // 4. Build now, or keep the partial array until every layer is whole.
    if (record.texture != 0 && !whole) {
        return &record;
    }
    if (record.texture != 0 && (record.side != side || record.layers != n)) {
        glDeleteTextures(1, &record.texture);
        record.texture = 0;
    }
    if (record.texture == 0) {
        glGenTextures(1, &record.texture);
        glBindTexture(GL_TEXTURE_2D_ARRAY, record.texture);
        const int levels = static_cast<int>(std::floor(std::log2(static_cast<double>(side)))) + 1;
        glTexStorage3D(GL_TEXTURE_2D_ARRAY, levels, GL_SRGB8_ALPHA8, side, side, n);
        glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GL_REPEAT);
        GLfloat maxAnisotropy = 1.0f;
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &maxAnisotropy);
        if (glGetError() == GL_NO_ERROR && maxAnisotropy > 1.0f) {
            glTexParameterf(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAX_ANISOTROPY, std::min(maxAnisotropy, 8.0f));
        }
    }
    // 5. Copy pass.
    GLint savedFramebuffer = 0;
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &savedFramebuffer);
    glGetIntegerv(GL_VIEWPORT, viewport);
    const GLenum caps[4] = {GL_DEPTH_TEST, GL_BLEND, GL_CULL_FACE, GL_SCISSOR_TEST};
    GLboolean enabled[4];
    for (int i = 0; i < 4; ++i) {
        enabled[i] = glIsEnabled(caps[i]);
        glDisable(caps[i]);
    }
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, side, side);
    glUseProgram(layerArrayProgram.program);
    glUniform1i(layerArrayProgram.uniform("uSrc"), 0);
    const bool encodes = GLContext::isES() || glIsEnabled(GL_FRAMEBUFFER_SRGB);
    glUniform1i(layerArrayProgram.uniform("uEncode"), encodes ? 0 : 1);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(emptyVao);
    for (int j = 0; j < n; ++j) {
        const auto index = static_cast<size_t>(j);
        glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, record.texture, 0, j);
        if (sources[index] != 0) {
            glBindTexture(GL_TEXTURE_2D, sources[index]);
            glUniform1f(layerArrayProgram.uniform("uLod"),
                        std::max(std::log2(static_cast<float>(widths[index]) / static_cast<float>(side)), 0.0f));
            glDrawArrays(GL_TRIANGLES, 0, 3);
        } else {
            glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
        }
    }
    glBindVertexArray(0);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(savedFramebuffer));
    glDeleteFramebuffers(1, &framebuffer);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    for (int i = 0; i < 4; ++i) {
        if (enabled[i]) {
            glEnable(caps[i]);
        }
    }
    glBindTexture(GL_TEXTURE_2D_ARRAY, record.texture);
    glGenerateMipmap(GL_TEXTURE_2D_ARRAY);
    glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
    // 6, 7.
    record.side = side;
    record.layers = n;
    record.whole = whole;
    clearDrawCache();
    Log::print(0, "LogRender", "Landscape layers: %d in an array of %d x %d%s", n, side, side,
               whole ? "" : " (again once streaming has them whole)");
    return &record;
}
