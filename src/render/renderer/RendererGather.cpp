// Scene gathering, culling and the per-frame draw lists.
//
// The gather turns the scene's components into the lists the passes walk. It
// draws nothing. Objects outside the view stay in the mesh draw list, marked
// not in view, because the shadow passes still draw them; a skeletal mesh
// that is neither in view nor near a capture is kept only while it may still
// throw a shadow into the picture.
//
// LODs come from the projected size of the bounding sphere against a chain of
// thresholds, with 20 % hysteresis before switching to a finer level, so an
// object resting on a threshold does not flicker. Orthographic cameras use
// their half height as the fixed screen term, whatever the distance.
//
// Motion history is kept per entity index and version: the matrices (and skin
// palettes) of the previous frame give each item its previous transform and
// its `moved` flag. It is written only while the frame-gather flag is up, so
// a gather for picking leaves it alone.

#include "render/renderer/Renderer.h"

#include "anim/Animator.h"
#include "assets/mesh/Mesh.h"
#include "assets/model/Model.h"
#include "render/renderer/GatherView.h"
#include "render/renderer/LocalLights.h"
#include "render/renderer/RenderMath.h"
#include "render/weather/Weather.h"
#include "scene/LightComponents.h"
#include "scene/MeshComponents.h"
#include "scene/PhysicsComponents.h"
#include "scene/Scene.h"
#include "scene/WaterComponents.h"

#include <glad/gl.h>
#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

namespace {

constexpr size_t kMaxReflectionCaptures = 8;
constexpr size_t kMaxDecals = 16;
constexpr int kJointTextureWidth = 1024; ///< texels: 256 matrices of four texels a row
constexpr size_t kMatricesPerRow = 256;

int8_t signedLod(uint8_t byte) {
    return static_cast<int8_t>(byte);
}

/// The rest-pose global matrix of every node of a model.
void restGlobals(const ModelAsset& model, std::vector<glm::mat4>& globals) {
    globals.assign(model.nodes.size(), glm::mat4(1.0f));
    std::vector<uint8_t> done(model.nodes.size(), 0);
    // Parents may come after their children in the list: resolve by walking up.
    for (size_t i = 0; i < model.nodes.size(); ++i) {
        std::vector<size_t> chain;
        size_t n = i;
        while (!done[n]) {
            chain.push_back(n);
            const int32_t parent = model.nodes[n].parent;
            if (parent < 0 || static_cast<size_t>(parent) >= model.nodes.size() || chain.size() > model.nodes.size()) {
                break;
            }
            n = static_cast<size_t>(parent);
        }
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            const ModelNode& node = model.nodes[*it];
            const glm::quat rotation(node.rotation.w, node.rotation.x, node.rotation.y, node.rotation.z);
            glm::mat4 local = glm::translate(glm::mat4(1.0f), node.translation) * glm::mat4_cast(rotation) *
                              glm::scale(glm::mat4(1.0f), node.scale);
            const int32_t parent = node.parent;
            const bool hasParent = parent >= 0 && static_cast<size_t>(parent) < model.nodes.size() &&
                                   static_cast<size_t>(parent) != *it && done[static_cast<size_t>(parent)];
            globals[*it] = hasParent ? globals[static_cast<size_t>(parent)] * local : local;
            done[*it] = 1;
        }
    }
}

} // namespace

int Renderer::chooseLod(const Mesh& mesh, const glm::vec3& centre, float radius, uint8_t& lodByte) const {
    const int n = static_cast<int>(mesh.lods.size());
    if (n < 2) {
        return 0;
    }
    const float distance = glm::length(centre - gatherCamera_);
    const float term = orthoTerm_ > 0.0f ? orthoTerm_ : projectionFactor_ * std::max(0.01f, distance - radius);
    const auto lodFor = [&](float size) {
        int lod = 0;
        float threshold = 0.42f / lodScale_;
        for (int k = 0; k < n - 1; ++k) {
            if (threshold > size) {
                ++lod;
            }
            threshold *= 0.42f;
        }
        return std::min(lod, n - 1);
    };
    const float size = radius / term;
    int lod = lodFor(size);
    const int previous = signedLod(lodByte);
    if (previous >= 0 && previous > lod) {
        lod = std::min(lodFor(size / 1.2f), previous);
    }
    lodByte = static_cast<uint8_t>(lod);
    return lod;
}

