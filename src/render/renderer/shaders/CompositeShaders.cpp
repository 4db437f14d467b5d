// GLSL of the volumetric fog and the deferred composite.
//
// The volumetric fog marches the height fog at half size in 40 slices that
// crowd near the camera, where light shafts are sharpest: the sun (through
// the cascades or the virtual shadow maps, and the cloud shadow read on every
// fourth slice), the sky's ambient light and the local lights, scattered by
// a Henyey-Greenstein phase. It writes (in-scattered light, transmittance).
//
// The composite starts from the lit picture and, in order, swaps the probe
// light for traced GI, adds screen-space reflections (completed by traced
// ones), draws ink outlines, applies the analytic exponential height fog and
// lays the volumetric fog over it. Reduced-size inputs are upsampled with
// depth- and normal-aware weights read from the full-size buffers.

#include "render/renderer/RendererPrograms.h"

namespace RendererPrograms {

extern const Piece kFogFS;
extern const Piece kCompositeFS;

const Piece kFogFS = {R"(in vec2 vUV;
out vec4 oColor;
uniform sampler2D uDepth;
uniform samplerCube uEnvIrradiance;
uniform mat4 uInvViewProj;
uniform vec3 uCameraPos;
uniform float uFogDensity;
uniform float uFogStart;
uniform float uFogFalloff;
uniform float uFogHeight;
uniform vec3 uFogAlbedo;
uniform float uExtinctionScale;
uniform float uAnisotropy;
uniform float uViewDistance;
uniform float uLocalScattering;
uniform float uFrame;

float fogPhase(float c, float g) {
    return (1.0 - g * g) / (4.0 * 3.14159265 * pow(max(1.0 + g * g - 2.0 * g * c, 1e-4), 1.5));
}

float fogSunShadow(vec3 p) {
    if (uVsm) {
        return vsmShadow(p, vec3(0.0), 1);
    }
    for (int c = 0; c < 4; ++c) {
        vec4 sphere = uCascadeSphere[c];
        if (length(p - sphere.xyz) <= 0.95 * sphere.w) {
            vec3 s = shadowMapCoord(uCascadeViewProj[c], p);
            return texture(uShadowCmp, vec4(s.xy, float(c), s.z - 0.001));
        }
    }
    return 1.0;
}

vec3 localScatter(vec3 p, vec3 dir) {
    vec3 sum = vec3(0.0);
    int count = min(uLocalCount, MAX_LOCAL_LIGHTS);
    for (int i = 0; i < count; ++i) {
        vec3 toLight = uLocalPos[i].xyz - p;
        float r = uLocalPos[i].w;
        float d2 = max(dot(toLight, toLight), 1e-4);
        if (d2 > r * r) {
            continue;
        }
        float q = d2 / (r * r);
        float window = clamp(1.0 - q * q, 0.0, 1.0);
        float attenuation = window * window / (d2 + 1.0);
        float d = sqrt(d2);
        vec3 L = toLight / d;
        attenuation *= localShape(i, L) * localEmitter(i, L) * lightFunction(i, L);
        if (uLocalColor[i].w >= 0.0) {
            attenuation *= texture(uLocalShadow, vec4(-L, uLocalColor[i].w), (d - 0.05) / r);
        }
        sum += uLocalColor[i].rgb * attenuation * fogPhase(dot(L, dir), uAnisotropy * 0.6);
    }
    return sum;
}

void main() {
    float depth = texture(uDepth, vUV).r;
    vec3 toPoint = unprojectAt(uInvViewProj, vUV, min(depth, 1.0)) - uCameraPos;
    float dist = depth >= 1.0 ? uViewDistance : min(length(toPoint), uViewDistance);
    vec3 dir = normalize(toPoint);
    float jitter = fract(ign(gl_FragCoord.xy) + uFrame * 0.6180339);
    float phaseSun = fogPhase(dot(dir, uSunDir), uAnisotropy);
    vec3 ambient = 0.5 * (texture(uEnvIrradiance, vec3(0.0, 1.0, 0.0)).rgb +
                          texture(uEnvIrradiance, vec3(0.0, -1.0, 0.0)).rgb);
    vec3 scatter = vec3(0.0);
    float T = 1.0;
    float cloudShade = 1.0;
    float previousEdge = 0.0;
    for (int i = 1; i <= 40; ++i) {
        float share = float(i) / 40.0;
        float edge = dist * share * share;
        float dt = edge - previousEdge;
        float s = previousEdge + dt * jitter;
        previousEdge = edge;
        vec3 p = uCameraPos + dir * s;
        float sigmaT = uFogDensity * uExtinctionScale * exp(clamp(-uFogFalloff * (p.y - uFogHeight), -40.0, 3.0)) *
                       smoothstep(uFogStart, uFogStart + 2.0, s);
        if (sigmaT < 1e-6) {
            continue;
        }
        if (i % 4 == 1) {
            cloudShade = cloudShadow(p);
        }
        vec3 sun = uSunColor * fogSunShadow(p) * cloudShade * phaseSun;
        vec3 S = sigmaT * uFogAlbedo * (sun + ambient + localScatter(p, dir) * uLocalScattering);
        float Tr = exp(-sigmaT * dt);
        scatter += T * S * (1.0 - Tr) / sigmaT;
        T *= Tr;
        if (T < 0.01) {
            break;
        }
    }
    oColor = vec4(scatter, T);
}
)",
                      false};

