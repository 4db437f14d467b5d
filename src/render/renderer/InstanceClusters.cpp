// Instanced meshes: caches, clusters and the frame's culling.
//
// An `InstancedMeshComponent` draws one model at many placements. The renderer
// keeps one cache per such entity: the loaded model, one instance buffer per
// distinct node matrix (nodes with equal matrices share one), one part per
// mesh primitive with its material after the component's overrides, and the
// instances grouped into clusters of 48 m ground cells. The instance buffers
// hold the instances in cluster order, so every cluster is one contiguous run
// that a single instanced draw covers (first record, count).
//
// A cache is rebuilt only when its component's revision, the entity's matrix,
// the instance count or the owning entity changes; editing an instance in
// place without raising the revision is not noticed, by design. A move of the
// entity alone records old world x inverse(new world), so the velocity prepass
// can carry this frame's instance positions back to last frame's.
//
// Each frame culls clusters, never single instances: by distance (the
// component's cull distance times the view distance), by the frustum and by
// the occlusion test, and the survivors get a LOD with hysteresis. Cell
// coordinates are computed in double and clamped, so a huge or non-finite
// instance position lands in an edge cell instead of overflowing an int.

#include "render/renderer/InstancedMeshes.h"

#include "core/Log.h"
#include "assets/material/MaterialSystem.h"
#include "assets/mesh/Mesh.h"
#include "assets/model/Model.h"
#include "render/renderer/Camera.h"
#include "render/renderer/Occlusion.h"
#include "render/renderer/RenderMath.h"
#include "render/renderer/Renderer.h"
#include "assets/texture/TextureFileLoad.h"
#include "scene/EnvironmentComponents.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"

#include <glad/gl.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace InstanceClusters {

namespace {

int32_t cellCoordinate(float value) {
    const double cell = std::floor(static_cast<double>(value) / kCellSize);
    if (std::isnan(cell)) {
        return 0;
    }
    constexpr double lowest = static_cast<double>(std::numeric_limits<int32_t>::min());
    constexpr double highest = static_cast<double>(std::numeric_limits<int32_t>::max());
    return static_cast<int32_t>(std::clamp(cell, lowest, highest));
}

} // namespace

std::array<int32_t, 2> cellOf(const glm::vec3& point) {
    return {cellCoordinate(point.x), cellCoordinate(point.z)};
}

std::vector<InstanceCluster> buildClusters(const std::vector<glm::mat4>& worlds, const glm::vec3& modelCentre,
                                           float modelRadius, std::vector<uint32_t>& order) {
    std::vector<glm::vec3> points(worlds.size());
    std::map<std::pair<int32_t, int32_t>, std::vector<uint32_t>> cells;
    for (size_t i = 0; i < worlds.size(); ++i) {
        points[i] = glm::vec3(worlds[i] * glm::vec4(modelCentre, 1.0f));
        const std::array<int32_t, 2> cell = cellOf(points[i]);
        cells[{cell[0], cell[1]}].push_back(static_cast<uint32_t>(i));
    }
    std::vector<InstanceCluster> clusters;
    clusters.reserve(cells.size());
    order.clear();
    order.reserve(worlds.size());
    for (const auto& [key, members] : cells) {
        InstanceCluster cluster;
        cluster.first = static_cast<int32_t>(order.size());
        cluster.count = static_cast<int32_t>(members.size());
        glm::vec3 low = points[members.front()];
        glm::vec3 high = low;
        for (uint32_t i : members) {
            low = glm::min(low, points[i]);
            high = glm::max(high, points[i]);
        }
        cluster.centre = (low + high) * 0.5f;
        for (uint32_t i : members) {
            const float reach = maxAxisScale(worlds[i]) * modelRadius + glm::length(points[i] - cluster.centre);
            cluster.radius = std::max(cluster.radius, reach);
            order.push_back(i);
        }
        clusters.push_back(cluster);
    }
    return clusters;
}

} // namespace InstanceClusters

