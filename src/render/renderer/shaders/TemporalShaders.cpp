// GLSL of the temporal anti-aliasing resolve.
//
// Colours are compared in YCoCg of a weighted tone map, so bright pixels do
// not dominate the neighbourhood statistics. The history is reprojected by
// the surface's own motion vector where it has one (with a disocclusion test
// against the previous frame's velocity), else by the camera alone through
// the nearest depth of the neighbourhood; it is read with a nine-tap
// Catmull-Rom filter, so it does not soften frame after frame, and clamped to
// a variance box of the current neighbourhood.

#include "render/renderer/RendererPrograms.h"

namespace RendererPrograms {

extern const Piece kTaaFS;

const Piece kTaaFS = {R"(in vec2 vUV;
out vec4 oColor;
uniform sampler2D uCurrent;
uniform sampler2D uHistory;
uniform sampler2D uDepth;
uniform sampler2D uNormal;
uniform sampler2D uVelocity;
uniform sampler2D uPrevVelocity;
uniform mat4 uInvViewProj;
uniform mat4 uPrevViewProj;
uniform bool uReset;
uniform bool uMotionVectors;
uniform bool uPrevVelocityValid;

vec3 tonemapW(vec3 c) {
    return c / (1.0 + max(c.r, max(c.g, c.b)));
}

vec3 untonemapW(vec3 c) {
    return c / max(1.0 - max(c.r, max(c.g, c.b)), 1e-4);
}

vec3 toYCoCg(vec3 c) {
    return vec3(0.25 * c.r + 0.5 * c.g + 0.25 * c.b, 0.5 * c.r - 0.5 * c.b, -0.25 * c.r + 0.5 * c.g - 0.25 * c.b);
}

vec3 fromYCoCg(vec3 c) {
    return vec3(c.x + c.y - c.z, c.x + c.z, c.x - c.y - c.z);
}

vec3 catmullRom(vec2 uv) {
    vec2 size = vec2(textureSize(uHistory, 0));
    vec2 position = uv * size;
    vec2 centre = floor(position - 0.5) + 0.5;
    vec2 f = position - centre;
    vec2 w0 = f * (-0.5 + f * (1.0 - 0.5 * f));
    vec2 w1 = 1.0 + f * f * (-2.5 + 1.5 * f);
    vec2 w2 = f * (0.5 + f * (2.0 - 1.5 * f));
    vec2 w3 = f * f * (-0.5 + 0.5 * f);
    vec2 w12 = w1 + w2;
    vec2 t0 = (centre - 1.0) / size;
    vec2 t12 = (centre + w2 / w12) / size;
    vec2 t3 = (centre + 2.0) / size;
    vec3 sum = texture(uHistory, vec2(t0.x, t0.y)).rgb * w0.x * w0.y +
               texture(uHistory, vec2(t12.x, t0.y)).rgb * w12.x * w0.y +
               texture(uHistory, vec2(t3.x, t0.y)).rgb * w3.x * w0.y +
               texture(uHistory, vec2(t0.x, t12.y)).rgb * w0.x * w12.y +
               texture(uHistory, vec2(t12.x, t12.y)).rgb * w12.x * w12.y +
               texture(uHistory, vec2(t3.x, t12.y)).rgb * w3.x * w12.y +
               texture(uHistory, vec2(t0.x, t3.y)).rgb * w0.x * w3.y +
               texture(uHistory, vec2(t12.x, t3.y)).rgb * w12.x * w3.y +
               texture(uHistory, vec2(t3.x, t3.y)).rgb * w3.x * w3.y;
    return max(sum, vec3(0.0));
}

void main() {
    vec2 size = vec2(textureSize(uCurrent, 0));
    vec2 texel = 1.0 / size;
    vec3 current = vec3(0.0);
    vec3 m1 = vec3(0.0);
    vec3 m2 = vec3(0.0);
    float closestDepth = 1.0;
    vec2 closestUV = vUV;
    for (int y = -1; y <= 1; ++y) {
        for (int x = -1; x <= 1; ++x) {
            vec2 uv = vUV + vec2(float(x), float(y)) * texel;
            vec3 c = toYCoCg(tonemapW(texture(uCurrent, uv).rgb));
            if (x == 0 && y == 0) {
                current = c;
            }
            m1 += c;
            m2 += c * c;
            float depth = texture(uDepth, uv).r;
            if (depth < closestDepth) {
                closestDepth = depth;
                closestUV = uv;
            }
        }
    }
    // The current colour alone: the round trip through the tone map and YCoCg is the identity, and the texel
    // itself carries no rounding.
    vec3 currentColor = texelFetch(uCurrent, ivec2(gl_FragCoord.xy), 0).rgb;
    if (uReset) {
        oColor = vec4(currentColor, 1.0);
        return;
    }
    vec2 velocity = uMotionVectors ? texture(uVelocity, closestUV).rg : vec2(9999.0);
    vec2 previousUV;
    float disocclusion = 0.0;
    bool ownMotion = velocity.x < 9000.0;
    if (ownMotion) {
        previousUV = vUV - velocity;
        if (uPrevVelocityValid) {
            vec2 before = texture(uPrevVelocity, previousUV).rg;
            if (before.x > 9000.0) {
                before = velocity;
            }
            float differ = length((before - velocity) * size) /
                           (max(length(velocity * size), length(before * size)) + 1.0);
            disocclusion = smoothstep(0.35, 0.8, differ);
        }
    } else {
        vec4 world = uInvViewProj * vec4(closestUV * 2.0 - 1.0, closestDepth * 2.0 - 1.0, 1.0);
        vec4 clip = uPrevViewProj * vec4(world.xyz / world.w, 1.0);
        previousUV = clip.xy / clip.w * 0.5 + 0.5 + (vUV - closestUV);
    }
    if (any(lessThan(previousUV, vec2(0.0))) || any(greaterThan(previousUV, vec2(1.0)))) {
        oColor = vec4(currentColor, 1.0);
        return;
    }
    vec3 mu = m1 / 9.0;
    vec3 sigma = sqrt(max(m2 / 9.0 - mu * mu, 0.0));
    vec3 history = clamp(toYCoCg(tonemapW(catmullRom(previousUV))), mu - 1.1 * sigma, mu + 1.1 * sigma);
    float alpha = texture(uNormal, closestUV).a;
    float keep = alpha > 0.6 && alpha < 0.9 ? 0.3 : 0.1;
    if (ownMotion) {
        keep = mix(0.1, 0.3, clamp(length(velocity * size) / 8.0, 0.0, 1.0));
    }
    keep = mix(keep, 1.0, disocclusion);
    oColor = vec4(untonemapW(fromYCoCg(mix(history, current, keep))), 1.0);
}
)",
                      false};

} // namespace RendererPrograms
