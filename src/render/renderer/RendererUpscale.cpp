// The upscalers' frame bookkeeping on the OpenGL renderer.
//
// A frame is bracketed by `SuperResolution::beginFrame` and `endFrame`. GPU times come from timestamp queries in
// a ring of four slots: a slot written in one frame is read when the ring comes back to it four frames later, so
// reading does not normally stall. The frame's time feeds the dynamic-resolution controller, whose percentage is
// written into the render settings before the renderer decides its render size, in the same frame. Script
// requests are taken here too, under the request mutex, and go through the same path as any settings change
// (reduction on weak cards, then the environment overrides).
//
// The state is made on first use and lives until `release`; nothing is allocated per frame.

#include "render/renderer/RendererUpscale.h"

#include "core/Log.h"
#include "render/renderer/Renderer.h"
#include "assets/texture/TextureStreaming.h"
#include "render/upscale/UpscalerState.h"

#include <glad/gl.h>

#include <algorithm>
#include <charconv>
#include <cmath>

UpscalerState& UpscalerState::create(Renderer& renderer) {
    if (!renderer.upscalers) {
        renderer.upscalers = std::make_shared<UpscalerState>();
    }
    return *renderer.upscalers;
}

namespace SuperResolution {
namespace {

std::string fixedText(double value, int decimals) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return std::string(buffer, result.ec == std::errc() ? result.ptr : buffer);
}

/// The duration of a timestamp pair in milliseconds; -1 when the pair was not issued.
double readPair(UpscalerState::TimingSlot& slot, int start) {
    if (slot.issued[start] == 0 || slot.issued[start + 1] == 0) {
        return -1.0;
    }
    GLuint64 begin = 0;
    GLuint64 end = 0;
    glGetQueryObjectui64v(slot.queries[start], GL_QUERY_RESULT, &begin);
    glGetQueryObjectui64v(slot.queries[start + 1], GL_QUERY_RESULT, &end);
    return end > begin ? static_cast<double>(end - begin) * 1e-6 : 0.0;
}

void writeTimestamp(UpscalerState& state, int index) {
    UpscalerState::TimingSlot& slot = state.timing[state.frameCounter % UpscalerState::kTimingSlots];
    if (slot.queries[index] == 0) {
        glGenQueries(1, &slot.queries[index]);
    }
    glQueryCounter(slot.queries[index], GL_TIMESTAMP);
    slot.issued[index] = 1;
}

void readTimings(UpscalerState& state) {
    UpscalerState::TimingSlot& slot = state.timing[state.frameCounter % UpscalerState::kTimingSlots];
    UpscalerStatus& st = state.status;
    const double frame = readPair(slot, 0);
    if (frame > 0.0) {
        st.frameMs = smooth(st.frameMs, static_cast<float>(frame), 0.1f);
        state.lastFrameMs = static_cast<float>(frame);
    }
    const double upscale = readPair(slot, 2);
    st.upscaleMs = upscale >= 0.0 ? smooth(st.upscaleMs, static_cast<float>(upscale), 0.1f) : 0.0f;
    const double generated = readPair(slot, 4);
    if (generated >= 0.0) {
        st.generatedMs = smooth(st.generatedMs, static_cast<float>(generated), 0.1f);
    }
    slot.issued.fill(0);
}

void stepDynamicResolution(Renderer& renderer, UpscalerState& state) {
    if (!settings().dynamicResolution || renderer.settings.upscaler == 0) {
        state.controllerReady = 0;
        return;
    }
    if (state.controllerReady == 0) {
        state.controller = DynamicResolution{};
        state.controller.percent = renderer.settings.screenPercentage;
        state.controllerReady = 1;
    }
    if (state.lastFrameMs > 0.0f) {
        if (state.controller.update(state.lastFrameMs, settings())) {
            Log::print(0, "LogRender", "Dynamic resolution: %s ms of GPU against %s ms -> %s %%",
                       fixedText(state.lastFrameMs, 1).c_str(), fixedText(settings().budgetMs, 1).c_str(),
                       fixedText(state.controller.percent, 0).c_str());
        }
        state.lastFrameMs = 0.0f;
    }
    renderer.settings.screenPercentage = state.controller.percent;
}

void deleteUpscalerProgram(Shader& shader) {
    if (shader.program != 0) {
        glDeleteProgram(shader.program);
    }
    shader = Shader{};
}

} // namespace