void Renderer::recordMotion(uint32_t entity, size_t firstItem) {
    if (!frameGather) {
        return;
    }
    const uint32_t index = entt::to_entity(static_cast<entt::entity>(entity));
    const uint32_t version = entt::to_version(static_cast<entt::entity>(entity));
    if (index >= motionHistory.size()) {
        motionHistory.resize(static_cast<size_t>(index) + 1);
    }
    MotionRecord& record = motionHistory[index];
    const bool valid = record.frame + 1 == motionFrame && record.version == version;
    size_t paletteIndex = 0;
    std::vector<glm::mat4> matrices;
    std::vector<std::vector<glm::mat4>> palettes;
    for (size_t i = firstItem; i < drawItems.size(); ++i) {
        DrawItem& item = drawItems[i];
        const size_t part = i - firstItem;
        item.previousModel = valid && part < record.matrices.size() ? record.matrices[part] : item.model;
        item.moved = valid && item.previousModel != item.model;
        if (item.skinPalette >= 0) {
            const std::vector<glm::mat4>& palette = skinPalettes[static_cast<size_t>(item.skinPalette)];
            if (valid && paletteIndex < record.palettes.size()) {
                const std::vector<glm::mat4>& before = record.palettes[paletteIndex];
                if (before != palette) {
                    skinPalettes.push_back(before);
                    item.previousSkinPalette = static_cast<int32_t>(skinPalettes.size() - 1);
                    item.moved = true;
                } else {
                    item.previousSkinPalette = item.skinPalette;
                }
            }
            palettes.push_back(skinPalettes[static_cast<size_t>(item.skinPalette)]);
            ++paletteIndex;
        }
        matrices.push_back(item.model);
        stats.moved += item.moved ? 1 : 0;
    }
    record.frame = motionFrame;
    record.version = version;
    record.matrices = std::move(matrices);
    record.palettes = std::move(palettes);
}

void Renderer::gatherAndDraw(Scene& scene, const Camera& camera, const ViewOptions& options) {
    // 1. Reset and the view.
    drawItems.clear();
    skinPalettes.clear();
    capsules.a.clear();
    capsules.b.clear();
    capsuleCandidates_.clear();
    externalMeshes_.clear();
    gatherKeepAlive_.clear();
    stats = FrameStats{};
    const float aspect = outputHeight > 0 ? static_cast<float>(outputWidth) / static_cast<float>(outputHeight) : 1.0f;
    GatherView view;
    view.viewProj = camera.projection(aspect) * camera.view();
    view.planes = frustumPlanes(view.viewProj);
    view.camera = camera.position;
    gatherCamera_ = camera.position;
    lodScale_ = std::max(0.1f, scene.postProcess().lodBias);
    projectionFactor_ = static_cast<float>(std::tan(static_cast<double>(camera.fov) * 0.5 * 0.017453292));
    orthoTerm_ = camera.orthographic ? std::max(0.01f, camera.orthoHalfHeight) : 0.0f;

    gatherStaticMeshes(scene, view);
    gatherRectLightSources(scene, view);
    gatherLandscapes(scene, view, options);
    gatherSkeletalMeshes(scene, view, options);
    gatherExternalDraws(scene, view, options);
    buildCrowdBatches(scene.registry, view.viewProj, camera);
    uploadJointTexture();
    gatherCapsules();
    gatherParticles(scene, view);
    gatherEnvironmentLists(scene, view);

    // 20. Statistics.
    for (const DrawItem& item : drawItems) {
        stats.culled += item.inView ? 0 : 1;
    }
    occludedEntities.clear();
}

void Renderer::gatherStaticMeshes(Scene& scene, const GatherView& view) {
    auto meshes = scene.registry.view<TransformComponent, StaticMeshComponent>();
    for (auto [entity, transform, component] : meshes.each()) {
        const uint32_t id = entt::to_integral(entity);
        if (!component.visible || isHidden(id)) {
            continue;
        }
        component.material.refreshSurface();
        const std::shared_ptr<Mesh> mesh = Scene::builtinStaticMesh(component.mesh, static_cast<int>(component.seed));
        if (!mesh) {
            continue;
        }
        const size_t first = drawItems.size();
        DrawItem& item = drawItems.emplace_back();
        item.mesh = mesh.get();
        item.model = transform.matrix();
        item.material = &component.material;
        item.pattern = component.pattern.kind != MeshPattern::None ? &component.pattern : nullptr;
        item.entity = id;
        item.castShadows = component.castShadows;
        item.centre = glm::vec3(item.model * glm::vec4(mesh->center, 1.0f));
        item.radius = mesh->radius * maxAxisScale(item.model);
        item.inView = sphereInFrustum(view.planes, item.centre, item.radius);
        item.lod = chooseLod(*mesh, item.centre, item.radius, component.renderState);
        const RigidBodyComponent* body = scene.registry.try_get<RigidBodyComponent>(entity);
        item.lightmapped = component.mobility != MobilityMovable && !(body && body->simulatePhysics);
        recordMotion(id, first);
    }
}

