// The lit stage's light: the default BRDF (GGX distribution, height-
// correlated Smith visibility, Schlick Fresnel), the sun's cascaded or
// virtual shadows with a percentage-closer soft filter, screen-space contact
// shadows, local-light cube shadows, the ground's shading of the sky light,
// capsule shadows and the four other shading models (skin, eye, hair,
// cloth).
//
// The soft sun filter searches for blockers with 12 raw taps, estimates the
// penumbra from the blocker distance and the sun's apparent size, and
// filters with 16 compared taps, turned per pixel by interleaved gradient
// noise (a new angle every frame only while temporal anti-aliasing averages
// it). The cheap filter reads four compared taps without rotation.

#include "render/renderer/shaders/RendererShaders.h"

namespace RendererShaders {

const char kLitLightingLib[] = R"(uniform bool uShadows;
uniform int uShadowFilter;
uniform float uShadowFrame;
uniform vec4 uCascadeSplits;
uniform vec4 uCascadeWidth;
uniform vec4 uCascadeDepthRange;
uniform float uSunTan;
uniform bool uContactShadows;
uniform vec2 uNearFar;
uniform bool uLightmapped;
uniform sampler2D uLightmap;
uniform sampler2D uShadowMask;
uniform vec2 uLightmapSize;
uniform float uLightmapDensity;
uniform float uLightmapIdeal;
uniform float uSunBake;
uniform bool uLocalContact;
uniform sampler2D uAO;
uniform sampler2D uSceneDepth;
uniform samplerCube uEnvSpecular;
uniform samplerCube uEnvIrradiance;
uniform float uEnvMips;
uniform float uGI;
uniform float uReflections;
uniform samplerCubeArray uLocalShadowRaw;
uniform int uCapsuleCount;
uniform vec4 uCapsuleA[32];
uniform vec4 uCapsuleB[32];
uniform float uCapsuleStrength;
uniform bool uDynamic;

const vec2 POISSON[16] = vec2[16](vec2(-0.94201624, -0.39906216), vec2(0.94558609, -0.76890725),
                                  vec2(-0.09418410, -0.92938870), vec2(0.34495938, 0.29387760),
                                  vec2(-0.91588581, 0.45771432), vec2(-0.81544232, -0.87912464),
                                  vec2(-0.38277543, 0.27676845), vec2(0.97484398, 0.75648379),
                                  vec2(0.44323325, -0.97511554), vec2(0.53742981, -0.47373420),
                                  vec2(-0.26496911, -0.41893023), vec2(0.79197514, 0.19090188),
                                  vec2(-0.24188840, 0.99706507), vec2(-0.81409955, 0.91437590),
                                  vec2(0.19984126, 0.78641367), vec2(0.14383161, -0.14100790));

// --- BRDF ---

float D_GGX(float NoH, float a) {
    float a2 = a * a;
    float f = NoH * NoH * (a2 - 1.0) + 1.0;
    return a2 / (PI * f * f);
}

float V_SmithGGXCorrelated(float NoV, float NoL, float a) {
    float a2 = a * a;
    float ggxl = NoL * sqrt(NoV * NoV * (1.0 - a2) + a2);
    float ggxv = NoV * sqrt(NoL * NoL * (1.0 - a2) + a2);
    return 0.5 / max(ggxl + ggxv, 0.00001);
}

vec3 F_Schlick(vec3 f0, float VoH) {
    float f = pow(clamp(1.0 - VoH, 0.0, 1.0), 5.0);
    return f0 + (1.0 - f0) * f;
}

vec3 EnvBRDFApprox(vec3 f0, float roughness, float NoV) {
    vec4 r = roughness * vec4(-1.0, -0.0275, -0.572, 0.022) + vec4(1.0, 0.0425, 1.04, -0.04);
    float k = min(r.x * r.x, exp2(-9.28 * NoV)) * r.x + r.y;
    vec2 ab = vec2(-1.04, 1.04) * k + r.zw;
    return f0 * ab.x + ab.y;
}

float ign(vec2 p) {
    return fract(52.9829189 * fract(dot(p, vec2(0.06711056, 0.00583715))));
}

// Window depth to the distance along the view (negative near: orthographic, linear).
float linearDepth(float d) {
    float n = uNearFar.x;
    float f = uNearFar.y;
    if (n < 0.0) {
        return mix(-n, f, d);
    }
    float z = d * 2.0 - 1.0;
    return 2.0 * n * f / (f + n - z * (f - n));
}

float viewDepthOf(vec3 position) {
    return -(uView * vec4(position, 1.0)).z;
}

mat2 rotation(float angle) {
    float c = cos(angle);
    float s = sin(angle);
    return mat2(c, s, -s, c);
}

// --- sun shadows ---

float cascadeShadow(int c, vec3 position, vec3 n, float NoL, float rot) {
    float size = shadowMapSize();
    float width = uCascadeWidth[c];
    float texel = width / size;
    vec3 s = shadowMapCoord(uCascadeViewProj[c], position + n * texel * (1.2 + 2.5 * (1.0 - NoL)));
    if (outsideMap(s)) {
        return 1.0;
    }
    float layer = float(c);
    float reference = s.z - 0.6 * texel / uCascadeDepthRange[c];
    float mapTexel = 1.0 / size;
    mat2 R = rotation(rot);
    if (uShadowFilter == 0) {
        float sum = 0.0;
        for (int i = 0; i < 16; i += 4) {
            sum += texture(uShadowCmp, vec4(s.xy + R * POISSON[i] * 1.5 * mapTexel, layer, reference));
        }
        return sum * 0.25;
    }
    float search = clamp(uSunTan * 6.0 / width, 2.0 * mapTexel, 0.02);
    float blockers = 0.0;
    float blockerDepth = 0.0;
    for (int i = 0; i < 12; ++i) {
        float d = texture(uShadowRaw, vec3(s.xy + R * POISSON[i] * search, layer)).r;
        if (d < reference) {
            blockers += 1.0;
            blockerDepth += d;
        }
    }
    if (blockers == 0.0) {
        return 1.0;
    }
    float distanceToBlocker = (s.z - blockerDepth / blockers) * uCascadeDepthRange[c];
    float radius = clamp(distanceToBlocker * uSunTan / width, 1.3 * mapTexel, 0.012);
    float sum = 0.0;
    for (int i = 0; i < 16; ++i) {
        sum += texture(uShadowCmp, vec4(s.xy + R * POISSON[i] * radius, layer, reference));
    }
    return sum / 16.0;
}

float vsmSunShadow(vec3 position, vec3 n, float NoL, float rot) {
    int level = vsmFind(position);
    if (level < 0) {
        return 1.0;
    }
    vec4 z = uVsmLevelZ[level];
    float texel = z.w;
    vec3 lp = vsmLightPos(position + n * texel * (1.2 + 2.5 * (1.0 - NoL)));
    float pointDepth = vsmPointDepth(lp, level);
    float reference = pointDepth - 0.6 * texel / z.y;
    vec2 r = vsmWindowPos(lp, level);
    mat2 R = rotation(rot);
    float sum = 0.0;
    float count = 0.0;
    if (uShadowFilter == 0) {
        for (int i = 0; i < 16; i += 4) {
            float t = vsmTap(level, r + R * POISSON[i] * 1.5 / 128.0, reference);
            if (t >= 0.0) {
                sum += t;
                count += 1.0;
            }
        }
        return count > 0.0 ? sum / count : 1.0;
    }
    float search = clamp(uSunTan * 6.0 / texel, 2.0, 16.0) / 128.0;
    float blockers = 0.0;
    float blockerDepth = 0.0;
    for (int i = 0; i < 12; ++i) {
        float d = vsmDepth(level, r + R * POISSON[i] * search);
        if (d >= 0.0 && d < reference) {
            blockers += 1.0;
            blockerDepth += d;
        }
    }
    if (blockers == 0.0) {
        return 1.0;
    }
    float distanceToBlocker = (pointDepth - blockerDepth / blockers) * z.y;
    float radius = clamp(distanceToBlocker * uSunTan / texel, 1.3, 16.0) / 128.0;
    for (int i = 0; i < 16; ++i) {
        float t = vsmTap(level, r + R * POISSON[i] * radius, reference);
        if (t >= 0.0) {
            sum += t;
            count += 1.0;
        }
    }
    return count > 0.0 ? sum / count : 1.0;
}

float sunShadow(vec3 position, vec3 n, float NoL) {
    float rot = uShadowFilter == 0 ? 0.0 : ign(gl_FragCoord.xy + uShadowFrame * vec2(5.588238, 3.0)) * 2.0 * PI;
    if (uVsm) {
        return vsmSunShadow(position, n, NoL, rot);
    }
    float depth = viewDepthOf(position);
    int c = 0;
    while (c < 4 && depth >= uCascadeSplits[c]) {
        ++c;
    }
    if (c == 4) {
        return farShadowAt(position, n, 4);
    }
    float s = cascadeShadow(c, position, n, NoL, rot);
    float previousSplit = c > 0 ? uCascadeSplits[c - 1] : 0.0;
    float t = (depth - previousSplit) / max(uCascadeSplits[c] - previousSplit, 1e-4);
    if (t > 0.85) {
        float next = c < 3 ? cascadeShadow(c + 1, position, n, NoL, rot) : farShadowAt(position, n, 4);
        s = mix(s, next, smoothstep(0.85, 1.0, t));
    }
    return s;
}

// One hardware-filtered tap of the map that covers the point; `covered` says whether one did.
float sunTap(vec3 position, out bool covered) {
    covered = false;
    if (uVsm) {
        int level = vsmFind(position);
        if (level < 0) {
            return 1.0;
        }
        vec3 lp = vsmLightPos(position);
        float t = vsmTap(level, vsmWindowPos(lp, level), vsmPointDepth(lp, level) - 1.5 * uVsmLevelZ[level].w / uVsmLevelZ[level].y);
        covered = t >= 0.0;
        return covered ? t : 1.0;
    }
    float depth = viewDepthOf(position);
    for (int c = 0; c < 4; ++c) {
        if (depth < uCascadeSplits[c]) {
            vec3 s = shadowMapCoord(uCascadeViewProj[c], position);
            if (outsideMap(s)) {
                return 1.0;
            }
            covered = true;
            float texel = uCascadeWidth[c] / shadowMapSize();
            return texture(uShadowCmp, vec4(s.xy, float(c), s.z - 0.6 * texel / uCascadeDepthRange[c]));
        }
    }
    if (uFarShadow.x > 0.5 && length(position.xz - uFarCenter.xz) < uFarShadow.y) {
        covered = true;
        return farShadowAt(position, vec3(0.0), 1);
    }
    return 1.0;
}

float sunVisibility(vec3 position) {
    bool covered;
    return sunTap(position, covered);
}

// The distance the sun's light travelled inside the surface, metres; 0 outside the maps.
float sunThickness(vec3 position) {
    if (uVsm) {
        int level = vsmFind(position);
        if (level < 0) {
            return 0.0;
        }
        vec3 lp = vsmLightPos(position);
        float stored = vsmDepth(level, vsmWindowPos(lp, level));
        return stored < 0.0 ? 0.0 : max(vsmPointDepth(lp, level) - stored, 0.0) * uVsmLevelZ[level].y;
    }
    float depth = viewDepthOf(position);
    for (int c = 0; c < 4; ++c) {
        if (depth < uCascadeSplits[c]) {
            vec3 s = shadowMapCoord(uCascadeViewProj[c], position);
            if (outsideMap(s)) {
                return 0.0;
            }
            float stored = texture(uShadowRaw, vec3(s.xy, float(c))).r;
            return max(s.z - stored, 0.0) * uCascadeDepthRange[c];
        }
    }
    return 0.0;
}

// --- contact shadows ---

float contactShadowLen(vec3 position, vec3 L, float len) {
    float reach = 1.0 - smoothstep(45.0, 70.0, distance(position, uCameraPos));
    if (reach <= 0.0) {
        return 1.0;
    }
    float j = ign(gl_FragCoord.xy + 17.0);
    vec2 pixel = 1.0 / uScreenSize;
    float occlusion = 0.0;
    for (int i = 1; i <= 12; ++i) {
        float along = (float(i) - j) / 12.0;
        vec4 clip = uViewProj * vec4(position + L * len * along, 1.0);
        if (clip.w <= 0.0) {
            break;
        }
        vec3 ndc = clip.xyz / clip.w;
        vec2 uv = ndc.xy * 0.5 + 0.5;
        if (any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, vec2(1.0)))) {
            break;
        }
        float scene = linearDepth(texture(uSceneDepth, uv).r);
        float nx = abs(linearDepth(texture(uSceneDepth, uv + vec2(pixel.x, 0.0)).r) - scene);
        float ny = abs(linearDepth(texture(uSceneDepth, uv + vec2(0.0, pixel.y)).r) - scene);
        float diff = linearDepth(ndc.z * 0.5 + 0.5) - scene - min(max(nx, ny), 0.5);
        occlusion = max(occlusion, smoothstep(0.015, 0.04, diff) * (1.0 - smoothstep(0.16, 0.25, diff)) * (1.0 - along * along));
        if (occlusion > 0.98) {
            break;
        }
    }
    return 1.0 - occlusion * reach;
}

