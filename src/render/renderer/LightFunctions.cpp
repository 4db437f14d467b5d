// Light functions and the per-light lighting update.
//
// A light function is a greyscale picture a point or spot light projects: a
// spot light across its cone, a point light all round (octahedral mapping).
// The pictures of the frame's lights share one texture array of 256 x 256
// GL_R8 layers, at most eight; each light gets its layer, scale and scrolling
// offset. The array is rebuilt only when the ordered list of picture paths
// changes (never for a change of scale or pan), and the pictures are read at
// that moment through `Picture::load`; a picture that cannot be read leaves
// its layer white, so its light shines unchanged.
//
// The same walk over the lights gives each light its baked state: Static
// lights are in the lightmaps (4), Stationary ones cast their shadow through
// a channel of the lightmaps' shadow mask (0..3), everything else is dynamic
// (-1). Night-only lights never bake, since the lightmaps cannot switch off.

#include "core/Log.h"
#include "files/media/Picture.h"
#include "assets/Assets.h"
#include "gpu/gl/Shader.h"
#include "render/lighting/BuiltLighting.h"
#include "render/renderer/LocalLights.h"
#include "render/renderer/Renderer.h"
#include "render/renderer/RendererLighting.h"
#include "scene/Components.h"
#include "scene/LightComponents.h"
#include "scene/Scene.h"

#include <glad/gl.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kLayerSide = 256;
constexpr int kLayerBytes = kLayerSide * kLayerSide;
constexpr int kLightFunctionUnit = 30;
constexpr double kPanPeriodSeconds = 1000.0;

/// What a light's component says about its picture and baking.
struct LightSource {
    std::string path;
    float scale = 1.0f;
    glm::vec2 pan{0.0f};
    bool bakeAllowed = false;
};

template <typename Component> LightSource sourceFrom(const Component* component, bool bakeable) {
    LightSource source;
    source.bakeAllowed = bakeable;
    if (component) {
        source.path = component->lightFunction;
        source.scale = component->lightFunctionScale;
        source.pan = component->lightFunctionPan;
        source.bakeAllowed = bakeable && !component->nightOnly;
    }
    return source;
}

int32_t bakedChannelOf(const LocalLight& light, const Scene& scene, entt::entity entity,
                       const Lighting::BuiltData& built) {
    switch (light.mobility) {
    case MobilityStatic:
        return 4;
    case MobilityStationary: {
        const IdComponent* id = scene.registry.try_get<IdComponent>(entity);
        return id ? built.stationaryChannel(id->uid) : -1;
    }
    default:
        return -1;
    }
}

void rebuildArray(RendererLightingState& state) {
    if (state.lightFunctionArray == 0) {
        glGenTextures(1, &state.lightFunctionArray);
    }
    const size_t layers = std::max<size_t>(1, state.lightFunctionPaths.size());
    std::vector<unsigned char> texels(layers * kLayerBytes, 255);
    for (size_t k = 0; k < state.lightFunctionPaths.size(); ++k) {
        const std::string& path = state.lightFunctionPaths[k];
        int width = 0;
        int height = 0;
        // A level names the picture: only files inside the game's own places are read.
        const std::string resolved = Assets::resolvePath(path);
        unsigned char* pixels = Assets::liesInside(resolved) ? Picture::load(resolved, &width, &height, 4) : nullptr;
        if (!pixels || width <= 0 || height <= 0) {
            Picture::free(pixels);
            Log::print(1, "LogRender", "Light function %s: not a picture", path.c_str());
            continue;
        }
        LocalLights::fillLightFunctionLayer(pixels, width, height, texels.data() + k * kLayerBytes);
        Picture::free(pixels);
    }
    glBindTexture(GL_TEXTURE_2D_ARRAY, state.lightFunctionArray);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_R8, kLayerSide, kLayerSide, static_cast<GLsizei>(layers), 0, GL_RED,
                 GL_UNSIGNED_BYTE, texels.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glGenerateMipmap(GL_TEXTURE_2D_ARRAY);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
}

} // namespace

glm::vec2 LocalLights::lightFunctionOffset(glm::vec2 pan, double clockSeconds) {
    const double t = std::isfinite(clockSeconds) ? std::fmod(clockSeconds, kPanPeriodSeconds) : 0.0;
    return glm::vec2(static_cast<float>(t * pan.x), static_cast<float>(t * pan.y));
}