void Renderer::gatherRectLightSources(Scene& scene, const GatherView& view) {
    // 4. The panel: the built-in plane turned to face along the light's local +Z, sized to the light, glowing with
    // the light's colour at its intensity per square metre (night-only lights at the night-lights level).
    rectSourceMaterials_.clear();
    const std::shared_ptr<Mesh> plane = Scene::builtinStaticMesh("Plane", 0);
    const float nightLevel = LocalLights::nightLightsLevel(scene, nightFactor);
    for (auto [entity, transform, rect] : scene.registry.view<TransformComponent, RectLightComponent>().each()) {
        const uint32_t id = entt::to_integral(entity);
        if (!rect.showSource || isHidden(id)) {
            continue;
        }
        const float w = std::max(0.01f, std::abs(transform.scale.x) * rect.width);
        const float h = std::max(0.01f, std::abs(transform.scale.y) * rect.height);
        TransformComponent turned = transform;
        turned.scale = glm::vec3(1.0f);
        Material& material = rectSourceMaterials_.emplace_back();
        material.baseColor = glm::vec4(0.02f, 0.02f, 0.02f, 1.0f);
        material.roughness = 1.0f;
        material.emissive = rect.color;
        material.emissiveStrength = rect.intensity * (rect.nightOnly ? nightLevel : 1.0f) / (w * h);
        DrawItem& item = drawItems.emplace_back();
        item.mesh = plane.get();
        item.model = turned.matrix() * glm::rotate(glm::mat4(1.0f), glm::half_pi<float>(), glm::vec3(1, 0, 0)) *
                     glm::scale(glm::mat4(1.0f), glm::vec3(w, 1.0f, h));
        item.material = &material;
        item.entity = id;
        item.castShadows = false;
        item.centre = transform.position;
        item.radius = std::hypot(w, h) * 0.5f;
        item.inView = sphereInFrustum(view.planes, item.centre, item.radius);
    }
}

