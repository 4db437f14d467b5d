// The GLSL of KSR: the colour functions, the prepare pass, the accumulation (shared by the fragment and the
// compute variant) and the sharpening pass. Each is a piece without the version line; Ksr.cpp joins them.

#include "render/upscale/KsrShaders.h"

namespace Ksr {

const char* const kColourFunctions = R"(
vec3 toYCoCg(vec3 c) {
    return vec3(0.25 * c.r + 0.5 * c.g + 0.25 * c.b, 0.5 * c.r - 0.5 * c.b, -0.25 * c.r + 0.5 * c.g - 0.25 * c.b);
}
vec3 fromYCoCg(vec3 c) { return vec3(c.x + c.y - c.z, c.x + c.z, c.x - c.y - c.z); }
float finiteOrZero(float v) { return (isnan(v) || isinf(v)) ? 0.0 : v; }
// Filtering works on tonemapped values; a channel that is not a finite number counts as 0.
vec3 tonemap(vec3 c) {
    c = max(vec3(finiteOrZero(c.r), finiteOrZero(c.g), finiteOrZero(c.b)), vec3(0.0));
    return c / (1.0 + max(c.r, max(c.g, c.b)));
}
vec3 untonemap(vec3 c) { return c / max(1.0 - max(c.r, max(c.g, c.b)), 1e-4); }
)";

const char* const kPrepareShader = R"(
uniform sampler2D uDepth;
uniform sampler2D uVelocity;
uniform sampler2D uPrevVelocity;
uniform sampler2D uPrevDepth;
uniform sampler2D uOpaque;
uniform sampler2D uFinal;
uniform mat4 uInvViewProj;
uniform mat4 uViewProj;
uniform mat4 uPrevViewProj;
uniform bool uMotionVectors;
uniform bool uPrevVelocityValid;
uniform bool uPrevDepthValid;
uniform bool uReactiveOn;
uniform float uReactiveScale;
uniform bool uOrtho;
uniform vec2 uJitter;
layout(location = 0) out vec4 oPrepared;
layout(location = 1) out float oViewDepth;

vec3 unproject(vec2 uv, float depth) {
    vec4 p = uInvViewProj * vec4(uv * 2.0 - 1.0, depth * 2.0 - 1.0, 1.0);
    return p.xyz / p.w;
}
float viewDepth(vec4 clip) { return uOrtho ? (clip.z / clip.w * 0.5 + 0.5) * 1000.0 : clip.w; }
vec2 bilinearVelocity(vec2 uv, ivec2 size) {
    vec2 t = uv * vec2(size) - 0.5;
    ivec2 b = ivec2(floor(t));
    vec2 f = t - floor(t);
    vec2 v00 = texelFetch(uPrevVelocity, clamp(b, ivec2(0), size - 1), 0).xy;
    vec2 v10 = texelFetch(uPrevVelocity, clamp(b + ivec2(1, 0), ivec2(0), size - 1), 0).xy;
    vec2 v01 = texelFetch(uPrevVelocity, clamp(b + ivec2(0, 1), ivec2(0), size - 1), 0).xy;
    vec2 v11 = texelFetch(uPrevVelocity, clamp(b + ivec2(1, 1), ivec2(0), size - 1), 0).xy;
    return mix(mix(v00, v10, f.x), mix(v01, v11, f.x), f.y);
}