float contactShadow(vec3 position, vec3 L) {
    return contactShadowLen(position, L, clamp(0.012 * distance(position, uCameraPos), 0.06, 0.35));
}

// --- local-light shadows ---

float localShadow(int slot, vec3 fromLight, float radius, float source) {
    float d = length(fromLight);
    vec3 dir = fromLight / max(d, 1e-6);
    float reference = (d - 0.04) / radius;
    vec3 up = abs(dir.y) > 0.99 ? vec3(1.0, 0.0, 0.0) : vec3(0.0, 1.0, 0.0);
    vec3 t = normalize(cross(up, dir));
    vec3 b = cross(dir, t);
    float spread = 0.0035 * (1.0 + 0.15 * d);
    float rot = ign(gl_FragCoord.xy) * 2.0 * PI;
    float layer = float(slot);
    if (source > 0.001) {
        float search = clamp(source / d, 0.002, 0.3);
        float blockers = 0.0;
        float blockerDistance = 0.0;
        for (int k = 0; k < 8; ++k) {
            float angle = rot + 2.39996 * float(k);
            vec3 tap = normalize(dir + (t * cos(angle) + b * sin(angle)) * sqrt((float(k) + 0.5) / 8.0) * search);
            float stored = texture(uLocalShadowRaw, vec4(tap, layer)).r * radius;
            if (stored < d - 0.04) {
                blockers += 1.0;
                blockerDistance += stored;
            }
        }
        if (blockers == 0.0) {
            return 1.0;
        }
        float meanBlocker = blockerDistance / blockers;
        float penumbra = source * (d - meanBlocker) / max(meanBlocker, 0.05);
        spread = clamp(penumbra / d, spread, 0.25);
    }
    float sum = 0.0;
    for (int k = 0; k < 12; ++k) {
        float angle = rot + 2.39996 * float(k);
        vec3 tap = normalize(dir + (t * cos(angle) + b * sin(angle)) * sqrt((float(k) + 0.5) / 12.0) * spread);
        sum += texture(uLocalShadow, vec4(tap, layer), reference);
    }
    return sum / 12.0;
}