const Piece kCompositeFS = {R"(in vec2 vUV;
out vec4 oColor;
uniform sampler2D uLit;
uniform sampler2D uSpec;
uniform sampler2D uNormal;
uniform sampler2D uDepth;
uniform samplerCube uEnvSpecular;
uniform sampler2D uVolumetricTex;
uniform sampler2D uSSGITex;
uniform sampler2D uDiffuseTex;
uniform sampler2D uIrradianceTex;
uniform sampler2D uVoxelGITex;
uniform sampler2D uRTReflectionsTex;
uniform float uEnvMips;
uniform mat4 uProj;
uniform mat4 uInvProj;
uniform mat4 uInvView;
uniform mat4 uInvViewProj;
uniform vec3 uCameraPos;
uniform bool uSSR;
uniform int uViewMode;
uniform float uFogDensity;
uniform float uFogFalloff;
uniform float uFogStart;
uniform float uFogSky;
uniform float uFogHeight;
uniform vec3 uFogColor;
uniform float uFogMaxOpacity;
uniform float uFogSunScatter;
uniform float uOutline;
uniform float uFogBrightness;
uniform float uFogDaylight;
uniform bool uVolumetric;
uniform float uVolumetricDistance;
uniform bool uSSGI;
uniform float uSSGIIntensity;
uniform bool uVoxelGI;
uniform float uVoxelGIIntensity;
uniform bool uRTReflections;

vec3 viewPos(vec2 uv) {
    return unprojectAt(uInvProj, uv, texture(uDepth, uv).r);
}

float linearDepth(vec2 uv) {
    return -viewPos(uv).z;
}

vec3 normalAt(vec2 uv) {
    return normalize(texture(uNormal, uv).rgb * 2.0 - 1.0);
}

vec2 projectToUV(vec3 p) {
    vec4 clip = uProj * vec4(p, 1.0);
    return clip.xy / clip.w * 0.5 + 0.5;
}

// A reduced-size result at full size: 4 x 4 texels weighted by depth, normal and distance.
vec4 bilateral(sampler2D tex, float z0, vec3 nc) {
    ivec2 size = textureSize(tex, 0);
    vec2 position = vUV * vec2(size);
    ivec2 base = ivec2(floor(position - 0.5));
    vec4 sum = vec4(0.0);
    float weights = 0.0;
    for (int y = -1; y <= 2; ++y) {
        for (int x = -1; x <= 2; ++x) {
            ivec2 t = clamp(base + ivec2(x, y), ivec2(0), size - 1);
            vec2 centre = vec2(t) + 0.5;
            vec2 uv = centre / vec2(size);
            vec2 d = centre - position;
            float w = exp(-abs(linearDepth(uv) - z0) / max(0.03 * z0, 0.02)) *
                      pow(max(dot(normalAt(uv), nc), 0.0), 8.0) * exp(-0.35 * dot(d, d));
            sum += texelFetch(tex, t, 0) * w;
            weights += w;
        }
    }
    return weights > 1e-4 ? sum / weights : vec4(0.0);
}

// The volumetric fog at full size: the bilinear footprint, weighted down across depth edges.
vec4 fogUpsample(float z0) {
    ivec2 size = textureSize(uVolumetricTex, 0);
    vec2 position = vUV * vec2(size) - 0.5;
    vec2 f = fract(position);
    ivec2 base = ivec2(floor(position));
    vec4 sum = vec4(0.0);
    float weights = 0.0;
    for (int y = 0; y <= 1; ++y) {
        for (int x = 0; x <= 1; ++x) {
            ivec2 t = clamp(base + ivec2(x, y), ivec2(0), size - 1);
            float bilinear = (x == 0 ? 1.0 - f.x : f.x) * (y == 0 ? 1.0 - f.y : f.y);
            float z = linearDepth((vec2(t) + 0.5) / vec2(size));
            float w = bilinear / (0.02 + abs(z - z0) / max(z0, 0.1));
            sum += texelFetch(uVolumetricTex, t, 0) * w;
            weights += w;
        }
    }
    return sum / max(weights, 1e-5);
}

// Screen-space reflection of view position P with normal N: the lit colour at the hit and the confidence.
float traceReflection(vec3 P, vec3 N, float roughness, out vec3 hit) {
    hit = vec3(0.0);
    vec3 R = normalize(reflect(normalize(P), N));
    if (R.z > 0.6) {
        return 0.0;
    }
    float stepLength = 0.06 + 0.012 * abs(P.z);
    vec3 p = P + N * 0.03 + R * stepLength * ign(gl_FragCoord.xy);
    for (int i = 0; i < 48; ++i) {
        vec3 previous = p;
        p += R * stepLength;
        float taken = stepLength;
        stepLength *= 1.06;
        vec2 uv = projectToUV(p);
        if (!insideUnit(uv) || p.z > -0.05) {
            return 0.0;
        }
        float diff = viewPos(uv).z - p.z;
        if (diff > 0.0 && diff < 0.35 + 1.5 * taken) {
            vec3 nearEnd = previous;
            vec3 farEnd = p;
            for (int k = 0; k < 6; ++k) {
                vec3 middle = (nearEnd + farEnd) * 0.5;
                if (viewPos(projectToUV(middle)).z - middle.z > 0.0) {
                    farEnd = middle;
                } else {
                    nearEnd = middle;
                }
            }
            vec2 hitUV = projectToUV(farEnd);
            vec4 hitNormal = texture(uNormal, hitUV);
            if (texture(uDepth, hitUV).r >= 1.0 || hitNormal.a < 0.5 ||
                dot(normalize(hitNormal.rgb * 2.0 - 1.0), R) > 0.1) {
                return 0.0;
            }
            vec2 edge = smoothstep(vec2(0.0), vec2(0.08), hitUV) * (1.0 - smoothstep(vec2(0.92), vec2(1.0), hitUV));
            hit = texture(uLit, hitUV).rgb;
            return edge.x * edge.y * (1.0 - float(i + 1) / 48.0) * (1.0 - smoothstep(0.3, 0.6, roughness));
        }
    }
    return 0.0;
}

// Optical depth of the height fog along a ray, F(k, y, L) of the closed form.
float fogIntegral(float k, float y, float L) {
    float t = uFogFalloff * y * L;
    if (abs(t) <= 1e-3) {
        return k * L;
    }
    return k * L * (1.0 - exp(min(-t, 80.0))) / t;
}

void main() {
    vec4 lit = texelFetch(uLit, ivec2(gl_FragCoord.xy), 0);
    if (uViewMode != 0 && uViewMode != 2) {
        oColor = lit;
        return;
    }
    vec3 c = lit.rgb;
    float depth = texture(uDepth, vUV).r;
    vec4 normalTexel = texture(uNormal, vUV);
    bool geometry = depth < 1.0 && normalTexel.a > 0.5;
    vec3 P = unprojectAt(uInvProj, vUV, depth);
    float z0 = -P.z;
    vec3 nc = normalize(normalTexel.rgb * 2.0 - 1.0);
    // GI in place of the probe light.
    if (geometry && (uSSGI || uVoxelGI)) {
        vec3 w = texture(uDiffuseTex, vUV).rgb;
        vec3 probe = texture(uIrradianceTex, vUV).rgb;
        if (uVoxelGI) {
            vec4 v = bilateral(uVoxelGITex, z0, nc);
            vec3 traced = v.rgb * uVoxelGIIntensity;
            c = max(c + w * (traced - probe) * v.a, 0.0);
            probe = mix(probe, traced, v.a);
        }
        if (uSSGI) {
            vec4 g = bilateral(uSSGITex, z0, nc);
            c = max(c + w * (g.rgb - probe) * g.a * uSSGIIntensity, 0.0);
        }
    }
    // Reflections.
    vec4 spec = texture(uSpec, vUV);
    float roughness = spec.a;
    if (geometry && (uSSR || uRTReflections) && (roughness < 0.6 || uRTReflections) &&
        max(spec.r, max(spec.g, spec.b)) > 0.01) {
        vec3 hit = vec3(0.0);
        float confidence = 0.0;
        if (uSSR && roughness < 0.6) {
            confidence = traceReflection(P, nc, roughness, hit);
        }
        if (uRTReflections) {
            vec4 rt = bilateral(uRTReflectionsTex, z0, nc);
            float wr = (1.0 - confidence) * rt.a;
            hit = (hit * confidence + rt.rgb * wr) / max(confidence + wr, 1e-4);
            confidence += wr;
        }
        if (confidence > 0.0) {
            vec3 wp = unprojectAt(uInvViewProj, vUV, depth);
            vec3 Rw = mat3(uInvView) * reflect(normalize(P), nc);
            vec3 env = captureSpecular(wp, Rw, roughness, textureLod(uEnvSpecular, Rw, roughness * uEnvMips).rgb);
            c = max(c + spec.rgb * (hit - env) * confidence, 0.0);
        }
    }
    // Ink outlines.
    if (uOutline > 0.0 && geometry) {
        vec2 texel = 1.0 / vec2(textureSize(uDepth, 0));
        float zl = linearDepth(vUV - vec2(texel.x, 0.0));
        float zr = linearDepth(vUV + vec2(texel.x, 0.0));
        float zd = linearDepth(vUV - vec2(0.0, texel.y));
        float zu = linearDepth(vUV + vec2(0.0, texel.y));
        float bend = (abs(zl + zr - 2.0 * z0) + abs(zd + zu - 2.0 * z0)) / z0;
        float edge = smoothstep(0.012, 0.04, bend);
        float crease = 1.0 - min(dot(nc, normalAt(vUV + vec2(texel.x, 0.0))), dot(nc, normalAt(vUV + vec2(0.0, texel.y))));
        edge = max(edge, smoothstep(0.35, 0.75, crease));
        c *= 1.0 - edge * uOutline * 0.88 * (1.0 - smoothstep(45.0, 130.0, z0));
    }
    // Analytic height fog.
    bool sky = depth >= 1.0;
    vec3 ray = unprojectAt(uInvViewProj, vUV, min(depth, 1.0)) - uCameraPos;
    float dist = sky ? 30000.0 : length(ray);
    vec3 dir = normalize(ray);
    float fogStart = min(uFogStart, dist);
    if (uVolumetric) {
        fogStart = max(fogStart, min(dist, uVolumetricDistance));
    }
    float startHeight = uCameraPos.y + dir.y * fogStart;
    float k = uFogDensity * exp(min(-uFogFalloff * (startHeight - uFogHeight), 80.0));
    float I = fogIntegral(k, dir.y, dist - fogStart);
    float fog = clamp(1.0 - exp(-max(I, 0.0)), 0.0, uFogMaxOpacity);
    if (sky) {
        fog *= uFogSky;
    }
    vec3 inscatter = uFogColor * uFogDaylight * uFogBrightness +
                     uSunColor * 0.06 * pow(max(dot(dir, uSunDir), 0.0), 10.0) * uFogSunScatter;
    c = mix(c, inscatter, fog);
    // Volumetric fog over it.
    if (uVolumetric) {
        vec4 v = fogUpsample(z0);
        c = c * v.a + v.rgb;
    }
    oColor = vec4(c, 1.0);
}
)",
                            false};

} // namespace RendererPrograms
