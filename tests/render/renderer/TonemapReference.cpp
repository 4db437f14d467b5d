// A plain double-precision evaluation of the two tonemappers.

#include "TonemapReference.h"

#include <algorithm>
#include <cmath>

namespace TonemapReference {
namespace {

struct V3 {
    double x, y, z;
};
using M3 = double[3][3]; // rows

V3 apply(const M3& m, const V3& v) {
    return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
            m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
}
V3 mixV(const V3& a, const V3& b, double t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}
V3 scale(const V3& a, double s) {
    return {a.x * s, a.y * s, a.z * s};
}
V3 mul(const V3& a, const glm::vec3& b) {
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}
double dot(const V3& a, const V3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
V3 clampMin0(const V3& a) {
    return {std::max(a.x, 0.0), std::max(a.y, 0.0), std::max(a.z, 0.0)};
}
double smooth(double e0, double e1, double x) {
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

const M3 kSrgbToAp1 = {{0.6131914784, 0.3395120888, 0.0473663312},
                       {0.0702069045, 0.9163358171, 0.0134500113},
                       {0.0206188714, 0.1095672943, 0.8696067475}};
const M3 kAp1ToSrgb = {{1.7047909233, -0.6216896651, -0.0832421766},
                       {-0.1302635696, 1.1408284319, -0.0105496513},
                       {-0.0240088270, -0.1289996262, 1.1532480163}};
const M3 kAp1ToAp0 = {{0.6954522414, 0.1406786965, 0.1638690622},
                      {0.0447945634, 0.8596711185, 0.0955343181},
                      {-0.0055258825, 0.0040252103, 1.0015006722}};
const M3 kAp0ToAp1 = {{1.4514393161, -0.2365107469, -0.2149285693},
                      {-0.0765537734, 1.1762296998, -0.0996759264},
                      {0.0083161484, -0.0060324498, 0.9977163014}};
const M3 kExpand = {{1.3701990677, -0.3292050545, -0.0636683003},
                    {-0.0834471444, 1.0971184547, -0.0108618772},
                    {-0.0257998089, -0.0986568220, 1.2039828792}};
const M3 kBlue = {{0.9386393778, 0, 0.0613606221}, {0, 0.8307941329, 0.1692058670}, {0, 0, 1}};
const M3 kBlueInverse = {
    {1.0653748755, 0.0000014467, -0.0653710053}, {-0.0000003456, 1.2036635245, -0.2036677200}, {0, 0, 0.9999996001}};
const V3 kAp1Luma = {0.2722287168, 0.6740817658, 0.0536895174};
const V3 kRec709 = {0.2126, 0.7152, 0.0722};

V3 correct(V3 c, double luma, const Grading& g, const glm::vec3& gain) {
    c = clampMin0(mixV({luma, luma, luma}, c, g.saturation));
    c = {std::pow(c.x / 0.18, g.contrast) * 0.18, std::pow(c.y / 0.18, g.contrast) * 0.18,
         std::pow(c.z / 0.18, g.contrast) * 0.18};
    c = {std::pow(c.x, 1.0 / g.gamma), std::pow(c.y, 1.0 / g.gamma), std::pow(c.z, 1.0 / g.gamma)};
    return mul(c, gain);
}

double curveChannel(double c, double slope, double toe, double shoulder, double whiteClip) {
    const double toeScale = 1.0 - toe;
    const double shoulderScale = 1.0 + whiteClip - shoulder;
    double toeMatch;
    if (toe > 0.8) {
        toeMatch = (1.0 - toe - 0.18) / slope + std::log10(0.18);
    } else {
        const double bt = 0.18 / toeScale - 1.0;
        toeMatch = std::log10(0.18) - 0.5 * std::log((1.0 + bt) / (1.0 - bt)) * toeScale / slope;
    }
    const double straightMatch = (1.0 - toe) / slope - toeMatch;
    const double shoulderMatch = shoulder / slope - straightMatch;
    const double l = std::log10(std::max(c, 1e-10));
    const double straight = slope * (l + straightMatch);
    double toePart = 2.0 * toeScale / (1.0 + std::exp(-2.0 * slope / toeScale * (l - toeMatch)));
    double shoulderPart =
        (1.0 + whiteClip) - 2.0 * shoulderScale / (1.0 + std::exp(2.0 * slope / shoulderScale * (l - shoulderMatch)));
    if (!(l < toeMatch)) {
        toePart = straight;
    }
    if (!(l > shoulderMatch)) {
        shoulderPart = straight;
    }
    double t = std::clamp((l - toeMatch) / (shoulderMatch - toeMatch), 0.0, 1.0);
    if (shoulderMatch < toeMatch) {
        t = 1.0 - t;
    }
    t = (3.0 - 2.0 * t) * t * t;
    return toePart + (shoulderPart - toePart) * t;
}

double srgb(double c) {
    return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
}

} // namespace

glm::vec3 filmic(const glm::vec3& colourIn, float exposure, const Grading& g) {
    V3 colour = mul(scale({colourIn.x, colourIn.y, colourIn.z}, exposure), g.sceneTint);
    V3 ap1 = apply(kSrgbToAp1, mul(colour, g.whiteBalance));
    double luma = dot(ap1, kAp1Luma);
    const V3 chroma = scale(ap1, 1.0 / std::max(luma, 0.000001));
    const V3 dc = {chroma.x - 1.0, chroma.y - 1.0, chroma.z - 1.0};
    const double d = dot(dc, dc);
    const double e = (1.0 - std::exp2(-4.0 * d)) * (1.0 - std::exp2(-4.0 * g.expandGamut * luma * luma));
    ap1 = mixV(ap1, apply(kExpand, ap1), e);
    luma = dot(ap1, kAp1Luma);
    const V3 shadows = correct(ap1, luma, g, g.shadowsGain * g.gain);
    const V3 mid = correct(ap1, luma, g, glm::vec3(g.gain));
    const V3 highs = correct(ap1, luma, g, g.highlightsGain * g.gain);
    const double ws = 1.0 - smooth(0.0, 0.09, luma);
    const double wh = smooth(0.5, 1.0, luma);
    ap1 = {shadows.x * ws + mid.x * (1 - ws - wh) + highs.x * wh, shadows.y * ws + mid.y * (1 - ws - wh) + highs.y * wh,
           shadows.z * ws + mid.z * (1 - ws - wh) + highs.z * wh};
    ap1 = mixV(ap1, apply(kBlue, ap1), g.blueCorrection);
    V3 ap0 = apply(kAp1ToAp0, ap1);
    const double mx = std::max({ap0.x, ap0.y, ap0.z});
    const double mn = std::min({ap0.x, ap0.y, ap0.z});
    const double sat = (std::max(mx, 1e-10) - std::max(mn, 1e-10)) / std::max(mx, 0.01);
    const double r = ap0.x, gg = ap0.y, b = ap0.z;
    const double yc = (b + gg + r + 1.75 * std::sqrt(std::max(b * (b - gg) + gg * (gg - r) + r * (r - b), 0.0))) / 3.0;
    const double x = (sat - 0.4) / 0.2;
    const double shaperT = std::max(1.0 - std::abs(x / 2.0), 0.0);
    const double sigmoid = 0.5 * (1.0 + (x > 0 ? 1.0 : (x < 0 ? -1.0 : 0.0)) * (1.0 - shaperT * shaperT));
    const double glowGain = 0.05 * sigmoid;
    double glow = 0.0;
    if (yc <= 2.0 / 3.0 * 0.08) {
        glow = glowGain;
    } else if (yc < 2.0 * 0.08) {
        glow = glowGain * (0.08 / yc - 0.5);
    }
    ap0 = scale(ap0, 1.0 + glow);
    double hue = 0.0;
    if (!(ap0.x == ap0.y && ap0.y == ap0.z)) {
        hue = std::atan2(std::sqrt(3.0) * (ap0.y - ap0.z), 2.0 * ap0.x - ap0.y - ap0.z) * 180.0 / 3.14159265358979;
        if (hue < 0.0) {
            hue += 360.0;
        }
    }
    const double centred = hue > 180.0 ? hue - 360.0 : hue;
    const double w = smooth(0.0, 1.0, 1.0 - std::abs(2.0 * centred / 135.0));
    ap0.x += w * w * sat * (0.03 - ap0.x) * (1.0 - 0.82);
    ap1 = clampMin0(apply(kAp0ToAp1, ap0));
    double l = dot(ap1, kAp1Luma);
    ap1 = mixV({l, l, l}, ap1, 0.96);
    ap1 = {curveChannel(ap1.x, g.slope, g.toe, g.shoulder, g.whiteClip),
           curveChannel(ap1.y, g.slope, g.toe, g.shoulder, g.whiteClip),
           curveChannel(ap1.z, g.slope, g.toe, g.shoulder, g.whiteClip)};
    l = dot(ap1, kAp1Luma);
    ap1 = clampMin0(mixV({l, l, l}, ap1, 0.93));
    ap1 = mixV(ap1, apply(kBlueInverse, ap1), g.blueCorrection);
    const V3 out = clampMin0(apply(kAp1ToSrgb, ap1));
    return glm::vec3(srgb(std::clamp(out.x, 0.0, 1.0)), srgb(std::clamp(out.y, 0.0, 1.0)),
                     srgb(std::clamp(out.z, 0.0, 1.0)));
}

glm::vec3 aces(const glm::vec3& colourIn, float exposure, const Grading& g) {
    V3 c = mul(mul(scale({colourIn.x, colourIn.y, colourIn.z}, g.gain), g.whiteBalance), g.sceneTint);
    const double luma = dot(c, kRec709);
    c = clampMin0(mixV({luma, luma, luma}, c, g.saturation));
    c = {0.18 * std::pow(c.x / 0.18, g.contrast), 0.18 * std::pow(c.y / 0.18, g.contrast),
         0.18 * std::pow(c.z / 0.18, g.contrast)};
    V3 x = scale(c, exposure);
    const double lx = dot(x, kRec709);
    x = mul(x, glm::mix(glm::vec3(1.0f), g.shadowsGain, static_cast<float>(1.0 - smooth(0.0, 0.09, lx))));
    const double lx2 = dot(x, kRec709);
    x = mul(x, glm::mix(glm::vec3(1.0f), g.highlightsGain, static_cast<float>(smooth(0.18, 1.0, lx2))));
    const M3 in = {{0.59719, 0.35458, 0.04823}, {0.07600, 0.90834, 0.01566}, {0.02840, 0.13383, 0.83777}};
    const M3 out = {{1.60475, -0.53108, -0.07367}, {-0.10208, 1.10813, -0.00605}, {-0.00327, -0.07276, 1.07602}};
    V3 v = apply(in, x);
    const auto fit = [](double a) {
        return (a * (a + 0.0245786) - 0.000090537) / (a * (0.983729 * a + 0.4329510) + 0.238081);
    };
    v = apply(out, {fit(v.x), fit(v.y), fit(v.z)});
    const auto finish = [&g](double a) {
        return std::pow(std::pow(std::clamp(a, 0.0, 1.0), 1.0 / g.gamma), 1.0 / 2.2);
    };
    return glm::vec3(finish(v.x), finish(v.y), finish(v.z));
}

} // namespace TonemapReference