// --- sky-light occlusion ---

// The share of the sunlit ground around a point, 0.6 when no map covers it.
float groundSunShare(vec3 position, vec3 n) {
    vec3 t1 = abs(n.y) > 0.9 ? vec3(1.0, 0.0, 0.0) : normalize(cross(n, vec3(0.0, 1.0, 0.0)));
    vec3 t2 = cross(n, t1);
    float sum = 0.0;
    float count = 0.0;
    for (int i = 0; i < 10; ++i) {
        float radius = i < 2 ? 0.0 : (i < 6 ? 3.5 : 8.0);
        float angle = float(i) * PI / 2.0 + (i >= 6 ? PI / 4.0 : 0.0);
        float ahead = i == 0 ? 1.5 : (i == 1 ? 4.0 : 1.5 + 0.3 * radius);
        vec3 p = position + n * ahead + (t1 * cos(angle) + t2 * sin(angle)) * radius - vec3(0.0, 0.5 * ahead, 0.0);
        bool covered;
        float s = sunTap(p, covered);
        if (covered) {
            sum += s;
            count += 1.0;
        }
    }
    return count > 0.0 ? sum / count : 0.6;
}

float capsuleVisibility(vec3 p, vec3 n) {
    if (uCapsuleCount <= 0) {
        return 1.0;
    }
    vec3 axis = normalize(n + vec3(0.0, 1.2, 0.0));
    float visibility = 1.0;
    int count = min(uCapsuleCount, 32);
    for (int i = 0; i < count; ++i) {
        vec3 a = uCapsuleA[i].xyz;
        vec3 b = uCapsuleB[i].xyz;
        float r = uCapsuleA[i].w;
        // The point of the segment nearest the cone's axis ray from p.
        vec3 u = b - a;
        vec3 w0 = a - p;
        float uu = dot(u, u);
        float ua = dot(u, axis);
        float denom = uu - ua * ua;
        float s = denom > 1e-6 ? (ua * dot(w0, axis) - dot(u, w0)) / denom : 0.0;
        vec3 c = a + u * clamp(s, 0.0, 1.0);
        float d = length(c - p);
        if (d < 1.1 * r || d > 12.0 * r + 0.6) {
            continue;
        }
        float angular = asin(clamp(r / d, 0.0, 1.0));
        float e = acos(clamp(dot((c - p) / d, axis), -1.0, 1.0));
        float overlap = clamp((0.85 + angular - e) / (2.0 * min(0.85, angular)), 0.0, 1.0);
        overlap = (3.0 - 2.0 * overlap) * overlap * overlap;
        visibility *= 1.0 - overlap * min(1.0, angular * angular / (0.85 * 0.85)) * 1.6;
    }
    return mix(1.0, clamp(visibility, 0.0, 1.0), uCapsuleStrength);
}

