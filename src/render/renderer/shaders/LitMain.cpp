// The lit stage's main(): the surface (material or graph, maps, paint,
// damage, landscape, grass, patterns, normal maps, decals, weather), the
// shading-model preparation and the debug views, then the light (sun, local
// lights, sky and probe light, reflections) and the four outputs.
//
// Order of operations: cut-out first (before any derivative-heavy work), the
// geometric normal Ng is kept before any normal map so that shadow lookups
// and triplanar weights of neighbouring pixels agree; view modes that show a
// surface property stop before the light, those that show a part of the
// light stop after it. Every output is written on every path that does not
// discard, so attachment 3 marks exactly the covered pixels.

#include "render/renderer/shaders/RendererShaders.h"

#include <string>

namespace RendererShaders {
namespace {

const char kLitMain[] = R"(
// Channel `channel` of the baked shadow mask.
float shadowMaskChannel(float channel) {
    return texture(uShadowMask, vUV1)[int(clamp(channel, 0.0, 3.0) + 0.5)];
}

void applyDecals(vec3 position, vec3 Ng, inout vec3 albedo, inout float roughness, inout float metalness,
                 inout vec3 N) {
    vec3 dpx = dFdx(position);
    vec3 dpy = dFdy(position);
    int count = min(uDecalCount, 16);
    for (int i = 0; i < count; ++i) {
        mat4 inv = uDecalInv[i];
        vec3 lp = (inv * vec4(position, 1.0)).xyz;
        if (any(greaterThan(abs(lp), vec3(0.5)))) {
            continue;
        }
        vec3 axisX = normalize(vec3(inv[0][0], inv[1][0], inv[2][0]));
        vec3 axisUp = normalize(vec3(inv[0][1], inv[1][1], inv[2][1]));
        vec3 axisZ = normalize(vec3(inv[0][2], inv[1][2], inv[2][2]));
        float fade = smoothstep(0.15, 0.5, dot(Ng, axisUp)) * (1.0 - smoothstep(0.35, 0.5, abs(lp.y)));
        if (fade <= 0.0) {
            continue;
        }
        vec3 tc = vec3(lp.x + 0.5, lp.z + 0.5, uDecalParams[i].x);
        vec2 gx = (mat3(inv) * dpx).xz;
        vec2 gy = (mat3(inv) * dpy).xz;
        vec4 decal = textureGrad(uDecalAlbedo, tc, gx, gy);
        vec4 surface = textureGrad(uDecalSurface, tc, gx, gy);
        float opacity = uDecalParams[i].y;
        float k = decal.a * fade * opacity;
        albedo = mix(albedo, decal.rgb, k);
        roughness = mix(roughness, surface.z, k);
        metalness = mix(metalness, 0.0, k);
        vec2 bend = (2.0 * surface.xy - 1.0) * uDecalParams[i].z;
        N = normalize(N + (axisX * bend.x + axisZ * bend.y) * fade * opacity);
        float wet = surface.w * fade * opacity;
        albedo *= mix(1.0, 0.42, wet);
        roughness = mix(roughness, 0.07, wet * wet);
        N = normalize(mix(N, axisUp, 0.95 * wet));
    }
}

void applyWeather(vec3 position, vec3 Ng, inout vec3 albedo, inout float roughness, inout float metalness,
                  inout vec3 N) {
    if (uWeather.w <= 0.5) {
        return;
    }
    float facing = smoothstep(0.25, 0.9, Ng.y);
    float wet = uWeather.x * mix(0.45, 1.0, facing) * (1.0 - 0.6 * metalness);
    albedo *= mix(1.0, 0.62, wet);
    roughness = mix(roughness, max(0.35 * roughness, 0.08), wet);
    float flatness = smoothstep(0.92, 0.99, Ng.y);
    float puddle = uWeather.x * uWeather.z * flatness *
                   smoothstep(0.52, 0.62, 0.75 * smNoise(position * vec3(0.32, 0.0, 0.32) + vec3(0.0, 7.0, 0.0)) +
                                              0.25 * smNoise(1.3 * position));
    albedo *= mix(1.0, 0.55, puddle);
    roughness = mix(roughness, 0.07, puddle);
    N = normalize(mix(N, Ng, puddle));
    float snow = uWeather.y * smoothstep(0.3, 0.75, Ng.y) *
                 smoothstep(0.25, 0.45, 0.4 * smNoise(1.7 * position) + 0.8 * uWeather.y);
    albedo = mix(albedo, vec3(0.86, 0.89, 0.93), snow);
    roughness = mix(roughness, 0.72, snow);
    metalness = mix(metalness, 0.0, snow);
    N = normalize(mix(N, Ng, 0.8 * snow));
}

// Whiteout blend of the three projected normal-map texels.
vec3 triplanarNormal(vec3 N, vec3 tp, vec3 w) {
#ifndef MATERIAL_GRAPH
    vec3 nx = normalTexel(texture(uNormalMap, tp.zy));
    vec3 ny = normalTexel(texture(uNormalMap, tp.xz));
    vec3 nz = normalTexel(texture(uNormalMap, tp.xy));
    nx.xy *= uNormalScale;
    ny.xy *= uNormalScale;
    nz.xy *= uNormalScale;
    vec3 tx = vec3(nx.xy + N.zy, abs(nx.z) * N.x);
    vec3 ty = vec3(ny.xy + N.xz, abs(ny.z) * N.y);
    vec3 tz = vec3(nz.xy + N.xy, abs(nz.z) * N.z);
    return normalize(tx.zyx * w.x + ty.xzy * w.y + tz.xyz * w.z);
#else
    return N;
#endif
}

// Debug colour of the map that holds the sun's shadow of a point.
vec3 cascadeViewColor(vec3 position) {
    if (uVsm) {
        return vec3(0.5);
    }
    float depth = viewDepthOf(position);
    if (depth < uCascadeSplits.x) {
        return vec3(1.0, 0.0, 0.0);
    }
    if (depth < uCascadeSplits.y) {
        return vec3(0.0, 1.0, 0.0);
    }
    if (depth < uCascadeSplits.z) {
        return vec3(0.0, 0.0, 1.0);
    }
    if (depth < uCascadeSplits.w) {
        return vec3(1.0, 1.0, 0.0);
    }
    if (uFarShadow.x > 0.5 && length(position.xz - uFarCenter.xz) < uFarShadow.y) {
        return vec3(0.6, 0.2, 0.9);
    }
    return vec3(0.6);
}

vec3 vsmPageViewColor(vec3 position) {
    if (!uVsm) {
        return vec3(0.5);
    }
    int level = vsmFind(position);
    if (level < 0) {
        return vec3(1.0, 0.0, 0.0);
    }
    const vec3 colors[8] = vec3[8](vec3(0.2, 0.8, 0.3), vec3(0.2, 0.5, 0.95), vec3(0.95, 0.85, 0.2),
                                   vec3(0.9, 0.45, 0.15), vec3(0.7, 0.3, 0.9), vec3(0.2, 0.85, 0.85),
                                   vec3(0.95, 0.4, 0.6), vec3(0.6, 0.6, 0.6));
    vec3 c = colors[level & 7] * (level >= 8 ? 0.55 : 1.0);
    vec2 f = fract(vsmWindowPos(vsmLightPos(position), level));
    if (any(lessThan(f, vec2(0.03))) || any(greaterThan(f, vec2(0.97)))) {
        c *= 0.6;
    }
    return c;
}

vec3 lightmapDensityColor(vec3 N) {
    float shade = 0.55 + 0.45 * max(dot(N, normalize(vec3(0.3, 0.8, 0.5))), 0.0);
    if (!uLightmapped) {
        return vec3(0.32) * shade;
    }
    float r = clamp(log2(max(uLightmapDensity, 1e-6) / max(uLightmapIdeal, 1e-6)), -1.0, 1.0);
    vec3 c = r < 0.0 ? mix(vec3(0.1, 0.85, 0.2), vec3(0.15, 0.3, 1.0), -r) : mix(vec3(0.1, 0.85, 0.2), vec3(1.0, 0.15, 0.1), r);
    vec2 cell = floor(vUV1 * uLightmapSize);
    float checker = mod(cell.x + cell.y, 2.0) < 0.5 ? 0.8 : 1.0;
    return c * checker * shade;
}

void writeDebug(vec3 color, float alpha) {
    oColor = vec4(color, alpha);
    oSpec = vec4(0.0);
    oDiffuse = vec4(0.0);
    oIrradiance = vec4(0.0, 0.0, 0.0, 1.0);
}

//@KG_FRAGMENT@ material graph declarations and materialGraph() go here
void main() {
    vec3 position = vWorldPos;
#ifdef MATERIAL_GRAPH
    KGOut graph = materialGraph();
#ifdef MATERIAL_MASKED
    if (graph.mask < KG_CUTOFF) {
        discard;
    }
#endif
#else
    if (uMasked && texture(uAlbedo, vUV).a < uAlphaCutoff) {
        discard;
    }
#endif

    vec3 N = normalize(vNormal);
    if (!gl_FrontFacing) {
        N = -N;
    }
    vec3 Ng = N;
    vec3 V = normalize(uCameraPos - position);
    vec2 screenUV = gl_FragCoord.xy / uScreenSize;
    vec3 albedo = uBaseColor.rgb;
    float opacity = uBaseColor.a;
    vec3 emissive = uEmissive;
    vec3 tp = position * uTiling * 0.5;
    vec3 triW = triWeights(Ng);
    vec2 suv = vUV * uTiling;
    float metalness;
    float roughness;
    float materialAO = 1.0;
    float rockWeight = 0.0;
    mat3 frame = cotangentFrame(Ng, position, vUV);
    vec3 fwN = fwidth(N);
    vec3 fwP = fwidth(position);

#ifdef MATERIAL_GRAPH
    albedo = max(graph.baseColor, vec3(0.0));
    opacity = clamp(graph.opacity, 0.0, 1.0);
    emissive = max(graph.emissive, vec3(0.0));
    metalness = clamp(graph.metallic, 0.0, 1.0);
    roughness = clamp(graph.roughness, 0.045, 1.0);
    materialAO = clamp(graph.ao, 0.0, 1.0);
#ifdef MATERIAL_NORMAL
    N = normalize(frame * graph.normal);
#endif
    albedo = paintedAlbedo(albedo, position, Ng);
#else
    if (uHasTexture) {
        vec4 texel = uWorldAligned ? triSample(uAlbedo, tp, triW) : texture(uAlbedo, suv);
        albedo *= texel.rgb;
        opacity *= texel.a;
    }
    if (uHasEmissiveMap) {
        emissive *= texture(uEmissiveMap, uEmissiveMapUV1 ? vUV1 : suv).rgb;
    }
    albedo = paintedAlbedo(albedo, position, Ng);
    if (vDamage > 0.0) {
        albedo *= 1.0 - 0.82 * cracks(position, Ng, vDamage);
    }
    if (uWorldGrid) {
        albedo = worldGrid(position, Ng, albedo);
    }
    metalness = clamp(uMetallic, 0.0, 1.0);
    roughness = clamp(uRoughness, 0.045, 1.0);
    if (uLandscape) {
        landscapeMaterial(position, Ng, albedo, roughness, N, rockWeight);
    }
#endif
    if (uGrass) {
        albedo *= (0.75 + 0.5 * fbm2(position.xz * 0.25)) * (0.85 + 0.3 * vUV.x) * mix(0.6, 1.0, smoothstep(0.0, 0.7, vUV.y));
        roughness = 0.85;
    }
#ifndef MATERIAL_GRAPH
    if (uHasORM) {
        vec4 orm = uWorldAligned ? triSample(uORMMap, tp, triW) : texture(uORMMap, suv);
        roughness = clamp(roughness * orm.g, 0.045, 1.0);
        metalness = clamp(metalness * orm.b, 0.0, 1.0);
        if (uORMOcclusion) {
            materialAO = orm.r;
        }
    }
    if (uHasAOMap) {
        materialAO *= texture(uAOMap, uAOMapUV1 ? vUV1 : suv).r;
    }
    if (uPattern > 0) {
        applyPattern(albedo, emissive, metalness, roughness);
    }
    if (uHasNormalMap) {
        if (uWorldAligned) {
            N = triplanarNormal(N, tp, triW);
        } else {
            vec3 t = normalTexel(texture(uNormalMap, suv));
            t.xy *= uNormalScale;
            N = normalize(cotangentFrame(N, position, suv) * t);
        }
    }
#endif
    applyDecals(position, Ng, albedo, roughness, metalness, N);
    applyWeather(position, Ng, albedo, roughness, metalness, N);
    roughness = clamp(roughness, 0.045, 1.0);
    metalness = clamp(metalness, 0.0, 1.0);

    // Shading-model preparation.
    int model = uShadingModel;
    vec3 Nd = N;
    float curvature = 0.0;
    vec3 strand = vec3(0.0, 1.0, 0.0);
    if (model == 1) {
        curvature = length(fwN) / max(length(fwP), 1e-6) * 0.004 * max(uSubsurface, 0.0);
        if (uShadingParams.x > 0.0) {
            N = skinPores(N, vLocal, uShadingParams.x);
        }
    } else if (model == 2) {
        albedo = eyeAlbedo(albedo, N, V, frame);
        roughness = 0.07;
        metalness = 0.0;
    } else if (model == 3) {
        strand = normalize(frame[1]);
        metalness = 0.0;
    }

    // View modes that show the surface.
    float outAlpha = uBlend ? opacity : 1.0;
    if (uViewMode == 1 || uViewMode == 4) {
        writeDebug(albedo + emissive, outAlpha);
        return;
    }
    if (uViewMode == 5) {
        writeDebug(N * 0.5 + 0.5, 1.0);
        return;
    }
    if (uViewMode == 2) {
        albedo = vec3(0.5);
        metalness = 0.0;
    } else if (uViewMode == 3) {
        albedo = uClusterLod ? vTint.rgb : uDebugColor;
        metalness = 0.0;
        roughness = 0.7;
    } else if (uViewMode >= 10 && uViewMode <= 12) {
        vec3 c = vTint.rgb;
        if (uViewMode == 11) {
            float h = fract(sin(float(gl_PrimitiveID) * 12.9898 + dot(c, vec3(78.233, 37.719, 11.131))) * 43758.5453);
            c = 0.35 + 0.65 * fract(vec3(h, h * 7.13, h * 13.7));
        }
        writeDebug((uClusterLod ? c : vec3(0.18)) * (0.3 + 0.7 * max(dot(N, V), 0.0)), 1.0);
        return;
    } else if (uViewMode == 20) {
        writeDebug(albedo, 1.0);
        return;
    } else if (uViewMode == 21) {
        writeDebug(vec3(pow(roughness, 2.2)), 1.0);
        return;
    } else if (uViewMode == 22) {
        writeDebug(vec3(pow(metalness, 2.2)), 1.0);
        return;
    }
#ifdef MATERIAL_UNLIT
    if (uViewMode == 0) {
        writeDebug(emissive, outAlpha);
        return;
    }
#endif

    // --- light ---
    vec3 diffuseColor = albedo * (1.0 - metalness);
    vec3 f0 = mix(vec3(0.04), albedo, metalness);
#ifdef MATERIAL_GRAPH
    f0 = mix(vec3(0.08 * clamp(graph.specular, 0.0, 1.0)), albedo, metalness);
#else
    if (uLandscape) {
        f0 = mix(vec3(0.08 * uLandSpecular), albedo, metalness);
    }
#endif
    if (model == 1) {
        f0 = vec3(0.028);
    } else if (model == 2) {
        f0 = vec3(0.025);
    } else if (model == 3) {
        f0 = vec3(0.0465);
    }
    float a = roughness * roughness;
    float NoV = max(dot(N, V), 0.0001);
    float ao = (uBlend ? 1.0 : texture(uAO, screenUV).r) * materialAO * vCanopy;

    vec3 direct = vec3(0.0);
    vec3 L = uSunDir;
    float NoL = dot(N, L);
    if (any(greaterThan(uSunColor, vec3(0.0)))) {
        float clouds = cloudShadow(position);
        if (model != 0 || NoL > 0.0) {
            float shadow = uShadows ? sunShadow(position, Ng, max(dot(Ng, L), 0.0)) : 1.0;
            if (uLightmapped && uSunBake > -0.5 && uSunBake < 3.5) {
                shadow = min(shadow, shadowMaskChannel(uSunBake));
            }
            if (uContactShadows && shadow > 0.01) {
                shadow *= contactShadow(position + 0.01 * Ng, L);
            }
            shadow *= clouds;
            if (uLightmapped && uSunBake > 3.5) {
                shadow = 0.0;
            }
            if (model != 0) {
                direct += shadeModel(model, N, Nd, V, L, albedo, roughness, f0, curvature, strand) * uSunColor * shadow;
            } else {
                vec3 H = normalize(V + L);
                vec3 F = F_Schlick(f0, dot(V, H));
                vec3 specular = D_GGX(max(dot(N, H), 0.0), a) * V_SmithGGXCorrelated(NoV, NoL, a) * F;
                vec3 diffuse = diffuseColor / PI * (1.0 - F);
                direct += (diffuse + specular) * uSunColor * NoL * shadow;
            }
        }
        if (model == 1 && uShadingParams.y > 0.0 && uShadows) {
            float back = clamp(-dot(Nd, L), 0.0, 1.0);
            if (back > 0.0) {
                float mm = 1000.0 * sunThickness(position - 0.003 * Ng);
                direct += diffuseColor * skinProfile(mm) * uSubsurfaceColor * uShadingParams.y * back * uSunColor * clouds / PI;
            }
        }
        if (uTranslucency > 0.0) {
            float back = -NoL;
            float leafShadow = uShadows ? sunShadow(position, -Ng, max(back, 0.05)) : 0.35;
            float wrap = clamp((back + 0.35) / 1.35, 0.0, 1.0);
            float through = 0.85 * wrap + 0.6 * pow(clamp(-dot(V, L), 0.0, 1.0), 4.0);
            direct += albedo * vec3(1.45, 1.05, 0.36) * uSunColor * through * uTranslucency * leafShadow * clouds / PI;
        }
        if (uGrass) {
            float back = pow(clamp(-dot(V, L), 0.0, 1.0), 3.0);
            float grassShadow = uShadows ? sunShadow(position, vec3(0.0, 1.0, 0.0), 1.0) : 1.0;
            direct += albedo * uSunColor * (0.08 + 0.35 * back) * vUV.y * grassShadow;
        }
    }

    int localCount = min(uLocalCount, MAX_LOCAL_LIGHTS);
    for (int i = 0; i < localCount; ++i) {
        vec3 toL = uLocalPos[i].xyz - position;
        float d2 = max(dot(toL, toL), 0.0001);
        float r = uLocalPos[i].w;
        float window = clamp(1.0 - (d2 / (r * r)) * (d2 / (r * r)), 0.0, 1.0);
        bool rect = localIsRect(i);
        if (rect && dot(toL, uLocalSpot[i].xyz) >= 0.0) {
            continue;
        }
        float attenuation = rect ? window * window : window * window / (d2 + 1.0);
        if (attenuation <= 0.0) {
            continue;
        }
        float dist = sqrt(d2);
        vec3 Li = toL / dist;
        if (uLightmapped && uLocalAxisX[i].w > 3.5) {
            continue;
        }
        attenuation *= localShape(i, Li) * lightFunction(i, Li);
        if (attenuation <= 0.0) {
            continue;
        }
        float bake = uLocalAxisX[i].w;
        if (uLightmapped && bake > -0.5 && bake < 3.5) {
            attenuation *= shadowMaskChannel(bake);
        } else if (uLocalColor[i].w >= 0.0) {
            attenuation *= localShadow(int(uLocalColor[i].w + 0.5), position + N * 0.02 * dist / r * 4.0 - uLocalPos[i].xyz, r,
                                       uLocalParams[i].y);
        }
        if (uLocalContact && uLocalParams[i].w > 0.0) {
            attenuation *= contactShadowLen(position + 0.01 * Ng, Li, uLocalParams[i].w);
        }
        if (attenuation <= 0.0) {
            continue;
        }
        vec3 lightColor = uLocalColor[i].rgb;
        float NoLi = dot(N, Li);
        if (uTranslucency > 0.0 && !rect) {
            direct += albedo * vec3(1.45, 1.05, 0.36) * lightColor * attenuation * clamp((-NoLi + 0.35) / 1.35, 0.0, 1.0) *
                      0.85 * uTranslucency / PI;
        }
        if (model != 0 && !rect) {
            direct += shadeModel(model, N, Nd, V, Li, albedo, roughness, f0, curvature, strand) * lightColor * attenuation;
            continue;
        }
        float irradianceFactor = max(NoLi, 0.0);
        vec3 Ls = Li;
        float specularFactor = 1.0;
        float normalisation = 1.0;
        vec3 Rr = reflect(-V, N);
        if (rect) {
            vec3 n = uLocalSpot[i].xyz;
            vec3 X = uLocalAxisX[i].xyz;
            vec3 Y = uLocalAxisY[i].xyz;
            vec3 c = uLocalPos[i].xyz;
            irradianceFactor = rectIrradiance(i, position, N);
            float rn = dot(Rr, n);
            vec3 P;
            if (rn < -0.001) {
                P = position + Rr * (dot(c - position, n) / rn);
            } else {
                P = position + Rr * max(dot(c - position, Rr), 0.0);
            }
            float hx = length(X);
            float hy = length(Y);
            vec3 ux = X / max(hx, 1e-6);
            vec3 uy = Y / max(hy, 1e-6);
            vec3 rel = P - c;
            P = c + ux * clamp(dot(rel, ux), -hx, hx) + uy * clamp(dot(rel, uy), -hy, hy);
            vec3 toP = P - position;
            float dp2 = max(dot(toP, toP), 1e-8);
            Ls = toP * inversesqrt(dp2);
            float a2 = clamp(a + sqrt(4.0 * hx * hy / PI) / (2.0 * sqrt(dp2)), 0.0, 1.0);
            normalisation = (a / max(a2, 1e-6)) * (a / max(a2, 1e-6));
            specularFactor = max(-dot(Ls, n), 0.0) / dp2;
        } else if (uLocalParams[i].y > 0.0) {
            float radius = uLocalParams[i].y;
            vec3 t = dot(toL, Rr) * Rr - toL;
            vec3 closest = toL + t * clamp(radius / max(length(t), 1e-6), 0.0, 1.0);
            Ls = normalize(closest);
            float a2 = clamp(a + radius / (2.0 * dist), 0.0, 1.0);
            normalisation = (a / max(a2, 1e-6)) * (a / max(a2, 1e-6));
        }
        vec3 H = normalize(V + Ls);
        float NoLs = max(dot(N, Ls), 0.0);
        vec3 F = F_Schlick(f0, dot(V, H));
        vec3 specular = D_GGX(max(dot(N, H), 0.0), a) * V_SmithGGXCorrelated(NoV, NoLs, a) * F * normalisation;
        vec3 diffuse = diffuseColor / PI * (1.0 - F);
        direct += (diffuse * irradianceFactor + specular * NoLs * specularFactor) * lightColor * attenuation;
    }

    // Indirect light.
    if (!uDynamic) {
        ao *= capsuleVisibility(position, N);
    }
    vec3 skyAtN = texture(uEnvIrradiance, N).rgb;
    vec3 E = skyAtN;
    float below = (1.0 - N.y) * 0.5;
    if (uShadows && below > 0.2 && any(greaterThan(uGroundSun, vec3(0.0)))) {
        E = max(E - uGroundSun * below * (1.0 - groundSunShare(position, N)), 0.25 * E);
    }
    if (!uGIEnabled && !uGIBaked) {
        vec3 upDown = (texture(uEnvIrradiance, vec3(0.0, 1.0, 0.0)).rgb + texture(uEnvIrradiance, vec3(0.0, -1.0, 0.0)).rgb) * 0.5;
        E = mix(E, upDown, 0.5);
    }
    vec3 irradiance = uLightmapped ? texture(uLightmap, vUV1).rgb : giIrradianceV(position, N, V, E);
    if (uTranslucency > 0.0) {
        irradiance += texture(uEnvIrradiance, -N).rgb * uTranslucency * 0.6;
    }
    vec3 R = reflect(-V, N);
    vec3 sky = textureLod(uEnvSpecular, R, roughness * uEnvMips).rgb;
    vec3 envSpecular = captureSpecular(position, R, roughness, sky);
    vec3 specularWeight = EnvBRDFApprox(f0, roughness, NoV);
    float specularOcclusion = clamp(pow(NoV + ao, exp2(-16.0 * a - 1.0)) - 1.0 + ao, 0.0, 1.0);
    vec3 A = 2.0404 * diffuseColor - 0.3324;
    vec3 B = -4.7951 * diffuseColor + 0.6417;
    vec3 C = 2.7552 * diffuseColor + 0.6903;
    vec3 aoMB = max(vec3(ao), ((A * ao + B) * ao + C) * ao);
    vec3 mirror = envSpecular * specularWeight * specularOcclusion * uReflections;
    vec3 indirect = diffuseColor * irradiance * aoMB * uGI + mirror;
    float selfLight = uAlbedoEmissive;
    if (uSelfLightLocal) {
        selfLight *= clamp(luminance709(irradiance) / max(luminance709(skyAtN), 0.0001), 0.0, 1.0);
    }

    // View modes that show a part of the light.
    if (uViewMode == 6) {
        writeDebug(vec3(ao), 1.0);
        return;
    }
    if (uViewMode == 9) {
        writeDebug(lightmapDensityColor(N), 1.0);
        return;
    }
    if (uViewMode == 8) {
        writeDebug(irradiance * ao * uGI * 0.5, 1.0);
        return;
    }
    if (uViewMode == 23) {
        writeDebug(direct / (1.0 + direct), 1.0);
        return;
    }
    if (uViewMode == 24) {
        writeDebug(mirror / (1.0 + mirror), 1.0);
        return;
    }
    if (uViewMode == 13) {
        writeDebug(vsmPageViewColor(position) * (0.35 + 0.65 * max(dot(N, uSunDir), 0.0)), 1.0);
        return;
    }
    if (uViewMode == 7) {
        writeDebug(cascadeViewColor(position) * (0.35 + 0.65 * max(dot(N, uSunDir), 0.0)), 1.0);
        return;
    }

    vec3 selfLit = albedo * selfLight * uExposureRef;
    oDiffuse = uLightmapped ? vec4(0.0) : vec4(diffuseColor * ao * uGI, 1.0);
    oIrradiance = vec4(irradiance, 1.0);
    if (uBlend) {
        oColor = vec4(direct + indirect - mirror + emissive + selfLit + mirror / max(opacity, 0.05), opacity);
        oSpec = vec4(0.0);
    } else {
        oColor = vec4(direct + indirect + emissive + selfLit, 1.0);
        oSpec = vec4(specularWeight * specularOcclusion * uReflections, roughness);
    }
}
)";

} // namespace

const char* litFragment() {
    static const std::string text = std::string(kLitSurfaceLib) + kLitLandscapeLib + kLitLightingLib + kLitMain;
    return text.c_str();
}

} // namespace RendererShaders