void LocalLights::fillLightFunctionLayer(const unsigned char* rgba, int width, int height, unsigned char* layer) {
    for (int y = 0; y < kLayerSide; ++y) {
        const int64_t sy = std::min<int64_t>(height - 1, static_cast<int64_t>(height) * y / kLayerSide);
        for (int x = 0; x < kLayerSide; ++x) {
            const int64_t sx = std::min<int64_t>(width - 1, static_cast<int64_t>(width) * x / kLayerSide);
            const unsigned char* p = rgba + (sy * width + sx) * 4;
            layer[y * kLayerSide + x] = static_cast<unsigned char>((54 * p[0] + 183 * p[1] + 19 * p[2]) >> 8);
        }
    }
}

void RendererLighting::updateLights(Renderer& renderer, Scene& scene) {
    if (!renderer.lighting) {
        return;
    }
    RendererLightingState& state = *renderer.lighting;
    const bool bakeable = renderer.settings.lightmaps && state.builtData != nullptr;
    std::vector<std::string> paths;
    for (LocalLight& light : renderer.localLights) {
        light.bakedChannel = -1;
        light.lightFunction = 0;
        const auto entity = static_cast<entt::entity>(light.entity);
        if (!scene.registry.valid(entity)) {
            continue;
        }
        LightSource source;
        switch (light.kind()) {
        case LocalLightPoint:
            source = sourceFrom(scene.registry.try_get<PointLightComponent>(entity), bakeable);
            break;
        case LocalLightSpot:
            source = sourceFrom(scene.registry.try_get<SpotLightComponent>(entity), bakeable);
            break;
        case LocalLightRect: {
            const RectLightComponent* rect = scene.registry.try_get<RectLightComponent>(entity);
            source.bakeAllowed = bakeable && !(rect && rect->nightOnly);
            break;
        }
        default:
            source.bakeAllowed = bakeable;
            break;
        }
        if (source.bakeAllowed) {
            light.bakedChannel = bakedChannelOf(light, scene, entity, *state.builtData);
        }
        if (source.path.empty()) {
            continue;
        }
        auto found = std::find(paths.begin(), paths.end(), source.path);
        if (found == paths.end()) {
            if (paths.size() >= static_cast<size_t>(kMaxLightFunctions)) {
                continue;
            }
            paths.push_back(source.path);
            found = paths.end() - 1;
        }
        light.lightFunction = static_cast<int32_t>(found - paths.begin()) + 1;
        light.lightFunctionScale = source.scale >= 0.01f ? source.scale : 0.01f;
        light.lightFunctionOffset = LocalLights::lightFunctionOffset(source.pan, state.clockSeconds);
    }
    if (paths == state.lightFunctionPaths) {
        return;
    }
    state.lightFunctionPaths = std::move(paths);
    rebuildArray(state);
}

void RendererLighting::fillLocalLightExtras(Renderer& renderer, std::vector<glm::vec4>& params,
                                            std::vector<glm::vec4>& axisX, std::vector<glm::vec4>& axisY) {
    const size_t count = std::min({renderer.localLights.size(), params.size(), axisX.size(), axisY.size()});
    for (size_t i = 0; i < count; ++i) {
        const LocalLight& light = renderer.localLights[i];
        params[i].w = light.contactShadowLength;
        axisX[i].w = static_cast<float>(light.bakedChannel);
        if (light.isRect() || light.lightFunction <= 0) {
            axisY[i].w = -1.0f;
            continue;
        }
        axisY[i] = glm::vec4(light.lightFunctionScale, light.lightFunctionOffset.x, light.lightFunctionOffset.y,
                             static_cast<float>(light.lightFunction - 1));
    }
}

void RendererLighting::bindLightFunctions(Renderer& renderer, Shader& program) {
    glUniform1i(program.uniform("uLightFunctions"), kLightFunctionUnit);
    glActiveTexture(GL_TEXTURE0 + kLightFunctionUnit);
    glBindTexture(GL_TEXTURE_2D_ARRAY, renderer.lighting ? renderer.lighting->lightFunctionArray : 0);
}

void RendererLighting::releaseLightFunctions(Renderer& renderer) {
    if (!renderer.lighting) {
        return;
    }
    RendererLightingState& state = *renderer.lighting;
    if (state.lightFunctionArray != 0) {
        glDeleteTextures(1, &state.lightFunctionArray);
        state.lightFunctionArray = 0;
    }
    state.lightFunctionPaths.clear();
}
