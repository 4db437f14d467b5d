// GLSL of the depth prepass, the tonemap composite and FXAA.
//
// The prepass fragment stage serves the four prepass programs (plain and
// velocity, mesh and grass): it cuts masked materials out, stores the view-
// space normal with a surface code (1 static, 0.75 moving; the clear leaves 0
// on sky) and, in the velocity variants, the screen motion in uv units.
//
// The tonemap turns the HDR picture into the 8-bit one: bloom and shafts,
// exposure, one of two tonemappers with grading, vignette, chromatic
// aberration, grain, optional contrast-adaptive sharpening and the selection
// outline. FXAA then smooths edges by walking along them.

#include "render/renderer/RendererPrograms.h"

namespace RendererPrograms {

// Declared for the program table; `extern` gives the constants external linkage.
extern const Piece kPrepassFS;
extern const Piece kTonemapFS;
extern const Piece kFxaaFS;
extern const Piece kSceneCaptureTonemapFS;

// A scene capture's HDR picture into its 8-bit texture: the common fit of the
// ACES curve on the exposed colour, then the display gamma.
const Piece kSceneCaptureTonemapFS = {R"(in vec2 vUV;
out vec4 oColor;
uniform sampler2D uScene;
uniform float uExposure;

vec3 acesFit(vec3 x) {
    return clamp(x * (2.51 * x + 0.03) / (x * (2.43 * x + 0.59) + 0.14), 0.0, 1.0);
}

void main() {
    vec3 colour = max(texture(uScene, vUV).rgb, vec3(0.0)) * uExposure;
    oColor = vec4(pow(acesFit(colour), vec3(1.0 / 2.2)), 1.0);
}
)",
                                      false};

const Piece kPrepassFS = {R"(in vec3 vNormal;
in vec2 vUV;
#ifdef VELOCITY
in vec4 vCurClip;
in vec4 vPrevClip;
#endif
uniform mat4 uView;
uniform bool uDynamic;
uniform bool uMoving;
uniform bool uMasked;
uniform float uAlphaCutoff;
uniform sampler2D uAlbedo;
layout(location = 0) out vec4 oNormal;
#ifdef VELOCITY
layout(location = 1) out vec2 oVelocity;
#endif
void main() {
    if (uMasked && texture(uAlbedo, vUV).a < uAlphaCutoff) {
        discard;
    }
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) {
        n = -n;
    }
    oNormal = vec4(normalize(mat3(uView) * n) * 0.5 + 0.5, (uDynamic || uMoving) ? 0.75 : 1.0);
#ifdef VELOCITY
    if (vPrevClip.w <= 1e-5) {
        oVelocity = vec2(4.0);
    } else {
        oVelocity = (vCurClip.xy / vCurClip.w - vPrevClip.xy / vPrevClip.w) * 0.5;
    }
#endif
}
)",
                          false};