void main() {
    ivec2 size = textureSize(uDepth, 0);
    vec2 fsize = vec2(size);
    ivec2 p = ivec2(gl_FragCoord.xy);
    float closest = 2.0;
    ivec2 cp = p;
    for (int y = -1; y <= 1; ++y) {
        for (int x = -1; x <= 1; ++x) {
            ivec2 q = clamp(p + ivec2(x, y), ivec2(0), size - 1);
            float d = texelFetch(uDepth, q, 0).r;
            if (d < closest) {
                closest = d;
                cp = q;
            }
        }
    }
    vec2 plainUV = (vec2(cp) + 0.5 - uJitter) / fsize;
    vec4 prev = uPrevViewProj * vec4(unproject(plainUV, closest), 1.0);
    vec2 cameraMotion = plainUV - (prev.xy / prev.w * 0.5 + 0.5);
    vec2 v = uMotionVectors ? texelFetch(uVelocity, cp, 0).xy : vec2(9999.0);
    bool own = v.x < 9000.0;
    vec2 motion = own ? v : cameraMotion;

    float z = texelFetch(uDepth, p, 0).r;
    vec2 uv = (vec2(p) + 0.5 - uJitter) / fsize;
    vec3 wp = unproject(uv, z);
    float thisDepth = z >= 1.0 ? 1e8 : viewDepth(uViewProj * vec4(wp, 1.0));

    float disocclusion = 0.0;
    vec2 prevUV = uv - motion;
    if (z < 1.0 && all(greaterThanEqual(prevUV, vec2(0.0))) && all(lessThanEqual(prevUV, vec2(1.0)))) {
        if (uPrevDepthValid) {
            float expected = viewDepth(uPrevViewProj * vec4(wp, 1.0));
            if (own && length((v - cameraMotion) * fsize) > 0.5) {
                expected = min(expected, thisDepth);
            }
            vec2 t = prevUV * fsize - 0.5;
            ivec2 b = ivec2(floor(t));
            float best = 1e9;
            for (int k = 0; k < 4; ++k) {
                ivec2 q = clamp(b + ivec2(k & 1, k >> 1), ivec2(0), size - 1);
                float d = texelFetch(uPrevDepth, q, 0).r;
                if (abs(d - expected) < abs(best - expected)) {
                    best = d;
                }
            }
            float nearer = (expected - best) / max(expected, 0.001);
            disocclusion = smoothstep(0.03, 0.08, nearer);
        }
        if (own && uPrevVelocityValid) {
            vec2 before = bilinearVelocity(prevUV, size);
            if (before.x > 9000.0) {
                before = cameraMotion;
            }
            float differ = length((before - v) * fsize) / (max(length(v * fsize), length(before * fsize)) + 1.0);
            disocclusion = max(disocclusion, smoothstep(0.35, 0.8, differ));
        }
    }
    float reactive = 0.0;
    if (uReactiveOn) {
        vec3 d = abs(tonemap(texelFetch(uOpaque, p, 0).rgb) - tonemap(texelFetch(uFinal, p, 0).rgb));
        reactive = clamp(smoothstep(0.02, 0.25, max(d.r, max(d.g, d.b))) * uReactiveScale, 0.0, 1.0);
    }
    oPrepared = vec4(motion, disocclusion, reactive);
    oViewDepth = thisDepth;
}
)";

const char* const kAccumulateShader = R"(
uniform sampler2D uCurrent;
uniform sampler2D uHistory;
uniform sampler2D uPrepared;
uniform vec2 uJitter;
uniform bool uReset;
uniform float uMaxSamples;
uniform float uVarianceClip;
uniform float uAntiGhosting;

// The polynomial Lanczos-2 approximation over a squared distance, lobe at 1/4.
float lanczos2(float x2) {
    x2 = min(x2, 4.0);
    float wB = 0.4 * x2 - 1.0;
    float wA = 0.25 * x2 - 1.0;
    wB *= wB;
    wA *= wA;
    return (25.0 / 16.0 * wB - 9.0 / 16.0) * wA;
}

