// The built-in decal patterns.
//
// Every pattern is made of one integer hash and the value noise built on it: a puddle is a noisy disc of wetness
// with a damp rim, cracks are the borders of a warped cellular pattern fading out toward the rim, fallen leaves are
// 169 hashed ellipses, dirt is a noisy blot, the graffiti tag is seven convex glyph polygons with overspray and
// drips, and the arrow is a shaft and a head worn by noise. The arithmetic is single precision and 32-bit integer
// arithmetic wraps, so the same bytes come out on every machine; the constants are those of the patterns' design
// and are not to be "simplified" (a smooth step of width 0.25 is a multiplication by 4, for instance).

#include "world/decals/DecalPatterns.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace Decals {
namespace {

float rnd(std::uint32_t h) {
    return unitFloat(hash(h));
}

float smoothCurve(float t) {
    return t * t * (3.0f - 2.0f * t);
}

/// smoothstep(a, a + width, x) with the width given as a constant of its own.
float smoothFrom(float a, float width, float x) {
    return smoothCurve(std::clamp((x - a) / width, 0.0f, 1.0f));
}

float centreDistance(float u, float v) {
    const float dx = u - 0.5f;
    const float dy = v - 0.5f;
    return std::sqrt(dx * dx + dy * dy);
}

DecalTexel texel(float r, float g, float b, float coverage, float height, float roughness, float wetness) {
    DecalTexel t;
    t.albedo[0] = r;
    t.albedo[1] = g;
    t.albedo[2] = b;
    t.coverage = coverage;
    t.height = height;
    t.roughness = roughness;
    t.wetness = wetness;
    return t;
}

// --- leaves -----------------------------------------------------------------------------------------------------

struct FallenLeaf {
    float cx, cy;
    float cosA, sinA;
    float length;
    int colour; ///< 0, 1 or 2
};

/// The leaves whose centre lies within 0.45 of the middle, in drawing order.
const std::vector<FallenLeaf>& fallenLeaves() {
    static const std::vector<FallenLeaf> leaves = [] {
        std::vector<FallenLeaf> list;
        for (std::uint32_t j = 0; j < 169; ++j) {
            const std::uint32_t i = 1275163169u + j * 374761393u;
            FallenLeaf leaf;
            leaf.cx = rnd(i - 293503870u);
            leaf.cy = rnd(i + 374761393u);
            if (centreDistance(leaf.cx, leaf.cy) > 0.45f) {
                continue;
            }
            const float a = rnd(i + 1043026656u) * 6.2831f;
            leaf.cosA = std::cos(a);
            leaf.sinA = std::sin(a);
            leaf.length = 0.035f + 0.02f * rnd(i + 1711291919u);
            const float c = rnd(i - 1915410114u);
            leaf.colour = c < 0.33f ? 0 : c < 0.66f ? 1 : 2;
            list.push_back(leaf);
        }
        return list;
    }();
    return leaves;
}

constexpr float kLeafColours[3][3] = {{0.45f, 0.18f, 0.04f}, {0.55f, 0.35f, 0.05f}, {0.3f, 0.22f, 0.08f}};

// --- graffiti ---------------------------------------------------------------------------------------------------

struct Glyph {
    int count;
    float x[5];
    float y[5];
};

const std::array<Glyph, 7>& glyphs() {
    static const std::array<Glyph, 7> table = {{
        {4, {13, 20.4f, 20.4f, 13}, {19, 19, 81, 81}},
        {4, {79.6f, 87, 87, 79.6f}, {19, 19, 81, 81}},
        {4, {13, 50, 50, 13}, {19, 46.28f, 55.58f, 28.3f}},
        {4, {50, 87, 87, 50}, {46.28f, 19, 28.3f, 55.58f}},
        {4, {28.91f, 36.31f, 36.31f, 28.91f}, {44.37f, 49.83f, 81, 81}},
        {5, {46.3f, 50, 53.7f, 53.7f, 46.3f}, {57.19f, 59.92f, 57.19f, 81, 81}},
        {4, {63.69f, 71.09f, 71.09f, 63.69f}, {49.83f, 44.37f, 81, 81}},
    }};
    return table;
}

/// Inside (or on) a convex polygon: the edge cross products never have both signs.
bool insideGlyph(const Glyph& glyph, float px, float py) {
    bool positive = false;
    bool negative = false;
    for (int k = 0; k < glyph.count; ++k) {
        const int next = (k + 1) % glyph.count;
        const float cross =
            (glyph.x[next] - glyph.x[k]) * (py - glyph.y[k]) - (glyph.y[next] - glyph.y[k]) * (px - glyph.x[k]);
        positive = positive || cross > 0.0f;
        negative = negative || cross < 0.0f;
    }
    return !(positive && negative);
}

bool insideTag(float px, float py) {
    for (const Glyph& glyph : glyphs()) {
        if (insideGlyph(glyph, px, py)) {
            return true;
        }
    }
    return false;
}

} // namespace

