// Frame generation.
//
// Capture keeps each rendered picture and a quarter-size luma of it; the two newest pictures ping-pong between
// two targets. A picture between them is built per output pixel by searching for the motion that lands on that
// pixel at time t: a fixed-point iteration on the motion field starting from the pixel's own motion, from eight
// seeds around it (so a fast object that has moved over the pixel is still found) and, with optical flow, from
// the flow. Each candidate is judged by whether the motion found where it lands agrees with it (consistent) and
// whether the older and newer pictures agree along it (error); of two good candidates the nearer surface wins.
// Where nothing agrees, the pixel takes the older picture's colour behind an occluder, or the newer picture's
// colour along the best motion, never a blend of colours that do not belong together.
//
// The optical flow matches 4 x 4 blocks of the quarter-size luma against the older luma around the motion-vector
// prediction; the prediction wins ties, and among equal costs the displacement nearer to it wins.

#include "render/upscale/FrameGeneration.h"

#include "render/upscale/Fsr1.h"
#include "render/upscale/UpscalerState.h"

#include <glad/gl.h>
#include <glm/matrix.hpp>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace FrameGeneration {
namespace {

const char* const kMotion = R"(
uniform sampler2D uVelocity;
uniform sampler2D uDepth;
uniform mat4 uInvViewProj;
uniform mat4 uPrevViewProj;
uniform bool uMotionVectors;

// The UV motion from the older to the newer picture at a place of the picture.
vec2 motionAt(vec2 uv) {
    uv = clamp(uv, 0.0, 1.0);
    if (uMotionVectors) {
        vec2 v = texture(uVelocity, uv).xy;
        if (v.x < 9000.0) {
            return v;
        }
    }
    float z = min(texture(uDepth, uv).r, 0.999999);
    vec4 p = uInvViewProj * vec4(uv * 2.0 - 1.0, z * 2.0 - 1.0, 1.0);
    vec4 prev = uPrevViewProj * vec4(p.xyz / p.w, 1.0);
    if (prev.w <= 1e-5) {
        return vec2(0.0);
    }
    return uv - (prev.xy / prev.w * 0.5 + 0.5);
}
)";

const char* const kLuma = R"(
uniform sampler2D uPicture;
out vec4 oLuma;
void main() {
    vec2 size = vec2(textureSize(uPicture, 0));
    vec2 centre = gl_FragCoord.xy * 4.0;
    const vec3 weights = vec3(0.299, 0.587, 0.114);
    float sum = 0.0;
    sum += dot(texture(uPicture, (centre + vec2(-1.0, -1.0)) / size).rgb, weights);
    sum += dot(texture(uPicture, (centre + vec2(1.0, -1.0)) / size).rgb, weights);
    sum += dot(texture(uPicture, (centre + vec2(-1.0, 1.0)) / size).rgb, weights);
    sum += dot(texture(uPicture, (centre + vec2(1.0, 1.0)) / size).rgb, weights);
    oLuma = vec4(sum * 0.25, 0.0, 0.0, 1.0);
}
)";

const char* const kFlow = R"(
uniform sampler2D uCurLuma;
uniform sampler2D uPrevLuma;
uniform int uSearch;
out vec4 oFlow;

float sad(ivec2 origin, ivec2 disp, ivec2 size) {
    float s = 0.0;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            ivec2 a = origin + ivec2(x, y);
            s += abs(texelFetch(uCurLuma, clamp(a, ivec2(0), size - 1), 0).r -
                     texelFetch(uPrevLuma, clamp(a - disp, ivec2(0), size - 1), 0).r);
        }
    }
    return s;
}

void main() {
    ivec2 size = textureSize(uCurLuma, 0);
    ivec2 origin = ivec2(gl_FragCoord.xy) * 4;
    vec2 centre = vec2(origin + 2) / vec2(size);
    ivec2 predicted = ivec2(round(motionAt(centre) * vec2(size)));
    float costMV = sad(origin, predicted, size);
    float best = costMV - 0.02;
    ivec2 bestD = predicted;
    float still = sad(origin, ivec2(0), size);
    if (still < best) {
        best = still;
        bestD = ivec2(0);
    }
    for (int y = -uSearch; y <= uSearch; ++y) {
        for (int x = -uSearch; x <= uSearch; ++x) {
            ivec2 d = predicted + ivec2(x, y);
            float cost = sad(origin, d, size) + 0.004 * float(abs(x) + abs(y));
            if (cost < best) {
                best = cost;
                bestD = d;
            }
        }
    }
    oFlow = vec4(vec2(bestD) / vec2(size), best, costMV);
}
)";

const char* const kInterpolate = R"(
uniform sampler2D uPrev;
uniform sampler2D uCur;
uniform sampler2D uFlow;
uniform bool uFlowOn;
uniform float uT;
uniform int uDebug;
out vec4 oColor;

vec2 gSize;