void Renderer::gatherSkeletalMeshes(Scene& scene, const GatherView& view, const ViewOptions& options) {
    // Capture spheres: a mesh near a capture is kept even when the camera cannot see it.
    std::vector<std::pair<glm::vec3, float>> captureSpheres;
    for (auto [entity, transform, capture] : scene.registry.view<TransformComponent, SceneCaptureComponent>().each()) {
        (void)entity;
        if (capture.enabled) {
            captureSpheres.emplace_back(transform.position, capture.maxDistance);
        }
    }
    for (auto [entity, transform, capture] :
         scene.registry.view<TransformComponent, ReflectionCaptureComponent>().each()) {
        (void)entity;
        captureSpheres.emplace_back(transform.position, glm::length(glm::abs(transform.scale) * capture.extent) +
                                                            capture.blendDistance + 2.0f);
    }
    const float shadowReach = 25.0f + scene.sun().shadowDistance;
    std::vector<glm::mat4> globals;
    for (auto [entity, transform, component] :
         scene.registry.view<TransformComponent, SkeletalMeshComponent>().each()) {
        const uint32_t id = entt::to_integral(entity);
        if (!component.visible || isHidden(id)) {
            continue;
        }
        std::shared_ptr<ModelAsset> model = Scene::loadModel(component.model);
        if (!model) {
            continue;
        }
        // a. World matrix and bounds.
        const glm::mat4 world =
            (component.useModelMatrix ? component.modelMatrix : transform.matrix()) * model->rootTransform;
        const glm::vec3 centre = glm::vec3(world * glm::vec4((model->boundsMin + model->boundsMax) * 0.5f, 1.0f));
        const float radius = glm::length(model->boundsMax - model->boundsMin) * 0.5f * maxAxisScale(world) * 1.25f;
        // c. Capsule-shadow candidates.
        const float distance = glm::length(centre - view.camera);
        if (scene.postProcess().capsuleShadows && component.castShadows && distance <= 45.0f + radius) {
            const Animator* posed = component.animator.get();
            const bool animated = posed && posed->boneMatrices.size() == model->nodes.size();
            capsuleCandidates_.push_back({distance, model.get(), animated ? &posed->boneMatrices : nullptr, world});
            gatherKeepAlive_.push_back(model);
        }
        // d. Visibility, and whether it may still matter off screen.
        const bool inView =
            sphereInFrustum(view.planes, centre, radius) && static_cast<int64_t>(id) != options.viewerEntity;
        if (!inView) {
            bool nearCapture = false;
            for (const auto& [captureCentre, captureRadius] : captureSpheres) {
                nearCapture = nearCapture || spheresOverlap(centre, radius, captureCentre, captureRadius);
            }
            const bool castsHere = component.castShadows && settings.shadowQuality >= 1 &&
                                   glm::length(centre - view.camera) <= shadowReach + radius;
            if (!nearCapture && !castsHere) {
                continue;
            }
        }
        // f, g. One item per primitive.
        const Animator* animator = component.animator.get();
        if (animator && animator->boneMatrices.size() == model->nodes.size()) {
            globals = animator->boneMatrices;
        } else {
            restGlobals(*model, globals);
        }
        gatherKeepAlive_.push_back(model);
        const size_t first = drawItems.size();
        size_t part = 0;
        for (size_t n = 0; n < model->nodes.size(); ++n) {
            const ModelNode& node = model->nodes[n];
            if (node.mesh < 0 || static_cast<size_t>(node.mesh) >= model->meshes.size()) {
                continue;
            }
            int32_t palette = -1;
            for (const ModelMeshPart& primitive : model->meshes[static_cast<size_t>(node.mesh)].parts) {
                if (!primitive.mesh) {
                    continue;
                }
                DrawItem& item = drawItems.emplace_back();
                item.mesh = primitive.mesh.get();
                item.entity = id;
                item.castShadows = component.castShadows;
                item.inView = inView;
                item.centre = centre;
                item.radius = radius;
                item.pattern = component.pattern.kind != MeshPattern::None ? &component.pattern : nullptr;
                if (!component.material.graph.empty()) {
                    item.material = &component.material;
                } else if (!model->materials.empty()) {
                    const size_t index = static_cast<size_t>(
                        std::clamp<int32_t>(primitive.material, 0, static_cast<int32_t>(model->materials.size()) - 1));
                    item.material = &model->materials[index];
                } else {
                    item.material = &defaultMaterial;
                }
                if (!primitive.mesh->morphPositions.empty()) {
                    item.morphWeights = &component.morphWeights;
                }
                if (component.partState.size() <= part) {
                    component.partState.resize(part + 1, 255);
                }
                item.lod = chooseLod(*primitive.mesh, centre, radius, component.partState[part]);
                ++part;
                const bool skinned =
                    primitive.mesh->skinned && node.skin >= 0 && static_cast<size_t>(node.skin) < model->skins.size();
                if (skinned) {
                    item.model = world;
                    if (palette < 0) {
                        const ModelSkin& skin = model->skins[static_cast<size_t>(node.skin)];
                        std::vector<glm::mat4>& matrices = skinPalettes.emplace_back();
                        matrices.reserve(skin.joints.size());
                        for (size_t j = 0; j < skin.joints.size(); ++j) {
                            const int32_t joint = skin.joints[j];
                            const glm::mat4 global = joint >= 0 && static_cast<size_t>(joint) < globals.size()
                                                         ? globals[static_cast<size_t>(joint)]
                                                         : glm::mat4(1.0f);
                            matrices.push_back(global * (j < skin.inverseBindMatrices.size()
                                                             ? skin.inverseBindMatrices[j]
                                                             : glm::mat4(1.0f)));
                        }
                        palette = static_cast<int32_t>(skinPalettes.size() - 1);
                    }
                    item.skinPalette = palette;
                } else {
                    item.model = world * globals[n];
                }
            }
        }
        recordMotion(id, first);
    }
}

