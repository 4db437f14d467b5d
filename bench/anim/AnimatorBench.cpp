// 100 animators of 65 bones in locomotion (idle, walk and run sampled and
// blended, then the bone matrices), and 100 instances of the default
// locomotion graph (its blend space at a run-walk speed, state machine and
// slot, then the node matrices), against a bare GLM loop that does the same
// work by hand: the same key searches and interpolations, the same nlerp
// blends and the same parent-times-local matrix products.

#include "anim/AnimInstance.h"
#include "anim/Animator.h"
#include "anim/LocomotionGraph.h"

#include "AnimTestModels.h"

#include <benchmark/benchmark.h>
#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int actors = 100;
constexpr float dt = 1.0f / 60.0f;

void animators(benchmark::State& state) {
    auto model = AnimTest::sixtyFiveBones();
    std::vector<Animator> list(actors);
    for (int i = 0; i < actors; ++i) {
        Animator& a = list[size_t(i)];
        a.setModel(model);
        a.idleClip = 0;
        a.walkClip = 1;
        a.runClip = 2;
        a.startLocomotion(0);
        a.update(0.01f * float(i), 2.2f);
    }
    for (auto _ : state) {
        for (Animator& a : list)
            a.update(dt, 2.2f);
        benchmark::DoNotOptimize(list.back().boneMatrices.data());
    }
    state.SetItemsProcessed(state.iterations() * actors);
}
BENCHMARK(animators)->Unit(benchmark::kMicrosecond);

void graphInstances(benchmark::State& state) {
    auto model = AnimTest::sixtyFiveBones();
    auto graph =
        std::make_shared<const Anim::Graph>(Anim::makeLocomotionGraph("Idle", "Walk", "Run", "Idle", 1.3f, 3.1f));
    std::vector<Anim::Instance> list(actors);
    std::vector<std::vector<glm::mat4>> matrices(actors);
    for (int i = 0; i < actors; ++i) {
        Anim::Instance& instance = list[size_t(i)];
        instance.bind(model, graph);
        instance.setParameter("speed", 2.2f);
        instance.update(0.01f * float(i), nullptr);
    }
    for (auto _ : state) {
        for (size_t i = 0; i < list.size(); ++i) {
            list[i].update(dt, nullptr);
            model->globalMatrices(list[i].pose.pose, matrices[i]);
        }
        benchmark::DoNotOptimize(matrices.back().data());
    }
    state.SetItemsProcessed(state.iterations() * actors);
}
BENCHMARK(graphInstances)->Unit(benchmark::kMicrosecond);

// The same work written directly on GLM types.
struct Track {
    std::vector<float> times;
    std::vector<glm::quat> rotations;
    std::vector<glm::vec3> translations;
};

size_t keyAfter(const std::vector<float>& times, float t) {
    return size_t(std::upper_bound(times.begin(), times.end(), t) - times.begin());
}

void sample(const std::vector<Track>& tracks, float t, std::vector<glm::quat>& r, std::vector<glm::vec3>& p) {
    for (size_t n = 0; n < tracks.size(); ++n) {
        const Track& track = tracks[n];
        size_t k1 = std::min(keyAfter(track.times, t), track.times.size() - 1);
        size_t k = k1 == 0 ? 0 : k1 - 1;
        float span = track.times[k1] - track.times[k];
        float u = span > 0.0f ? std::clamp((t - track.times[k]) / span, 0.0f, 1.0f) : 0.0f;
        glm::quat a = track.rotations[k], b = track.rotations[k1];
        if (glm::dot(a, b) < 0.0f)
            b = -b;
        r[n] = glm::normalize(a + (b - a) * u);
        p[n] = glm::mix(track.translations[k], track.translations[k1], u);
    }
}

void blend(std::vector<glm::quat>& r, std::vector<glm::vec3>& p, const std::vector<glm::quat>& r2,
           const std::vector<glm::vec3>& p2, float w) {
    for (size_t n = 0; n < r.size(); ++n) {
        glm::quat b = glm::dot(r[n], r2[n]) < 0.0f ? -r2[n] : r2[n];
        r[n] = glm::normalize(r[n] + (b - r[n]) * w);
        p[n] = glm::mix(p[n], p2[n], w);
    }
}

void bareGlm(benchmark::State& state) {
    auto model = AnimTest::sixtyFiveBones();
    const size_t nodes = model->nodes.size();
    std::vector<std::vector<Track>> clips(3, std::vector<Track>(nodes));
    for (size_t c = 0; c < 3; ++c)
        for (const AnimChannel& channel : model->clips[c].channels) {
            Track& track = clips[c][size_t(channel.node)];
            track.times = channel.times;
            if (channel.path == PathRotation)
                for (const glm::vec4& v : channel.values)
                    track.rotations.push_back(glm::quat(v.w, v.x, v.y, v.z)); // w first
            else
                for (const glm::vec4& v : channel.values)
                    track.translations.push_back(glm::vec3(v));
        }
    std::vector<int32_t> parents(nodes);
    for (size_t n = 0; n < nodes; ++n)
        parents[n] = model->nodes[n].parent;
    struct Actor {
        float idleTime = 0, phase = 0;
        std::vector<glm::quat> r[3];
        std::vector<glm::vec3> p[3];
        std::vector<glm::mat4> matrices;
    };
    std::vector<Actor> list(actors);
    for (int i = 0; i < actors; ++i) {
        Actor& a = list[size_t(i)];
        a.idleTime = a.phase = 0.01f * float(i);
        for (int c = 0; c < 3; ++c) {
            a.r[c].resize(nodes);
            a.p[c].resize(nodes);
        }
        a.matrices.resize(nodes);
    }
    const float idleLength = model->clips[0].duration, walkLength = model->clips[1].duration,
                runLength = model->clips[2].duration;
    for (auto _ : state) {
        for (Actor& a : list) {
            a.idleTime += dt;
            const float runWeight = 0.5f, cycle = walkLength + (runLength - walkLength) * runWeight;
            a.phase = std::fmod(a.phase + dt / cycle, 1.0f);
            sample(clips[0], std::fmod(a.idleTime, idleLength), a.r[0], a.p[0]);
            sample(clips[1], a.phase * walkLength, a.r[1], a.p[1]);
            sample(clips[2], a.phase * runLength, a.r[2], a.p[2]);
            blend(a.r[1], a.p[1], a.r[2], a.p[2], runWeight);
            blend(a.r[1], a.p[1], a.r[0], a.p[0], 0.0f); // the idle weight at this speed
            for (size_t n = 0; n < nodes; ++n) {
                glm::mat4 local = glm::mat4_cast(a.r[1][n]);
                local[3] = glm::vec4(a.p[1][n], 1.0f);
                a.matrices[n] = parents[n] < 0 ? local : a.matrices[size_t(parents[n])] * local;
            }
        }
        benchmark::DoNotOptimize(list.back().matrices.data());
    }
    state.SetItemsProcessed(state.iterations() * actors);
}
BENCHMARK(bareGlm)->Unit(benchmark::kMicrosecond);

} // namespace