bool timestampsAvailable() {
    return glad_glQueryCounter != nullptr;
}

void applyRequest(const Request& r, GraphicsSettings& s) {
    if (r.upscaler >= 0) {
        s.upscaler = std::min(r.upscaler, 2);
        if (s.upscaler == 1) {
            s.antiAliasing = 2;
        }
    }
    if (r.screenPercentage > 0.0f) {
        s.screenPercentage = std::clamp(r.screenPercentage, 33.0f, 100.0f);
    }
    if (r.frameGeneration >= 0) {
        s.frameGeneration = r.frameGeneration != 0;
    }
}

void beginFrame(Renderer& renderer) {
    UpscalerState& state = UpscalerState::create(renderer);
    ++state.frameCounter;
    if (state.frameCounter < 0) {
        state.frameCounter = 0; // after two billion frames: keep the modulo non-negative
    }
    readTimings(state);
    Request request;
    if (takeRequest(request)) {
        GraphicsSettings changed = renderer.settings;
        applyRequest(request, changed);
        renderer.applySettings(changed);
        state.controllerReady = 0;
    }
    stepDynamicResolution(renderer, state);
    state.opaqueCopied = 0;
    state.ksrRanThisFrame = 0;
    state.generatedThisFrame = 0;
    if (timestampsAvailable()) {
        writeTimestamp(state, 0);
    }
}

void endFrame(Renderer& renderer) {
    UpscalerState& state = UpscalerState::create(renderer);
    if (timestampsAvailable()) {
        writeTimestamp(state, 1);
    }
    UpscalerStatus& st = state.status;
    st.upscaler = renderer.upscalerState;
    st.screenPercentage = st.upscaler == 0 ? 100.0f : std::clamp(renderer.settings.screenPercentage, 33.0f, 100.0f);
    st.renderWidth = renderer.renderWidth;
    st.renderHeight = renderer.renderHeight;
    st.outputWidth = renderer.outputWidth;
    st.outputHeight = renderer.outputHeight;
    st.compute = renderer.upscalerState == 1 && state.computeReady && settings().compute;
    if (!renderer.settings.frameGeneration) {
        st.frameGenerationActive = false;
        st.frameGenerationText.clear();
    }
    lastStatus() = st;
    state.lastFrameViewProj = renderer.viewProjection;
}

void markTimestamp(Renderer& renderer, int index) {
    if (!renderer.upscalers || !timestampsAvailable() || index < 0 || index > 5) {
        return;
    }
    writeTimestamp(*renderer.upscalers, index);
}

void setFrameGenerationStatus(Renderer& renderer, float renderedFps, float shownFps, float latencyMs,
                              const std::string& reason) {
    UpscalerState& state = UpscalerState::create(renderer);
    UpscalerStatus& st = state.status;
    st.frameGenerationActive = reason.empty();
    st.frameGenerationText = reason;
    st.renderedFps = renderedFps;
    st.shownFps = shownFps;
    st.latencyMs = latencyMs;
    lastStatus() = st;
}

const UpscalerStatus& statusOf(const Renderer& renderer) {
    static const UpscalerStatus none;
    return renderer.upscalers ? renderer.upscalers->status : none;
}

void release(Renderer& renderer) {
    if (!renderer.upscalers) {
        return;
    }
    UpscalerState& state = *renderer.upscalers;
    state.prepareTarget.release();
    state.opaqueTarget.release();
    state.sharpenTarget.release();
    for (Framebuffer& target : state.frameGenTargets) {
        target.release();
    }
    for (uint32_t& texture : state.viewDepth) {
        if (texture != 0) {
            glDeleteTextures(1, &texture);
            texture = 0;
        }
    }
    for (UpscalerState::TimingSlot& slot : state.timing) {
        for (uint32_t& query : slot.queries) {
            if (query != 0) {
                glDeleteQueries(1, &query);
                query = 0;
            }
        }
    }
    for (Shader* shader : {&state.ksrPrepare, &state.ksrAccumulate, &state.ksrAccumulateCompute, &state.ksrRcas,
                           &state.frameGenLuma, &state.frameGenFlow, &state.frameGenInterpolate}) {
        deleteUpscalerProgram(*shader);
    }
    renderer.upscalers.reset();
}

} // namespace SuperResolution
