// The sun-shadow and reflection-capture sampling libraries.
//
// The sun reaches a point through one of three maps: the four cascades of
// the shadow array (layers 0 to 3), the cached far cascade (layers 4 and 5,
// current and previous taking turns) or, when they are on, the virtual
// shadow maps, which then own both samplers: the page pool is a depth array
// of 2048 x 2048 layers, each 16 x 16 pages of 128 x 128 texels, and the
// array layer uVsmParams.w holds the page table, one 128 x 128 window of
// pages per clipmap level side by side, each texel (slot + 1) / 65536 or 0
// where the page is not resident. A tap that finds no page answers -1 and is
// left out of the mean; a point no map covers counts as lit.
//
// Captures blend over the sky in list order: each takes its share of what
// the ones before it left, so the first listed box wins where boxes overlap.

#include "render/renderer/shaders/RendererShaders.h"

namespace RendererShaders {

const char kShadowCommon[] = R"(uniform sampler2DArrayShadow uShadowCmp;
uniform sampler2DArray uShadowRaw;
uniform mat4 uCascadeViewProj[4];
uniform vec4 uCascadeSphere[4];
uniform mat4 uFarViewProj;
uniform vec4 uFarShadow;
uniform vec3 uFarCenter;
uniform vec2 uFarLayers;
uniform vec4 uFarPrev;
uniform mat4 uFarPrevViewProj;
uniform vec3 uFarPrevCenter;
uniform bool uVsm;
uniform mat3 uVsmLight;
uniform vec3 uVsmCamera;
uniform vec4 uVsmParams;
uniform vec4 uVsmLevelA[16];
uniform vec4 uVsmLevelZ[16];

// Shadow-map coordinates (uv, depth) of a world point, all 0..1 inside the map.
vec3 shadowMapCoord(mat4 viewProj, vec3 p) {
    vec4 clip = viewProj * vec4(p, 1.0);
    return clip.xyz / clip.w * 0.5 + 0.5;
}

bool outsideMap(vec3 s) {
    return any(lessThan(s, vec3(0.0))) || any(greaterThan(s, vec3(1.0)));
}

float shadowMapSize() {
    return float(textureSize(uShadowCmp, 0).x);
}

// --- virtual shadow maps ---

// The finest level as sharp as a pixel at distance d.
int vsmLevelFor(float d) {
    float t = max(d * uVsmParams.z * 16384.0 / uVsmParams.x, 0.000001);
    return int(clamp(ceil(log2(t)), 0.0, uVsmParams.y - 1.0));
}

vec3 vsmLightPos(vec3 position) {
    return uVsmLight * (position - uVsmCamera);
}

// Position in level L's window, in pages.
vec2 vsmWindowPos(vec3 lp, int level) {
    return uVsmLevelA[level].xy + lp.xy / uVsmLevelZ[level].z;
}

bool vsmInWindow(vec2 r) {
    return all(greaterThanEqual(r, vec2(0.0))) && all(lessThan(r, vec2(128.0)));
}

// The physical slot of the page at window position r; -1 without a page.
int vsmSlot(vec2 r, int level) {
    ivec2 g = (ivec2(floor(r)) + ivec2(uVsmLevelA[level].zw)) & 127;
    float v = texelFetch(uShadowRaw, ivec3(level * 128 + g.x, g.y, int(uVsmParams.w)), 0).r;
    return (int(round(v * 65536.0)) & 4095) - 1;
}

// (uv, layer) of window position r inside physical page `slot`.
vec3 vsmPhysical(vec2 r, int slot) {
    vec2 local = clamp(fract(r) * 128.0, vec2(0.5), vec2(127.5));
    int within = slot & 255;
    vec2 uv = (vec2(float(within & 15), float(within >> 4)) * 128.0 + local) / 2048.0;
    return vec3(uv, float(slot >> 8));
}

// One compared tap; -1 outside the window or without a page.
float vsmTap(int level, vec2 r, float reference) {
    if (!vsmInWindow(r)) {
        return -1.0;
    }
    int slot = vsmSlot(r, level);
    if (slot < 0) {
        return -1.0;
    }
    return texture(uShadowCmp, vec4(vsmPhysical(r, slot), reference));
}

// The stored depth; -1 outside the window or without a page.
float vsmDepth(int level, vec2 r) {
    if (!vsmInWindow(r)) {
        return -1.0;
    }
    int slot = vsmSlot(r, level);
    if (slot < 0) {
        return -1.0;
    }
    return texture(uShadowRaw, vsmPhysical(r, slot)).r;
}

// The first level, from the one a pixel at this distance needs, whose window
// holds the point with its page resident; -1 when none has.
int vsmFind(vec3 position) {
    vec3 lp = vsmLightPos(position);
    int levels = int(uVsmParams.y);
    for (int level = vsmLevelFor(length(position - uVsmCamera)); level < levels; ++level) {
        vec2 r = vsmWindowPos(lp, level);
        if (vsmInWindow(r) && vsmSlot(r, level) >= 0) {
            return level;
        }
    }
    return -1;
}

// Normalised depth of a light-space point in level L.
float vsmPointDepth(vec3 lp, int level) {
    return (-lp.z - uVsmLevelZ[level].x) / uVsmLevelZ[level].y;
}

float vsmShadow(vec3 position, vec3 n, int taps) {
    int level = vsmFind(position);
    if (level < 0) {
        return 1.0;
    }
    float texel = uVsmLevelZ[level].w;
    vec3 lp = vsmLightPos(position + n * 2.0 * texel);
    float reference = vsmPointDepth(lp, level) - 1.5 * texel / uVsmLevelZ[level].y;
    vec2 r = vsmWindowPos(lp, level);
    if (taps <= 1) {
        float s = vsmTap(level, r, reference);
        return s < 0.0 ? 1.0 : s;
    }
    float sum = 0.0;
    float count = 0.0;
    for (int i = 0; i < 4; ++i) {
        vec2 offset = vec2((i & 1) == 0 ? -0.6 : 0.6, (i & 2) == 0 ? -0.6 : 0.6) / 128.0;
        float s = vsmTap(level, r + offset, reference);
        if (s >= 0.0) {
            sum += s;
            count += 1.0;
        }
    }
    return count > 0.0 ? sum / count : 1.0;
}

// --- far cascade ---

float farShadowLayer(vec3 position, vec3 n, int taps, float layer, vec4 params, mat4 viewProj, vec3 centre) {
    float reach = length(position.xz - centre.xz) / max(params.y, 0.0001);
    if (reach >= 1.0) {
        return 1.0;
    }
    vec3 s = shadowMapCoord(viewProj, position + n * 1.5 * params.z);
    if (outsideMap(s)) {
        return 1.0;
    }
    float reference = s.z - 1.5 * params.z / max(params.w, 0.0001);
    float result;
    if (taps <= 1) {
        result = texture(uShadowCmp, vec4(s.xy, layer, reference));
    } else {
        float texel = 1.0 / shadowMapSize();
        result = 0.0;
        for (int i = 0; i < 4; ++i) {
            vec2 offset = vec2((i & 1) == 0 ? -0.6 : 0.6, (i & 2) == 0 ? -0.6 : 0.6) * texel;
            result += texture(uShadowCmp, vec4(s.xy + offset, layer, reference));
        }
        result *= 0.25;
    }
    return mix(result, 1.0, smoothstep(0.9, 1.0, reach));
}

float farShadowAt(vec3 position, vec3 n, int taps) {
    if (uFarShadow.x < 0.5) {
        return 1.0;
    }
    float s = farShadowLayer(position, n, taps, uFarLayers.x, uFarShadow, uFarViewProj, uFarCenter);
    if (uFarPrev.x > 0.001) {
        float previous = farShadowLayer(position, n, taps, uFarLayers.y, uFarPrev, uFarPrevViewProj, uFarPrevCenter);
        s = mix(s, previous, uFarPrev.x);
    }
    return s;
}

// --- the cheap lookup ---

// Whether the sun reaches a point that may lie off screen (probe captures, water).
float shadowAt(vec3 position, vec3 n) {
    if (uVsm) {
        return vsmShadow(position, n, 4);
    }
    for (int c = 0; c < 4; ++c) {
        vec4 sphere = uCascadeSphere[c];
        if (length(position - sphere.xyz) > 0.98 * sphere.w) {
            continue;
        }
        float size = shadowMapSize();
        float texel = 2.0 * sphere.w / size;
        vec3 s = shadowMapCoord(uCascadeViewProj[c], position + n * 2.5 * texel);
        float sum = 0.0;
        for (int i = 0; i < 4; ++i) {
            vec2 offset = vec2((i & 1) == 0 ? -0.5 : 0.5, (i & 2) == 0 ? -0.5 : 0.5) / size;
            sum += texture(uShadowCmp, vec4(s.xy + offset, float(c), s.z - 0.0005));
        }
        return sum * 0.25;
    }
    return farShadowAt(position, n, 1);
}
)";

