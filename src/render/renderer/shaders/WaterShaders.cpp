// GLSL of the water surface.
//
// The vertex stage lays the polar grid around the point of the water nearest
// under the camera: ring radii grow geometrically from r0 to the reach, and
// points past the body's rectangle (or disc) fold onto its border. Eight
// Gerstner waves, faded by the local grid gap, move the surface, and the
// physics effects' ripples lift it.
//
// The fragment stage adds 16 small ripple waves, turns the waves smaller than
// a pixel into roughness, refracts and absorbs the picture behind the water
// by its thickness, reflects the screen (or the sky), and adds the sun's
// glitter, the light through the wave crests, whitecaps and shoreline foam.
// It writes no specular, diffuse or irradiance, so the composite adds no
// reflections or GI correction over water.

#include "render/renderer/RendererPrograms.h"

namespace RendererPrograms {

extern const Piece kWaveCommon;
extern const Piece kWaterVS;
extern const Piece kWaterFS;

const Piece kWaveCommon = {R"(const vec2 WAVE_DIRS[8] = vec2[8](vec2(0.8, 0.6), vec2(-0.45, 0.89), vec2(0.97, -0.24),
    vec2(-0.7, -0.71), vec2(0.31, 0.95), vec2(0.99, 0.12), vec2(-0.86, 0.5), vec2(0.6, -0.8));
const float WAVE_LEN[8] = float[8](1.0, 0.61, 0.37, 0.23, 0.79, 0.47, 0.29, 0.17);
const float WAVE_AMP[8] = float[8](0.42, 0.22, 0.12, 0.06, 0.3, 0.16, 0.09, 0.045);
const float kWaterTwoPi = 6.2831853;
uniform float uWaveHeight;
uniform float uWaveLength;
uniform float uWaveSpeed;
uniform float uTime;
uniform vec2 uFlow;
uniform sampler2D uRipples;
uniform vec4 uRippleArea;

// A wave shorter than two sampling gaps is dropped; one longer than five is used at full strength.
float waveFade(float L, float spacing) {
    return smoothstep(2.0 * spacing, 5.0 * spacing, L);
}

// Where a point lies in the ripple square (0..1), and whether it lies inside.
bool rippleUV(vec2 xz, out vec2 uv) {
    uv = (xz - uRippleArea.xy) * uRippleArea.z;
    return uRippleArea.w > 0.0 && all(greaterThan(uv, vec2(0.0))) && all(lessThan(uv, vec2(1.0)));
}
)",
                           false};

const Piece kWaterVS = {R"(layout(location = 0) in vec3 aPosition;
uniform mat4 uViewProj;
uniform mat4 uModel;
uniform mat4 uModelInv;
uniform vec4 uGrid;
uniform vec2 uGridDensity;
uniform bool uWaterRound;
out vec3 vWorldPos;
out vec2 vUV;
out float vCrest;

void main() {
    float r0 = uGrid.y;
    float reach = uGrid.w;
    float r = r0 * (pow(1.0 + reach / r0, aPosition.x) - 1.0);
    float a = aPosition.z * kWaterTwoPi;
    vec3 p = vec3(uGrid.x, 0.0, uGrid.z) + vec3(cos(a) * r, 0.0, sin(a) * r);
    vec3 local = (uModelInv * vec4(p, 1.0)).xyz;
    local.xz = clamp(local.xz, vec2(-0.5), vec2(0.5));
    if (uWaterRound) {
        float d = length(local.xz);
        if (d > 0.5) {
            local.xz *= 0.5 / d;
        }
    }
    p = (uModel * vec4(local.x, 0.0, local.z, 1.0)).xyz;
    float spacing = max((r + r0) * uGridDensity.x, r * uGridDensity.y);
    vec2 drift = p.xz - uFlow * uTime;
    float lift = 0.0;
    for (int n = 0; n < 8; ++n) {
        float L = uWaveLength * WAVE_LEN[n];
        float A = uWaveHeight * WAVE_AMP[n] * waveFade(L, spacing);
        if (A <= 0.0) {
            continue;
        }
        float k = kWaterTwoPi / L;
        float omega = sqrt(9.81 * k) * uWaveSpeed;
        float Q = 0.55 / (k * uWaveHeight * WAVE_AMP[n] * 8.0 + 1e-4);
        float ph = k * dot(WAVE_DIRS[n], drift) - omega * uTime;
        p.xz += Q * A * WAVE_DIRS[n] * cos(ph);
        p.y += A * sin(ph);
        lift += A * sin(ph);
    }
    vec2 ruv;
    if (rippleUV(p.xz, ruv)) {
        p.y += textureLod(uRipples, ruv, 0.0).r * uRippleArea.w;
    }
    vWorldPos = p;
    vUV = drift;
    vCrest = lift / max(uWaveHeight, 0.001);
    gl_Position = uViewProj * vec4(p, 1.0);
}
)",
                        false};

