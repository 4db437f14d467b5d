// Painted foliage: culling, LODs and the frame's tree lists.
//
// Foliage places procedural trees by the thousand, each a species, a foot
// position, a yaw and a scale. Once a frame every instance is tested as a
// sphere around the middle of its trunk: in view (frustum, then occlusion for
// those inside it), and near enough to throw a sun shadow into the picture.
// Survivors are sorted into buckets by species and LOD; each non-empty bucket
// becomes two instanced draws (bark, then leaves) from one shared buffer of
// model matrices, so the tree lists cost at most 2 x 3 draws per species for
// the view and 2 x 2 for the shadow (casters never use the finest LOD).
//
// The buffer grows by half again of what a frame needs and is rewritten with
// a sub-data write, so steady frames do not reallocate it.

#include "render/renderer/InstancedMeshes.h"

#include "render/renderer/Occlusion.h"
#include "render/renderer/RenderMath.h"
#include "render/renderer/Renderer.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"
#include "world/trees/Trees.h"

#include <glad/gl.h>

#include <cmath>

namespace Foliage {

glm::mat4 treeMatrix(const FoliageInstance& tree) {
    const float yaw = tree.yaw * 0.017453292f;
    const float s = tree.scale;
    const float c = std::cos(yaw);
    const float n = std::sin(yaw);
    glm::mat4 m(0.0f);
    m[0] = glm::vec4(s * c, 0.0f, -s * n, 0.0f);
    m[1] = glm::vec4(0.0f, s, 0.0f, 0.0f);
    m[2] = glm::vec4(s * n, 0.0f, s * c, 0.0f);
    m[3] = glm::vec4(tree.position, 1.0f);
    return m;
}

void bucketTrees(const std::vector<FoliageInstance>& trees, const std::vector<SpeciesSize>& species,
                 const CullView& view, const std::function<bool(const glm::vec3&, const glm::vec3&)>* occluded,
                 Buckets& buckets) {
    const size_t count = species.size();
    buckets.visible.resize(count * 3);
    buckets.shadow.resize(count * 3);
    const float shadowReach = view.sunShadowDistance + 25.0f;
    for (const FoliageInstance& tree : trees) {
        // a.
        if (tree.species >= count) {
            continue;
        }
        // b.
        const float h = species[tree.species].height;
        const float r = 0.65f * h * tree.scale;
        const glm::vec3 centre = tree.position + glm::vec3(0.0f, 0.5f * h * tree.scale, 0.0f);
        const float d = glm::length(view.camera - centre);
        // c. NaN sizes or positions fail every comparison below and are dropped.
        bool inView = true;
        for (const glm::vec4& plane : view.planes) {
            if (!(glm::dot(glm::vec3(plane), centre) + plane.w >= -r)) {
                inView = false;
                break;
            }
        }
        if (inView && occluded && (*occluded)(centre - glm::vec3(r), centre + glm::vec3(r))) {
            inView = false;
        }
        const size_t base = static_cast<size_t>(tree.species) * 3;
        // d.
        if (view.shadowQuality <= 0) {
            if (!inView) {
                continue;
            }
            const int lod = Trees::lodFor(d, tree.scale, view.lodScale);
            buckets.visible[base + static_cast<size_t>(lod)].push_back(treeMatrix(tree));
            continue;
        }
        // f.
        const bool caster = d < shadowReach;
        if (!inView && !caster) {
            continue;
        }
        const int lod = Trees::lodFor(d, tree.scale, view.lodScale);
        const glm::mat4 matrix = treeMatrix(tree);
        if (inView) {
            buckets.visible[base + static_cast<size_t>(lod)].push_back(matrix);
        }
        if (caster) {
            buckets.shadow[base + static_cast<size_t>(std::max(lod, 1))].push_back(matrix);
            if (view.virtualShadows) {
                buckets.shadowSpheres.emplace_back(centre, r);
            }
        }
    }
}

void appendDraws(const std::vector<std::vector<glm::mat4>>& buckets, std::vector<glm::mat4>& matrices,
                 std::vector<TreeDraw>& draws) {
    for (size_t b = 0; b < buckets.size(); ++b) {
        const std::vector<glm::mat4>& bucket = buckets[b];
        if (bucket.empty()) {
            continue;
        }
        TreeDraw draw;
        draw.species = static_cast<int32_t>(b / 3);
        draw.lod = static_cast<int32_t>(b % 3);
        draw.first = matrices.size();
        draw.count = static_cast<int32_t>(bucket.size());
        matrices.insert(matrices.end(), bucket.begin(), bucket.end());
        draw.leaves = false;
        draws.push_back(draw);
        draw.leaves = true;
        draws.push_back(draw);
    }
}

} // namespace Foliage

void Renderer::gatherFoliage(Scene& scene, const glm::vec3& eye, const glm::mat4& viewProj) {
    RendererInstanceState& state = instancingState();
    // 1.
    state.visibleTrees.clear();
    state.shadowTrees.clear();
    state.treeMatrices.clear();
    Foliage::CullView view;
    view.planes = frustumPlanes(viewProj);
    view.camera = eye;
    view.shadowQuality = settings.shadowQuality;
    view.sunShadowDistance = scene.sun().shadowDistance;
    view.lodScale = state.lodBias;
    view.virtualShadows = settings.shadowMethod == 1;
    // 2.
    auto components = scene.registry.view<FoliageComponent>();
    if (components.begin() == components.end()) {
        return;
    }
    // 3.
    const std::vector<Trees::Species>& species = Trees::builtInTrees();
    std::vector<Foliage::SpeciesSize> sizes(species.size());
    for (size_t i = 0; i < species.size(); ++i) {
        sizes[i].height = species[i].height;
    }
    const std::function<bool(const glm::vec3&, const glm::vec3&)> occluded =
        [this](const glm::vec3& low, const glm::vec3& high) { return Occlusion::isBoxOccluded(*this, low, high); };
    Foliage::Buckets buckets;
    // 4. From the last component to the first: the first one's wind is the one left.
    for (auto [entity, foliage] : components.each()) {
        state.foliageWind = foliage.wind;
        Foliage::bucketTrees(foliage.instances, sizes, view, &occluded, buckets);
    }
    state.foliageShadowSpheres.insert(state.foliageShadowSpheres.end(), buckets.shadowSpheres.begin(),
                                      buckets.shadowSpheres.end());
    // 5.
    Foliage::appendDraws(buckets.visible, state.treeMatrices, state.visibleTrees);
    Foliage::appendDraws(buckets.shadow, state.treeMatrices, state.shadowTrees);
    // 6.
    if (state.treeMatrices.empty()) {
        return;
    }
    const auto bytes = static_cast<int64_t>(state.treeMatrices.size() * sizeof(glm::mat4));
    if (state.treeBuffer == 0) {
        glGenBuffers(1, &state.treeBuffer);
    }
    glBindBuffer(GL_ARRAY_BUFFER, state.treeBuffer);
    if (state.treeBufferCapacity < bytes) {
        state.treeBufferCapacity = bytes + bytes / 2;
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(state.treeBufferCapacity), nullptr, GL_STREAM_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), state.treeMatrices.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}
