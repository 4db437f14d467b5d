// The sky library and the sky's own programs.
//
// kSkyCommon is compiled ahead of every stage that shades with sky light. It
// declares the sky state's uniforms and evaluates the atmosphere the CPU
// model in SkyAtmosphere.cpp describes: 16 samples along the view ray and 6
// towards the light, Rayleigh, Mie and ozone, plus the ambient term. Heights
// along a ray are computed from the radius and the cosine of the start point
// (r² + 2 r mu t + t²) rather than from positions, which keeps single
// precision good to a fraction of a metre at the planet's scale.
//
// The capture programs share the cube face directions (kCubeFaceCommon):
// face 0 (1, -t, -s), 1 (-1, -t, s), 2 (s, 1, t), 3 (s, -1, -t), 4 (s, -t, 1),
// 5 (-s, -t, -1) with st = uv * 2 - 1, which is the driver's own sampling
// convention, so a face drawn here samples back in the same direction.

#include "render/renderer/shaders/SkyShaders.h"
#include "render/renderer/shaders/RendererShaders.h"

namespace RendererShaders {

const char kSkyCommon[] = R"(uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform vec3 uSunRaw;
uniform vec3 uGroundSun;
uniform vec3 uSkyZenith;
uniform vec3 uSkyHorizon;
uniform vec3 uGroundColor;
uniform vec3 uSkyFogColor;
uniform vec4 uSkyFog;
uniform float uSkyScale;
uniform float uMieScale;
uniform int uSkyStyle;
uniform float uSkyStyleBrightness;
uniform vec3 uAtmoSunDir;
uniform vec3 uAtmoSunRaw;
uniform vec3 uAtmoMoonDir;
uniform vec3 uAtmoMoonRaw;
uniform vec3 uSunDiskColor;
uniform vec4 uSunDiskDir;
uniform vec4 uMoonDiskDir;
uniform float uNight;
uniform vec2 uSunDisk;
uniform float uSkyTime;
uniform bool uSkyFogInCapture;

const float kSkyPlanet = 6360e3;
const float kSkyTop = 6420e3;
const vec3 kSkyRayleigh = vec3(5.8e-6, 13.5e-6, 33.1e-6);
const vec3 kSkyOzone = vec3(0.650e-6, 1.881e-6, 0.085e-6);
const vec3 kSkyFloor = vec3(0.0015, 0.002, 0.004);

// Rayleigh, Mie and ozone densities at a height in metres.
vec3 skyDensities(float h) {
    return vec3(exp(-h / 7994.0), exp(-h / 1200.0), max(0.0, 1.0 - abs(h - 25000.0) / 15000.0));
}

// Distance from radius r along a ray of zenith cosine mu to the top of the atmosphere.
float skyDistanceToTop(float r, float mu) {
    float b = r * mu;
    float c = (r - kSkyTop) * (r + kSkyTop);
    return -b + sqrt(max(b * b - c, 0.0));
}

float skyMiePhase(float mu) {
    const float g = 0.76;
    float k = 1.0 + g * g - 2.0 * g * mu;
    return 3.0 / (8.0 * 3.14159265) * ((1.0 - g * g) * (1.0 + mu * mu)) / ((2.0 + g * g) * k * sqrt(k));
}

// The atmosphere in view direction d lit by a light in direction L of radiance raw.
vec3 skyLitAtmosphere(vec3 d, vec3 L, vec3 raw) {
    float r0 = kSkyPlanet + 2.0;
    float mu = d.y;
    float tEnd = skyDistanceToTop(r0, mu);
    float b = r0 * mu;
    float ground = b * b - (r0 - kSkyPlanet) * (r0 + kSkyPlanet);
    if (mu < 0.0 && ground >= 0.0) {
        tEnd = min(tEnd, -b - sqrt(ground));
    }
    float ds = tEnd / 16.0;
    float betaM = 21e-6 * uMieScale;
    float dl = dot(d, L);
    vec3 depthV = vec3(0.0);
    vec3 sumR = vec3(0.0);
    vec3 sumM = vec3(0.0);
    for (int i = 0; i < 16; ++i) {
        float t = (float(i) + 0.5) * ds;
        float r = sqrt(r0 * r0 + 2.0 * r0 * mu * t + t * t);
        vec3 rho = skyDensities(r - kSkyPlanet);
        depthV += rho * ds;
        float muL = (r0 * L.y + t * dl) / r;
        float dsl = skyDistanceToTop(r, muL) / 6.0;
        vec3 depthL = vec3(0.0);
        bool lit = true;
        for (int j = 0; j < 6; ++j) {
            float s = (float(j) + 0.5) * dsl;
            float h = sqrt(r * r + 2.0 * r * muL * s + s * s) - kSkyPlanet;
            if (h < 0.0) {
                lit = false;
                break;
            }
            depthL += skyDensities(h) * dsl;
        }
        if (!lit) {
            continue;
        }
        vec3 tau = kSkyRayleigh * (depthV.x + depthL.x) + 1.1 * betaM * (depthV.y + depthL.y) +
                   kSkyOzone * (depthV.z + depthL.z);
        vec3 transmittance = exp(-tau);
        sumR += transmittance * rho.x * ds;
        sumM += transmittance * rho.y * ds;
    }
    float phaseR = 3.0 / (16.0 * 3.14159265) * (1.0 + dl * dl);
    vec3 single = sumR * kSkyRayleigh * phaseR + sumM * betaM * skyMiePhase(dl);
    vec3 ambient = 0.065 * vec3(0.55, 0.65, 0.85) * (1.0 - exp(-(kSkyRayleigh * depthV.x + betaM * depthV.y))) *
                   clamp(L.y + 0.15, 0.0, 1.0);
    return (single + ambient) * raw * uSkyScale;
}

// The atmosphere in a direction: sun, moon and the floor of night light.
vec3 skyAtmosphere(vec3 d) {
    vec3 c = skyLitAtmosphere(d, uAtmoSunDir, uAtmoSunRaw);
    if (any(notEqual(uAtmoMoonRaw, vec3(0.0)))) {
        c += skyLitAtmosphere(d, uAtmoMoonDir, uAtmoMoonRaw);
    }
    return c + kSkyFloor;
}

// The height fog laid over the sky (directions above -0.05).
vec3 skyFogged(vec3 d, vec3 color) {
    if (d.y < -0.05 || uSkyFog.w <= 0.0) {
        return color;
    }
    const float far = 30000.0;
    float t = max(uSkyFog.y * max(d.y, 0.001) * far, 1e-6);
    float fog = clamp(1.0 - exp(-uSkyFog.x * far * (1.0 - exp(-t)) / t), 0.0, uSkyFog.z) * uSkyFog.w;
    return mix(color, uSkyFogColor, fog * smoothstep(-0.05, 0.0, d.y));
}

float skyHash(vec2 p) {
    return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453);
}

