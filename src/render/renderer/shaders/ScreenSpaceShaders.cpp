// GLSL of the screen-space ambient occlusion and GI, and the small library of
// screen helpers the full-screen effects share.
//
// The AO is ground-truth ambient occlusion: in three screen slices the
// horizon is searched on both sides of the pixel within a world radius, and
// the visible arc is integrated against the pixel's normal projected into
// the slice. A 5 x 5 depth-aware blur follows, so occlusion does not bleed
// across depth edges.
//
// The GI traces four cosine-weighted rays per half-size pixel through the
// depth buffer and gathers the lit colour where they hit a surface that faces
// them; a temporal filter with a same-surface test (the pixel's distance from
// the eye, kept beside the history) and a clamp to the current neighbourhood
// accumulates it over frames.

#include "render/renderer/RendererPrograms.h"

namespace RendererPrograms {

extern const Piece kScreenCommon;
extern const Piece kGtaoFS;
extern const Piece kAoBlurFS;
extern const Piece kSsgiFS;
extern const Piece kSsgiTemporalFS;

const Piece kScreenCommon = {R"(// Interleaved gradient noise.
float ign(vec2 p) {
    return fract(52.9829189 * fract(dot(p, vec2(0.06711056, 0.00583715))));
}

// The point of a window depth at a uv through an inverse projection or view-projection.
vec3 unprojectAt(mat4 inverseMatrix, vec2 uv, float depth) {
    vec4 p = inverseMatrix * vec4(uv * 2.0 - 1.0, depth * 2.0 - 1.0, 1.0);
    return p.xyz / p.w;
}

bool insideUnit(vec2 uv) {
    return all(greaterThanEqual(uv, vec2(0.0))) && all(lessThanEqual(uv, vec2(1.0)));
}
)",
                             false};

const Piece kGtaoFS = {R"(in vec2 vUV;
out vec4 oAO;
uniform sampler2D uDepth;
uniform sampler2D uNormal;
uniform mat4 uProj;
uniform mat4 uInvProj;
uniform float uRadius;
uniform float uIntensity;
uniform float uFrame;

const float kPi = 3.14159265;

float fastAcos(float x) {
    float r = (-0.156583 * abs(x) + 1.570796) * sqrt(max(1.0 - abs(x), 0.0));
    return x >= 0.0 ? r : kPi - r;
}

vec3 viewAt(vec2 uv) {
    return unprojectAt(uInvProj, uv, texture(uDepth, uv).r);
}

float horizon(vec3 pos, vec3 V, vec2 dir2, vec2 rUV, float side, float jitter, float minUV, float radius) {
    float best = -1.0;
    for (int i = 0; i < 6; ++i) {
        float t = (float(i) + jitter) / 6.0;
        t = max(t * t, minUV / rUV.y);
        vec2 uv = vUV + side * dir2 * rUV * t;
        if (!insideUnit(uv)) {
            break;
        }
        vec3 d = viewAt(uv) - pos;
        float len = length(d);
        if (len < 1e-4) {
            continue;
        }
        float c = dot(d / len, V);
        float w = clamp(1.0 - len * len / (radius * radius), 0.0, 1.0);
        best = max(best, mix(-1.0, c, w));
    }
    return best;
}

float visibility() {
    vec4 normalTexel = texture(uNormal, vUV);
    if (normalTexel.a < 0.5) {
        return 1.0;
    }
    vec3 n = normalize(normalTexel.rgb * 2.0 - 1.0);
    vec3 pos = viewAt(vUV);
    vec3 V = normalize(-pos);
    float radius = uRadius * clamp(-pos.z / 8.0, 1.0, 3.0);
    vec2 rUV = vec2(uProj[0][0], uProj[1][1]) * radius / max(-pos.z, 0.1) * 0.5;
    float minUV = 1.5 / float(textureSize(uDepth, 0).y);
    if (rUV.y < minUV) {
        return 1.0;
    }
    float noise = ign(gl_FragCoord.xy + vec2(uFrame * 5.588238, uFrame * 3.0));
    float jitter = fract(noise * 7.13 + 0.5);
    float total = 0.0;
    for (int s = 0; s < 3; ++s) {
        float phi = (float(s) + noise) * kPi / 3.0;
        vec2 dir2 = vec2(cos(phi), sin(phi));
        vec3 dir3 = vec3(dir2, 0.0);
        vec3 orthoDir = dir3 - dot(dir3, V) * V;
        vec3 axis = normalize(cross(orthoDir, V));
        vec3 projN = n - axis * dot(n, axis);
        float projLen = length(projN);
        if (projLen < 1e-4) {
            total += 1.0;
            continue;
        }
        float cosN = clamp(dot(projN, V) / projLen, -1.0, 1.0);
        float nAngle = sign(dot(orthoDir, projN)) * fastAcos(cosN);
        float h0 = -fastAcos(horizon(pos, V, dir2, rUV, -1.0, jitter, minUV, radius));
        float h1 = fastAcos(horizon(pos, V, dir2, rUV, 1.0, jitter, minUV, radius));
        h0 = nAngle + max(h0 - nAngle, -kPi / 2.0);
        h1 = nAngle + min(h1 - nAngle, kPi / 2.0);
        float sinN = sin(nAngle);
        total += projLen * 0.25 *
                 ((-cos(2.0 * h0 - nAngle) + cosN + 2.0 * h0 * sinN) + (-cos(2.0 * h1 - nAngle) + cosN + 2.0 * h1 * sinN));
    }
    return pow(clamp(total / 3.0, 0.0, 1.0), uIntensity);
}

void main() {
    oAO = vec4(visibility());
}
)",
                       false};

