// The procedural tree textures.
//
// Bark is value noise that tiles: every lattice point is wrapped into the noise's period before it is hashed, so a
// texture painted over whole periods meets itself at its edges. The furrowed bark (oak, pine) shades a base colour
// by three noises; the birch is a pale base with dark marks where two noises peak together. Card textures are
// drawn as shapes (leaves as tapered ellipses along a stem, needles as thin segments) with 2 x 2 samples a pixel,
// their numbers drawn from a tree random stream seeded from a small number.
//
// Card textures are cut out by alpha at a fixed 0.5 in the renderers, and a plain box filter would thin them out
// level by level until distant trees lose their leaves. So each level's alpha is scaled by the factor (found by
// halving an interval twelve times) that lets as many of its pixels pass the cutoff as on level 0, and the colour
// of a level is the alpha-weighted mean of the one above, which keeps transparent black out of the leaf edges.

#include "world/trees/TreeTextures.h"

#include "gpu/gl/GLContext.h"
#include "world/trees/TreeBuilder.h"

#include <glad/gl.h>

#include <algorithm>
#include <cmath>

namespace Trees {
namespace {

constexpr int kLevels = 9; // 256 down to 1

/// Every texture the tree painters made, deleted together by `releaseTextures`. Main thread.
std::vector<GLuint>& textureNames() {
    static std::vector<GLuint> names;
    return names;
}

float latticeValue(int a, int b, int periodX, int periodY, std::uint32_t seed) {
    const int wa = ((a % periodX) + periodX) % periodX;
    const int wb = ((b % periodY) + periodY) % periodY;
    std::uint32_t h = std::uint32_t(wa) * 374761393u + std::uint32_t(wb) * 668265263u + seed * 2246822519u;
    h = h ^ (h >> 13);
    h = h * 1274126177u;
    return float((h ^ (h >> 16)) & 0xFFFFFFu) / 16777215.0f;
}

/// The painter stream of a small seed.
std::uint32_t painterState(std::uint32_t seed) {
    return seed * 747796405u - 1403630843u;
}

float segmentDistance(const glm::vec2& p, const glm::vec2& a, const glm::vec2& b) {
    const glm::vec2 ab = b - a;
    const float lengthSquared = ab.x * ab.x + ab.y * ab.y;
    float t = lengthSquared > 0.0f ? ((p.x - a.x) * ab.x + (p.y - a.y) * ab.y) / lengthSquared : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    const glm::vec2 d = p - (a + t * ab);
    return std::sqrt(d.x * d.x + d.y * d.y);
}

/// Paints a card picture: `sample(x, y)` at 2 x 2 points a pixel, image y running down, stored bottom row first.
template <typename Sample> Pixels paintCard(const Sample& sample) {
    Pixels pixels(std::size_t(kTextureSide) * kTextureSide);
    for (int i = 0; i < kTextureSide; ++i) {
        for (int j = 0; j < kTextureSide; ++j) {
            glm::vec4 sum(0.0f);
            for (int b = 0; b < 2; ++b) {
                for (int a = 0; a < 2; ++a) {
                    const float x = (float(j) + 0.25f + 0.5f * float(a)) / 256.0f;
                    const float y = (float(i) + 0.25f + 0.5f * float(b)) / 256.0f;
                    sum += sample(x, y);
                }
            }
            pixels[std::size_t(kTextureSide - 1 - i) * kTextureSide + std::size_t(j)] = sum * 0.25f;
        }
    }
    return pixels;
}

struct PaintedLeaf {
    glm::vec2 centre{0.0f};
    glm::vec2 direction{0.0f};
    float length = 0.0f;
    float width = 0.0f;
    glm::vec3 colour{0.0f};
};

std::vector<PaintedLeaf> drawLeaves(const glm::vec3& leafColour, std::uint32_t seed) {
    std::uint32_t state = painterState(seed);
    std::vector<PaintedLeaf> leaves;
    for (int i = 0; i <= 10; ++i) {
        PaintedLeaf leaf;
        const float degrees = nextRandom(state) * 30.0f + 35.0f;
        const float angle = (i % 2 == 0 ? -degrees : degrees) * 0.017453292f;
        leaf.direction = glm::vec2(std::sin(angle), -std::cos(angle));
        leaf.length = (nextRandom(state) * 0.34999996f + 0.8f) * 0.15f;
        leaf.width = (nextRandom(state) * 0.099999994f + 0.38f) * leaf.length;
        leaf.colour = (nextRandom(state) * 0.45000005f + 0.75f) * leafColour;
        if (i == 10) { // the tip points straight along the stem
            leaf.length = leaf.length * 1.1f;
            leaf.direction = glm::vec2(0.0f, -1.0f);
        }
        const float h = float(i) * 0.8f / 10.0f + 0.12f;
        leaf.centre = glm::vec2(h * 0.5f + (1.0f - h) * 0.5f, h * 0.12f + (1.0f - h) * 0.97f) +
                      0.95f * leaf.length * leaf.direction;
        leaves.push_back(leaf);
    }
    return leaves;
}

} // namespace

float tileNoise(float x, float y, int periodX, int periodY, std::uint32_t seed) {
    const float fx0 = std::floor(x);
    const float fy0 = std::floor(y);
    const int ix = int(fx0);
    const int iy = int(fy0);
    const float fx = x - fx0;
    const float fy = y - fy0;
    const float sx = (3.0f - 2.0f * fx) * fx * fx;
    const float sy = (3.0f - 2.0f * fy) * fy * fy;
    const float v00 = latticeValue(ix, iy, periodX, periodY, seed);
    const float v10 = latticeValue(ix + 1, iy, periodX, periodY, seed);
    const float v01 = latticeValue(ix, iy + 1, periodX, periodY, seed);
    const float v11 = latticeValue(ix + 1, iy + 1, periodX, periodY, seed);
    return (v00 * (1.0f - sx) + v10 * sx) * (1.0f - sy) + (v01 * (1.0f - sx) + v11 * sx) * sy;
}

Pixels paintNoiseBark(std::uint32_t firstSeed, const glm::vec3& base) {
    Pixels pixels(std::size_t(kTextureSide) * kTextureSide);
    for (int i = 0; i < kTextureSide; ++i) {
        for (int j = 0; j < kTextureSide; ++j) {
            const float u = float(j) / 256.0f;
            const float v = float(i) / 256.0f;
            const float a = tileNoise(10.0f * u, 2.5f * v, 10, 3, firstSeed);
            const float b = tileNoise(24.0f * u, 6.0f * v, 24, 6, 8);
            const float c = tileNoise(32.0f * u, 16.0f * v, 32, 16, 11);
            glm::vec3 colour = base * (c * 0.35f + 0.75f);
            const float f = (a * 0.7f + b * 0.3f - 0.3f) / 0.19999999f;
            if (f < 0.0f) {
                colour = colour * 0.35f; // a furrow
            } else if (f <= 1.0f) {
                const float s = (3.0f - 2.0f * f) * f * f;
                colour = colour * ((1.0f - s) * 0.35f + s);
            }
            pixels[std::size_t(i) * kTextureSide + std::size_t(j)] = glm::vec4(colour, 1.0f);
        }
    }
    return pixels;
}

Pixels paintBirchBark() {
    Pixels pixels(std::size_t(kTextureSide) * kTextureSide);
    for (int i = 0; i < kTextureSide; ++i) {
        for (int j = 0; j < kTextureSide; ++j) {
            const float u = float(j) / 256.0f;
            const float v = float(i) / 256.0f;
            glm::vec3 colour = glm::vec3(0.86f, 0.84f, 0.79f) * (tileNoise(16.0f * u, 4.0f * v, 16, 4, 3) * 0.15f + 0.85f);
            if (tileNoise(6.0f * u, 48.0f * v, 6, 48, 4) > 0.78f && tileNoise(24.0f * u, 4.0f * v, 24, 4, 5) > 0.45f) {
                colour = glm::vec3(0.12f, 0.11f, 0.1f); // a lenticel
            }
            pixels[std::size_t(i) * kTextureSide + std::size_t(j)] = glm::vec4(colour, 1.0f);
        }
    }
    return pixels;
}

Pixels paintLeafPixels(const glm::vec3& leafColour, std::uint32_t seed) {
    const std::vector<PaintedLeaf> leaves = drawLeaves(leafColour, seed);
    return paintCard([&](float x, float y) {
        glm::vec4 colour(0.0f);
        if (segmentDistance({x, y}, {0.5f, 0.97f}, {0.5f, 0.12f}) <= 0.008f) {
            colour = glm::vec4(0.25f, 0.18f, 0.1f, 1.0f);
        }
        for (const PaintedLeaf& leaf : leaves) {
            const float dx = leaf.direction.x;
            const float dy = leaf.direction.y;
            const float along = ((y - leaf.centre.y) * dy + (x - leaf.centre.x) * dx) / leaf.length;
            if (!(std::fabs(along) < 1.0f)) {
                continue;
            }
            const float across = (dx * (y - leaf.centre.y) - dy * (x - leaf.centre.x)) / leaf.width;
            const float side = 1.0f - along * along;
            if (!(across * across < (1.0f - 0.25f * along) * side * side)) {
                continue;
            }
            const float midrib = std::fabs(across) < 0.06f ? 0.75f : 1.0f;
            const float lit = across > 0.0f ? 1.1f : 0.9f;
            const float grain = tileNoise(40.0f * x, 40.0f * y, 1000, 1000, seed) * 0.15f + 0.85f;
            const float edge = (1.0f - std::fabs(along)) * 0.25f + 0.85f;
            colour = glm::vec4(leaf.colour * midrib * lit * grain * edge, 1.0f);
        }
        return colour;
    });
}

Pixels paintNeedlePixels(std::uint32_t seed) {
    struct Needle {
        glm::vec2 from, to;
        float tint;
    };
    std::uint32_t state = painterState(seed);
    std::vector<Needle> needles;
    for (int k = 0; k < 70; ++k) {
        const float g = float(k) * 0.9f / 69.0f + 0.04f;
        const float h = 0.97f - 0.9f * g;
        const float taper = 1.0f - 0.35f * g;
        for (int side = 0; side < 2; ++side) { // left, then right
            const float degrees = nextRandom(state) * 30.0f + 30.0f;
            const float angle = (side == 0 ? -degrees : degrees) * 0.017453292f;
            const float length = nextRandom(state) * 0.10000001f + 0.2f;
            const float tint = nextRandom(state) * 0.50000006f + 0.7f;
            needles.push_back({{0.5f, h},
                               {0.5f + std::sin(angle) * length * taper, h - std::cos(angle) * length * taper},
                               tint});
        }
    }
    return paintCard([&](float x, float y) {
        glm::vec4 colour(0.0f);
        if (segmentDistance({x, y}, {0.5f, 0.98f}, {0.5f, 0.05f}) <= 0.009f) {
            colour = glm::vec4(0.3f, 0.2f, 0.12f, 1.0f);
        }
        for (const Needle& needle : needles) {
            if (segmentDistance({x, y}, needle.from, needle.to) <= 0.0045f) {
                return glm::vec4(0.22f * needle.tint, 0.38f * needle.tint, 0.18f * needle.tint, 1.0f);
            }
        }
        return colour;
    });
}

std::vector<std::vector<std::uint8_t>> mipLevels(const Pixels& pixels, bool cards) {
    const auto passing = [](const Pixels& level, float scale) {
        std::size_t count = 0;
        for (const glm::vec4& p : level) {
            count += p.a * scale > 0.5f ? 1 : 0;
        }
        return double(count) / double(std::max<std::size_t>(level.size(), 1));
    };
    const auto toByte = [](float value) { return std::uint8_t(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f)); };
    const double coverage = passing(pixels, 1.0f);
    std::vector<std::vector<std::uint8_t>> levels;
    Pixels current = pixels;
    int side = kTextureSide;
    for (int level = 0; level < kLevels; ++level) {
        float alphaScale = 1.0f;
        if (cards && level > 0) {
            float low = 0.0f;
            float high = 4.0f;
            for (int step = 0; step < 12; ++step) {
                const float middle = (low + high) * 0.5f;
                if (passing(current, middle) < coverage) {
                    low = middle;
                } else {
                    high = middle;
                }
            }
            alphaScale = high;
        }
        std::vector<std::uint8_t>& bytes = levels.emplace_back(current.size() * 4);
        for (std::size_t i = 0; i < current.size(); ++i) {
            bytes[i * 4 + 0] = toByte(current[i].r);
            bytes[i * 4 + 1] = toByte(current[i].g);
            bytes[i * 4 + 2] = toByte(current[i].b);
            bytes[i * 4 + 3] = toByte(current[i].a * alphaScale);
        }
        if (side == 1) {
            break;
        }
        const int half = side / 2;
        Pixels next(std::size_t(half) * std::size_t(half));
        for (int y = 0; y < half; ++y) {
            for (int x = 0; x < half; ++x) {
                glm::vec3 colour(0.0f);
                float weight = 0.0f;
                float alpha = 0.0f;
                for (int dy = 0; dy < 2; ++dy) {
                    for (int dx = 0; dx < 2; ++dx) {
                        const glm::vec4& p = current[std::size_t(2 * y + dy) * std::size_t(side) + std::size_t(2 * x + dx)];
                        const float w = p.a + 0.001f;
                        colour += w * glm::vec3(p);
                        weight += w;
                        alpha += p.a;
                    }
                }
                next[std::size_t(y) * std::size_t(half) + std::size_t(x)] = glm::vec4(colour / weight, alpha * 0.25f);
            }
        }
        current.swap(next);
        side = half;
    }
    return levels;
}

