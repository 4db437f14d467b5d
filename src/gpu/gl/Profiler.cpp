// The frame profiler.
//
// A scope notes the clock when it opens and folds its duration into its
// entry's processor average when it closes. Only one GL_TIME_ELAPSED query
// may run at a time, so a scope gets a card query only when none is running
// and its entry has not been opened yet this frame: nested scopes and repeats
// of a name within a frame are timed on the processor only. Each entry has a
// ring of four queries, one per frame slot; a query started in frame n is
// read back at the beginFrame of frame n + 4, just before its slot is used
// again, so the result is normally ready and the read does not stall.
//
// Every average uses the same smoothing: the first value is taken as it is,
// later values move the average a tenth of the way.

#include "gpu/gl/Profiler.h"

#include <glad/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>

namespace {

int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void smooth(float& average, float value) {
    average = average <= 0.0f ? value : average + 0.1f * (value - average);
}

constexpr size_t kFrameTimeCount = 600;

} // namespace

Profiler::Scope::Scope(Profiler& owner, const char* name) {
    if (!owner.enabled) {
        startNs = nowNs();
        return;
    }
    profiler = &owner;
    index = owner.entryIndex(name);
    Entry& entry = owner.entries[static_cast<size_t>(index)];
    gpu = !owner.queryActive && !entry.open;
    entry.open = true;
    start();
}

Profiler::Scope::Scope(Profiler& owner, int entryIndex, bool timeOnGpu)
    : profiler(&owner), index(entryIndex), gpu(timeOnGpu) {
    start();
}

void Profiler::Scope::start() {
    startNs = nowNs();
    if (!gpu) {
        return;
    }
    Entry& entry = profiler->entries[static_cast<size_t>(index)];
    const int slot = profiler->frame % 4;
    if (entry.queries[slot] == 0) {
        glGenQueries(1, &entry.queries[slot]);
    }
    glBeginQuery(GL_TIME_ELAPSED, entry.queries[slot]);
    entry.pending[slot] = true;
    profiler->queryActive = true;
}

Profiler::Scope::~Scope() {
    if (!profiler) {
        return;
    }
    if (gpu) {
        glEndQuery(GL_TIME_ELAPSED);
        profiler->queryActive = false;
    }
    const float ms = static_cast<float>(nowNs() - startNs) / 1000000.0f;
    smooth(profiler->entries[static_cast<size_t>(index)].cpuMs, ms);
}

int Profiler::entryIndex(const char* name) {
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].name == name) {
            return static_cast<int>(i);
        }
    }
    entries.emplace_back();
    entries.back().name = name;
    return static_cast<int>(entries.size() - 1);
}

void Profiler::beginFrame() {
    if (!enabled) {
        hasLastFrame = false;
        return;
    }
    const int64_t now = nowNs();
    if (hasLastFrame) {
        const float ms = static_cast<float>(now - lastFrameNs) / 1000000.0f;
        smooth(frameMs, ms);
        if (frameTimes.size() < kFrameTimeCount) {
            frameTimes.push_back(ms);
        } else {
            frameTimes[static_cast<size_t>(frameTimeCursor)] = ms;
        }
        frameTimeCursor = (frameTimeCursor + 1) % static_cast<int>(kFrameTimeCount);
        if (frame % 30 == 0) {
            slowFramesMs = meanOfLargest(frameTimes, 0.01f);
        }
    }
    lastFrameNs = now;
    hasLastFrame = true;
    ++frame;
    stages.clear();
    const int slot = frame % 4;
    for (Entry& entry : entries) {
        entry.open = false;
        if (entry.pending[slot]) {
            GLuint64 ns = 0;
            glGetQueryObjectui64v(entry.queries[slot], GL_QUERY_RESULT, &ns);
            smooth(entry.gpuMs, static_cast<float>(ns) * 0.000001f);
            entry.pending[slot] = false;
        }
        stages.push_back({entry.name, entry.gpuMs, entry.cpuMs});
    }
}

void Profiler::releaseGpu() {
    for (Entry& entry : entries) {
        for (unsigned& query : entry.queries) {
            if (query != 0) {
                glDeleteQueries(1, &query);
            }
        }
    }
    entries.clear();
    stages.clear();
}

float Profiler::gpuTotalMs() const {
    float total = 0;
    for (const Stage& stage : stages) {
        total += stage.gpuMs;
    }
    return total;
}

float Profiler::cpuTotalMs() const {
    float total = 0;
    for (const Stage& stage : stages) {
        total += stage.cpuMs;
    }
    return total;
}

float Profiler::untrackedMs() const {
    const float untracked = frameMs - cpuTotalMs();
    return untracked > 0.0f ? untracked : 0.0f;
}

std::string Profiler::summary() const {
    std::string out;
    for (const Stage& stage : stages) {
        char piece[96];
        std::snprintf(piece, sizeof piece, "%s%s %.2f/%.2f", out.empty() ? "" : " | ", stage.name.c_str(),
                      static_cast<double>(stage.gpuMs), static_cast<double>(stage.cpuMs));
        out += piece;
    }
    return out;
}

float Profiler::meanOfLargest(std::vector<float> values, float fraction) {
    if (values.empty()) {
        return 0.0f;
    }
    size_t k = static_cast<size_t>(static_cast<float>(values.size()) * fraction);
    k = std::clamp<size_t>(k, 1, values.size());
    std::partial_sort(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(k), values.end(),
                      std::greater<float>());
    float sum = 0.0f;
    for (size_t i = 0; i < k; ++i) {
        sum += values[i];
    }
    return sum / static_cast<float>(k);
}