const Piece kTonemapFS = {R"(in vec2 vUV;
out vec4 oColor;
uniform sampler2D uScene;
uniform sampler2D uBloom;
uniform sampler2D uMask;
uniform sampler2D uShafts;
uniform sampler2D uAdapted;
uniform float uExposure;
uniform float uSharpen;
uniform float uMaxExposure;
uniform float uMinExposure;
uniform bool uAutoExposure;
uniform float uBloomIntensity;
uniform vec2 uBloomMix;
uniform float uShaftIntensity;
uniform vec3 uShaftColor;
uniform float uVignette;
uniform vec3 uWhiteBalance;
uniform float uSaturation;
uniform float uContrast;
uniform float uGain;
uniform float uGamma;
uniform vec3 uShadowsGain;
uniform vec3 uHighlightsGain;
uniform vec3 uSceneTint;
uniform int uTonemapper;
uniform vec4 uFilm;
uniform float uBlueCorrection;
uniform float uExpandGamut;
uniform float uChromatic;
uniform float uGrain;
uniform float uTime;
uniform bool uSelection;
uniform int uViewMode;

// Matrices are given by their rows: transpose(mat3(rows)) applies them.
const mat3 kSrgbToAp1 = transpose(mat3(0.6131914784, 0.3395120888, 0.0473663312, 0.0702069045, 0.9163358171,
    0.0134500113, 0.0206188714, 0.1095672943, 0.8696067475));
const mat3 kAp1ToSrgb = transpose(mat3(1.7047909233, -0.6216896651, -0.0832421766, -0.1302635696, 1.1408284319,
    -0.0105496513, -0.0240088270, -0.1289996262, 1.1532480163));
const mat3 kAp1ToAp0 = transpose(mat3(0.6954522414, 0.1406786965, 0.1638690622, 0.0447945634, 0.8596711185,
    0.0955343181, -0.0055258825, 0.0040252103, 1.0015006722));
const mat3 kAp0ToAp1 = transpose(mat3(1.4514393161, -0.2365107469, -0.2149285693, -0.0765537734, 1.1762296998,
    -0.0996759264, 0.0083161484, -0.0060324498, 0.9977163014));
const mat3 kExpand = transpose(mat3(1.3701990677, -0.3292050545, -0.0636683003, -0.0834471444, 1.0971184547,
    -0.0108618772, -0.0257998089, -0.0986568220, 1.2039828792));
const mat3 kBlue = transpose(mat3(0.9386393778, 0.0, 0.0613606221, 0.0, 0.8307941329, 0.1692058670, 0.0, 0.0, 1.0));
const mat3 kBlueInverse = transpose(mat3(1.0653748755, 0.0000014467, -0.0653710053, -0.0000003456, 1.2036635245,
    -0.2036677200, 0.0, 0.0, 0.9999996001));
const vec3 kAp1Luma = vec3(0.2722287168, 0.6740817658, 0.0536895174);
const vec3 kRec709 = vec3(0.2126, 0.7152, 0.0722);

float maxOf(vec3 c) { return max(c.r, max(c.g, c.b)); }
vec3 compress(vec3 x) { return x / (1.0 + maxOf(x)); }
vec3 expand(vec3 y) { return y / max(1.0 - maxOf(y), 0.0001); }

vec3 sharpened(vec2 uv) {
    vec2 texel = 1.0 / vec2(textureSize(uScene, 0));
    vec3 c = compress(max(texture(uScene, uv).rgb, vec3(0.0)));
    vec3 u = compress(max(texture(uScene, uv + vec2(0.0, texel.y)).rgb, vec3(0.0)));
    vec3 d = compress(max(texture(uScene, uv - vec2(0.0, texel.y)).rgb, vec3(0.0)));
    vec3 l = compress(max(texture(uScene, uv - vec2(texel.x, 0.0)).rgb, vec3(0.0)));
    vec3 r = compress(max(texture(uScene, uv + vec2(texel.x, 0.0)).rgb, vec3(0.0)));
    vec3 mn = min(c, min(min(u, d), min(l, r)));
    vec3 mx = max(c, max(max(u, d), max(l, r)));
    vec3 amount = sqrt(clamp(min(mn, 1.0 - mx) / max(mx, vec3(0.0001)), 0.0, 1.0));
    vec3 weight = amount * (-1.0 / mix(8.0, 5.0, clamp(uSharpen, 0.0, 1.0))) * smoothstep(0.0, 0.1, uSharpen);
    vec3 s = (c + (u + d + l + r) * weight) / (1.0 + 4.0 * weight);
    return expand(clamp(s, 0.0, 0.9999));
}

vec3 correct(vec3 c, float luma, float saturation, float contrast, float gamma, vec3 gain) {
    c = max(mix(vec3(luma), c, saturation), 0.0);
    c = pow(c / 0.18, vec3(contrast)) * 0.18;
    c = pow(c, vec3(1.0 / gamma));
    return c * gain;
}

float sigmoidShaper(float x) {
    float t = max(1.0 - abs(x / 2.0), 0.0);
    float y = 1.0 + sign(x) * (1.0 - t * t);
    return y / 2.0;
}

vec3 filmic(vec3 colour) {
    vec3 ap1 = kSrgbToAp1 * (colour * uWhiteBalance);
    // Gamut expansion.
    float luma = dot(ap1, kAp1Luma);
    vec3 chroma = ap1 / max(luma, 0.000001);
    float d = dot(chroma - 1.0, chroma - 1.0);
    float e = (1.0 - exp2(-4.0 * d)) * (1.0 - exp2(-4.0 * uExpandGamut * luma * luma));
    ap1 = mix(ap1, kExpand * ap1, e);
    // Grading.
    luma = dot(ap1, kAp1Luma);
    vec3 shadows = correct(ap1, luma, uSaturation, uContrast, uGamma, uGain * uShadowsGain);
    vec3 mid = correct(ap1, luma, uSaturation, uContrast, uGamma, vec3(uGain));
    vec3 highs = correct(ap1, luma, uSaturation, uContrast, uGamma, uGain * uHighlightsGain);
    float ws = 1.0 - smoothstep(0.0, 0.09, luma);
    float wh = smoothstep(0.5, 1.0, luma);
    ap1 = shadows * ws + mid * (1.0 - ws - wh) + highs * wh;
    ap1 = mix(ap1, kBlue * ap1, uBlueCorrection);
    // The curve, in AP0 first.
    vec3 ap0 = kAp1ToAp0 * ap1;
    float mxc = maxOf(ap0);
    float mnc = min(ap0.r, min(ap0.g, ap0.b));
    float sat = (max(mxc, 1e-10) - max(mnc, 1e-10)) / max(mxc, 0.01);
    float b = ap0.b, g = ap0.g, r = ap0.r;
    float chromaAmount = sqrt(max(b * (b - g) + g * (g - r) + r * (r - b), 0.0));
    float yc = (b + g + r + 1.75 * chromaAmount) / 3.0;
    float glowGain = 0.05 * sigmoidShaper((sat - 0.4) / 0.2);
    float glow;
    if (yc <= 2.0 / 3.0 * 0.08) {
        glow = glowGain;
    } else if (yc >= 2.0 * 0.08) {
        glow = 0.0;
    } else {
        glow = glowGain * (0.08 / yc - 0.5);
    }
    ap0 *= 1.0 + glow;
    float hue = 0.0;
    if (!(ap0.r == ap0.g && ap0.g == ap0.b)) {
        hue = degrees(atan(sqrt(3.0) * (ap0.g - ap0.b), 2.0 * ap0.r - ap0.g - ap0.b));
        if (hue < 0.0) {
            hue += 360.0;
        }
    }
    float centred = hue;
    if (centred < -180.0) {
        centred += 360.0;
    } else if (centred > 180.0) {
        centred -= 360.0;
    }
    float w = smoothstep(0.0, 1.0, 1.0 - abs(2.0 * centred / 135.0));
    ap0.r += w * w * sat * (0.03 - ap0.r) * (1.0 - 0.82);
    ap1 = max(kAp0ToAp1 * ap0, 0.0);
    ap1 = mix(vec3(dot(ap1, kAp1Luma)), ap1, 0.96);
    float slope = uFilm.x, toe = uFilm.y, shoulder = uFilm.z, whiteClip = uFilm.w;
    float toeScale = 1.0 - toe;
    float shoulderScale = 1.0 + whiteClip - shoulder;
    float toeMatch;
    if (toe > 0.8) {
        toeMatch = (1.0 - toe - 0.18) / slope + log(0.18) / log(10.0);
    } else {
        float bt = 0.18 / toeScale - 1.0;
        toeMatch = log(0.18) / log(10.0) - 0.5 * log((1.0 + bt) / (1.0 - bt)) * toeScale / slope;
    }
    float straightMatch = (1.0 - toe) / slope - toeMatch;
    float shoulderMatch = shoulder / slope - straightMatch;
    vec3 l = log(max(ap1, vec3(1e-10))) / log(10.0);
    vec3 straight = slope * (l + straightMatch);
    vec3 toePart = 2.0 * toeScale / (1.0 + exp(-2.0 * slope / toeScale * (l - toeMatch)));
    vec3 shoulderPart = (1.0 + whiteClip) - 2.0 * shoulderScale / (1.0 + exp(2.0 * slope / shoulderScale * (l - shoulderMatch)));
    toePart = mix(straight, toePart, lessThan(l, vec3(toeMatch)));
    shoulderPart = mix(straight, shoulderPart, greaterThan(l, vec3(shoulderMatch)));
    vec3 t = clamp((l - toeMatch) / (shoulderMatch - toeMatch), 0.0, 1.0);
    if (shoulderMatch < toeMatch) {
        t = 1.0 - t;
    }
    t = (3.0 - 2.0 * t) * t * t;
    ap1 = mix(toePart, shoulderPart, t);
    ap1 = mix(vec3(dot(ap1, kAp1Luma)), ap1, 0.93);
    ap1 = max(ap1, 0.0);
    ap1 = mix(ap1, kBlueInverse * ap1, uBlueCorrection);
    return max(kAp1ToSrgb * ap1, 0.0);
}

vec3 srgbEncode(vec3 c) {
    return mix(1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, 12.92 * c, lessThanEqual(c, vec3(0.0031308)));
}

vec3 acesFitted(vec3 c) {
    const mat3 inputMatrix = transpose(mat3(0.59719, 0.35458, 0.04823, 0.07600, 0.90834, 0.01566, 0.02840, 0.13383,
        0.83777));
    const mat3 outputMatrix = transpose(mat3(1.60475, -0.53108, -0.07367, -0.10208, 1.10813, -0.00605, -0.00327,
        -0.07276, 1.07602));
    vec3 v = inputMatrix * c;
    v = (v * (v + 0.0245786) - 0.000090537) / (v * (0.983729 * v + 0.4329510) + 0.238081);
    return clamp(outputMatrix * v, 0.0, 1.0);
}

bool isLitMode(int mode) {
    return mode == 0 || mode == 2;
}

void main() {
    vec2 uv = vUV;
    bool litMode = isLitMode(uViewMode);
    vec3 colour = uSharpen > 0.0 ? sharpened(uv) : texture(uScene, uv).rgb;
    if (litMode) {
        if (uChromatic > 0.0) {
            vec2 o = (uv - 0.5) * uChromatic * 0.012;
            colour.r = texture(uScene, uv + o).r;
            colour.b = texture(uScene, uv - o).b;
        }
        vec3 bloom = texture(uBloom, uv).rgb;
        if (uBloomMix.x > 0.0) {
            colour = mix(colour, bloom * uBloomMix.y, uBloomMix.x);
        } else {
            colour += bloom * uBloomIntensity;
        }
        colour += texture(uShafts, uv).rgb * uShaftColor * uShaftIntensity;
        float exposure = uExposure;
        if (uAutoExposure) {
            float avg = exp2(texture(uAdapted, vec2(0.5)).r);
            float key = 0.5 * clamp(sqrt(max(avg, 0.0001) / 0.1), 0.2, 1.0);
            exposure *= clamp(key / max(avg, 0.0001), uMinExposure, uMaxExposure);
        }
        if (uTonemapper == 0) {
            vec2 size = vec2(textureSize(uScene, 0));
            vec2 p = (uv - 0.5) * 2.0 * vec2(1.0, size.y / size.x) * uVignette;
            float v = 1.0 / (1.0 + dot(p, p));
            colour = srgbEncode(clamp(filmic(colour * uSceneTint * exposure * v * v), 0.0, 1.0));
        } else {
            colour = colour * uWhiteBalance * uGain * uSceneTint;
            colour = max(mix(vec3(dot(colour, kRec709)), colour, uSaturation), 0.0);
            colour = 0.18 * pow(colour / 0.18, vec3(uContrast));
            vec3 x = colour * exposure;
            x *= mix(vec3(1.0), uShadowsGain, 1.0 - smoothstep(0.0, 0.09, dot(x, kRec709)));
            x *= mix(vec3(1.0), uHighlightsGain, smoothstep(0.18, 1.0, dot(x, kRec709)));
            vec2 d = uv - 0.5;
            colour = acesFitted(x) * max(1.0 - uVignette * dot(d, d) * 2.2, 0.0);
            colour = pow(pow(colour, vec3(1.0 / uGamma)), vec3(1.0 / 2.2));
        }
        if (uGrain > 0.0) {
            vec2 p = gl_FragCoord.xy + fract(uTime * 7.31) * 517.0;
            float n = fract(sin(dot(p, vec2(12.9898, 78.233))) * 43758.5453) +
                      fract(sin(dot(p, vec2(39.346, 11.135))) * 24634.6345) - 1.0;
            float l = dot(colour, vec3(0.299, 0.587, 0.114));
            colour += n * uGrain * 0.12 * (1.0 - abs(2.0 * l - 1.0) * 0.7);
        }
    } else {
        colour = pow(clamp(colour, 0.0, 1.0), vec3(1.0 / 2.2));
    }
    if (uSelection) {
        ivec2 pixel = ivec2(gl_FragCoord.xy);
        ivec2 last = textureSize(uMask, 0) - 1;
        if (texelFetch(uMask, clamp(pixel, ivec2(0), last), 0).r < 0.5) {
            float ring = 0.0;
            for (int y = -2; y <= 2; ++y) {
                for (int x = -2; x <= 2; ++x) {
                    ring = max(ring, texelFetch(uMask, clamp(pixel + ivec2(x, y), ivec2(0), last), 0).r);
                }
            }
            if (ring > 0.5) {
                colour = vec3(1.0, 0.62, 0.12);
            }
        }
    }
    oColor = vec4(colour, 1.0);
}
)",
                          false};

