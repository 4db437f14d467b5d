// The upscalers' shared state.
//
// The engine has two upscalers and a frame generator, and they share more than their code: one record of
// tunables that the console edits and the passes read at their next use (nothing here clamps: the users do), a
// request channel that scripts post into from any thread and that the renderer empties at the start of a frame,
// and a status record that the renderer refreshes at the end of every frame and that tools print.
//
// Dynamic resolution assumes that the GPU time follows the pixel count, the square of the screen percentage: the
// percentage that would meet the target is the current one times the square root of target over time. It cuts at
// once when a frame is over budget, and grows by at most five points at a time, no sooner than twelve samples after
// the last change and only by two points or more, so it settles instead of hunting around the budget.
//
// Numbers in texts are formatted with std::to_chars, never printf, so no numeric locale can change them.

#include "render/upscale/SuperResolution.h"

#include "core/Console.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <mutex>

namespace SuperResolution {
namespace {

constexpr size_t kStatusCapacity = 639; // characters of the status text at most

struct PendingRequest {
    std::mutex mutex;
    Request request;
    bool pending = false;
};

PendingRequest& pendingRequest() {
    static PendingRequest pending;
    return pending;
}

struct Mode {
    const char* name;
    float percent;
};
constexpr Mode kModes[] = {
    {"Native AA", 100.0f},  {"Quality", 67.0f},           {"Balanced", 58.0f},
    {"Performance", 50.0f}, {"Ultra Performance", 33.0f},
};

void appendFixed(std::string& text, double value, int decimals) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    text.append(buffer, result.ec == std::errc() ? result.ptr : buffer);
}

void appendInt(std::string& text, int value) {
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    text.append(buffer, result.ptr);
}

/// Appends `piece` when the text has room left (1 to 638 characters so far), cutting at the capacity.
void appendWithin(std::string& text, const std::string& piece) {
    if (text.empty() || text.size() >= kStatusCapacity) {
        return;
    }
    text.append(piece, 0, kStatusCapacity - text.size());
}

} // namespace

Settings& settings() {
    static Settings tunables;
    return tunables;
}

float modePercent(int mode) {
    return mode >= 0 && mode <= 4 ? kModes[mode].percent : 100.0f;
}

int modeForPercent(float percent) {
    for (int mode = 0; mode <= 4; ++mode) {
        if (std::abs(percent - kModes[mode].percent) < 0.5f) {
            return mode;
        }
    }
    return 5;
}

const char* modeName(int mode) {
    return mode >= 0 && mode <= 4 ? kModes[mode].name : "Custom";
}

const char* upscalerName(int upscaler) {
    switch (upscaler) {
    case 1:
        return "Kelmor Super Resolution";
    case 2:
        return "FSR 1";
    default:
        return "";
    }
}

bool parseMode(const std::string& text, uint8_t& mode) {
    std::string word;
    for (const char c : text) {
        if (c == ' ' || (c >= '\t' && c <= '\r') || c == '_' || c == '-') {
            continue;
        }
        word += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    static const std::pair<const char*, uint8_t> kWords[] = {
        {"aa", 0},       {"native", 0},      {"nativeaa", 0}, {"quality", 1},
        {"balanced", 2}, {"performance", 3}, {"ultra", 4},    {"ultraperformance", 4},
    };
    for (const auto& [name, value] : kWords) {
        if (word == name) {
            mode = value;
            return true;
        }
    }
    return false;
}

void postRequest(const Request& request) {
    PendingRequest& p = pendingRequest();
    const std::lock_guard<std::mutex> lock(p.mutex);
    if (request.upscaler >= 0) {
        p.request.upscaler = request.upscaler;
    }
    if (request.screenPercentage > 0.0f) {
        p.request.screenPercentage = request.screenPercentage;
    }
    if (request.frameGeneration >= 0) {
        p.request.frameGeneration = request.frameGeneration;
    }
    p.pending = true;
}

bool takeRequest(Request& out) {
    PendingRequest& p = pendingRequest();
    const std::lock_guard<std::mutex> lock(p.mutex);
    if (!p.pending) {
        return false;
    }
    out = p.request;
    p.request = Request{};
    p.pending = false;
    return true;
}

UpscalerStatus& lastStatus() {
    static UpscalerStatus status;
    return status;
}

std::string statusText(const UpscalerStatus& st) {
    const char* name = st.upscaler == 1 ? "Kelmor Super Resolution" : st.upscaler == 2 ? "FSR 1" : "Off";
    const char* suffix = st.upscaler == 1 ? (st.compute ? " (compute)" : " (fragment)") : "";
    std::string text = "Upscaler: ";
    text += name;
    text += suffix;
    text += ", ";
    appendInt(text, st.renderWidth);
    text += 'x';
    appendInt(text, st.renderHeight);
    text += " -> ";
    appendInt(text, st.outputWidth);
    text += 'x';
    appendInt(text, st.outputHeight);
    text += " (";
    appendFixed(text, st.screenPercentage, 0);
    text += " %, ";
    text += modeName(modeForPercent(st.screenPercentage));
    text += "), upscale ";
    appendFixed(text, st.upscaleMs, 2);
    text += " ms GPU, frame ";
    appendFixed(text, st.frameMs, 2);
    text += " ms GPU";
    text.resize(std::min(text.size(), kStatusCapacity));

    if (settings().dynamicResolution) {
        std::string piece = " - dynamic resolution, budget ";
        appendFixed(piece, settings().budgetMs, 1);
        piece += " ms";
        appendWithin(text, piece);
    }
    if (st.frameGenerationActive) {
        std::string piece = "\nFrame generation: ";
        appendFixed(piece, st.renderedFps, 0);
        piece += " FPS rendered, ";
        appendFixed(piece, st.shownFps, 0);
        piece += " shown; generated frame ";
        appendFixed(piece, st.generatedMs, 2);
        piece += " ms GPU; latency +";
        appendFixed(piece, st.latencyMs, 1);
        piece += " ms (the real frame is shown later)";
        appendWithin(text, piece);
    } else if (!st.frameGenerationText.empty()) {
        appendWithin(text, "\nFrame generation: " + st.frameGenerationText);
    }
    return text;
}

void setSwapInterval(int interval) {
    settings().swapInterval = interval;
}

int swapInterval() {
    return settings().swapInterval;
}

float smooth(float average, float sample, float k) {
    return average <= 0.0f ? sample : average + k * (sample - average);
}

} // namespace SuperResolution

bool DynamicResolution::update(float gpuMs, const SuperResolution::Settings& s) {
    ++framesSinceChange;
    if (!(gpuMs > 0.0f)) {
        return false;
    }
    smoothedMs = SuperResolution::smooth(smoothedMs, gpuMs, 0.25f);
    const float x = smoothedMs;
    const float lo = std::clamp(std::min(s.minPercent, s.maxPercent), 33.0f, 100.0f);
    const float hi = std::clamp(std::max(s.minPercent, s.maxPercent), 33.0f, 100.0f);
    const float target = s.budgetMs < 0.5f ? 0.46f : s.budgetMs * 0.92f;
    float proposal = percent * std::sqrt(target / std::max(x, 0.05f));
    const bool over = x > target;
    if (!over) {
        proposal = std::min(percent + 5.0f, proposal);
    }
    const float candidate = std::clamp(std::round(proposal), lo, hi);
    const float step = std::abs(candidate - percent);
    if (step < 1.0f || framesSinceChange < minInterval || (!over && step < 2.0f)) {
        return false;
    }
    percent = candidate;
    framesSinceChange = 0;
    smoothedMs = 0.0f;
    return true;
}