// --- shading models ---

vec3 skinScatter(float x, float k) {
    float K = max(k, 0.0001);
    vec3 w = vec3(0.0272, 0.0039, 0.0018) * pow(vec3(K), vec3(1.0628, 1.2292, 0.9971));
    vec3 p = 1.0 + vec3(0.0504, 0.0079, 0.0037) * pow(vec3(K), vec3(1.0086, 1.1614, 0.9093));
    return pow(clamp((x + w) / (1.0 + w), 0.0, 1.0), p);
}

vec3 skinProfile(float mm) {
    float m2 = mm * mm;
    return vec3(0.233, 0.455, 0.649) * exp(-m2 / 0.0128) + vec3(0.100, 0.336, 0.344) * exp(-m2 / 0.0968) +
           vec3(0.118, 0.198, 0.0) * exp(-m2 / 0.374) + vec3(0.113, 0.007, 0.007) * exp(-m2 / 1.134) +
           vec3(0.358, 0.004, 0.0) * exp(-m2 / 3.98) + vec3(0.078, 0.0, 0.0) * exp(-m2 / 14.82);
}

float sheenD(float NoH, float a) {
    a = max(a, 0.02);
    return (2.0 + 1.0 / a) * pow(max(1.0 - NoH * NoH, 0.0078125), 0.5 / a) / (2.0 * PI);
}