// The stylised night sky of the menus, with its stars and moon.
vec3 skyStylisedNight(vec3 d, bool disc) {
    const vec3 zenith = vec3(0.012, 0.025, 0.085);
    const vec3 horizon = vec3(0.07, 0.17, 0.36);
    const vec3 haze = vec3(0.16, 0.42, 0.68);
    vec3 c = mix(horizon, zenith, sqrt(max(d.y, 0.0)));
    c = mix(0.55 * horizon, c, smoothstep(-0.25, 0.0, d.y));
    c += haze * exp(-10.0 * abs(d.y)) * 0.55;
    if (d.y > 0.02) {
        vec2 g = d.xz / (d.y + 0.6) * 46.0;
        vec2 cell = floor(g);
        if (skyHash(cell) >= 0.955) {
            vec2 jitter = (vec2(skyHash(cell + 17.0), skyHash(cell + 31.0)) - 0.5) * 0.6;
            float gap = length(fract(g) - 0.5 - jitter);
            float brightness = 0.45 + 0.55 * skyHash(cell + 53.0);
            c += vec3(0.78, 0.88, 1.0) * 1.4 * brightness * step(gap, 0.11) * smoothstep(0.02, 0.25, d.y);
        }
    }
    float m = max(dot(d, normalize(vec3(-0.5, 0.36, -0.79))), 0.0);
    c += vec3(0.4, 0.55, 0.9) * pow(m, 40.0) * 0.45;
    if (disc) {
        c += vec3(0.9, 0.95, 1.0) * 1.8 * smoothstep(0.99935, 0.99965, m);
    }
    return c * uSkyStyleBrightness;
}

// The full sky radiance in a direction, as the captures see it.
vec3 skyRadiance(vec3 d, bool sunDisc) {
    if (uSkyStyle == 1) {
        return skyStylisedNight(d, sunDisc);
    }
    vec3 c;
    if (d.y >= 0.0) {
        c = skyAtmosphere(normalize(vec3(d.x, max(d.y, 0.002), d.z)));
    } else {
        vec3 edge = skyAtmosphere(normalize(vec3(d.x, 0.002, d.z)));
        c = mix(uGroundColor, edge, exp(18.0 * d.y));
    }
    if (uSkyFogInCapture) {
        c = skyFogged(d, c);
    }
    if (sunDisc) {
        vec2 edges = uSunDisk.x > 0.0 ? uSunDisk : vec2(0.99955, 0.99975);
        c += uSunColor * smoothstep(edges.x, edges.y, max(dot(d, uSunDir), 0.0)) * 30.0;
    }
    return c;
}
)";

} // namespace RendererShaders