std::uint32_t hash(std::uint32_t h) {
    return (h ^ (h >> 13)) * 1274126177u;
}

float unitFloat(std::uint32_t h) {
    return float((h ^ (h >> 16)) & 0xFFFFFFu) / 16777215.0f;
}

float valueNoise(float x, float y, std::uint32_t seed) {
    const float floorX = std::floor(x);
    const float floorY = std::floor(y);
    const int xi = int(floorX);
    const int yi = int(floorY);
    const float fx = x - floorX;
    const float fy = y - floorY;
    const float sx = fx * fx * (3.0f - 2.0f * fx);
    const float sy = fy * fy * (3.0f - 2.0f * fy);
    const std::uint32_t h = std::uint32_t(xi) * 374761393u + std::uint32_t(yi) * 668265263u + seed * 2246822519u;
    const float q00 = rnd(h);
    const float q10 = rnd(h + 374761393u);
    const float q01 = rnd(h + 668265263u);
    const float q11 = rnd(h + 1043026656u);
    return (q10 * sx + q00 * (1.0f - sx)) * (1.0f - sy) + (q01 * (1.0f - sx) + q11 * sx) * sy;
}

float fbm(float x, float y, std::uint32_t seed, int octaves) {
    float sum = 0.0f;
    float weights = 0.0f;
    float weight = 0.5f;
    float frequency = 1.0f;
    for (int k = 0; k < octaves; ++k) {
        sum += weight * valueNoise(frequency * x, frequency * y, seed + std::uint32_t(k));
        weights += weight;
        weight *= 0.5f;
        frequency *= 2.0f;
    }
    return sum / weights;
}

DecalTexel paintPuddle(float u, float v) {
    const float n = fbm(4.0f * u, 4.0f * v, 3, 5);
    const float s = 2.0f * centreDistance(u, v) + 0.55f * (n - 0.5f);
    const float pool = 1.0f - smoothFrom(0.62f, 0.18f, s);
    const float rim = 0.45f * (1.0f - smoothCurve(std::clamp((s - 0.75f) * 4.0f, 0.0f, 1.0f)));
    return texel(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f, std::max(pool, rim));
}

DecalTexel paintCracks(float u, float v) {
    const float px = 6.0f * u + 0.8f * fbm(3.0f * u, 3.0f * v, 11, 5);
    const float py = 6.0f * v + 0.8f * fbm(3.0f * u + 5.0f, 3.0f * v, 12, 5);
    float f1 = 9.0f;
    float f2 = 9.0f;
    const int baseX = int(std::floor(px));
    const int baseY = int(std::floor(py));
    for (int cy = baseY - 1; cy <= baseY + 1; ++cy) {
        for (int cx = baseX - 1; cx <= baseX + 1; ++cx) {
            const std::uint32_t h = std::uint32_t(cx) * 374761393u + std::uint32_t(cy) * 668265263u;
            const float dx = float(cx) + rnd(h - 856078325u) - px;
            const float dy = float(cy) + rnd(h + 1390744194u) - py;
            const float d = std::sqrt(dx * dx + dy * dy);
            if (d < f1) {
                f2 = f1;
                f1 = d;
            } else if (d < f2) {
                f2 = d;
            }
        }
    }
    const float crack = 1.0f - smoothFrom(0.02f, 0.05f, f2 - f1);
    const float fade = 1.0f - smoothFrom(0.35f, 0.15f, centreDistance(u, v));
    const float grain = 0.4f + 0.6f * fbm(8.0f * u, 8.0f * v, 15, 5);
    const float k = grain * fade * crack;
    return texel(0.05f, 0.05f, 0.05f, k, -k, 0.95f, 0.0f);
}

DecalTexel paintLeaves(float u, float v) {
    DecalTexel result = texel(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.7f, 0.0f);
    float brightness = -1.0f; // the same for every leaf: computed once, when the first leaf covers the texel
    for (const FallenLeaf& leaf : fallenLeaves()) {
        const float du = u - leaf.cx;
        const float dv = v - leaf.cy;
        const float along = (du * leaf.cosA - dv * leaf.sinA) / leaf.length;
        if (!(std::fabs(along) < 1.0f)) {
            continue;
        }
        const float across = (du * leaf.sinA + dv * leaf.cosA) / (0.45f * leaf.length);
        const float side = 1.0f - along * along;
        if (!(side * side > across * across)) {
            continue;
        }
        const float midrib = std::fabs(across) < 0.08f ? 0.7f : 1.0f;
        if (brightness < 0.0f) {
            brightness = 0.8f + 0.3f * fbm(60.0f * u, 60.0f * v, 22, 5);
        }
        const float* colour = kLeafColours[leaf.colour];
        result = texel(brightness * (midrib * colour[0]), brightness * (midrib * colour[1]),
                       brightness * (midrib * colour[2]), 1.0f, 0.3f + 0.1f * side, 0.7f, 0.0f);
    }
    return result;
}

