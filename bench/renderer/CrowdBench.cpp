// Building the crowd's draw batches: 20,000 agents of 4 types culled against
// the view, split into four distance bands and written as 96-byte instance
// records (with each type's upload and baked palette), against a bare loop
// that does the same plane tests, band split and record copies and nothing
// else (the floor any build can reach).

#include "BenchRatios.h"
#include "GLBench.h"

#include "assets/CrowdRecords.h"
#include "assets/model/Model.h"
#include "render/renderer/InstancedMeshes.h"
#include "render/renderer/RenderMath.h"
#include "render/renderer/Renderer.h"
#include "scene/Scene.h"

#include <glad/gl.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kTypes = 4;
constexpr int kAgentsPerType = 5000;
constexpr int kJoints = 24;
constexpr int kFrames = 40;

/// Four agent types on a 100 x 200 m field in front of and behind the camera, so that about half are in view.
std::vector<AI::Mass::CrowdBatch> makeCrowd() {
    std::vector<AI::Mass::CrowdBatch> crowd(kTypes);
    for (int t = 0; t < kTypes; ++t) {
        auto model = std::make_shared<ModelAsset>();
        model->skins.resize(1);
        model->boundsMin = glm::vec3(-0.4f, 0.0f, -0.3f);
        model->boundsMax = glm::vec3(0.4f, 1.8f, 0.3f);
        auto baked = std::make_shared<AI::Mass::BakedAnimation>();
        baked->model = model;
        baked->totalFrames = kFrames;
        baked->jointCounts = {kJoints};
        baked->skinMatrices.assign(1, std::vector<glm::mat4>(kJoints * kFrames, glm::mat4(1.0f)));
        crowd[static_cast<size_t>(t)].baked = baked;
        for (int i = 0; i < kAgentsPerType; ++i) {
            const int k = i * kTypes + t;
            AI::Mass::CrowdInstance agent{};
            const float yaw = static_cast<float>(k % 360) * 0.017453292f;
            const glm::mat4 m(glm::vec4(std::cos(yaw), 0.0f, -std::sin(yaw), 0.0f), glm::vec4(0.0f, 1.0f, 0.0f, 0.0f),
                              glm::vec4(std::sin(yaw), 0.0f, std::cos(yaw), 0.0f),
                              glm::vec4(static_cast<float>(k % 100) - 50.0f, 0.0f,
                                        100.0f - static_cast<float>(k / 100), 1.0f));
            std::memcpy(agent.model, &m[0][0], sizeof(agent.model));
            agent.frame = static_cast<float>(k % kFrames);
            agent.prevFrame = static_cast<float>((k + kFrames - 1) % kFrames);
            agent.color[0] = agent.color[1] = agent.color[2] = 0.8f;
            crowd[static_cast<size_t>(t)].instances.push_back(agent);
        }
    }
    return crowd;
}

Camera benchCamera() {
    Camera camera;
    camera.position = {0.0f, 2.0f, 0.0f};
    return camera;
}

struct Fixture {
    GLContext::HeadlessContext context;
    bool ready = false;
    std::vector<AI::Mass::CrowdBatch> crowd = makeCrowd();
    Camera camera = benchCamera();
    glm::mat4 viewProj = benchCamera().projection(16.0f / 9.0f) * benchCamera().view();

    Fixture() { ready = GLBench::startContext(context, 64, 64); }
    ~Fixture() { context.destroy(); }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BuildCrowdBatches(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.ready) {
        state.SkipWithError("no GL context");
        return;
    }
    auto renderer = std::make_unique<Renderer>();
    renderer->crowdSource = [&f](entt::registry&) { return &f.crowd; };
    Scene scene;
    for (auto _ : state) {
        renderer->skinPalettes.clear();
        renderer->buildCrowdBatches(scene.registry, f.viewProj, f.camera);
        benchmark::DoNotOptimize(renderer->crowdBatches.data());
    }
    glFinish();
    state.counters["visible"] = static_cast<double>(
        renderer->crowdBatches.empty() ? 0 : renderer->crowdBatches[0].instanceCount * kTypes);
    renderer->releaseCrowdBatches();
    state.SetItemsProcessed(state.iterations() * kTypes * kAgentsPerType);
}

/// The same culling, banding and record copies into kept vectors: no palette, no upload, no batch records.
void BareLoop(benchmark::State& state) {
    Fixture& f = fixture();
    const std::array<glm::vec4, 6> planes = frustumPlanes(f.viewProj);
    std::array<std::vector<InstanceRecord>, 4> bands;
    std::vector<InstanceRecord> records;
    for (auto _ : state) {
        for (const AI::Mass::CrowdBatch& type : f.crowd) {
            const ModelAsset& model = *type.baked->model;
            const float radius = 0.5f * glm::length(model.boundsMax - model.boundsMin) * 1.25f + 0.5f;
            for (std::vector<InstanceRecord>& band : bands) {
                band.clear();
            }
            for (const AI::Mass::CrowdInstance& agent : type.instances) {
                const glm::vec3 centre(agent.model[12], agent.model[13] + 0.9f, agent.model[14]);
                if (!sphereInFrustum(planes, centre, radius)) {
                    continue;
                }
                const float d = glm::length(centre - f.camera.position);
                const size_t band = d < 20.0f ? 0 : d < 45.0f ? 1 : d < 90.0f ? 2 : 3;
                InstanceRecord record{};
                std::memcpy(record.model, agent.model, sizeof(record.model));
                std::memcpy(record.tint, agent.color, sizeof(agent.color));
                record.tint[3] = 1.0f;
                record.extra[1] = agent.frame;
                record.extra[2] = agent.prevFrame;
                bands[band].push_back(record);
            }
            records.clear();
            for (const std::vector<InstanceRecord>& band : bands) {
                records.insert(records.end(), band.begin(), band.end());
            }
            benchmark::DoNotOptimize(records.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kTypes * kAgentsPerType);
}

BENCHMARK(BuildCrowdBatches)->Name("Crowd/BuildCrowdBatches")->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BareLoop)->Name("Crowd/BareLoop")->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return BenchRatios::runWithRatios(argc, argv,
                                      {{"buildCrowdBatches / bare loop", "Crowd/BuildCrowdBatches", "Crowd/BareLoop", ""}});
}
