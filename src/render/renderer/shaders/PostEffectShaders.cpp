// GLSL of the post-processing effects before the tone map: motion blur, depth
// of field (auto focus, half-size preparation, bokeh gather, composite), the
// exposure histogram with eye adaptation, bloom (prefilter, 13-tap
// downsamples, tent upsamples) and light shafts.
//
// Depth of field works in circles of confusion measured in half-size pixels,
// negative in front of the focus. The bokeh gather walks a golden-angle
// spiral whose radius grows as 0.9 / radius per sample, so the samples cover
// the disc evenly; a sample only counts where its own circle reaches the
// centre, and background samples cannot bleed over a sharper foreground.
//
// The histogram has 64 bins from 2^-12 to 2^8 of luminance, centre-weighted;
// the eye adapts to the mean of the middle 60 % of the weight, faster when
// brightening than when darkening.

#include "render/renderer/RendererPrograms.h"

namespace RendererPrograms {

extern const Piece kFocusCommon;
extern const Piece kMotionBlurFS;
extern const Piece kAutoFocusFS;
extern const Piece kDofPrepareFS;
extern const Piece kDofBokehFS;
extern const Piece kDofCompositeFS;
extern const Piece kLuminanceFS;
extern const Piece kHistogramFS;
extern const Piece kEyeAdaptationFS;
extern const Piece kBloomPrefilterFS;
extern const Piece kBloomDownFS;
extern const Piece kBloomUpFS;
extern const Piece kLightShaftsFS;

const Piece kFocusCommon = {R"(uniform sampler2D uFocus;
uniform vec2 uNearFar;
uniform float uCocScale;
uniform float uFocalLength;
uniform float uMaxCoc;

// Metres from the camera of a window depth; a negative near value means an
// orthographic camera, whose depth is linear between -near and far.
float linearDepthOf(float d) {
    float n = uNearFar.x;
    float f = uNearFar.y;
    if (n < 0.0) {
        return mix(-n, f, d);
    }
    return 2.0 * n * f / (f + n - (2.0 * d - 1.0) * (f - n));
}

// Circle of confusion of a depth, half-size pixels, negative in front of the focus.
float cocOf(float depth) {
    float S = texture(uFocus, vec2(0.5)).r;
    float D = linearDepthOf(depth);
    float c = uCocScale * (D - S) / (D * max(S - uFocalLength, 0.01));
    return clamp(c, -uMaxCoc, uMaxCoc);
}
)",
                            false};

const Piece kMotionBlurFS = {R"(in vec2 vUV;
out vec4 oColor;
uniform sampler2D uColor;
uniform sampler2D uDepth;
uniform sampler2D uNormalTex;
uniform sampler2D uVelocity;
uniform mat4 uInvViewProj;
uniform mat4 uPrevViewProj;
uniform float uShutter;
uniform bool uMotionVectors;

bool taggedMoving(vec2 uv) {
    float a = texture(uNormalTex, uv).a;
    return a > 0.6 && a < 0.9;
}

void main() {
    vec4 centre = texture(uColor, vUV);
    vec2 own = uMotionVectors ? texture(uVelocity, vUV).rg : vec2(9999.0);
    bool hasOwn = own.x < 9000.0;
    float depth = texture(uDepth, vUV).r;
    vec2 velocity;
    if (hasOwn) {
        velocity = own * uShutter;
    } else {
        vec4 clip = uPrevViewProj * vec4(unprojectAt(uInvViewProj, vUV, depth), 1.0);
        velocity = (vUV - (clip.xy / clip.w * 0.5 + 0.5)) * uShutter;
    }
    float len = length(velocity);
    if (len > 0.04) {
        velocity *= 0.04 / len;
    }
    if (length(velocity) * float(textureSize(uColor, 0).x) < 0.75 || (!hasOwn && taggedMoving(vUV))) {
        oColor = centre;
        return;
    }
    float j = ign(gl_FragCoord.xy) - 0.5;
    float ownSpeed = length(own);
    vec4 sum = centre;
    float count = 1.0;
    for (int i = 0; i < 10; ++i) {
        float t = (float(i) + 0.5 + j) / 10.0 - 0.5;
        vec2 uv = vUV + velocity * t;
        if (hasOwn) {
            vec2 sampleVelocity = texture(uVelocity, uv).rg;
            if (sampleVelocity.x < 9000.0 && texture(uDepth, uv).r < depth - 0.0001 &&
                length(sampleVelocity) < 0.5 * ownSpeed) {
                continue;
            }
        } else if (taggedMoving(uv)) {
            continue;
        }
        sum += texture(uColor, uv);
        count += 1.0;
    }
    oColor = sum / count;
}
)",
                             false};