float hairGauss(float b, float t) {
    return exp(-t * t / (2.0 * b * b)) / (2.5066283 * b);
}

float hairFresnel(float c) {
    return 0.0465 + (1.0 - 0.0465) * pow(clamp(1.0 - c, 0.0, 1.0), 5.0);
}

vec3 hairLobes(vec3 T, vec3 V, vec3 L, vec3 color, float rough, float shift) {
    float sinTi = clamp(dot(L, T), -1.0, 1.0);
    float sinTr = clamp(dot(V, T), -1.0, 1.0);
    float thetaD = abs(asin(sinTr) - asin(sinTi)) * 0.5;
    float cosThetaD = max(cos(thetaD), 0.05);
    vec3 lp = L - T * sinTi;
    vec3 vp = V - T * sinTr;
    float cosPhi = dot(lp, vp) * inversesqrt(max(dot(lp, lp) * dot(vp, vp), 1e-8));
    float cosHalfPhi = sqrt(clamp(0.5 + 0.5 * cosPhi, 0.0, 1.0));
    float b = clamp(rough * rough, 0.02, 1.0);
    float x = sinTi + sinTr;

    float r = hairGauss(b, x + 2.0 * shift) * 0.25 * cosHalfPhi * hairFresnel(sqrt(clamp(0.5 + 0.5 * dot(L, V), 0.0, 1.0)));

    float n2 = 1.19 / cosThetaD + 0.36 * cosThetaD;
    float a2 = 1.0 / n2;
    float h = cosHalfPhi * (1.0 + a2 * (0.6 - 0.8 * cosPhi));
    float f = hairFresnel(cosThetaD * sqrt(clamp(1.0 - h * h, 0.0, 1.0)));
    vec3 tt = hairGauss(b * 0.5, x - shift) * exp(-3.65 * cosPhi - 3.98) * (1.0 - f) * (1.0 - f) *
              pow(max(color, vec3(1e-4)), vec3(0.5 * sqrt(clamp(1.0 - h * h * a2 * a2, 0.0, 1.0)) / cosThetaD));

    float f3 = hairFresnel(cosThetaD * 0.5);
    vec3 trt = hairGauss(2.0 * b, x - 4.0 * shift) * exp(17.0 * cosPhi - 16.78) * (1.0 - f3) * (1.0 - f3) * f3 *
               pow(max(color, vec3(1e-4)), vec3(0.8 / cosThetaD));

    float cosTi = sqrt(clamp(1.0 - sinTi * sinTi, 0.0, 1.0));
    vec3 multiple = color / PI * mix(cosTi, 0.5 + 0.5 * cosTi, uShadingParams.z) * 0.7;
    return vec3(r) + tt + trt + multiple;
}