namespace SkyShaders {

const char kCubeFaceCommon[] = R"(uniform int uFace;

// The direction of a cube face texel at uv.
vec3 cubeFaceDirection(int face, vec2 uv) {
    vec2 st = uv * 2.0 - 1.0;
    vec3 d;
    if (face == 0) {
        d = vec3(1.0, -st.y, -st.x);
    } else if (face == 1) {
        d = vec3(-1.0, -st.y, st.x);
    } else if (face == 2) {
        d = vec3(st.x, 1.0, st.y);
    } else if (face == 3) {
        d = vec3(st.x, -1.0, -st.y);
    } else if (face == 4) {
        d = vec3(st.x, -st.y, 1.0);
    } else {
        d = vec3(-st.x, -st.y, -1.0);
    }
    return normalize(d);
}

void cubeTangents(vec3 n, out vec3 t, out vec3 b) {
    vec3 up = abs(n.y) < 0.999 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0);
    t = normalize(cross(up, n));
    b = cross(n, t);
}

vec2 cubeHammersley(int i, int n) {
    return vec2(float(i) / float(n), float(bitfieldReverse(uint(i))) * 2.3283064365386963e-10);
}
)";

const char kEnvCaptureFS[] = R"(in vec2 vUV;
out vec4 oColor;
void main() {
    oColor = vec4(skyRadiance(cubeFaceDirection(uFace, vUV), false), 1.0);
}
)";

const char kEnvPrefilterFS[] = R"(in vec2 vUV;
out vec4 oColor;
uniform samplerCube uSource;
uniform float uSourceSize;
uniform float uRoughness;
void main() {
    vec3 N = cubeFaceDirection(uFace, vUV);
    if (uRoughness < 0.01) {
        oColor = vec4(textureLod(uSource, N, 0.0).rgb, 1.0);
        return;
    }
    vec3 T;
    vec3 B;
    cubeTangents(N, T, B);
    float a = uRoughness * uRoughness;
    float a2 = a * a;
    float texelAngle = 4.0 * 3.14159265 / (6.0 * uSourceSize * uSourceSize);
    vec3 sum = vec3(0.0);
    float weight = 0.0;
    for (int i = 0; i < 96; ++i) {
        vec2 xi = cubeHammersley(i, 96);
        float phi = 2.0 * 3.14159265 * xi.x;
        float cosTheta = sqrt((1.0 - xi.y) / (1.0 + (a2 - 1.0) * xi.y));
        float sinTheta = sqrt(max(1.0 - cosTheta * cosTheta, 0.0));
        vec3 H = normalize(T * (cos(phi) * sinTheta) + B * (sin(phi) * sinTheta) + N * cosTheta);
        vec3 L = 2.0 * dot(N, H) * H - N;
        float NoL = dot(N, L);
        if (NoL <= 0.0) {
            continue;
        }
        float k = cosTheta * cosTheta * (a2 - 1.0) + 1.0;
        float D = a2 / (3.14159265 * k * k);
        float sampleAngle = 1.0 / (96.0 * (D / 4.0 + 0.0001));
        float lod = max(0.5 * log2(sampleAngle / texelAngle) + 1.0, 0.0);
        sum += textureLod(uSource, L, lod).rgb * NoL;
        weight += NoL;
    }
    oColor = vec4(sum / max(weight, 1e-4), 1.0);
}
)";

const char kEnvIrradianceFS[] = R"(in vec2 vUV;
out vec4 oColor;
uniform samplerCube uSource;
uniform float uScale;
uniform vec3 uSkyTint;
void main() {
    vec3 N = cubeFaceDirection(uFace, vUV);
    vec3 T;
    vec3 B;
    cubeTangents(N, T, B);
    vec3 sum = vec3(0.0);
    for (int i = 0; i < 256; ++i) {
        vec2 xi = cubeHammersley(i, 256);
        float phi = 2.0 * 3.14159265 * xi.x;
        float r = sqrt(xi.y);
        vec3 L = normalize(T * (cos(phi) * r) + B * (sin(phi) * r) + N * sqrt(max(1.0 - xi.y, 0.0)));
        sum += skyFogged(L, textureLod(uSource, L, 4.0).rgb);
    }
    oColor = vec4(sum / 256.0 * uScale * uSkyTint, 1.0);
}
)";