// The 9-tap Catmull-Rom filter of the history built from bilinear taps.
vec3 catmullRom(vec2 uv) {
    vec2 size = vec2(textureSize(uHistory, 0));
    vec2 pos = uv * size;
    vec2 centre = floor(pos - 0.5) + 0.5;
    vec2 f = pos - centre;
    vec2 w0 = f * (-0.5 + f * (1.0 - 0.5 * f));
    vec2 w1 = 1.0 + f * f * (-2.5 + 1.5 * f);
    vec2 w2 = f * (0.5 + f * (2.0 - 1.5 * f));
    vec2 w3 = f * f * (-0.5 + 0.5 * f);
    vec2 w12 = w1 + w2;
    vec2 t0 = (centre - 1.0) / size;
    vec2 t12 = (centre + w2 / w12) / size;
    vec2 t3 = (centre + 2.0) / size;
    vec3 c = vec3(0.0);
    c += texture(uHistory, vec2(t0.x, t0.y)).rgb * w0.x * w0.y;
    c += texture(uHistory, vec2(t12.x, t0.y)).rgb * w12.x * w0.y;
    c += texture(uHistory, vec2(t3.x, t0.y)).rgb * w3.x * w0.y;
    c += texture(uHistory, vec2(t0.x, t12.y)).rgb * w0.x * w12.y;
    c += texture(uHistory, vec2(t12.x, t12.y)).rgb * w12.x * w12.y;
    c += texture(uHistory, vec2(t3.x, t12.y)).rgb * w3.x * w12.y;
    c += texture(uHistory, vec2(t0.x, t3.y)).rgb * w0.x * w3.y;
    c += texture(uHistory, vec2(t12.x, t3.y)).rgb * w12.x * w3.y;
    c += texture(uHistory, vec2(t3.x, t3.y)).rgb * w3.x * w3.y;
    return c;
}

vec4 resolve(vec2 fragCoord) {
    ivec2 inSizeI = textureSize(uCurrent, 0);
    vec2 inSize = vec2(inSizeI);
    vec2 outSize = vec2(textureSize(uHistory, 0));
    vec2 uv = fragCoord / outSize;
    vec2 q = uv * inSize;
    vec2 base = floor(q + uJitter);
    float toOut = outSize.x / inSize.x;
    float kernel = mix(1.0, toOut, 0.5);

    vec3 sum = vec3(0.0);
    float weightSum = 0.0;
    vec3 plain = vec3(0.0);
    vec3 plain2 = vec3(0.0);
    vec3 nmin = vec3(1e9), nmax = vec3(-1e9), rmin = vec3(1e9), rmax = vec3(-1e9);
    float nearest = 0.0;
    for (int y = -1; y <= 1; ++y) {
        for (int x = -1; x <= 1; ++x) {
            vec2 cell = base + vec2(x, y);
            ivec2 fetch = clamp(ivec2(cell), ivec2(0), inSizeI - 1);
            vec2 d = cell + 0.5 - uJitter - q;
            vec2 o = d * toOut;
            vec3 c = toYCoCg(tonemap(texelFetch(uCurrent, fetch, 0).rgb));
            vec2 dk = d * kernel;
            float w = lanczos2(dot(dk, dk));
            sum += c * w;
            weightSum += w;
            plain += c;
            plain2 += c * c;
            nmin = min(nmin, c);
            nmax = max(nmax, c);
            if (max(abs(d.x), abs(d.y)) < 1.0) {
                rmin = min(rmin, c);
                rmax = max(rmax, c);
            }
            nearest = max(nearest, exp(-2.29 * dot(o, o)));
        }
    }
    if (rmin.x > rmax.x) {
        rmin = nmin;
        rmax = nmax;
    }
    vec3 current = clamp(sum / (abs(weightSum) > 1e-4 ? weightSum : 1e-4), rmin, rmax);
    vec4 prep = texelFetch(uPrepared, clamp(ivec2(base), ivec2(0), textureSize(uPrepared, 0) - 1), 0);
    vec2 prevUV = uv - prep.xy;
    if (uReset || any(lessThan(prevUV, vec2(0.0))) || any(greaterThan(prevUV, vec2(1.0)))) {
        return vec4(untonemap(fromYCoCg(current)), 1.0);
    }
    float samples = texture(uHistory, prevUV).a;
    vec3 history = toYCoCg(tonemap(max(catmullRom(prevUV), vec3(0.0))));

    vec3 mu = plain / 9.0;
    vec3 sigma = sqrt(max(plain2 / 9.0 - mu * mu, vec3(0.0)));
    float speed = length(prep.xy * outSize);
    float reactive = prep.w;
    float gamma = mix(uVarianceClip, 1.0, clamp(max(speed / 4.0, reactive), 0.0, 1.0));
    vec3 lo = max(mu - gamma * sigma, nmin);
    vec3 hi = min(mu + gamma * sigma, nmax);

    vec3 boxCentre = (hi + lo) * 0.5;
    vec3 extent = (hi - lo) * 0.5 + 1e-5;
    vec3 dv = history - boxCentre;
    vec3 ratio = abs(dv / extent);
    float m = max(ratio.x, max(ratio.y, ratio.z));
    vec3 clipped = m > 1.0 ? boxCentre + dv / m : history;

    float pulled = abs(history.x - clipped.x) / (hi.x - lo.x + 0.02);
    samples *= 1.0 - uAntiGhosting * 0.9 * smoothstep(0.1, 1.0, pulled);
    samples *= 1.0 - prep.z;
    float most = uMaxSamples * mix(1.0, 0.3, clamp(speed / 16.0, 0.0, 1.0));
    most = mix(most, 1.0, reactive);
    samples = min(samples, most);

    float alpha = nearest / max(samples + nearest, 1e-4);
    vec3 result = mix(clipped, current, alpha);
    return vec4(untonemap(fromYCoCg(result)), max(min(samples + nearest, max(most, 1.0)), 0.05));
}
)";