DecalTexel paintDirt(float u, float v) {
    const float n = fbm(5.0f * u, 5.0f * v, 31, 5);
    const float t = ((n - 0.5f) * 0.8f + 2.0f * centreDistance(u, v) - 0.3f) / 0.7f;
    const float m = t < 0.0f ? 1.0f : t > 1.0f ? 0.0f : 1.0f - smoothCurve(t);
    const float g = fbm(40.0f * u, 40.0f * v, 32, 3);
    const float k = 0.7f + 0.6f * g;
    return texel(0.16f * k, 0.12f * k, 0.08f * k, 0.85f * m, 0.2f * g * m, 0.95f, 0.0f);
}

DecalTexel paintGraffiti(float u, float v) {
    const float x = (u - 0.08f) / 0.84f * 100.0f;
    const float y = (1.0f - (v - 0.06f) / 0.88f) * 100.0f;
    float fill = 0.0f;
    for (const float dy : {-0.125f, 0.125f}) {
        for (const float dx : {-0.125f, 0.125f}) {
            fill += insideTag(x + dx, y + dy) ? 0.25f : 0.0f;
        }
    }
    float spray = 0.0f;
    const std::uint32_t q = std::uint32_t(int(std::trunc(7.0f * x))) * 374761393u +
                            std::uint32_t(int(std::trunc(7.0f * y))) * 668265263u;
    for (std::uint32_t k = 0; k < 6; ++k) {
        const std::uint32_t h = q + 671976254u + k * 2246822519u;
        const float sx = x + 6.0f * (rnd(h - 993388710u) - 0.5f);
        const float sy = y + 6.0f * (rnd(h) - 0.5f);
        spray += insideTag(sx, sy) ? 1.0f / 6.0f : 0.0f;
    }
    const int lane = int(std::trunc(0.8f * x));
    const float p1 = rnd(std::uint32_t(lane) * 374761393u - 382779813u);
    const float dripLength = 6.0f + 14.0f * rnd(std::uint32_t(lane) * 374761393u + 285485450u);
    float drip = 0.0f;
    if (p1 > 0.7f && y > 81.0f && y < 81.0f + dripLength && std::fabs(0.8f * x - float(lane) - 0.5f) < 0.18f) {
        drip = 0.9f * (1.0f - (y - 81.0f) / dripLength);
    }
    const float w = x / 100.0f;
    float colour[3];
    constexpr float kLeft[3] = {0.95f, 0.08f, 0.35f};
    constexpr float kRight[3] = {0.1f, 0.5f, 1.0f};
    for (int c = 0; c < 3; ++c) {
        colour[c] = w < 0.0f ? kLeft[c] : w > 1.0f ? kRight[c] : (1.0f - w) * kLeft[c] + w * kRight[c];
    }
    const float g = fbm(30.0f * u, 30.0f * v, 63, 5);
    const float solid = std::max(drip, fill);
    const float coverage = std::clamp((0.85f + 0.15f * g) * std::max(0.35f * spray, solid), 0.0f, 1.0f);
    const float shade = solid > 0.5f ? 1.0f : 0.7f; // the overspray is darker
    return texel(shade * colour[0], shade * colour[1], shade * colour[2], coverage, 0.0f, 0.55f, 0.0f);
}

DecalTexel paintArrow(float u, float v) {
    const float c = std::fabs(u - 0.5f);
    const float e = v - 0.5f;
    const bool shaft = c < 0.07f && -0.42f < e && e < 0.1f;
    const bool head = 0.05f <= e && e < 0.42f && c < 0.62f * (0.42f - e);
    float coverage = shaft || head ? 1.0f : 0.0f;
    const float height = shaft || head ? 0.05f : 0.0f;
    const float t = (fbm(18.0f * u, 18.0f * v, 71, 5) - 0.25f) / 0.3f;
    coverage *= t < 0.0f ? 0.55f : t > 1.0f ? 1.0f : 0.55f + 0.45f * smoothCurve(t);
    return texel(0.85f, 0.85f, 0.85f, coverage, height, 0.6f, 0.0f);
}

} // namespace Decals