namespace {

/// The model's box over every mesh node's primitives in the rest pose, and the nodes' model-space matrices.
InstanceClusters::ModelBounds modelBounds(const ModelAsset& model, std::vector<glm::mat4>& nodeMatrices) {
    nodeMatrices.assign(model.nodes.size(), glm::mat4(1.0f));
    model.globalMatrices(model.restPose(), nodeMatrices);
    InstanceClusters::ModelBounds bounds;
    for (size_t n = 0; n < model.nodes.size(); ++n) {
        const int32_t meshIndex = model.nodes[n].mesh;
        if (meshIndex < 0 || static_cast<size_t>(meshIndex) >= model.meshes.size()) {
            continue;
        }
        for (const ModelMeshPart& part : model.meshes[static_cast<size_t>(meshIndex)].parts) {
            if (!part.mesh) {
                continue;
            }
            for (int corner = 0; corner < 8; ++corner) {
                const glm::vec3 local((corner & 1) ? part.mesh->boundsMax.x : part.mesh->boundsMin.x,
                                      (corner & 2) ? part.mesh->boundsMax.y : part.mesh->boundsMin.y,
                                      (corner & 4) ? part.mesh->boundsMax.z : part.mesh->boundsMin.z);
                const glm::vec3 p(nodeMatrices[n] * glm::vec4(local, 1.0f));
                bounds.min = bounds.empty ? p : glm::min(bounds.min, p);
                bounds.max = bounds.empty ? p : glm::max(bounds.max, p);
                bounds.empty = false;
            }
        }
    }
    return bounds;
}

glm::mat4 instanceWorld(const glm::mat4& entity, const MeshInstance& instance) {
    return entity * glm::translate(glm::mat4(1.0f), instance.position) * glm::mat4_cast(instance.rotation) *
           glm::scale(glm::mat4(1.0f), instance.scale);
}

/// The model's material of a primitive, with the component's overrides.
Material partMaterial(const ModelAsset& model, int32_t index, const InstancedMeshComponent& component) {
    Material material;
    if (!model.materials.empty()) {
        const auto last = static_cast<int32_t>(model.materials.size()) - 1;
        material = model.materials[static_cast<size_t>(std::clamp(index, 0, last))];
    }
    if (!component.albedoTexture.empty()) {
        const uint32_t albedo = Textures::loadFile(component.albedoTexture, true, component.masked, 0.5f);
        if (albedo != 0) {
            material.albedoMap = albedo;
        }
        if (component.textureWorldScale > 0.0f) {
            material.worldAligned = true;
            material.tiling = 2.0f / component.textureWorldScale;
        }
    }
    if (component.masked) {
        material.masked = material.albedoMap != 0;
    }
    if (!component.normalTexture.empty()) {
        const uint32_t normal = Textures::loadFile(component.normalTexture, false, false, 0.5f);
        if (normal != 0) {
            material.normalMap = normal;
        }
    }
    if (!component.paintTexture.empty()) {
        material.paintMap = Textures::loadFile(component.paintTexture, true, false, 0.5f);
        material.paintScale = component.paintScale;
    }
    material.baseColor.r *= component.colorScale;
    material.baseColor.g *= component.colorScale;
    material.baseColor.b *= component.colorScale;
    if (component.roughness >= 0.0f) {
        material.roughness = component.roughness;
    }
    if (component.metallic >= 0.0f) {
        material.metallic = component.metallic;
    }
    material.albedoEmissive = component.albedoEmissive;
    if (component.flipNormalGreen) {
        material.flipNormalGreen = true;
    }
    material.graph = component.material;
    if (material.graph.empty()) {
        material.runtime.reset();
    }
    return material;
}

void deleteBuffers(InstancedMeshCache& cache) {
    for (uint32_t& buffer : cache.buffers) {
        if (buffer != 0) {
            glDeleteBuffers(1, &buffer);
            buffer = 0;
        }
    }
    if (!cache.buffers.empty()) {
        ++Mesh::instanceBufferGeneration;
    }
    cache.buffers.clear();
}

} // namespace

RendererInstanceState& Renderer::instancingState() {
    if (!instancing) {
        instancing = std::make_shared<RendererInstanceState>();
    }
    return *instancing;
}

void Renderer::releaseInstancedCache(InstancedMeshCache& cache) {
    deleteBuffers(cache);
    cache.parts.clear();
    cache.clusters.clear();
    cache.model.reset();
}

void Renderer::releaseInstancing() {
    if (!instancing) {
        return;
    }
    RendererInstanceState& state = *instancing;
    for (auto& [entity, cache] : state.instancedCaches) {
        releaseInstancedCache(cache);
    }
    state.instancedCaches.clear();
    state.instancedDraws.clear();
    if (state.treeBuffer != 0) {
        glDeleteBuffers(1, &state.treeBuffer);
        state.treeBuffer = 0;
        ++Mesh::instanceBufferGeneration;
    }
    state.treeBufferCapacity = 0;
    state.visibleTrees.clear();
    state.shadowTrees.clear();
    state.treeMatrices.clear();
}