std::uint32_t uploadTexture(const Pixels& pixels, bool cards) {
    if (glGenTextures == nullptr) {
        return 0; // no GL: nothing to upload to
    }
    const std::vector<std::vector<std::uint8_t>> levels = mipLevels(pixels, cards);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    for (std::size_t level = 0; level < levels.size(); ++level) {
        const GLsizei side = GLsizei(kTextureSide >> level);
        glTexImage2D(GL_TEXTURE_2D, GLint(level), GL_SRGB8_ALPHA8, side, side, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     levels[level].data());
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(levels.size()) - 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    const GLint wrap = cards ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    if (cards && !GLContext::isES()) {
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, -1.0f); // ES has no texture bias: its cards stay as cut
    }
    textureNames().push_back(name);
    return name;
}

std::uint32_t paintLeafTexture(const glm::vec3& leafColour, std::uint32_t seed) {
    return uploadTexture(paintLeafPixels(leafColour, seed), true);
}

std::uint32_t paintNeedleTexture(std::uint32_t seed) {
    return uploadTexture(paintNeedlePixels(seed), true);
}

void releaseTextures() {
    std::vector<GLuint>& names = textureNames();
    if (!names.empty() && glDeleteTextures != nullptr) {
        glDeleteTextures(GLsizei(names.size()), names.data());
    }
    names.clear();
}

} // namespace Trees
