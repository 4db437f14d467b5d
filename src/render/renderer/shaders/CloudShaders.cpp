// GLSL of the cloud layer: the shared cloud piece (density, the cloud shadow
// on the ground, the ray march) and the clouds program's stage.
//
// The layer lies between `uCloudBottom` and `uCloudTop`. Its density comes
// from the tiling noise volume at a 10 km period: a large, slow field gathers
// the clouds into fields and gaps, two octaves of the shape channel give the
// outline, a height profile rounds the tops and the detail channel erodes the
// thin edges. A layer at most 1 cm thick holds no clouds at all.
//
// The march takes 40 steps through the layer with 5 light samples towards the
// sun per dense step (a two-lobe transmittance standing in for multiple
// scattering) and stops once less than 1 % of the light gets through. Every
// noise read names mip level 0: the reads sit in loops with early exits,
// where implicit derivatives are undefined.
//
// The clouds stage marches one jittered ray per history texel and blends the
// result with the previous frame's clouds, reprojected to where each cloud
// was a frame ago (the wind's drift included).

#include "render/renderer/shaders/RendererShaders.h"

namespace RendererShaders {

const char kCloudCommon[] = R"(uniform bool uClouds;
uniform float uCloudCoverage;
uniform float uCloudDensity;
uniform float uCloudBottom;
uniform float uCloudTop;
uniform vec2 uCloudWind;
uniform sampler3D uCloudNoise;

const float kCloudPi = 3.14159265;

bool cloudLayerEmpty() {
    return !uClouds || !(uCloudTop - uCloudBottom > 0.01);
}

float cloudDensity(vec3 p, bool detail) {
    if (!(uCloudTop - uCloudBottom > 0.01)) {
        return 0.0;
    }
    float h = (p.y - uCloudBottom) / (uCloudTop - uCloudBottom);
    if (h <= 0.0 || h >= 1.0) {
        return 0.0;
    }
    vec3 uvw = (p + vec3(uCloudWind.x, 0.0, uCloudWind.y)) / 10000.0;
    float weather = textureLod(uCloudNoise, vec3(uvw.xz * 0.3, 0.37), 0.0).r;
    float cov = clamp(uCloudCoverage + (weather - 0.5) * 0.55, 0.0, 1.0);
    float shape = mix(textureLod(uCloudNoise, uvw, 0.0).r,
                      textureLod(uCloudNoise, uvw * 3.1 + vec3(0.31, 0.17, 0.53), 0.0).r, 0.25);
    float profile = smoothstep(0.0, 0.06, h) * (1.0 - smoothstep(0.45, 1.0, h));
    float d = (shape * profile - (1.0 - cov)) / max(cov, 0.15);
    if (d <= 0.0) {
        return 0.0;
    }
    d = min(3.0 * d, 1.0);
    if (detail) {
        d -= textureLod(uCloudNoise, uvw * 8.0 + vec3(0.0, 0.3 * h, 0.0), 0.0).g * 0.5 * (1.0 - 0.5 * h) *
             (1.0 - smoothstep(0.0, 0.6, d));
    }
    return max(d, 0.0) * uCloudDensity * 1.1;
}

// Sunlight let through by the cloud layer above a world point.
float cloudShadow(vec3 position) {
    if (cloudLayerEmpty() || uSunDir.y <= 0.02) {
        return 1.0;
    }
    float t0 = max((uCloudBottom - position.y) / uSunDir.y, 0.0);
    float t1 = (uCloudTop - position.y) / uSunDir.y;
    if (t1 <= t0) {
        return 1.0;
    }
    float dt = (t1 - t0) * 0.25;
    float sum = 0.0;
    for (int i = 0; i < 4; ++i) {
        sum += cloudDensity(position + uSunDir * (t0 + dt * (float(i) + 0.5)), false);
    }
    return mix(1.0, exp(-sum * dt * 0.6), mix(0.35, 0.9, smoothstep(0.6, 0.95, uCloudCoverage)));
}

float cloudPhase(float c, float g) {
    return (1.0 - g * g) / (4.0 * kCloudPi * pow(1.0 + g * g - 2.0 * g * c, 1.5));
}

// Light of the layer towards the eye along a ray (rgb) and the transmittance
// (a); `cloudDepth` is the light's mean distance, or the entry distance.
vec4 marchClouds(vec3 ro, vec3 rd, float jitter, out float cloudDepth) {
    cloudDepth = 0.0;
    if (cloudLayerEmpty() || rd.y <= 0.015) {
        return vec4(0.0, 0.0, 0.0, 1.0);
    }
    float t0 = max((uCloudBottom - ro.y) / rd.y, 0.0);
    float t1 = (uCloudTop - ro.y) / rd.y;
    if (t1 <= 0.0) {
        return vec4(0.0, 0.0, 0.0, 1.0);
    }
    float dt = (t1 - t0) / 40.0;
    float mu = dot(rd, uSunDir);
    float phase = mix(cloudPhase(mu, 0.65), cloudPhase(mu, -0.2), 0.3);
    vec3 ambient = mix(uSkyHorizon, uSkyZenith, 0.6) * 2.8 * mix(1.0, 1.2, uNight);
    vec3 light = vec3(0.0);
    float transmittance = 1.0;
    float depthSum = 0.0;
    float weightSum = 0.0;
    for (int i = 0; i < 40; ++i) {
        float t = t0 + dt * (float(i) + jitter);
        vec3 p = ro + rd * t;
        float dens = cloudDensity(p, true);
        if (dens <= 0.0) {
            continue;
        }
        float od = 0.0;
        for (int j = 1; j <= 5; ++j) {
            od += cloudDensity(p + uSunDir * (180.0 * float(j)), false) * 180.0;
        }
        float sunT = exp(-0.15 * od) + 0.5 * exp(-0.03 * od);
        float h = clamp((p.y - uCloudBottom) / (uCloudTop - uCloudBottom), 0.0, 1.0);
        vec3 source = uSunColor * sunT * phase * 6.0 * mix(1.0, 1.6, uNight) + ambient * (0.35 + 0.65 * h);
        float stepT = exp(-dens * 0.12 * dt);
        float absorbed = transmittance * (1.0 - stepT);
        light += source * absorbed;
        depthSum += absorbed * t;
        weightSum += absorbed;
        transmittance *= stepT;
        if (transmittance < 0.01) {
            break;
        }
    }
    cloudDepth = weightSum > 1e-4 ? depthSum / weightSum : t0;
    float fade = exp(-t0 / 60000.0);
    return vec4(light * fade, mix(1.0, transmittance, fade));
}
)";