const char kEnvBlendFS[] = R"(in vec2 vUV;
out vec4 oColor;
uniform samplerCube uFrom;
uniform samplerCube uTo;
uniform float uT;
uniform float uLod;
void main() {
    vec3 d = cubeFaceDirection(uFace, vUV);
    if (uT >= 1.0) {
        oColor = textureLod(uTo, d, uLod);
    } else if (uT <= 0.0) {
        oColor = textureLod(uFrom, d, uLod);
    } else {
        oColor = mix(textureLod(uFrom, d, uLod), textureLod(uTo, d, uLod), uT);
    }
}
)";

const char kSkyFS[] = R"(in vec2 vUV;
layout(location = 0) out vec4 oColor;
layout(location = 1) out vec4 oSpec;
uniform mat4 uInvViewProj;
uniform vec3 uCameraPos;
uniform samplerCube uSkyCube;
uniform int uViewMode;
uniform bool uCloudsOn;
uniform sampler2D uCloudTex;

// One layer of twinkling stars on a grid of the given cell scale.
vec3 skyStarLayer(vec3 d, float scale, float threshold, float gain) {
    vec2 g = d.xz / (abs(d.y) + 0.35) * scale;
    vec2 cell = floor(g);
    float h = skyHash(cell);
    if (h < threshold) {
        return vec3(0.0);
    }
    vec2 jitter = (vec2(skyHash(cell + 7.0), skyHash(cell + 19.0)) - 0.5) * 0.5;
    float gap = length(fract(g) - 0.5 - jitter);
    float brightness = pow((h - threshold) / (1.0 - threshold), 3.0) * gain;
    float twinkle = 0.75 + 0.25 * sin(uSkyTime * (2.0 + 6.0 * h) + 50.0 * h);
    vec3 tint = mix(vec3(1.0, 0.75, 0.55), vec3(0.65, 0.8, 1.0), skyHash(cell + 41.0));
    return tint * brightness * twinkle * smoothstep(0.32, 0.0, gap);
}

void main() {
    oSpec = vec4(0.0);
    if (uViewMode == 4) {
        oColor = vec4(vec3(0.02), 1.0);
        return;
    }
    if (uViewMode == 3 || uViewMode >= 5) {
        oColor = vec4(vec3(0.05), 1.0);
        return;
    }
    vec4 farPoint = uInvViewProj * vec4(vUV * 2.0 - 1.0, 1.0, 1.0);
    vec3 d = normalize(farPoint.xyz / farPoint.w - uCameraPos);
    if (uSkyStyle == 1) {
        oColor = vec4(skyStylisedNight(d, true), 1.0);
        return;
    }
    vec3 c = textureLod(uSkyCube, d, 0.0).rgb;
    if (uNight > 0.0) {
        vec3 stars = skyStarLayer(d, 220.0, 0.985, 2.5) + skyStarLayer(d, 480.0, 0.97, 0.8);
        float band = exp(-pow(dot(d, normalize(vec3(0.35, 0.55, -0.76))) / 0.22, 2.0));
        stars += vec3(0.020, 0.022, 0.030) * band * (0.6 + 0.4 * sin(23.0 * d.x + 17.0 * d.z));
        c += stars * uNight * 0.2 * smoothstep(-0.02, 0.15, d.y);
    }
    vec2 edges = uSunDisk.x > 0.0 ? uSunDisk : vec2(0.99955, 0.99975);
    if (uSunDiskDir.w > 0.0) {
        float sunDot = dot(d, normalize(uSunDiskDir.xyz));
        c += uSunDiskColor * smoothstep(edges.x, edges.y, sunDot) * 30.0 * uSunDiskDir.w *
             smoothstep(-0.01, 0.004, d.y);
    }
    if (uMoonDiskDir.w > 0.0) {
        float moonDot = dot(d, normalize(uMoonDiskDir.xyz));
        float craters = 0.8 + 0.2 * skyHash(floor(d.xz * 4000.0) + floor(d.y * 4000.0));
        c += vec3(0.9, 0.93, 1.0) * smoothstep(0.99955, 0.99975, moonDot) * craters * 0.6 * uMoonDiskDir.w;
    }
    if (uCloudsOn) {
        vec2 texel = 0.5 / vec2(textureSize(uCloudTex, 0));
        vec2 uv = vUV;
        vec4 cloud = texture(uCloudTex, uv) * 0.36 + texture(uCloudTex, uv + vec2(texel.x, texel.y)) * 0.16 +
                     texture(uCloudTex, uv + vec2(-texel.x, texel.y)) * 0.16 +
                     texture(uCloudTex, uv + vec2(texel.x, -texel.y)) * 0.16 +
                     texture(uCloudTex, uv + vec2(-texel.x, -texel.y)) * 0.16;
        c = c * cloud.a + cloud.rgb;
    }
    oColor = vec4(c, 1.0);
}
)";

} // namespace SkyShaders