vec2 field(vec2 uv) {
    if (uMotionVectors || !uFlowOn) {
        return motionAt(uv);
    }
    ivec2 fs = textureSize(uFlow, 0);
    ivec2 t = clamp(ivec2(clamp(uv, 0.0, 1.0) * vec2(fs)), ivec2(0), fs - 1);
    return texelFetch(uFlow, t, 0).xy;
}

struct Candidate {
    vec3 colour;
    vec3 behind;
    float depth;
    float error;
    bool consistent;
    vec2 v;
};

Candidate candidate(vec2 uv, vec2 v) {
    Candidate c;
    vec2 ahead = uv + v * (1.0 - uT);
    vec2 behind = uv - v * uT;
    vec3 a = texture(uCur, ahead).rgb;
    vec3 b = texture(uPrev, behind).rgb;
    vec3 d = abs(a - b);
    c.error = max(d.r, max(d.g, d.b));
    if (any(lessThan(behind, vec2(0.0))) || any(greaterThan(behind, vec2(1.0)))) {
        c.error = 0.5;
        b = a;
    }
    c.colour = mix(b, a, uT);
    c.behind = b;
    c.depth = texture(uDepth, clamp(ahead, 0.0, 1.0)).r;
    c.consistent = length((field(ahead) - v) * gSize) < (uMotionVectors ? 1.0 : 2.0);
    c.v = v;
    return c;
}

vec2 settle(vec2 uv, vec2 v) {
    for (int i = 0; i < 3; ++i) {
        v = field(uv + v * (1.0 - uT));
    }
    return v;
}

bool good(Candidate c) { return c.consistent && c.error < 0.08; }

bool better(Candidate a, Candidate b) {
    bool ga = good(a);
    bool gb = good(b);
    if (ga != gb) {
        return ga;
    }
    if (ga) {
        return a.depth < b.depth - 1e-5 || (abs(a.depth - b.depth) <= 1e-5 && a.error < b.error);
    }
    if (a.consistent != b.consistent) {
        return a.consistent;
    }
    return a.error < b.error;
}

void main() {
    gSize = vec2(textureSize(uCur, 0));
    vec2 uv = gl_FragCoord.xy / gSize;
    Candidate best = candidate(uv, settle(uv, field(uv)));
    Candidate occluded = best;
    bool haveOccluded = !best.consistent;
    int which = 0;
    for (int k = 0; k < 8; ++k) {
        float r = k < 4 ? 12.0 : 32.0;
        int side = k % 4;
        vec2 offset = side == 0 ? vec2(r, 0.0) : side == 1 ? vec2(-r, 0.0) : side == 2 ? vec2(0.0, r) : vec2(0.0, -r);
        vec2 seed = field(uv + offset / gSize);
        if (length((seed - best.v) * gSize) < 0.5) {
            continue;
        }
        Candidate c = candidate(uv, settle(uv, seed));
        if (better(c, best)) {
            best = c;
            which = 0;
        }
        if (!c.consistent && !haveOccluded) {
            occluded = c;
            haveOccluded = true;
        }
    }
    if (uFlowOn && uMotionVectors) {
        vec2 flow = texture(uFlow, uv).xy;
        Candidate c = candidate(uv, settle(uv, flow));
        if (better(c, best)) {
            best = c;
            which = 1;
        }
        Candidate raw = candidate(uv, flow);
        if (raw.error + 0.03 < best.error && !good(best)) {
            best = raw;
            which = 2;
        }
    }
    vec3 colour = best.colour;
    if (!good(best) && best.error > 0.08) {
        if (haveOccluded && (uMotionVectors || uFlowOn)) {
            colour = occluded.behind;
            which = 3;
        } else {
            colour = texture(uCur, uv + best.v * (1.0 - uT)).rgb;
        }
    }
    if (uDebug == 1) {
        colour = which == 0 ? vec3(0.0, 0.6, 0.0)
                 : which == 1 ? vec3(0.0, 0.0, 0.8)
                 : which == 2 ? vec3(0.8, 0.0, 0.0)
                              : vec3(0.8, 0.8, 0.0);
    }
    oColor = vec4(colour, 1.0);
}
)";

int quarter(int side) {
    return std::max(1, (side + 3) / 4);
}

void makeTargets(UpscalerState& state, int width, int height) {
    using F = Framebuffer::ColorFormat;
    const F picture{GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_LINEAR};
    const F luma{GL_R16F, GL_RED, GL_HALF_FLOAT, GL_NEAREST};
    const F flow{GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, GL_LINEAR};
    const int lw = quarter(width);
    const int lh = quarter(height);
    auto& t = state.frameGenTargets;
    t[0].create(width, height, {picture}, false, 0);
    t[1].create(width, height, {picture}, false, 0);
    t[2].create(lw, lh, {luma}, false, 0);
    t[3].create(lw, lh, {luma}, false, 0);
    t[4].create(quarter(lw), quarter(lh), {flow}, false, 0);
    t[5].create(width, height, {picture}, false, 0);
    state.havePrevious = 0;
}