const Piece kAutoFocusFS = {R"(in vec2 vUV;
out vec4 oFocus;
uniform sampler2D uDepth;
uniform sampler2D uPrevious;
uniform float uManual;
uniform float uRate;

void main() {
    float target = uManual;
    if (!(uManual > 0.0)) {
        float nearest = 1e9;
        for (int y = -2; y <= 2; ++y) {
            for (int x = -2; x <= 2; ++x) {
                vec2 uv = vec2(0.5) + vec2(float(x) * 0.012, float(y) * 0.02);
                nearest = min(nearest, linearDepthOf(texture(uDepth, uv).r));
            }
        }
        target = clamp(nearest, 0.2, 500.0);
    }
    float previous = texture(uPrevious, vec2(0.5)).r;
    oFocus = vec4(previous <= 0.0 ? target : mix(previous, target, uRate));
}
)",
                            false};

const Piece kDofPrepareFS = {R"(in vec2 vUV;
out vec4 oColor;
uniform sampler2D uColor;
uniform sampler2D uDepth;

void main() {
    vec2 texel = 1.0 / vec2(textureSize(uColor, 0));
    vec3 sum = vec3(0.0);
    float nearest = 1.0;
    for (int i = 0; i < 4; ++i) {
        vec2 uv = vUV + vec2((i & 1) == 0 ? -0.5 : 0.5, (i & 2) == 0 ? -0.5 : 0.5) * texel;
        sum += texture(uColor, uv).rgb;
        nearest = min(nearest, texture(uDepth, uv).r);
    }
    oColor = vec4(sum * 0.25, cocOf(nearest));
}
)",
                             false};

const Piece kDofBokehFS = {R"(in vec2 vUV;
out vec4 oColor;
uniform sampler2D uHalf;

void main() {
    vec2 texel = 1.0 / vec2(textureSize(uHalf, 0));
    vec4 centre = texture(uHalf, vUV);
    float centreSize = abs(centre.a);
    vec3 sum = centre.rgb;
    float count = 1.0;
    float nearCoverage = centre.a < 0.0 ? centreSize : 0.0;
    float angle = 0.0;
    float radius = 0.75;
    for (int i = 0; i < 1024 && radius < uMaxCoc; ++i) {
        vec4 s = texture(uHalf, vUV + vec2(cos(angle), sin(angle)) * radius * texel);
        float size = abs(s.a);
        if (s.a > centre.a) {
            size = min(size, 2.0 * centreSize);
        }
        float m = smoothstep(radius - 0.5, radius + 0.5, size);
        sum += mix(sum / count, s.rgb, m);
        count += 1.0;
        if (s.a < 0.0) {
            nearCoverage = max(nearCoverage, abs(s.a) * m);
        }
        angle += 2.39996323;
        radius += 0.9 / radius;
    }
    oColor = vec4(sum / count, nearCoverage);
}
)",
                           false};

const Piece kDofCompositeFS = {R"(in vec2 vUV;
out vec4 oColor;
uniform sampler2D uColor;
uniform sampler2D uDepth;
uniform sampler2D uBlur;

void main() {
    vec4 sharp = texture(uColor, vUV);
    vec4 blurred = texture(uBlur, vUV);
    float size = max(abs(cocOf(texture(uDepth, vUV).r)), blurred.a);
    oColor = vec4(mix(sharp.rgb, blurred.rgb, smoothstep(0.4, 1.6, size)), 1.0);
}
)",
                               false};

const Piece kLuminanceFS = {R"(in vec2 vUV;
out vec4 oLogLum;
uniform sampler2D uSource;

void main() {
    oLogLum = vec4(log2(max(dot(texture(uSource, vUV).rgb, vec3(0.2126, 0.7152, 0.0722)), 0.0001)));
}
)",
                            false};

const Piece kHistogramFS = {R"(out vec4 oCount;
uniform sampler2D uLogLum;
uniform int uLevel;

void main() {
    int bin = int(gl_FragCoord.x);
    ivec2 size = textureSize(uLogLum, uLevel);
    float count = 0.0;
    for (int y = 0; y < size.y; ++y) {
        for (int x = 0; x < size.x; ++x) {
            float v = clamp(texelFetch(uLogLum, ivec2(x, y), uLevel).r, -12.0, 7.999);
            if (int((v + 12.0) / (20.0 / 64.0)) == bin) {
                vec2 d = (vec2(x, y) + 0.5) / vec2(size) - 0.5;
                count += 0.25 + exp(-8.0 * dot(d, d));
            }
        }
    }
    oCount = vec4(count);
}
)",
                            false};

const Piece kEyeAdaptationFS = {R"(out vec4 oAdapted;
uniform sampler2D uHistogram;
uniform sampler2D uPrevious;
uniform float uLowPercent;
uniform float uHighPercent;
uniform float uDeltaTime;
uniform bool uReset;

void main() {
    float total = 0.0;
    for (int b = 0; b < 64; ++b) {
        total += texelFetch(uHistogram, ivec2(b, 0), 0).r;
    }
    float low = total * uLowPercent;
    float high = total * uHighPercent;
    float cumulative = 0.0;
    float weights = 0.0;
    float sum = 0.0;
    for (int b = 0; b < 64; ++b) {
        float count = texelFetch(uHistogram, ivec2(b, 0), 0).r;
        float part = max(min(cumulative + count, high) - max(cumulative, low), 0.0);
        weights += part;
        sum += part * (-12.0 + (float(b) + 0.5) * 20.0 / 64.0);
        cumulative += count;
    }
    float target = weights > 0.0 ? sum / weights : -2.0;
    float previous = texture(uPrevious, vec2(0.5)).r;
    if (uReset) {
        oAdapted = vec4(target);
        return;
    }
    float speed = target > previous ? 2.5 : 1.2;
    oAdapted = vec4(previous + (target - previous) * (1.0 - exp(-uDeltaTime * speed)));
}
)",
                                false};