const char* const kAccumulateFragmentMain = R"(
layout(location = 0) out vec4 oColor;
void main() { oColor = resolve(gl_FragCoord.xy); }
)";

const char* const kAccumulateComputeHeader = R"(layout(local_size_x = 8, local_size_y = 8) in;
layout(rgba16f) writeonly uniform image2D uOut;
)";

const char* const kAccumulateComputeMain = R"(
void main() {
    ivec2 pixel = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(pixel, imageSize(uOut)))) {
        return;
    }
    imageStore(uOut, pixel, resolve(vec2(pixel) + 0.5));
}
)";

const char* const kSharpenShader = R"(
uniform sampler2D uInput;
uniform float uSharpness;
out vec4 oColor;
float lumaOf(vec3 c) { return 0.5 * c.b + 0.5 * c.r + c.g; }
vec3 tap(ivec2 p) {
    ivec2 size = textureSize(uInput, 0);
    return tonemap(texelFetch(uInput, clamp(p, ivec2(0), size - 1), 0).rgb);
}
void main() {
    ivec2 p = ivec2(gl_FragCoord.xy);
    vec3 b = tap(p + ivec2(0, 1));
    vec3 d = tap(p + ivec2(-1, 0));
    vec3 e = tap(p);
    vec3 f = tap(p + ivec2(1, 0));
    vec3 h = tap(p + ivec2(0, -1));
    float bL = lumaOf(b), dL = lumaOf(d), eL = lumaOf(e), fL = lumaOf(f), hL = lumaOf(h);
    float n = 0.25 * (bL + dL + fL + hL) - eL;
    float range = max(max(max(bL, dL), max(eL, fL)), hL) - min(min(min(bL, dL), min(eL, fL)), hL);
    n = clamp(abs(n) / max(range, 1e-5), 0.0, 1.0);
    n = 1.0 - 0.5 * n;
    vec3 mn4 = min(min(b, d), min(f, h));
    vec3 mx4 = max(max(b, d), max(f, h));
    vec3 hitMin = min(mn4, e) / max(4.0 * mx4, vec3(1e-5));
    vec3 hitMax = (1.0 - max(mx4, e)) / min(4.0 * mn4 - 4.0, vec3(-1e-5));
    vec3 lobeRGB = max(-hitMin, hitMax);
    float lobe = max(-(0.25 - 1.0 / 16.0), min(max(lobeRGB.r, max(lobeRGB.g, lobeRGB.b)), 0.0)) * uSharpness * n;
    vec3 result = clamp((lobe * (b + d + h + f) + e) / (4.0 * lobe + 1.0), 0.0, 0.999);
    oColor = vec4(untonemap(result), 1.0);
}
)";

} // namespace Ksr