void bindUnit(int unit, uint32_t texture) {
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glBindTexture(GL_TEXTURE_2D, texture);
}

void setMotionUniforms(Shader& program, const UpscalerState& state) {
    glUniform1i(program.uniform("uVelocity"), 6);
    glUniform1i(program.uniform("uDepth"), 7);
    program.setMat4("uInvViewProj", &state.savedInvViewProj[0][0]);
    program.setMat4("uPrevViewProj", &state.savedPrevViewProj[0][0]);
    glUniform1i(program.uniform("uMotionVectors"), state.savedVelocityValid != 0 ? 1 : 0);
}

int debugMode() {
    const char* text = std::getenv("KELMOR_FG_DEBUG");
    return text != nullptr ? std::atoi(text) : 0;
}

} // namespace

bool buildPrograms(UpscalerState& state) {
    const std::string version = Upscale::kGlslVersion;
    const std::string vertex = version + Upscale::kFullscreenVertex;
    bool ok = state.frameGenLuma.load(vertex, version + kLuma, "FrameGen Luma");
    ok = state.frameGenFlow.load(vertex, version + kMotion + kFlow, "FrameGen Flow") && ok;
    ok = state.frameGenInterpolate.load(vertex, version + kMotion + kInterpolate, "FrameGen Interpolate") && ok;
    return ok;
}

void capture(UpscalerState& state, uint32_t source, int width, int height, const glm::mat4& viewProj,
             const glm::mat4& prevViewProj, bool cameraCut, bool velocityValid, uint32_t emptyVao) {
    auto& t = state.frameGenTargets;
    if (t[0].framebuffer == 0 || t[0].width != width || t[0].height != height) {
        makeTargets(state, width, height);
    }
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    const int i = state.pictureIndex;
    Framebuffer& picture = t[1 - i];
    glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, picture.framebuffer);
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    t[1 - i + 2].bind();
    glUseProgram(state.frameGenLuma.program);
    glUniform1i(state.frameGenLuma.uniform("uPicture"), 0);
    bindUnit(0, picture.colorTextures[0]);
    Upscale::drawFullscreenTriangle(emptyVao);
    state.pictureIndex = 1 - i;
    state.frameGenReady = !cameraCut && state.havePrevious != 0 ? 1 : 0;
    state.havePrevious = 1;
    state.savedInvViewProj = glm::inverse(viewProj);
    state.savedPrevViewProj = prevViewProj;
    state.savedVelocityValid = velocityValid ? 1 : 0;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

bool canGenerate(const UpscalerState& state) {
    return state.frameGenReady != 0 && state.generatedThisFrame == 0;
}

uint32_t generate(UpscalerState& state, float t, uint32_t velocity, uint32_t depth, uint32_t emptyVao) {
    if (!canGenerate(state)) {
        return 0;
    }
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    auto& targets = state.frameGenTargets;
    const int n = state.pictureIndex;
    const int o = 1 - n;
    const SuperResolution::Settings& s = SuperResolution::settings();
    bindUnit(6, velocity);
    bindUnit(7, depth);
    if (s.opticalFlow) {
        Shader& flow = state.frameGenFlow;
        targets[4].bind();
        glUseProgram(flow.program);
        setMotionUniforms(flow, state);
        glUniform1i(flow.uniform("uCurLuma"), 0);
        glUniform1i(flow.uniform("uPrevLuma"), 1);
        glUniform1i(flow.uniform("uSearch"), std::clamp(s.flowSearch, 1, 8));
        bindUnit(0, targets[n + 2].colorTextures[0]);
        bindUnit(1, targets[o + 2].colorTextures[0]);
        Upscale::drawFullscreenTriangle(emptyVao);
    }
    Shader& interpolate = state.frameGenInterpolate;
    targets[5].bind();
    glUseProgram(interpolate.program);
    setMotionUniforms(interpolate, state);
    glUniform1i(interpolate.uniform("uPrev"), 0);
    glUniform1i(interpolate.uniform("uCur"), 1);
    glUniform1i(interpolate.uniform("uFlow"), 2);
    glUniform1i(interpolate.uniform("uFlowOn"), s.opticalFlow ? 1 : 0);
    glUniform1f(interpolate.uniform("uT"), std::clamp(t, 0.0f, 1.0f));
    glUniform1i(interpolate.uniform("uDebug"), debugMode());
    bindUnit(0, targets[o].colorTextures[0]);
    bindUnit(1, targets[n].colorTextures[0]);
    bindUnit(2, targets[4].colorTextures[0]);
    Upscale::drawFullscreenTriangle(emptyVao);
    state.generatedThisFrame = 1;
    glActiveTexture(GL_TEXTURE0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return targets[5].framebuffer;
}

uint32_t generatedTexture(const UpscalerState& state) {
    const Framebuffer& target = state.frameGenTargets[5];
    return target.colorTextures.empty() ? 0 : target.colorTextures[0];
}

} // namespace FrameGeneration