void Renderer::gatherCapsules() {
    std::stable_sort(capsuleCandidates_.begin(), capsuleCandidates_.end(),
                     [](const CapsuleCandidate& x, const CapsuleCandidate& y) { return x.distance < y.distance; });
    std::vector<glm::vec4> starts, ends;
    std::vector<glm::mat4> rest;
    for (const CapsuleCandidate& candidate : capsuleCandidates_) {
        starts.clear();
        ends.clear();
        const std::vector<glm::mat4>* bones = candidate.bones;
        if (!bones) {
            restGlobals(*candidate.model, rest);
            bones = &rest;
        }
        gatherShadowCapsules(*candidate.model, *bones, candidate.world, maxAxisScale(candidate.world), starts, ends);
        if (capsules.a.size() + starts.size() > static_cast<size_t>(kMaxCapsules)) {
            break;
        }
        capsules.a.insert(capsules.a.end(), starts.begin(), starts.end());
        capsules.b.insert(capsules.b.end(), ends.begin(), ends.end());
        stats.capsuleCharacters += starts.empty() ? 0 : 1;
    }
    stats.capsules = static_cast<int>(capsules.a.size());
}

void Renderer::gatherExternalDraws(Scene& scene, const GatherView& view, const ViewOptions& options) {
    externalScratch_.clear();
    for (const ExternalDrawProvider& provider : externalDrawProviders) {
        provider(scene, options.gameView, externalScratch_);
    }
    for (ExternalDraw& draw : externalScratch_) {
        if (!draw.mesh || isHidden(draw.entity)) {
            continue;
        }
        DrawItem& item = drawItems.emplace_back();
        item.mesh = draw.mesh.get();
        item.material = draw.material ? draw.material : &defaultMaterial;
        item.model = draw.world;
        item.previousModel = draw.previousWorld;
        item.moved = draw.world != draw.previousWorld;
        item.entity = draw.entity;
        item.centre = draw.centre;
        item.radius = draw.radius;
        item.castShadows = draw.castShadows;
        item.inView = sphereInFrustum(view.planes, draw.centre, draw.radius) &&
                      static_cast<int64_t>(draw.entity) != options.viewerEntity;
        if (!draw.skinPalette.empty()) {
            skinPalettes.push_back(std::move(draw.skinPalette));
            item.skinPalette = static_cast<int32_t>(skinPalettes.size() - 1);
        }
        stats.moved += item.moved ? 1 : 0;
        externalMeshes_.push_back(std::move(draw.mesh));
    }
}