const char kCloudsFS[] = R"(in vec2 vUV;
out vec4 oColor;
uniform mat4 uInvViewProj;
uniform mat4 uPrevViewProj;
uniform vec3 uCameraPos;
uniform float uFrame;
uniform float uHistoryWeight;
uniform vec2 uCloudWindDelta;
uniform sampler2D uCloudHistory;

vec3 rayThrough(vec2 uv) {
    vec4 far = uInvViewProj * vec4(uv * 2.0 - 1.0, 1.0, 1.0);
    return normalize(far.xyz / far.w - uCameraPos);
}

float marchJitter(uvec2 pixel) {
    uint h = pixel.x * 1973u + pixel.y * 9277u;
    h = (h ^ 61u) ^ (h >> 16u);
    h *= 9u;
    h ^= h >> 4u;
    h *= 0x27d4eb2du;
    h ^= h >> 15u;
    return fract(float(h & 0xffffffu) / 16777216.0 + uFrame * 0.6180339);
}

void main() {
    vec2 size = vec2(textureSize(uCloudHistory, 0));
    vec2 sub = fract(uFrame * vec2(0.7548777, 0.5698403)) - 0.5;
    vec3 dir = rayThrough(vUV + sub / size);
    vec3 dirMid = rayThrough(vUV);
    float cloudDepth;
    vec4 c = marchClouds(uCameraPos, dir, marchJitter(uvec2(gl_FragCoord.xy)), cloudDepth);
    if (uHistoryWeight > 0.0 && dir.y > 0.015) {
        float t = cloudDepth > 0.0 ? cloudDepth : (uCloudBottom - uCameraPos.y) / max(dirMid.y, 1e-4);
        t = max(t, 500.0);
        vec3 was = uCameraPos + dirMid * t + vec3(uCloudWindDelta.x, 0.0, uCloudWindDelta.y);
        vec4 clip = uPrevViewProj * vec4(was, 1.0);
        if (clip.w > 0.0) {
            vec2 uv = clip.xy / clip.w * 0.5 + 0.5;
            float moved = length((uv - vUV) * size);
            float weight = uHistoryWeight * mix(1.0, 0.8, smoothstep(0.5, 4.0, moved));
            if (all(greaterThanEqual(uv, vec2(0.0))) && all(lessThanEqual(uv, vec2(1.0)))) {
                c = mix(c, texture(uCloudHistory, uv), weight);
            }
        }
    }
    oColor = c;
}
)";

} // namespace RendererShaders