// Radiance per unit of light colour for the models other than the default, cosine included, shadow excluded.
vec3 shadeModel(int model, vec3 N, vec3 Nd, vec3 V, vec3 L, vec3 albedo, float roughness, vec3 f0, float curvature,
                vec3 T) {
    float cl = max(dot(N, L), 0.0);
    float NoV = max(dot(N, V), 0.0001);
    vec3 H = normalize(V + L);
    float NoH = max(dot(N, H), 0.0);
    vec3 F = F_Schlick(f0, max(dot(V, H), 0.0));
    float a = roughness * roughness;
    if (model == 1) {
        vec3 scatter = mix(vec3(max(dot(Nd, L), 0.0)), skinScatter(dot(Nd, L), clamp(curvature, 0.0, 1.0)),
                           clamp(uSubsurface, 0.0, 1.0));
        float a1 = max(0.75 * roughness, 0.045);
        a1 *= a1;
        float a2 = max(1.3 * roughness, 0.045);
        a2 *= a2;
        float spec = 0.85 * D_GGX(NoH, a1) * V_SmithGGXCorrelated(NoV, cl, a1) +
                     0.15 * D_GGX(NoH, a2) * V_SmithGGXCorrelated(NoV, cl, a2);
        return albedo / PI * scatter * (1.0 - F) + spec * F * cl;
    }
    vec3 ggx = D_GGX(NoH, a) * V_SmithGGXCorrelated(NoV, cl, a) * F;
    if (model == 2) {
        float wrap = clamp((dot(N, L) + 0.35) / 1.35, 0.0, 1.0);
        return albedo / PI * mix(vec3(cl), wrap * vec3(1.0, 0.92, 0.9), 0.6) * (1.0 - F) + ggx * cl;
    }
    if (model == 3) {
        float shift = uShadingParams.x != 0.0 ? uShadingParams.x : radians(-3.0);
        return hairLobes(T, V, L, albedo, roughness, shift);
    }
    float diffuse = clamp((dot(N, L) + 0.3) / 1.69, 0.0, 1.0);
    float s = max(uShadingParams.x > 0.0 ? uShadingParams.x : 0.5, 0.05);
    vec3 sheen = uSubsurfaceColor * uSubsurface * sheenD(NoH, s * s) / max(4.0 * (cl + NoV - cl * NoV), 0.001) * cl;
    return albedo / PI * diffuse + sheen + 0.5 * ggx * cl;
}
)";

} // namespace RendererShaders