void Renderer::buildInstanceClusters(InstancedMeshCache& cache, const InstancedMeshComponent& component,
                                     const glm::mat4& world) {
    // 1.
    releaseInstancedCache(cache);
    cache.revision = component.revision;
    cache.world = world;
    cache.cullDistance = component.cullDistance;
    cache.wind = component.wind;
    cache.instanceCount = component.instances.size();
    cache.castShadows = component.castShadows;
    // 2.
    cache.model = Scene::loadModel(component.model);
    if (!cache.model || component.instances.empty()) {
        return;
    }
    const ModelAsset& model = *cache.model;
    // 3.
    std::vector<glm::mat4> nodeMatrices;
    const InstanceClusters::ModelBounds bounds = modelBounds(model, nodeMatrices);
    if (bounds.empty) {
        return;
    }
    // 4.
    cache.modelRadius = std::max(0.05f, glm::length(bounds.max - bounds.min) * 0.5f);
    cache.modelHeight = std::max(0.1f, bounds.max.y);
    const glm::vec3 centre = (bounds.min + bounds.max) * 0.5f;
    // 5, 6.
    std::vector<glm::mat4> worlds;
    worlds.reserve(component.instances.size());
    for (const MeshInstance& instance : component.instances) {
        worlds.push_back(instanceWorld(world, instance));
    }
    std::vector<uint32_t> order;
    cache.clusters = InstanceClusters::buildClusters(worlds, centre, cache.modelRadius, order);
    // 7.
    std::vector<InstanceRecord> records(order.size());
    std::vector<std::pair<glm::mat4, uint32_t>> made;
    for (size_t n = 0; n < model.nodes.size(); ++n) {
        const int32_t meshIndex = model.nodes[n].mesh;
        if (meshIndex < 0 || static_cast<size_t>(meshIndex) >= model.meshes.size()) {
            continue;
        }
        const glm::mat4& node = nodeMatrices[n];
        uint32_t buffer = 0;
        for (const auto& [matrix, name] : made) {
            if (matrix == node) {
                buffer = name;
                break;
            }
        }
        if (buffer == 0) {
            for (size_t k = 0; k < order.size(); ++k) {
                const MeshInstance& instance = component.instances[order[k]];
                const glm::mat4 m = worlds[order[k]] * node;
                InstanceRecord& record = records[k];
                std::copy(&m[0][0], &m[0][0] + 16, record.model);
                record.tint[0] = instance.color.r;
                record.tint[1] = instance.color.g;
                record.tint[2] = instance.color.b;
                record.tint[3] = instance.color.a;
                record.extra[0] = instance.state;
                record.extra[1] = record.extra[2] = record.extra[3] = 0.0f;
            }
            glGenBuffers(1, &buffer);
            glBindBuffer(GL_ARRAY_BUFFER, buffer);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(records.size() * sizeof(InstanceRecord)),
                         records.data(), GL_STATIC_DRAW);
            glBindBuffer(GL_ARRAY_BUFFER, 0);
            cache.buffers.push_back(buffer);
            made.emplace_back(node, buffer);
        }
        for (const ModelMeshPart& primitive : model.meshes[static_cast<size_t>(meshIndex)].parts) {
            if (!primitive.mesh) {
                continue;
            }
            InstancedPart& part = cache.parts.emplace_back();
            part.mesh = primitive.mesh;
            part.material = partMaterial(model, primitive.material, component);
            part.buffer = buffer;
            part.nodeMatrix = node;
        }
    }
    // 8.
    if (!cache.logged) {
        Log::print(0, "LogRender", "Instanced mesh %s: %zu instances in %zu clusters, %zu parts", model.name.c_str(),
                   cache.instanceCount, cache.clusters.size(), cache.parts.size());
        cache.logged = true;
    }
}