const Piece kWaterFS = {R"(in vec3 vWorldPos;
in vec2 vUV;
in float vCrest;
layout(location = 0) out vec4 oColor;
layout(location = 1) out vec4 oSpec;
layout(location = 2) out vec4 oDiffuse;
layout(location = 3) out vec4 oIrradiance;
uniform mat4 uView;
uniform mat4 uProj;
uniform mat4 uInvProj;
uniform mat4 uInvViewW;
uniform mat4 uModel;
uniform vec3 uCameraPos;
uniform vec2 uScreenSize;
uniform vec2 uNearFar;
uniform sampler2D uSceneColor;
uniform sampler2D uSceneDepth;
uniform samplerCube uEnvSpecular;
uniform samplerCube uEnvIrradiance;
uniform int uWaterDebug;
uniform bool uSSR;
uniform vec3 uShallowColor;
uniform vec3 uDeepColor;
uniform float uClarity;
uniform float uFoam;

const float kWaterPi = 3.14159265;

float waterHash(vec2 p) {
    vec3 p3 = fract(p.xyx * 0.1031);
    p3 += dot(p3, p3.yzx + 33.33);
    return fract((p3.x + p3.y) * p3.z);
}

float valueNoise(vec2 p) {
    vec2 i = floor(p);
    vec2 f = fract(p);
    vec2 u = f * f * (3.0 - 2.0 * f);
    return mix(mix(waterHash(i), waterHash(i + vec2(1.0, 0.0)), u.x),
               mix(waterHash(i + vec2(0.0, 1.0)), waterHash(i + vec2(1.0, 1.0)), u.x), u.y);
}

float linearDepth(float d) {
    float n = uNearFar.x;
    float f = uNearFar.y;
    if (n < 0.0) {
        return mix(-n, f, d);
    }
    return 2.0 * n * f / (f + n - (2.0 * d - 1.0) * (f - n));
}

vec3 viewAt(vec2 uv) {
    vec4 p = uInvProj * vec4(uv * 2.0 - 1.0, texture(uSceneDepth, uv).r * 2.0 - 1.0, 1.0);
    return p.xyz / p.w;
}

bool onScreen(vec2 uv) {
    return all(greaterThanEqual(uv, vec2(0.0))) && all(lessThanEqual(uv, vec2(1.0)));
}

// One wave's slope contribution; `steepness` only for the Gerstner waves.
void addWave(vec2 d, float L, float A, float omega, float phaseOffset, float footprint, bool gerstner,
             inout vec2 slope, inout float steepness, inout float lost) {
    float k = kWaterTwoPi / L;
    float ph = k * dot(d, vUV) - omega * uTime + phaseOffset;
    float f = waveFade(L, footprint);
    slope += d * k * A * cos(ph) * f;
    if (gerstner) {
        float Q = 0.55 / (k * A * 8.0 + 1e-4);
        steepness += Q * k * A * sin(ph) * f;
    }
    lost += (1.0 - f * f) * 0.5 * (k * A) * (k * A);
}

vec3 screenReflection(vec3 R, vec3 fallback) {
    vec3 p = (uView * vec4(vWorldPos, 1.0)).xyz;
    vec3 r = mat3(uView) * R;
    float stepLength = 0.25 + 0.01 * abs(p.z);
    for (int i = 0; i < 40; ++i) {
        p += r * stepLength;
        vec4 clip = uProj * vec4(p, 1.0);
        vec2 uv = clip.xy / clip.w * 0.5 + 0.5;
        if (!onScreen(uv) || p.z > -0.05) {
            break;
        }
        float diff = viewAt(uv).z - p.z;
        if (diff > 0.0 && diff < 1.0 + stepLength) {
            vec2 edge = smoothstep(vec2(0.0), vec2(0.1), uv) * (1.0 - smoothstep(vec2(0.9), vec2(1.0), uv));
            return mix(fallback, texture(uSceneColor, uv).rgb, edge.x * edge.y);
        }
        stepLength *= 1.07;
    }
    return fallback;
}

void main() {
    vec2 fw = fwidth(vUV);
    float footprint = max(max(fw.x, fw.y), 1e-4);
    // Waves and ripples into the slope; what the pixel cannot show goes into roughness.
    vec2 slope = vec2(0.0);
    float steepness = 0.0;
    float lost = 0.0;
    for (int n = 0; n < 8; ++n) {
        float L = uWaveLength * WAVE_LEN[n];
        float omega = sqrt(9.81 * kWaterTwoPi / L) * uWaveSpeed;
        addWave(WAVE_DIRS[n], L, uWaveHeight * WAVE_AMP[n], omega, 0.0, footprint, true, slope, steepness, lost);
    }
    float patches = 0.55 + 0.9 * valueNoise(vUV * 0.045 + uTime * vec2(0.013, 0.009));
    float rippleK = clamp(0.35 + 1.6 * uWaveHeight, 0.35, 1.6) * patches;
    for (int i = 0; i < 16; ++i) {
        float L = 2.4 * pow(0.79, float(i));
        float turn = (fract(0.618034 * float(i)) - 0.5) * 2.4;
        vec2 d = vec2(cos(turn) * WAVE_DIRS[0].x - sin(turn) * WAVE_DIRS[0].y,
                      sin(turn) * WAVE_DIRS[0].x + cos(turn) * WAVE_DIRS[0].y);
        float k = kWaterTwoPi / L;
        float omega = sqrt(9.81 * k + 0.074 * k * k * k / 1000.0) * uWaveSpeed;
        addWave(d, L, 0.011 * L * rippleK, omega, 1.7 * float(i), footprint, false, slope, steepness, lost);
    }
    vec3 N = normalize(vec3(-slope.x, max(1.0 - steepness, 0.2), -slope.y));
    float roughness = clamp(sqrt(0.0025 + 2.0 * lost), 0.05, 0.6);
    vec2 ruv;
    if (rippleUV(vWorldPos.xz, ruv)) {
        vec2 texel = 1.0 / vec2(textureSize(uRipples, 0));
        float hl = texture(uRipples, ruv - vec2(texel.x, 0.0)).r;
        float hr = texture(uRipples, ruv + vec2(texel.x, 0.0)).r;
        float hd = texture(uRipples, ruv - vec2(0.0, texel.y)).r;
        float hu = texture(uRipples, ruv + vec2(0.0, texel.y)).r;
        float cell = texel.x / uRippleArea.z;
        vec2 rippleSlope = vec2(hl - hr, hd - hu) * uRippleArea.w / (2.0 * cell);
        N = normalize(N + vec3(rippleSlope.x, 0.0, rippleSlope.y) * 1.5);
    }
    vec3 V = normalize(uCameraPos - vWorldPos);
    if (dot(N, V) < 0.0) {
        N = normalize(N + V * (0.01 - dot(N, V)));
    }
    // Thickness of the water in front of what lies behind it.
    vec2 screenUV = gl_FragCoord.xy / uScreenSize;
    float waterDepth = linearDepth(gl_FragCoord.z);
    float behind = texture(uSceneDepth, screenUV).r;
    float thickness = behind >= 0.99999 ? 10000.0 : max(linearDepth(behind) - waterDepth, 0.0);
    if (behind < 0.99999 && thickness < 2.5 * uWaveHeight + 0.05) {
        vec3 ground = (uInvViewW * vec4(viewAt(screenUV), 1.0)).xyz;
        if (ground.y > uModel[3].y + 0.5 * uWaveHeight + 0.01) {
            discard;
        }
    }
    // Refraction.
    vec3 viewNormal = mat3(uView) * N;
    vec2 refractUV = screenUV + viewNormal.xy * 0.035 * clamp(thickness, 0.0, 1.0);
    float shiftedDepth = texture(uSceneDepth, refractUV).r;
    float shifted = shiftedDepth >= 0.99999 ? 10000.0 : linearDepth(shiftedDepth) - waterDepth;
    if (shifted < 0.0) {
        refractUV = screenUV;
    } else {
        thickness = shifted;
    }
    vec3 refracted = texture(uSceneColor, refractUV).rgb;
    // Light in the water body.
    float sunY = uSunDir.y;
    vec3 skyLight = texture(uEnvIrradiance, vec3(0.0, 1.0, 0.0)).rgb + uSunColor * max(sunY, 0.0) * 0.15;
    vec3 absorb = exp(-thickness * uClarity * vec3(0.45, 0.13, 0.09));
    float scatterAmount = 1.0 - exp(-thickness * uClarity * 0.6);
    float slant = 1.0 - clamp(dot(N, V), 0.0, 1.0);
    vec3 scatterLight = mix(skyLight, vec3(dot(skyLight, vec3(0.2126, 0.7152, 0.0722))), 0.5) *
                        (1.0 + 0.6 * clamp(5.0 * sunY, 0.0, 1.0));
    vec3 sunScatter = uSunColor * 0.3 * (1.0 - 0.95 * clamp(2.5 * sunY, 0.0, 1.0));
    vec3 body = refracted * absorb + mix(uShallowColor, uDeepColor, 0.75 * scatterAmount) * scatterAmount *
                                         (scatterLight * (0.55 + 1.2 * slant) + sunScatter * (0.15 + 2.0 * slant));
    // Reflection.
    vec3 R = reflect(-V, N);
    vec3 reflection = textureLod(uEnvSpecular, R, 0.4 + 6.0 * roughness).rgb;
    if (uSSR) {
        reflection = screenReflection(R, reflection);
    }
    float fresMax = 1.0 - 0.7 * smoothstep(0.02, 0.3, uWaveHeight) * smoothstep(15.0, 1200.0, distance(uCameraPos, vWorldPos));
    float fresnel = 0.02 + (fresMax - 0.02) * pow(1.0 - clamp(dot(N, V), 0.0, 1.0), 5.0);
    // Sun glitter.
    float a = roughness * roughness;
    float a2 = a * a;
    vec3 H = normalize(V + uSunDir);
    float NoH = max(dot(N, H), 0.0);
    float denominator = NoH * NoH * (a2 - 1.0) + 1.0;
    float D = a2 / (kWaterPi * denominator * denominator);
    float Fh = 0.02 + 0.98 * pow(1.0 - clamp(dot(V, H), 0.0, 1.0), 5.0);
    float NoL = max(dot(N, uSunDir), 0.0);
    vec3 sunSpec = uSunColor * min(D * Fh * NoL * 0.25 / max(dot(N, V), 0.15), 40.0) *
                   shadowAt(vWorldPos, vec3(0.0, 1.0, 0.0));
    // Light through the crests.
    float behindSun = pow(clamp(0.6 * dot(-V, uSunDir) + 0.4, 0.0, 1.0), 3.0);
    float crest = clamp(0.6 * vCrest + 0.4, 0.0, 1.0);
    vec3 through = uShallowColor * uSunColor * max(sunY, 0.0) * (behindSun * crest * 0.22 + crest * 0.03) *
                   (1.0 - fresnel);
    vec3 colour = mix(body, reflection, fresnel) + sunSpec + through;
    // Whitecaps and shoreline foam.
    float caps = smoothstep(0.72, 0.95, crest) * smoothstep(0.15, 0.6, uWaveHeight) * uFoam *
                 smoothstep(0.35, 0.75, 2.0 * valueNoise(1.3 * vUV + 0.15 * uTime) * valueNoise(4.1 * vUV - 0.1 * uTime));
    colour = mix(colour, 0.85 * (skyLight + uSunColor * max(sunY, 0.0) * 0.25), min(caps, 0.8));
    float mask = (1.0 - smoothstep(0.0, 0.7, thickness)) * uFoam;
    float foamNoise = valueNoise(3.0 * vUV + 0.3 * uTime) * valueNoise(7.0 * vUV - 0.2 * uTime);
    colour = mix(colour, 0.9 * (skyLight + uSunColor * max(sunY, 0.0) * 0.3),
                 clamp(mask * smoothstep(0.15, 0.45, foamNoise + 0.3 * mask), 0.0, 1.0));
    oColor = vec4(colour, 1.0);
    if (uWaterDebug == 1) {
        oColor = vec4(vWorldPos.y > 5.0 ? 1.0 : 0.0, behind < 0.9999 ? 1.0 : 0.0,
                      gl_FragCoord.z > behind ? 1.0 : 0.0, 1.0);
    }
    oSpec = vec4(0.0);
    oDiffuse = vec4(0.0);
    oIrradiance = vec4(0.0);
}
)",
                        false};

} // namespace RendererPrograms