const Piece kAoBlurFS = {R"(in vec2 vUV;
out vec4 oAO;
uniform sampler2D uAO;
uniform sampler2D uDepth;
uniform mat4 uInvProj;

float viewZ(vec2 uv) {
    return unprojectAt(uInvProj, uv, texture(uDepth, uv).r).z;
}

void main() {
    vec2 texel = 1.0 / vec2(textureSize(uAO, 0));
    float z0 = viewZ(vUV);
    float sum = 0.0;
    float weights = 0.0;
    for (int y = -2; y <= 2; ++y) {
        for (int x = -2; x <= 2; ++x) {
            vec2 uv = vUV + vec2(float(x), float(y)) * texel;
            float w = exp(-abs(viewZ(uv) - z0) * 4.0);
            sum += texture(uAO, uv).r * w;
            weights += w;
        }
    }
    oAO = vec4(sum / max(weights, 1e-4));
}
)",
                         false};

const Piece kSsgiFS = {R"(in vec2 vUV;
out vec4 oColor;
uniform sampler2D uLit;
uniform sampler2D uDepth;
uniform sampler2D uNormal;
uniform mat4 uProj;
uniform mat4 uInvProj;
uniform float uFrame;

const float kTwoPi = 6.2831853;

void main() {
    float depth = texture(uDepth, vUV).r;
    vec4 normalTexel = texture(uNormal, vUV);
    if (depth >= 1.0 || normalTexel.a < 0.5) {
        oColor = vec4(0.0);
        return;
    }
    vec3 P = unprojectAt(uInvProj, vUV, depth);
    vec3 N = normalize(normalTexel.rgb * 2.0 - 1.0);
    vec3 up = abs(N.y) < 0.99 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0);
    vec3 T = normalize(cross(up, N));
    vec3 B = cross(N, T);
    float j1 = ign(gl_FragCoord.xy + uFrame * 5.588238);
    float j2 = ign(gl_FragCoord.yx * 1.31 + uFrame * 3.1);
    vec3 sum = vec3(0.0);
    float hits = 0.0;
    for (int r = 0; r < 4; ++r) {
        float u1 = fract(j1 + float(r) / 4.0);
        float u2 = fract(j2 + float(r) * 0.618034);
        float phi = kTwoPi * u1;
        float rad = sqrt(u2);
        vec3 dir = normalize(T * cos(phi) * rad + B * sin(phi) * rad + N * sqrt(max(1.0 - u2, 0.0)));
        float t = 0.06 + 0.08 * j2;
        for (int s = 0; s < 12; ++s) {
            vec3 pos = P + N * 0.03 + dir * t;
            vec4 clip = uProj * vec4(pos, 1.0);
            vec2 uv = clip.xy / clip.w * 0.5 + 0.5;
            if (!insideUnit(uv) || pos.z > -0.05) {
                break;
            }
            float behind = unprojectAt(uInvProj, uv, texture(uDepth, uv).r).z - pos.z;
            if (behind > 0.0 && behind < 0.2 + 0.35 * t) {
                vec4 hitNormal = texture(uNormal, uv);
                if (hitNormal.a > 0.5 && dot(normalize(hitNormal.rgb * 2.0 - 1.0), dir) < 0.25) {
                    sum += min(texture(uLit, uv).rgb, vec3(6.0));
                    hits += 1.0;
                }
                break;
            }
            t *= 1.42;
        }
    }
    oColor = vec4(hits > 0.0 ? sum / hits : vec3(0.0), hits / 4.0);
}
)",
                       false};

const Piece kSsgiTemporalFS = {R"(in vec2 vUV;
layout(location = 0) out vec4 oColor;
layout(location = 1) out vec4 oDistance;
uniform sampler2D uCurrent;
uniform sampler2D uHistory;
uniform sampler2D uDepth;
uniform sampler2D uHistoryDistance;
uniform mat4 uInvViewProj;
uniform mat4 uViewProj;
uniform mat4 uPrevViewProj;
uniform vec3 uEye;
uniform vec3 uPrevEye;
uniform bool uReset;

vec4 filtered(vec4 current, vec3 wp) {
    if (uReset) {
        return current;
    }
    vec4 clip = uPrevViewProj * vec4(wp, 1.0);
    if (clip.w <= 0.0) {
        return current;
    }
    vec2 puv = clip.xy / clip.w * 0.5 + 0.5;
    if (!insideUnit(puv)) {
        return current;
    }
    float was = texture(uHistoryDistance, puv).r;
    float now = length(wp - uPrevEye);
    if (abs(was - now) > 0.08 * now + 0.05) {
        return current;
    }
    vec2 texel = 1.0 / vec2(textureSize(uCurrent, 0));
    vec4 lo = vec4(1e30);
    vec4 hi = vec4(-1e30);
    for (int y = -1; y <= 1; ++y) {
        for (int x = -1; x <= 1; ++x) {
            vec4 c = texture(uCurrent, vUV + vec2(float(x), float(y)) * texel);
            lo = min(lo, c);
            hi = max(hi, c);
        }
    }
    vec4 spread = 0.15 * (hi - lo) + 0.02;
    vec4 history = clamp(texture(uHistory, puv), lo - spread, hi + spread);
    return mix(current, history, 0.88);
}

void main() {
    vec4 current = texelFetch(uCurrent, ivec2(gl_FragCoord.xy), 0);
    oDistance = vec4(1e6);
    float depth = texture(uDepth, vUV).r;
    if (depth >= 1.0) {
        oColor = current;
        return;
    }
    vec3 wp = unprojectAt(uInvViewProj, vUV, depth);
    oDistance = vec4(length(wp - uEye));
    oColor = filtered(current, wp);
}
)",
                               false};

} // namespace RendererPrograms
