// The lit stage's declarations and surface helpers: mapping (triplanar and
// UV), normal maps without tangents, noise, vertex paint, damage cracks, the
// world grid, colour patterns, skin pores and the eye.
//
// Normal maps need no tangent attribute: the frame comes from the screen
// derivatives of the position and the UV (image v running down maps to +Y
// up in the map). Under MATERIAL_GRAPH the classic maps and the paint
// texture compile out, so their units belong to the graph's textures.

#include "render/renderer/shaders/RendererShaders.h"

namespace RendererShaders {

const char kLitSurfaceLib[] = R"(in vec3 vWorldPos;
in vec3 vNormal;
in vec2 vUV;
in vec2 vUV1;
in vec3 vLocal;
in vec4 vColor;
in vec4 vTint;
in float vDamage;
in float vCanopy;

layout(location = 0) out vec4 oColor;
layout(location = 1) out vec4 oSpec;
layout(location = 2) out vec4 oDiffuse;
layout(location = 3) out vec4 oIrradiance;

const float PI = 3.14159265;

// --- material ---
uniform vec4 uBaseColor;
uniform float uMetallic;
uniform float uRoughness;
uniform vec3 uEmissive;
uniform bool uHasTexture;
uniform bool uHasNormalMap;
uniform vec2 uNormalScale;
uniform bool uHasORM;
uniform bool uORMOcclusion;
uniform bool uHasEmissiveMap;
uniform bool uEmissiveMapUV1;
uniform bool uHasAOMap;
uniform bool uAOMapUV1;
uniform float uTiling;
uniform bool uWorldAligned;
uniform bool uWorldGrid;
uniform bool uMasked;
uniform float uAlphaCutoff;
uniform bool uHasPaintTex;
uniform float uPaintScale;
#ifndef MATERIAL_GRAPH
uniform sampler2D uAlbedo;
uniform sampler2D uNormalMap;
uniform sampler2D uORMMap;
uniform sampler2D uEmissiveMap;
uniform sampler2D uAOMap;
uniform sampler2D uPaintTex;
#endif
uniform float uTranslucency;
uniform bool uBlend;
uniform float uAlbedoEmissive;
uniform bool uSelfLightLocal;
uniform float uExposureRef;
uniform int uShadingModel;
uniform vec3 uSubsurfaceColor;
uniform float uSubsurface;
uniform vec4 uShadingParams;
uniform int uPattern;
uniform vec3 uPatternA;
uniform vec3 uPatternB;
uniform vec3 uPatternC;
uniform vec2 uPatternScale;
uniform bool uGrass;
uniform bool uLandscape;

// --- decals and weather ---
uniform int uDecalCount;
uniform mat4 uDecalInv[16];
uniform vec4 uDecalParams[16];
uniform sampler2DArray uDecalAlbedo;
uniform sampler2DArray uDecalSurface;
uniform vec4 uWeather;

// --- view ---
uniform int uViewMode;
uniform vec3 uDebugColor;
uniform bool uClusterLod;
uniform vec3 uCameraPos;
uniform vec2 uScreenSize;
uniform mat4 uView;
uniform mat4 uViewProj;

float luminance709(vec3 c) {
    return dot(c, vec3(0.2126, 0.7152, 0.0722));
}

vec3 triWeights(vec3 n) {
    vec3 w = n * n;
    w *= w;
    return w / max(w.x + w.y + w.z, 1e-6);
}

vec4 triSample(sampler2D t, vec3 p, vec3 w) {
    return texture(t, p.zy) * w.x + texture(t, p.xz) * w.y + texture(t, p.xy) * w.z;
}

vec3 normalTexel(vec4 t) {
    vec3 n = t.xyz * 2.0 - 1.0;
    if (t.z < 0.002) {
        n.z = sqrt(max(1.0 - n.x * n.x - n.y * n.y, 0.0));
    }
    return n;
}

// Tangent frame from screen derivatives: (T, -B, N).
mat3 cotangentFrame(vec3 N, vec3 p, vec2 uv) {
    vec3 dp1 = dFdx(p);
    vec3 dp2 = dFdy(p);
    vec2 duv1 = dFdx(uv);
    vec2 duv2 = dFdy(uv);
    vec3 dp2perp = cross(dp2, N);
    vec3 dp1perp = cross(N, dp1);
    vec3 T = dp2perp * duv1.x + dp1perp * duv2.x;
    vec3 B = dp2perp * duv1.y + dp1perp * duv2.y;
    float invMax = inversesqrt(max(max(dot(T, T), dot(B, B)), 1e-30));
    return mat3(T * invMax, -B * invMax, N);
}

// --- noise ---

float hash12(vec2 p) {
    vec3 p3 = fract(vec3(p.xyx) * 0.1031);
    p3 += dot(p3, p3.yzx + 33.33);
    return fract((p3.x + p3.y) * p3.z);
}

float vnoise(vec2 p) {
    vec2 i = floor(p);
    vec2 f = fract(p);
    f = f * f * (3.0 - 2.0 * f);
    return mix(mix(hash12(i), hash12(i + vec2(1.0, 0.0)), f.x), mix(hash12(i + vec2(0.0, 1.0)), hash12(i + vec2(1.0)), f.x),
               f.y);
}

float fbm2(vec2 p) {
    float sum = 0.0;
    float weight = 0.5;
    for (int i = 0; i < 4; ++i) {
        sum += weight * vnoise(p);
        p *= 2.03;
        weight *= 0.5;
    }
    return sum;
}

float smHash(vec3 p) {
    p = fract(p * 0.3183099 + vec3(0.1, 0.2, 0.3));
    p *= 17.0;
    return fract(p.x * p.y * p.z * (p.x + p.y + p.z));
}

float smNoise(vec3 p) {
    vec3 i = floor(p);
    vec3 f = fract(p);
    f = f * f * (3.0 - 2.0 * f);
    return mix(mix(mix(smHash(i), smHash(i + vec3(1.0, 0.0, 0.0)), f.x),
                   mix(smHash(i + vec3(0.0, 1.0, 0.0)), smHash(i + vec3(1.0, 1.0, 0.0)), f.x), f.y),
               mix(mix(smHash(i + vec3(0.0, 0.0, 1.0)), smHash(i + vec3(1.0, 0.0, 1.0)), f.x),
                   mix(smHash(i + vec3(0.0, 1.0, 1.0)), smHash(i + vec3(1.0, 1.0, 1.0)), f.x), f.y),
               f.z);
}

// The plane a surface faces most: xz for floors, zy for walls facing x, xy otherwise.
vec2 dominantPlane(vec3 p, vec3 n) {
    vec3 a = abs(n);
    if (a.y >= a.x && a.y >= a.z) {
        return p.xz;
    }
    return a.x >= a.z ? p.zy : p.xy;
}

// --- vertex paint, damage, grid ---

vec3 paintedAlbedo(vec3 albedo, vec3 position, vec3 n) {
    albedo *= vColor.rgb;
    float paint = clamp(vColor.a * vTint.a, 0.0, 1.0);
    if (paint > 0.0) {
        vec3 tint = vTint.rgb;
#ifndef MATERIAL_GRAPH
        if (uHasPaintTex) {
            float wall = clamp(6.0 * (0.75 - abs(n.y)), 0.0, 1.0);
            float across = abs(n.x) > abs(n.z) ? position.z : position.x;
            vec3 siding = 1.12 * texture(uPaintTex, vec2(across, -position.y) / uPaintScale).rgb;
            tint *= mix(vec3(1.0), siding, wall);
        }
#endif
        albedo *= mix(vec3(1.0), tint, paint);
    }
    return albedo;
}

vec2 cellPoint(vec2 c) {
    return fract(sin(vec2(dot(c, vec2(127.1, 311.7)), dot(c, vec2(269.5, 183.3)))) * 43758.5453);
}

// Second minus first nearest cell-point distance: 0 on a border between cells.
float cellEdge(vec2 p) {
    vec2 i = floor(p);
    vec2 f = fract(p);
    float d1 = 8.0;
    float d2 = 8.0;
    for (int y = -1; y <= 1; ++y) {
        for (int x = -1; x <= 1; ++x) {
            vec2 o = vec2(float(x), float(y));
            float d = length(o + cellPoint(i + o) - f);
            if (d < d1) {
                d2 = d1;
                d1 = d;
            } else if (d < d2) {
                d2 = d;
            }
        }
    }
    return d2 - d1;
}

float cracks(vec3 position, vec3 n, float damage) {
    if (damage < 0.25) {
        return 0.0;
    }
    vec2 p = dominantPlane(position, n);
    float spread = clamp((damage - 0.25) / 0.75, 0.0, 1.0);
    float spots = smoothstep(mix(0.50, 0.18, spread), mix(0.64, 0.34, spread), fbm2(0.55 * p + 17.0));
    float width = 0.016 + 0.014 * spread;
    float lines = 1.0 - smoothstep(0.0, width, cellEdge(1.6 * p + 3.7));
    if (damage >= 0.5) {
        lines = max(lines, 0.8 * (1.0 - smoothstep(0.0, 1.5 * width, cellEdge(3.7 * p + 11.3))));
    }
    if (damage >= 0.75) {
        lines = max(lines, 0.6 * (1.0 - smoothstep(0.0, 2.2 * width, cellEdge(7.1 * p + 1.9))));
    }
    return lines * spots;
}

// Grid lines on whole units of uv, `extra` pixels wider than one.
float pixelLines(vec2 uv, float extra) {
    vec2 fw = max(fwidth(uv), vec2(0.0001));
    vec2 g = abs(fract(uv - 0.5) - 0.5) / fw;
    return 1.0 - clamp(min(g.x, g.y) - 0.5 - extra, 0.0, 1.0);
}

vec3 worldGrid(vec3 position, vec3 n, vec3 base) {
    vec2 p = dominantPlane(position, n);
    float line1 = pixelLines(p, 0.0);
    float line10 = pixelLines(p * 0.1, 1.0);
    float checker = mod(floor(p.x) + floor(p.y), 2.0);
    vec3 c = base * (0.94 + 0.06 * checker);
    c = mix(c, 0.62 * base, 0.55 * line1);
    return mix(c, 0.45 * base, 0.7 * line10);
}

// --- patterns ---

float patHash(vec2 p) {
    return fract(sin(dot(p, vec2(12.9898, 78.233))) * 43758.5453);
}

float patNoise(vec2 p) {
    vec2 i = floor(p);
    vec2 f = fract(p);
    f = f * f * (3.0 - 2.0 * f);
    return mix(mix(patHash(i), patHash(i + vec2(1.0, 0.0)), f.x), mix(patHash(i + vec2(0.0, 1.0)), patHash(i + vec2(1.0)), f.x),
               f.y);
}

float patFbm(vec2 p) {
    return 0.55 * patNoise(p) + 0.3 * patNoise(2.1 * p + 7.3) + 0.15 * patNoise(4.3 * p + 2.1);
}

// Applies colour pattern uPattern to the surface.
void applyPattern(inout vec3 albedo, inout vec3 emissive, inout float metalness, inout float roughness) {
    float lum = clamp(dot(albedo, vec3(0.299, 0.587, 0.114)), 0.0, 1.0);
    vec3 lp = vLocal * uPatternScale.x;
    vec2 q = lp.xy + 0.7 * lp.zx;
    float time = uPatternScale.y;
    float m = 0.15;
    float r = 0.5;
    vec3 glow = vec3(0.0);
    float t = 0.0;
    if (uPattern == 1) {
        t = 0.5 + 0.5 * sin(18.0 * (lp.x + 0.6 * lp.y + 0.3 * lp.z));
        m = 0.85;
        r = 0.22;
    } else if (uPattern == 2) {
        t = smoothstep(0.45, 0.55, fract(7.0 * (lp.x + lp.y + lp.z)));
    } else if (uPattern == 3) {
        t = smoothstep(0.48, 0.52, patFbm(5.0 * q));
    } else if (uPattern == 4) {
        t = 0.9 * patFbm(3.0 * q + 4.0);
        glow = vec3(patHash(floor(90.0 * q)) >= 0.985 ? 2.0 : 0.0) + uPatternB * 0.25 * t;
        r = 0.3;
    } else if (uPattern == 5) {
        float n = patFbm(4.0 * q);
        float crack = 1.0 - smoothstep(0.0, 0.06, abs(n - 0.5));
        t = crack;
        glow = uPatternB * crack * (1.6 + 0.6 * sin(2.0 * time + 10.0 * n));
        r = 0.7;
    } else {
        float l = fract(9.0 * (lp.x + 0.5 * lp.y + 0.2 * lp.z) - 0.6 * time);
        float line = smoothstep(0.0, 0.05, l) * (1.0 - smoothstep(0.05, 0.12, l));
        float l2 = fract(6.0 * (0.6 * lp.x - lp.y + 0.3 * lp.z) + 0.35 * time);
        float line2 = smoothstep(0.0, 0.04, l2) * (1.0 - smoothstep(0.04, 0.09, l2));
        t = 0.08 * patFbm(3.0 * q);
        glow = 2.0 * uPatternB * line + 1.6 * uPatternC * line2;
        m = 0.45;
        r = 0.3;
    }
    albedo = mix(uPatternA, uPatternB, t) * (0.55 + 0.75 * lum);
    emissive += glow;
    metalness = m;
    roughness = r;
}

// --- skin and eyes ---

vec3 smNoiseGradient(vec3 q, float h) {
    float n0 = smNoise(q);
    return vec3(smNoise(q + vec3(h, 0.0, 0.0)) - n0, smNoise(q + vec3(0.0, h, 0.0)) - n0,
                smNoise(q + vec3(0.0, 0.0, h)) - n0) /
           h;
}

vec3 skinPores(vec3 N, vec3 localPosition, float strength) {
    vec3 q = 640.0 * localPosition;
    vec3 g = smNoiseGradient(q, 0.35) + 0.5 * smNoiseGradient(2.7 * q, 0.35);
    g -= N * dot(g, N);
    return normalize(N - 0.06 * strength * g);
}

vec3 eyeIris(vec2 uv, float irisR, float pupil, float limbus) {
    float r = length(uv) / irisR;
    float angle = atan(uv.y, uv.x);
    float c = cos(angle);
    float s = sin(angle);
    float fibres = 0.55 * smNoise(vec3(30.0 * c, 30.0 * s, 4.0 * r)) + 0.45 * smNoise(vec3(90.0 * c, 90.0 * s, 9.0 * r));
    vec3 iris = uSubsurfaceColor * (0.45 + 0.9 * fibres);
    iris = mix(1.35 * iris + vec3(0.06, 0.04, 0.0), iris, smoothstep(pupil, pupil + 0.25, r));
    iris *= mix(1.0, 0.35, smoothstep(0.78, 1.0, r) * clamp(limbus, 0.0, 1.0));
    return mix(vec3(0.004), iris * max(uSubsurface, 0.05), smoothstep(pupil - 0.03, pupil + 0.02, r));
}

// The eye's albedo: iris seen through the refracting cornea, then the sclera with its veins.
vec3 eyeAlbedo(vec3 albedo, vec3 N, vec3 V, mat3 frame) {
    float irisR = uShadingParams.x > 0.0 ? uShadingParams.x : 0.5;
    float pupil = uShadingParams.z > 0.0 ? uShadingParams.z : 0.32;
    float r = length(vUV);
    float sclera = 1.0;
    if (vUV.x < 1.5 && r < 1.1 * irisR) {
        vec3 refracted = refract(-V, N, 1.0 / 1.336);
        float depth = max(uShadingParams.y, 0.0) * (1.0 - min(r * r / (irisR * irisR), 1.0)) + 0.02;
        vec2 along = vec2(dot(refracted, frame[0]), dot(refracted, frame[1]));
        float into = max(-dot(refracted, N), 0.2);
        vec3 iris = eyeIris(vUV + along * depth / into, irisR, pupil, uShadingParams.w);
        sclera = smoothstep(0.97 * irisR, 1.08 * irisR, r);
        albedo = mix(iris, albedo, sclera);
    }
    if (sclera > 0.0) {
        float rim = vUV.x >= 1.5 ? 1.0 : smoothstep(0.55, 1.0, r);
        float veins = smoothstep(0.62, 0.9, smNoise(vec3(22.0 * vUV, 3.0))) * rim;
        albedo = mix(albedo, albedo * vec3(1.0, 0.55, 0.5), (0.5 * veins + 0.25 * rim) * sclera);
    }
    return albedo;
}
)";

} // namespace RendererShaders