const Piece kFxaaFS = {R"(in vec2 vUV;
out vec4 oColor;
uniform sampler2D uScene;
uniform vec2 uTexel;

float lumaAt(vec2 uv) { return dot(texture(uScene, uv).rgb, vec3(0.299, 0.587, 0.114)); }
float lumaOff(vec2 uv, vec2 o) { return lumaAt(uv + o * uTexel); }

void main() {
    vec2 uv = vUV;
    vec4 centre = texture(uScene, uv);
    float lC = dot(centre.rgb, vec3(0.299, 0.587, 0.114));
    float lN = lumaOff(uv, vec2(0.0, 1.0));
    float lS = lumaOff(uv, vec2(0.0, -1.0));
    float lE = lumaOff(uv, vec2(1.0, 0.0));
    float lW = lumaOff(uv, vec2(-1.0, 0.0));
    float lMax = max(lC, max(max(lN, lS), max(lE, lW)));
    float lMin = min(lC, min(min(lN, lS), min(lE, lW)));
    float range = lMax - lMin;
    if (range < max(0.0312, 0.125 * lMax)) {
        oColor = vec4(centre.rgb, 1.0);
        return;
    }
    float lNE = lumaOff(uv, vec2(1.0, 1.0));
    float lNW = lumaOff(uv, vec2(-1.0, 1.0));
    float lSE = lumaOff(uv, vec2(1.0, -1.0));
    float lSW = lumaOff(uv, vec2(-1.0, -1.0));
    float edgeH = abs(lNW - 2.0 * lW + lSW) + 2.0 * abs(lN - 2.0 * lC + lS) + abs(lNE - 2.0 * lE + lSE);
    float edgeV = abs(lNW - 2.0 * lN + lNE) + 2.0 * abs(lW - 2.0 * lC + lE) + abs(lSW - 2.0 * lS + lSE);
    bool horizontal = edgeH >= edgeV;
    float l1 = horizontal ? lS : lW;
    float l2 = horizontal ? lN : lE;
    float g1 = abs(l1 - lC);
    float g2 = abs(l2 - lC);
    bool steepFirst = g1 >= g2;
    float gradient = 0.25 * max(g1, g2);
    float step = horizontal ? uTexel.y : uTexel.x;
    float localAverage;
    if (steepFirst) {
        step = -step;
        localAverage = 0.5 * (l1 + lC);
    } else {
        localAverage = 0.5 * (l2 + lC);
    }
    vec2 edgeUV = uv;
    if (horizontal) {
        edgeUV.y += step * 0.5;
    } else {
        edgeUV.x += step * 0.5;
    }
    vec2 along = horizontal ? vec2(uTexel.x, 0.0) : vec2(0.0, uTexel.y);
    const float kSteps[10] = float[10](1.0, 1.0, 1.0, 1.0, 1.5, 2.0, 2.0, 2.0, 4.0, 8.0);
    vec2 uv1 = edgeUV - along;
    vec2 uv2 = edgeUV + along;
    float end1 = lumaAt(uv1) - localAverage;
    float end2 = lumaAt(uv2) - localAverage;
    bool reached1 = abs(end1) >= gradient;
    bool reached2 = abs(end2) >= gradient;
    for (int i = 1; i < 10 && !(reached1 && reached2); ++i) {
        if (!reached1) {
            uv1 -= along * kSteps[i];
            end1 = lumaAt(uv1) - localAverage;
            reached1 = abs(end1) >= gradient;
        }
        if (!reached2) {
            uv2 += along * kSteps[i];
            end2 = lumaAt(uv2) - localAverage;
            reached2 = abs(end2) >= gradient;
        }
    }
    float d1 = horizontal ? uv.x - uv1.x : uv.y - uv1.y;
    float d2 = horizontal ? uv2.x - uv.x : uv2.y - uv.y;
    bool nearerFirst = d1 < d2;
    float nearest = min(d1, d2);
    float edgeLength = d1 + d2;
    bool centreSmaller = lC < localAverage;
    bool correct = ((nearerFirst ? end1 : end2) < 0.0) != centreSmaller;
    float edgeOffset = correct ? 0.5 - nearest / edgeLength : 0.0;
    float average = (2.0 * (lN + lS + lE + lW) + (lNE + lNW + lSE + lSW)) / 12.0;
    float s = clamp(abs(average - lC) / range, 0.0, 1.0);
    float subPixel = (-2.0 * s + 3.0) * s * s;
    subPixel = subPixel * subPixel * 0.75;
    float offset = max(edgeOffset, subPixel);
    vec2 finalUV = uv;
    if (horizontal) {
        finalUV.y += offset * step;
    } else {
        finalUV.x += offset * step;
    }
    oColor = vec4(texture(uScene, finalUV).rgb, 1.0);
}
)",
                       false};

} // namespace RendererPrograms
