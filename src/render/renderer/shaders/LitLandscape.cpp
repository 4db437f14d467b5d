// The landscape's surface in the lit stage: up to eight painted layers over
// the bare ground, automatic rock on slopes and snow up high, textured layers
// turned into grain around their mean colour, near detail, the meadow's
// colour play and a relief that bends the normal. Not compiled into material
// graph programs (its samplers' units belong to the graph there).
//
// Layer reads take their mip levels from derivatives of the world position
// taken once, outside the branches that skip weak layers.

#include "render/renderer/shaders/RendererShaders.h"

namespace RendererShaders {

const char kLitLandscapeLib[] = R"(#ifndef MATERIAL_GRAPH
uniform sampler2D uSplat;
uniform sampler2D uSplat2;
uniform vec4 uLandRect;
uniform float uRockSlope;
uniform float uSnowHeight;
uniform float uLayerContrast;
uniform float uLayerNear;
uniform bool uLandscapeFast;
uniform vec4 uColorMapRect;
uniform bool uHasColorMap;
uniform sampler2D uColorMap;
uniform int uLandLayers;
uniform vec3 uLayerColor[8];
uniform float uLayerTiling[8];
uniform float uLayerRough[8];
uniform float uLayerTexColor[8];
uniform vec3 uLayerMean[8];
uniform sampler2DArray uLayerArray;
uniform float uLandSpecular;

vec3 landDx;
vec3 landDy;

// Layer i at world plane coordinates p (derivatives dpx, dpy) scaled by s and offset.
vec3 layerRead(int i, vec2 p, vec2 dpx, vec2 dpy, float s, vec2 offset) {
    return textureGrad(uLayerArray, vec3(p * s + offset, float(i)), dpx * s, dpy * s).rgb;
}

vec3 layerReadXZ(int i, vec3 wp, float s, vec2 offset) {
    return layerRead(i, wp.xz, landDx.xz, landDy.xz, s, offset);
}

vec3 layerReadTri(int i, vec3 wp, vec3 w, float s, vec2 offset) {
    return layerRead(i, wp.zy, landDx.zy, landDy.zy, s, offset) * w.x + layerRead(i, wp.xz, landDx.xz, landDy.xz, s, offset) * w.y +
           layerRead(i, wp.xy, landDx.xy, landDy.xy, s, offset) * w.z;
}

// A texel as grain around the layer's mean colour.
vec3 layerGrain(int i, vec3 texel) {
    vec3 mean = uLayerMean[i];
    float meanLum = max(luminance709(mean), 1e-4);
    float lum = luminance709(texel);
    float ratio = clamp(lum / meanLum, 0.3, 2.2);
    vec3 grain = vec3(ratio);
    if (!uLandscapeFast) {
        vec3 tint = clamp((texel / max(lum, 1e-4)) / max(mean / meanLum, vec3(1e-4)), vec3(0.6), vec3(1.6));
        grain *= mix(vec3(1.0), tint, 0.35);
    }
    return mix(vec3(1.0), grain, uLayerContrast);
}

// Modifies albedo, roughness and N for a landscape at world position wp with geometric normal geoN.
void landscapeMaterial(vec3 wp, vec3 geoN, inout vec3 albedo, inout float roughness, inout vec3 N, out float rockWeight) {
    landDx = dFdx(wp);
    landDy = dFdy(wp);
    vec2 xz = wp.xz;
    vec2 suv = (xz - uLandRect.xy) / uLandRect.z;
    vec4 w = texture(uSplat, suv);
    vec4 w2 = uLandLayers > 4 ? texture(uSplat2, suv) : vec4(0.0);
    float bare = max(1.0 - dot(w, vec4(1.0)) - dot(w2, vec4(1.0)), 0.0);

    float slope = 1.0 - geoN.y;
    float rock = smoothstep(uRockSlope - 0.08, uRockSlope + 0.08, slope + (fbm2(0.15 * xz) - 0.5) * 0.15);
    float snow = smoothstep(uSnowHeight - 4.0, uSnowHeight + 4.0, wp.y - uLandRect.w + (fbm2(0.05 * xz) - 0.5) * 8.0) *
                 (1.0 - 0.7 * rock);
    w.r *= 1.0 - rock;
    w.b *= 1.0 - rock;
    w2 *= 1.0 - rock;
    bare *= 1.0 - rock;
    w.g = max(w.g, rock);
    w.a = max(w.a, snow);
    float total = max(dot(w, vec4(1.0)) + dot(w2, vec4(1.0)) + bare, 0.001);
    w /= total;
    w2 /= total;
    bare /= total;
    float W[8];
    W[0] = w.r;
    W[1] = w.g;
    W[2] = w.b;
    W[3] = w.a;
    W[4] = w2.r;
    W[5] = w2.g;
    W[6] = w2.b;
    W[7] = w2.a;

    int layers = clamp(uLandLayers, 0, 8);
    bool textured = uHasColorMap;
    for (int i = 0; i < layers; ++i) {
        textured = textured || uLayerTiling[i] > 0.0;
    }
    float na = fbm2(0.35 * xz);
    float nb = fbm2(2.1 * xz);

    vec3 base = uLayerColor[0] * bare;
    for (int i = 0; i < 8; ++i) {
        base += uLayerColor[i] * W[i];
    }

    if (!textured) {
        vec3 grass = uLayerColor[0] * (0.75 + 0.5 * na) * (0.9 + 0.2 * nb);
        vec3 rockColor = uLayerColor[1] * (0.7 + 0.6 * fbm2(0.8 * vec2(wp.x + wp.z, wp.y)));
        vec3 dirt = uLayerColor[2] * (0.8 + 0.4 * nb);
        albedo = grass * (W[0] + bare) + rockColor * W[1] + dirt * W[2] + uLayerColor[3] * W[3];
        for (int i = 4; i < 8; ++i) {
            albedo += uLayerColor[i] * (0.85 + 0.3 * nb) * W[i];
        }
    } else {
        vec3 triW = triWeights(geoN);
        vec3 grain[8];
        vec3 firstGrain[8];
        vec3 texel[8];
        for (int i = 0; i < 8; ++i) {
            grain[i] = vec3(1.0);
            firstGrain[i] = vec3(1.0);
            texel[i] = vec3(0.0);
            float tiling = uLayerTiling[i];
            if (i >= layers || tiling <= 0.0) {
                continue;
            }
            float s = 1.0 / tiling;
            if (i == 1) {
                texel[i] = layerReadTri(i, wp, triW, s, vec2(0.0));
                grain[i] = layerGrain(i, texel[i]);
            } else if (i == 0 || i == 2) {
                texel[i] = layerReadXZ(i, wp, s, vec2(0.0));
                grain[i] = layerGrain(i, texel[i]);
                if (!uLandscapeFast) {
                    float scale2 = i == 0 ? 2.517 : 2.31;
                    float offset2 = i == 0 ? 0.37 : 0.61;
                    grain[i] *= mix(vec3(1.0), layerGrain(i, layerReadXZ(i, wp, s * scale2, vec2(offset2))), 0.6);
                }
            } else if (i == 3) {
                texel[i] = layerReadXZ(i, wp, s, vec2(0.0));
                grain[i] = layerGrain(i, texel[i]);
            } else if (W[i] > 0.002) {
                texel[i] = layerReadXZ(i, wp, s, vec2(0.0));
                grain[i] = layerGrain(i, texel[i]);
                if (!uLandscapeFast) {
                    grain[i] *= mix(vec3(1.0), layerGrain(i, layerReadXZ(i, wp, s * 2.41, vec2(0.19 * float(i)))), 0.6);
                }
            }
            firstGrain[i] = layerGrain(i, texel[i]);
        }

        float nearK = uLayerNear * (1.0 - smoothstep(5.0, 24.0, distance(wp, uCameraPos)));
        if (nearK > 0.003) {
            for (int i = 0; i < 8; ++i) {
                float tiling = uLayerTiling[i];
                if (i >= layers || tiling <= 0.0 || W[i] <= 0.02) {
                    continue;
                }
                float s = 1.0 / (0.23 * tiling);
                vec2 offset = vec2(i == 0 ? 0.11 : (i == 2 ? 0.43 : (i == 3 ? 0.29 : 0.07 * float(i))));
                vec3 nearTexel = i == 1 ? layerReadTri(i, wp, triW, s, vec2(0.0)) : layerReadXZ(i, wp, s, offset);
                grain[i] *= mix(vec3(1.0), layerGrain(i, nearTexel), nearK);
            }
        }

        vec3 detail = vec3(bare);
        for (int i = 0; i < 8; ++i) {
            detail += grain[i] * W[i];
        }
        if (uHasColorMap) {
            vec2 mapUV = uColorMapRect.xy + suv * uColorMapRect.zw;
            base = textureLod(uColorMap, mapUV, 2.0 * smoothstep(0.14, 0.42, slope)).rgb;
        }
        albedo = base * detail;

        bool anyShare = false;
        for (int i = 0; i < 8; ++i) {
            anyShare = anyShare || (i < layers && uLayerTiling[i] > 0.0 && uLayerTexColor[i] > 0.0);
        }
        if (anyShare) {
            vec3 texAlbedo = vec3(0.0);
            vec3 kept = vec3(bare);
            for (int i = 0; i < 8; ++i) {
                float share = (i < layers && uLayerTiling[i] > 0.0) ? clamp(uLayerTexColor[i], 0.0, 1.0) : 0.0;
                texAlbedo += W[i] * share * texel[i] * (grain[i] / max(firstGrain[i], vec3(0.05)));
                kept += grain[i] * W[i] * (1.0 - share);
            }
            albedo = base * kept + texAlbedo;
        }
    }

    float meadow = (W[0] + bare) * smoothstep(0.02, 0.10, base.g - 0.92 * max(base.r, base.b));
    albedo *= 1.0 + meadow * ((na - 0.5) * 0.36 + (nb - 0.5) * 0.10);
    albedo = mix(albedo, albedo * vec3(1.16, 1.04, 0.62), meadow * smoothstep(0.52, 0.78, na) * 0.55);

    roughness = uLayerRough[0] * bare;
    for (int i = 0; i < 8; ++i) {
        roughness += uLayerRough[i] * W[i];
    }
    roughness = clamp(roughness, 0.045, 1.0);

    float f0 = fbm2(3.0 * xz);
    vec2 grad = vec2(fbm2(3.0 * (xz + vec2(0.08, 0.0))) - f0, fbm2(3.0 * (xz + vec2(0.0, 0.08))) - f0) / 0.08;
    N = normalize(N - vec3(grad.x, 0.0, grad.y) * (0.05 + 0.15 * W[1]));
    rockWeight = W[1];
}
#endif
)";

} // namespace RendererShaders
