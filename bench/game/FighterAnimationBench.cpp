// 100 near fighters standing with a rifle: the fighter animation (both clip layers, the relaxed stance, the weapon
// hold with its arm solves, foot placement) and the held-item placement, against a bare GLM loop that samples the
// same clips, blends them and walks the same 67-node hierarchy as often as the pose chain recomputes it (28 passes
// per fighter and frame, counted on that chain).

#include "AnimIsland.h"

#include "BenchRatios.h"

#include <benchmark/benchmark.h>
#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int kFighters = 100;
constexpr int kMatrixPasses = 28;

void fighterAnimation(benchmark::State& state) {
    animtest::Island island(animtest::bodyModel(), kFighters);
    island.publish("tavrok/weapons/ar.glb");
    island.match->viewPoint = {0.0f, 1.6f, 0.0f};
    island.match->viewPointValid = 1;
    for (int i = 0; i < kFighters; ++i) {
        tavrok::Fighter& f = island.fighter(i);
        f.position = {float(i % 10) * 3.0f - 15.0f, 0.0f, float(i / 10) * 3.0f - 15.0f};
        f.slots[0] = {1, "ar", 0, 30, 1};
        f.selectedSlot = 0;
    }
    for (int frame = 0; frame < 60; ++frame)
        for (tavrok::Fighter& f : island.match->fighters)
            island.match->animateFighter(f, animtest::kDt);
    for (auto _ : state) {
        for (tavrok::Fighter& f : island.match->fighters) {
            island.match->animateFighter(f, animtest::kDt);
            island.match->placeHeldItems(f);
        }
        benchmark::DoNotOptimize(island.animator(kFighters - 1).pose.rotations.data());
    }
    state.SetItemsProcessed(state.iterations() * kFighters);
}
BENCHMARK(fighterAnimation)->Unit(benchmark::kMicrosecond);

/// One clip's channels, written directly on GLM types.
struct Channel {
    int node;
    std::vector<float> times;
    std::vector<glm::quat> rotations;
};

void sample(const std::vector<Channel>& clip, float t, std::vector<glm::quat>& out) {
    for (const Channel& c : clip) {
        const size_t k = size_t(std::upper_bound(c.times.begin(), c.times.end(), t) - c.times.begin());
        const size_t a = k == 0 ? 0 : std::min(k - 1, c.times.size() - 1), b = std::min(k, c.times.size() - 1);
        const float f = b == a ? 0.0f : (t - c.times[a]) / (c.times[b] - c.times[a]);
        out[size_t(c.node)] = glm::normalize(glm::mix(c.rotations[a], c.rotations[b], f));
    }
}

void bareGlm(benchmark::State& state) {
    auto model = animtest::bodyModel();
    const size_t nodes = model->nodes.size();
    std::vector<int> parents(nodes);
    std::vector<glm::vec3> translations(nodes);
    std::vector<glm::quat> rest(nodes);
    for (size_t n = 0; n < nodes; ++n) {
        parents[n] = model->nodes[n].parent;
        translations[n] = model->nodes[n].translation;
        const glm::vec4& q = model->nodes[n].rotation;
        rest[n] = glm::quat(q.w, q.x, q.y, q.z);
    }
    std::vector<std::vector<Channel>> clips;
    for (const char* name : {"idle_rifle", "idle", "idle_rifle"}) {
        std::vector<Channel> clip;
        for (const AnimChannel& c : model->clips[size_t(model->findClip(name))].channels) {
            Channel channel{c.node, c.times, {}};
            for (const glm::vec4& v : c.values)
                channel.rotations.push_back(glm::quat(v.w, v.x, v.y, v.z));
            clip.push_back(channel);
        }
        clips.push_back(clip);
    }
    struct Fighter {
        std::vector<glm::quat> base, other, upper;
        std::vector<glm::mat4> matrices;
        float time = 0.0f;
    };
    std::vector<Fighter> fighters(kFighters);
    for (Fighter& f : fighters) {
        f.base = f.other = f.upper = rest;
        f.matrices.resize(nodes);
    }
    for (auto _ : state) {
        for (Fighter& f : fighters) {
            f.time = std::fmod(f.time + animtest::kDt, 1.0f);
            f.base = rest;
            f.other = rest;
            f.upper = rest;
            sample(clips[0], f.time, f.base);
            sample(clips[1], f.time, f.other);
            sample(clips[2], 0.0f, f.upper);
            for (size_t n = 0; n < nodes; ++n) {
                f.base[n] = glm::normalize(glm::mix(f.base[n], f.other[n], 0.02f));
                f.base[n] = glm::slerp(f.base[n], f.upper[n], 0.95f);
            }
            for (int pass = 0; pass < kMatrixPasses; ++pass) {
                f.base[size_t(pass) % nodes] = glm::normalize(f.base[size_t(pass) % nodes]);
                for (size_t n = 0; n < nodes; ++n) {
                    glm::mat4 local = glm::mat4_cast(f.base[n]);
                    local[3] = glm::vec4(translations[n], 1.0f);
                    f.matrices[n] = parents[n] < 0 ? local : f.matrices[size_t(parents[n])] * local;
                }
            }
        }
        benchmark::DoNotOptimize(fighters.back().matrices.data());
    }
    state.SetItemsProcessed(state.iterations() * kFighters);
}
BENCHMARK(bareGlm)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return BenchRatios::runWithRatios(argc, argv,
                                      {{"fighter animation and held items / bare GLM loop", "fighterAnimation",
                                        "bareGlm", ""}});
}