const char kCaptureCommon[] = R"(#define MAX_CAPTURES 8
uniform int uCaptureCount;
uniform vec4 uCaptureCenter[MAX_CAPTURES];
uniform vec4 uCaptureExtent[MAX_CAPTURES];
uniform float uCaptureLayer[MAX_CAPTURES];
uniform samplerCubeArray uCaptures;
uniform float uCaptureMips;

// The reflection captures over the sky for a reflected direction R.
vec3 captureSpecular(vec3 position, vec3 R, float roughness, vec3 sky) {
    vec3 color = vec3(0.0);
    float weightSum = 0.0;
    int count = min(uCaptureCount, MAX_CAPTURES);
    for (int i = 0; i < count; ++i) {
        vec3 centre = uCaptureCenter[i].xyz;
        vec3 halfSize = uCaptureExtent[i].xyz;
        vec3 q = abs(position - centre) - halfSize;
        float inside = -max(q.x, max(q.y, q.z));
        if (inside <= 0.0) {
            continue;
        }
        float weight = clamp(inside / max(uCaptureCenter[i].w, 0.01), 0.0, 1.0) * (1.0 - weightSum);
        vec3 rr = R + 0.000001;
        vec3 t3 = max((centre + halfSize - position) / rr, (centre - halfSize - position) / rr);
        float t = min(t3.x, min(t3.y, t3.z));
        vec3 direction = mix(position + t * R - centre, R, roughness * roughness);
        color += textureLod(uCaptures, vec4(direction, uCaptureLayer[i]), roughness * uCaptureMips).rgb *
                 uCaptureExtent[i].w * weight;
        weightSum += weight;
        if (weightSum > 0.999) {
            break;
        }
    }
    return color + sky * (1.0 - weightSum);
}
)";

} // namespace RendererShaders
