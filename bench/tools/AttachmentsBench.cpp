// The per-frame attachment placement over 10,000 actors in chains five deep whose roots move every frame, against a
// bare GLM loop over arrays that does the same work: for each child, its parent's matrix times the offset matrix,
// the split of the product into position, Euler angles and scale, and the write.

#include "BenchRatios.h"

#include "scene/Scene.h"
#include "tools/actors/ActorComponents.h"
#include "tools/actors/ActorTools.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <vector>

namespace {

constexpr int kActors = 10000;
constexpr int kDepth = 5;

/// 2,000 chains: a root and four children, each one metre along X from its parent, turned a little.
void buildChains(Scene& scene, std::vector<entt::entity>& roots) {
    for (int chain = 0; chain < kActors / kDepth; ++chain) {
        entt::entity parent = entt::null;
        for (int level = 0; level < kDepth; ++level) {
            const entt::entity actor = scene.createEntity("A");
            TransformComponent& transform = scene.registry.get<TransformComponent>(actor);
            transform.position = glm::vec3(float(chain % 100) * 3.0f + float(level), 0.0f, float(chain / 100) * 3.0f);
            transform.rotation = glm::vec3(0.0f, 10.0f * float(level), 0.0f);
            if (parent == entt::null) {
                roots.push_back(actor);
            } else {
                ActorTools::attach(scene, actor, parent);
            }
            parent = actor;
        }
    }
}

void BM_UpdateAttachments(benchmark::State& state) {
    Scene scene;
    std::vector<entt::entity> roots;
    buildChains(scene, roots);
    float time = 0.0f;
    for (auto _ : state) {
        time += 0.016f;
        for (const entt::entity root : roots) {
            scene.registry.get<TransformComponent>(root).rotation.y = time * 20.0f;
        }
        benchmark::DoNotOptimize(ActorTools::updateAttachments(scene).size());
    }
}
BENCHMARK(BM_UpdateAttachments)->Unit(benchmark::kMillisecond);

struct Placement {
    glm::vec3 position{0.0f};
    glm::vec3 rotation{0.0f};
    glm::vec3 scale{1.0f};
};

glm::mat4 matrixOf(const Placement& p) {
    return glm::translate(glm::mat4(1.0f), p.position) * glm::mat4_cast(glm::quat(glm::radians(p.rotation))) *
           glm::scale(glm::mat4(1.0f), p.scale);
}

void BM_BareGlmChains(benchmark::State& state) {
    // Parents are stored before their children, so one pass in array order places every chain.
    std::vector<Placement> world(kActors);
    std::vector<Placement> offset(kActors);
    std::vector<int> parent(kActors, -1);
    for (int i = 0; i < kActors; ++i) {
        const int level = i % kDepth;
        world[std::size_t(i)].position = glm::vec3(float(i / kDepth % 100) * 3.0f + float(level), 0.0f, 0.0f);
        if (level > 0) {
            parent[std::size_t(i)] = i - 1;
            offset[std::size_t(i)].position = glm::vec3(1.0f, 0.0f, 0.0f);
            offset[std::size_t(i)].rotation = glm::vec3(0.0f, 10.0f, 0.0f);
        }
    }
    float time = 0.0f;
    for (auto _ : state) {
        time += 0.016f;
        for (int i = 0; i < kActors; ++i) {
            if (parent[std::size_t(i)] < 0) {
                world[std::size_t(i)].rotation.y = time * 20.0f;
                continue;
            }
            const glm::mat4 m = matrixOf(world[std::size_t(parent[std::size_t(i)])]) * matrixOf(offset[std::size_t(i)]);
            Placement& out = world[std::size_t(i)];
            ActorTools::decomposeMatrix(m, out.position, out.rotation, out.scale);
        }
        benchmark::DoNotOptimize(world.data());
    }
}
BENCHMARK(BM_BareGlmChains)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    BenchRatios::Reporter reporter(
        {{"attachment update, 10,000 actors in 5-deep chains", "BM_UpdateAttachments", "BM_BareGlmChains", ""}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