void Renderer::gatherInstancedMeshes(Scene& scene, const glm::vec3& eye, const glm::mat4& viewProj, float lodBias) {
    RendererInstanceState& state = instancingState();
    state.eye = eye;
    state.lodBias = std::max(0.1f, lodBias);
    state.frustumCulledClusters = 0;
    state.movedMeshes = 0;
    // 1.
    for (auto& [entity, cache] : state.instancedCaches) {
        cache.seen = false;
    }
    // 2.
    auto meshes = scene.registry.view<TransformComponent, InstancedMeshComponent>();
    for (auto [handle, transform, component] : meshes.each()) {
        const uint32_t id = entt::to_integral(handle);
        if (isHidden(id) || (state.gameView && component.hiddenInGame)) {
            continue;
        }
        InstancedMeshCache& cache = state.instancedCaches[id];
        const glm::mat4 world = transform.matrix();
        const bool sameEntity = cache.hasEntity && cache.entity == id;
        const bool sameCount = cache.instanceCount == component.instances.size();
        const bool sameRevision = cache.revision == component.revision;
        if (!sameRevision || world != cache.world || !sameCount || !sameEntity) {
            const bool movedOnly = sameRevision && sameCount && sameEntity;
            const glm::mat4 old = cache.world;
            buildInstanceClusters(cache, component, world);
            if (movedOnly) {
                if (settings.motionVectors) {
                    cache.prevInstanceDelta = old * glm::inverse(world);
                    cache.deltaFrame = static_cast<int64_t>(frameCounter);
                }
                ++state.movedMeshes;
            }
        }
        cache.entity = id;
        cache.hasEntity = true;
        cache.seen = true;
        if (!component.material.empty()) {
            for (InstancedPart& part : cache.parts) {
                MaterialSystem::resolve(part.material);
            }
        }
    }
    // 3.
    for (auto it = state.instancedCaches.begin(); it != state.instancedCaches.end();) {
        if (!it->second.seen) {
            releaseInstancedCache(it->second);
            it = state.instancedCaches.erase(it);
        } else {
            ++it;
        }
    }
    // 4.
    state.instancedDraws.clear();
    const std::array<glm::vec4, 6> planes = frustumPlanes(viewProj);
    const float viewDistance = settings.viewDistance;
    for (auto& [entity, cache] : state.instancedCaches) {
        for (size_t c = 0; c < cache.clusters.size(); ++c) {
            InstanceCluster& cluster = cache.clusters[c];
            if (cache.cullDistance > 0.0f &&
                glm::length(cluster.centre - eye) - cluster.radius > cache.cullDistance * viewDistance) {
                continue;
            }
            if (!sphereInFrustum(planes, cluster.centre, cluster.radius)) {
                ++state.frustumCulledClusters;
                continue;
            }
            const glm::vec3 reach(cluster.radius);
            if (Occlusion::isBoxOccluded(*this, cluster.centre - reach, cluster.centre + reach)) {
                continue;
            }
            const int lod = meshLod(cache, cluster, eye, state.tanHalfFov);
            state.instancedDraws.push_back({&cache, static_cast<int32_t>(c), lod});
        }
    }
}

namespace Instancing {

void gatherFrame(Renderer& renderer, Scene& scene, const Camera& camera, const ViewOptions& options) {
    RendererInstanceState& state = renderer.instancingState();
    state.gameView = options.gameView;
    state.tanHalfFov = static_cast<float>(std::tan(static_cast<double>(camera.fov) * 0.5 * 0.017453292));
    state.orthoSize = camera.orthographic ? std::max(0.01f, camera.orthoHalfHeight) : 0.0f;
    const float aspect = renderer.outputHeight > 0
                             ? static_cast<float>(renderer.outputWidth) / static_cast<float>(renderer.outputHeight)
                             : 1.0f;
    const glm::mat4 viewProj = camera.projection(aspect) * camera.view();
    renderer.gatherInstancedMeshes(scene, camera.position, viewProj, scene.postProcess().lodBias);
    state.foliageShadowSpheres.clear();
    renderer.gatherFoliage(scene, camera.position, viewProj);
}

const std::vector<InstanceBatch>& collectShadowBatches(Renderer& renderer,
                                                       const std::function<bool(const glm::vec3&, float)>& inReach,
                                                       int minLod, bool withinCullDistance) {
    RendererInstanceState& state = renderer.instancingState();
    state.shadowBatches.clear();
    const float viewDistance = renderer.settings.viewDistance;
    for (auto& [entity, cache] : state.instancedCaches) {
        if (!cache.castShadows || !cache.seen) {
            continue;
        }
        for (size_t c = 0; c < cache.clusters.size(); ++c) {
            InstanceCluster& cluster = cache.clusters[c];
            if (!inReach(cluster.centre, cluster.radius)) {
                continue;
            }
            if (withinCullDistance && cache.cullDistance > 0.0f &&
                glm::length(cluster.centre - state.eye) - cluster.radius > cache.cullDistance * viewDistance) {
                continue;
            }
            const int lod = std::max(minLod, renderer.meshLod(cache, cluster, state.eye, state.tanHalfFov));
            state.shadowBatches.push_back({&cache, static_cast<int32_t>(c), lod});
        }
    }
    return state.shadowBatches;
}

} // namespace Instancing