void Renderer::uploadJointTexture() {
    size_t count = 0;
    for (const std::vector<glm::mat4>& palette : skinPalettes) {
        count += palette.size();
    }
    if (count == 0) {
        return;
    }
    const size_t filled = (count + kMatricesPerRow - 1) / kMatricesPerRow * kMatricesPerRow;
    std::vector<glm::mat4> packed;
    packed.reserve(filled);
    for (const std::vector<glm::mat4>& palette : skinPalettes) {
        packed.insert(packed.end(), palette.begin(), palette.end());
    }
    packed.resize(filled, glm::mat4(1.0f));
    const int rows = static_cast<int>(filled / kMatricesPerRow);
    glActiveTexture(GL_TEXTURE0 + 31);
    if (jointTexture == 0 || jointTextureRows < rows) {
        if (jointTexture != 0) {
            glDeleteTextures(1, &jointTexture);
        }
        jointTextureRows = rows + static_cast<int>((count + 255) / 512);
        std::vector<float> zeros(static_cast<size_t>(kJointTextureWidth) * jointTextureRows * 4, 0.0f);
        glGenTextures(1, &jointTexture);
        glBindTexture(GL_TEXTURE_2D, jointTexture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, kJointTextureWidth, jointTextureRows, 0, GL_RGBA, GL_FLOAT,
                     zeros.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    glBindTexture(GL_TEXTURE_2D, jointTexture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kJointTextureWidth, rows, GL_RGBA, GL_FLOAT, packed.data());
    glActiveTexture(GL_TEXTURE0);
}

void Renderer::gatherEnvironmentLists(Scene& scene, const GatherView& view) {
    // 11. Water.
    waterBodies.clear();
    for (auto [entity, transform, water] : scene.registry.view<TransformComponent, WaterComponent>().each()) {
        if (isHidden(entt::to_integral(entity))) {
            continue;
        }
        const float scaleX = std::abs(transform.scale.x);
        const float scaleZ = std::abs(transform.scale.z);
        const float radius = std::max(scaleX, scaleZ) * (water.infinite ? 300000.0f : 0.75f * water.size);
        if (!sphereInFrustum(view.planes, transform.position, radius)) {
            continue;
        }
        WaterBody& body = waterBodies.emplace_back();
        body.position = transform.position;
        body.size = water.size;
        body.shallowColor = water.shallowColor;
        body.deepColor = water.deepColor;
        body.waveHeight = water.waveHeight;
        body.waveLength = water.waveLength;
        body.waveSpeed = water.waveSpeed;
        body.clarity = water.clarity;
        body.foam = water.foam;
        body.round = water.round;
        body.infinite = water.infinite;
        body.scaleX = scaleX;
        body.scaleZ = scaleZ;
        body.yaw = transform.rotation.y;
    }
    // 12. Reflection captures: smallest first, at most 8.
    reflectionCaptures.clear();
    for (auto [entity, transform, capture] :
         scene.registry.view<TransformComponent, ReflectionCaptureComponent>().each()) {
        ReflectionCapture& entry = reflectionCaptures.emplace_back();
        entry.entity = entt::to_integral(entity);
        entry.position = transform.position;
        entry.halfExtents = glm::max(glm::vec3(0.05f), glm::abs(transform.scale) * capture.extent);
        entry.blendDistance = capture.blendDistance;
        entry.brightness = capture.brightness;
    }
    std::stable_sort(reflectionCaptures.begin(), reflectionCaptures.end(),
                     [](const ReflectionCapture& a, const ReflectionCapture& b) {
                         return a.halfExtents.x * a.halfExtents.y * a.halfExtents.z <
                                b.halfExtents.x * b.halfExtents.y * b.halfExtents.z;
                     });
    if (reflectionCaptures.size() > kMaxReflectionCaptures) {
        reflectionCaptures.resize(kMaxReflectionCaptures);
    }
    if (!reflectionCaptures.empty()) {
        ++captureGatherCounter;
    }
    // 16. Mist walls.
    mistWalls.clear();
    for (auto [entity, transform, wall] : scene.registry.view<TransformComponent, MistWallComponent>().each()) {
        (void)entity;
        if (!wall.visible || !(wall.opacity > 0.0f) || !(wall.radius > 0.01f) || !(wall.top > wall.bottom)) {
            continue;
        }
        MistWall& entry = mistWalls.emplace_back();
        entry.position = transform.position;
        entry.radius = wall.radius;
        entry.bottom = wall.bottom;
        entry.top = wall.top;
        entry.opacity = wall.opacity;
        entry.scale = std::max(1.0f, wall.scale);
        entry.strength = std::clamp(wall.flash, 0.0f, 1.0f);
        entry.colors[0] = toLinear(wall.colorA);
        entry.colors[1] = toLinear(wall.colorB);
        entry.colors[2] = toLinear(wall.colorC);
    }
    // 17. The weather on surfaces, in the lit programs' order.
    const Weather::SurfaceWeather weather = Weather::surfaceParams(scene);
    frameWeather = glm::vec4(weather.wetness, weather.snowCover, weather.puddles, weather.active);
    // 18. Decals: nearest 16 in view within 90 m of their reach.
    decals.clear();
    const auto& layerOf = Scene::hooks().decalLayerOf;
    for (auto [entity, transform, decal] : scene.registry.view<TransformComponent, DecalComponent>().each()) {
        if (isHidden(entt::to_integral(entity)) || !(decal.opacity > 0.0f) || !layerOf) {
            continue;
        }
        const int layer = layerOf(decal.type);
        if (layer < 0) {
            continue;
        }
        const float radius = glm::length(transform.scale) * 0.87f;
        const float distance = glm::length(transform.position - view.camera);
        if (distance > radius + 90.0f || !sphereInFrustum(view.planes, transform.position, radius)) {
            continue;
        }
        Decal& entry = decals.emplace_back();
        entry.inverseWorld = glm::inverse(transform.matrix());
        entry.layer = layer;
        entry.opacity = decal.opacity;
        entry.normalStrength = decal.normalStrength;
        entry.distance = distance;
    }
    std::stable_sort(decals.begin(), decals.end(),
                     [](const Decal& a, const Decal& b) { return a.distance < b.distance; });
    if (decals.size() > kMaxDecals) {
        decals.resize(kMaxDecals);
    }
}