const Piece kBloomPrefilterFS = {R"(in vec2 vUV;
out vec4 oColor;
uniform sampler2D uSource;
uniform sampler2D uAdapted;
uniform float uThreshold;
uniform vec3 uExposure;
uniform float uMinExposure;

void main() {
    vec2 texel = 1.0 / vec2(textureSize(uSource, 0));
    vec3 colour = (texture(uSource, vUV + vec2(-texel.x, -texel.y)).rgb + texture(uSource, vUV + vec2(texel.x, -texel.y)).rgb +
                   texture(uSource, vUV + vec2(-texel.x, texel.y)).rgb + texture(uSource, vUV + texel).rgb) * 0.25;
    if (uThreshold < 0.0) {
        oColor = vec4(min(colour, vec3(64.0)), 1.0);
        return;
    }
    float exposure = uExposure.x;
    if (uExposure.z > 0.5) {
        float avg = max(exp2(texture(uAdapted, vec2(0.5)).r), 0.0001);
        exposure *= clamp(0.5 * clamp(sqrt(avg / 0.1), 0.2, 1.0) / avg, uMinExposure, uExposure.y);
    }
    float L = max(colour.r, max(colour.g, colour.b)) * exposure;
    float knee = uThreshold * 0.5;
    float soft = clamp(L - uThreshold + knee, 0.0, 2.0 * knee);
    soft = soft * soft / (4.0 * knee + 0.0001);
    oColor = vec4(min(colour * max(soft, L - uThreshold) / max(L, 0.0001), vec3(64.0)), 1.0);
}
)",
                                 false};

const Piece kBloomDownFS = {R"(in vec2 vUV;
out vec4 oColor;
uniform sampler2D uSource;

vec3 tap(vec2 offset, vec2 texel) {
    return texture(uSource, vUV + offset * texel).rgb;
}

void main() {
    vec2 t = 1.0 / vec2(textureSize(uSource, 0));
    vec3 corners = tap(vec2(-2.0, -2.0), t) + tap(vec2(2.0, -2.0), t) + tap(vec2(-2.0, 2.0), t) + tap(vec2(2.0, 2.0), t);
    vec3 edges = tap(vec2(-2.0, 0.0), t) + tap(vec2(2.0, 0.0), t) + tap(vec2(0.0, -2.0), t) + tap(vec2(0.0, 2.0), t);
    vec3 inner = tap(vec2(-1.0, -1.0), t) + tap(vec2(1.0, -1.0), t) + tap(vec2(-1.0, 1.0), t) + tap(vec2(1.0, 1.0), t);
    oColor = vec4(tap(vec2(0.0), t) * 0.125 + corners * 0.03125 + edges * 0.0625 + inner * 0.125, 1.0);
}
)",
                            false};

const Piece kBloomUpFS = {R"(in vec2 vUV;
out vec4 oColor;
uniform sampler2D uSource;
uniform float uRadius;
uniform float uScale;

void main() {
    vec2 t = uRadius / vec2(textureSize(uSource, 0));
    vec3 sum = texture(uSource, vUV).rgb * 4.0;
    sum += (texture(uSource, vUV + vec2(-t.x, 0.0)).rgb + texture(uSource, vUV + vec2(t.x, 0.0)).rgb +
            texture(uSource, vUV + vec2(0.0, -t.y)).rgb + texture(uSource, vUV + vec2(0.0, t.y)).rgb) * 2.0;
    sum += texture(uSource, vUV - t).rgb + texture(uSource, vUV + t).rgb + texture(uSource, vUV + vec2(-t.x, t.y)).rgb +
           texture(uSource, vUV + vec2(t.x, -t.y)).rgb;
    oColor = vec4(sum / 16.0 * uScale, 1.0);
}
)",
                          false};

const Piece kLightShaftsFS = {R"(in vec2 vUV;
out vec4 oColor;
uniform sampler2D uScene;
uniform sampler2D uDepth;
uniform vec2 uSunUV;
uniform float uAspect;

void main() {
    vec2 stepUV = (uSunUV - vUV) / 48.0;
    vec2 uv = vUV;
    float decay = 1.0;
    vec3 sum = vec3(0.0);
    for (int i = 0; i < 48; ++i) {
        if (!insideUnit(uv)) {
            break;
        }
        if (texture(uDepth, uv).r >= 1.0) {
            vec2 d = (uv - uSunUV) * vec2(uAspect, 1.0);
            sum += min(texture(uScene, uv).rgb, vec3(6.0)) * exp(-18.0 * dot(d, d)) * decay;
        }
        decay *= 0.965;
        uv += stepUV;
    }
    oColor = vec4(sum / 48.0, 1.0);
}
)",
                              false};

} // namespace RendererPrograms
