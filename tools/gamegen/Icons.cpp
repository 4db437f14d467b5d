// The pictures of the interface: an icon per cosmetic, weapon and item, the K-Bucks coin, the news and mode
// pictures, and the window icon. Models are drawn into their icons by a small rasteriser of their own
// triangles: orthographic, flat-shaded by a fixed light, weapons from the side and everything else from the
// front, over a card of the item's rarity colour.

#include "gamegen/Cosmetics.h"
#include "gamegen/Equipment.h"
#include "gamegen/Fighters.h"
#include "gamegen/GameGen.h"
#include "gamegen/GameOutput.h"
#include "gamegen/IslandTerrain.h"
#include "gamegen/MeshBuilder.h"

#include "game/data/GameAssets.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace GameGen {

namespace {

/// The rarity colours of the interface, 0..5.
const glm::vec3 kRarity[6] = {{0.604f, 0.639f, 0.678f}, {0.384f, 0.769f, 0.227f}, {0.184f, 0.612f, 0.941f},
                              {0.710f, 0.306f, 0.949f}, {0.961f, 0.651f, 0.137f}, {1.0f, 0.847f, 0.29f}};

class Canvas {
public:
    Canvas(int width, int height) : w_(width), h_(height), rgba_(size_t(width) * height, glm::vec4(0)),
        depth_(rgba_.size(), -std::numeric_limits<float>::infinity()) {}

    int width() const { return w_; }
    int height() const { return h_; }

    void blend(int x, int y, const glm::vec4& c) {
        if (x < 0 || y < 0 || x >= w_ || y >= h_)
            return;
        glm::vec4& d = rgba_[size_t(y) * w_ + x];
        float a = c.a + d.a * (1.0f - c.a);
        glm::vec3 rgb = a > 0 ? (glm::vec3(c) * c.a + glm::vec3(d) * d.a * (1.0f - c.a)) / a : glm::vec3(0);
        d = glm::vec4(rgb, a);
    }

    /// A rounded rectangle filled with a vertical gradient from `top` to `bottom`.
    void card(float x0, float y0, float x1, float y1, float radius, const glm::vec4& top, const glm::vec4& bottom) {
        for (int y = int(y0); y < int(std::ceil(y1)); ++y)
            for (int x = int(x0); x < int(std::ceil(x1)); ++x) {
                float px = float(x) + 0.5f, py = float(y) + 0.5f;
                float dx = std::max({x0 + radius - px, 0.0f, px - (x1 - radius)});
                float dy = std::max({y0 + radius - py, 0.0f, py - (y1 - radius)});
                float coverage = std::clamp(radius - std::sqrt(dx * dx + dy * dy) + 0.5f, 0.0f, 1.0f);
                glm::vec4 c = glm::mix(top, bottom, (py - y0) / std::max(1.0f, y1 - y0));
                c.a *= coverage;
                blend(x, y, c);
            }
    }

    void disc(float cx, float cy, float radius, const glm::vec4& colour) {
        for (int y = int(cy - radius - 1); y <= int(cy + radius + 1); ++y)
            for (int x = int(cx - radius - 1); x <= int(cx + radius + 1); ++x) {
                float d = std::hypot(float(x) + 0.5f - cx, float(y) + 0.5f - cy);
                glm::vec4 c = colour;
                c.a *= std::clamp(radius - d + 0.5f, 0.0f, 1.0f);
                if (c.a > 0)
                    blend(x, y, c);
            }
    }

    void rect(float x0, float y0, float x1, float y1, const glm::vec4& colour) { card(x0, y0, x1, y1, 0.0f, colour, colour); }

    /// Draws the triangles of `scene`, turned by `view`, into the box (x0, y0)-(x1, y1), looking along -z with x
    /// to the right: unturned, the front of a model facing +z, and the side of a weapon (they lie along x).
    void model(const Importers::Scene& scene, float x0, float y0, float x1, float y1,
               const glm::quat& view = glm::quat(1, 0, 0, 0)) {
        glm::vec3 low(std::numeric_limits<float>::max()), high(-std::numeric_limits<float>::max());
        for (const Importers::Mesh& mesh : scene.meshes)
            for (const Importers::Primitive& p : mesh.primitives)
                for (const glm::vec3& v : p.positions) {
                    low = glm::min(low, view * v);
                    high = glm::max(high, view * v);
                }
        if (low.x > high.x)
            return;
        float scale = std::min((x1 - x0) / std::max(1e-4f, high.x - low.x), (y1 - y0) / std::max(1e-4f, high.y - low.y));
        glm::vec2 centre((low.x + high.x) * 0.5f, (low.y + high.y) * 0.5f), middle((x0 + x1) * 0.5f, (y0 + y1) * 0.5f);
        auto project = [&](const glm::vec3& v) {
            return glm::vec3(middle.x + (v.x - centre.x) * scale, middle.y - (v.y - centre.y) * scale, v.z);
        };
        const glm::vec3 light = glm::normalize(glm::vec3(-0.4f, 0.7f, 0.8f));
        for (const Importers::Mesh& mesh : scene.meshes)
            for (const Importers::Primitive& p : mesh.primitives) {
                const Importers::Material* m = p.material >= 0 && size_t(p.material) < scene.materials.size()
                                                   ? &scene.materials[size_t(p.material)] : nullptr;
                glm::vec3 base = m ? glm::vec3(m->baseColor) : glm::vec3(0.8f);
                glm::vec3 glow = m ? m->emissive : glm::vec3(0);
                for (size_t i = 0; i + 2 < p.indices.size(); i += 3) {
                    glm::vec3 a = view * p.positions[p.indices[i]], b = view * p.positions[p.indices[i + 1]],
                              c = view * p.positions[p.indices[i + 2]];
                    glm::vec3 n = glm::cross(b - a, c - a);
                    if (glm::length(n) <= 0.0f)
                        continue;
                    n = glm::normalize(n);
                    float shade = 0.35f + 0.65f * std::abs(glm::dot(n, light));
                    glm::vec3 colour = glm::min(glm::vec3(1), base * shade + glow * 0.3f);
                    triangle(project(a), project(b), project(c), glm::vec4(colour, 1.0f));
                }
            }
    }

    std::vector<uint8_t> pixels() const {
        std::vector<uint8_t> out(rgba_.size() * 4);
        for (size_t i = 0; i < rgba_.size(); ++i)
            for (int c = 0; c < 4; ++c)
                out[i * 4 + size_t(c)] = uint8_t(std::clamp(rgba_[i][c], 0.0f, 1.0f) * 255.0f + 0.5f);
        return out;
    }

private:
    void triangle(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec4& colour) {
        float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        if (std::abs(area) < 1e-6f)
            return;
        int xMin = std::max(0, int(std::floor(std::min({a.x, b.x, c.x})))), xMax = std::min(w_ - 1, int(std::ceil(std::max({a.x, b.x, c.x}))));
        int yMin = std::max(0, int(std::floor(std::min({a.y, b.y, c.y})))), yMax = std::min(h_ - 1, int(std::ceil(std::max({a.y, b.y, c.y}))));
        for (int y = yMin; y <= yMax; ++y)
            for (int x = xMin; x <= xMax; ++x) {
                float px = float(x) + 0.5f, py = float(y) + 0.5f;
                float w0 = ((b.x - px) * (c.y - py) - (b.y - py) * (c.x - px)) / area;
                float w1 = ((c.x - px) * (a.y - py) - (c.y - py) * (a.x - px)) / area;
                float w2 = 1.0f - w0 - w1;
                if (w0 < 0 || w1 < 0 || w2 < 0)
                    continue;
                float z = w0 * a.z + w1 * b.z + w2 * c.z;
                float& d = depth_[size_t(y) * w_ + x];
                if (z < d)
                    continue;
                d = z;
                rgba_[size_t(y) * w_ + x] = colour;
            }
    }

    int w_, h_;
    std::vector<glm::vec4> rgba_;
    std::vector<float> depth_;
};

constexpr int kIcon = 128;

Canvas rarityCard(int rarity) {
    Canvas canvas(kIcon, kIcon);
    glm::vec3 c = kRarity[std::clamp(rarity, 0, 5)];
    canvas.card(2, 2, kIcon - 2, kIcon - 2, 14, glm::vec4(c * 0.45f, 1), glm::vec4(c, 1));
    return canvas;
}

void writeIcon(GameOutput& out, const std::string& name, const Canvas& canvas) {
    out.writePng(std::string("assets/") + tavrok::assets::kIconFolder + name + ".png", canvas.width(), canvas.height(), 4,
                 canvas.pixels());
}

glm::vec4 hexColour(const std::string& hex) {
    unsigned value = unsigned(std::stoul(hex, nullptr, 16));
    return {float((value >> 16) & 255) / 255.0f, float((value >> 8) & 255) / 255.0f, float(value & 255) / 255.0f, 1};
}

/// The K-Bucks coin, also the window icon's emblem: a gold disc with a "K" of bars.
void coin(Canvas& canvas, float cx, float cy, float r) {
    canvas.disc(cx, cy, r, {0.72f, 0.5f, 0.08f, 1});
    canvas.disc(cx, cy, r * 0.86f, {1.0f, 0.8f, 0.25f, 1});
    const glm::vec4 ink(0.55f, 0.35f, 0.05f, 1);
    canvas.rect(cx - r * 0.38f, cy - r * 0.5f, cx - r * 0.2f, cy + r * 0.5f, ink);
    for (int i = 0; i < 12; ++i) {
        float t = float(i) / 11.0f;
        canvas.disc(cx - r * 0.18f + t * r * 0.5f, cy - t * r * 0.5f, r * 0.09f, ink);
        canvas.disc(cx - r * 0.18f + t * r * 0.5f, cy + t * r * 0.5f, r * 0.09f, ink);
    }
}

const Cosmetic* findCosmetic(const std::string& id) {
    for (const Cosmetic& item : cosmetics())
        if (id == item.id)
            return &item;
    return nullptr;
}

/// The island from above, its top-left pixel at (x0, z0) metres, `step` metres a pixel.
void islandView(Canvas& canvas, float x0, float z0, float step) {
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x) {
            uint8_t rgb[3];
            islandColour(x0 + step * float(x), z0 + step * float(y), rgb);
            canvas.blend(x, y, {rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f, 1});
        }
}

Canvas cosmeticIcon(const Cosmetic& item) {
    Canvas canvas = rarityCard(item.rarity);
    std::string type = item.type;
    const glm::vec4 colour(item.colour[0], item.colour[1], item.colour[2], 1);
    if (type == "skin") {
        canvas.model(fighterOutfit(item), 24, 10, 104, 118);
    } else if (type == "emote") {
        canvas.model(fighterOutfit(*findCosmetic("hero_vanguard")), 30, 24, 98, 118);
        canvas.disc(26, 26, 12, colour); // the note of the dance
        canvas.rect(34, 8, 38, 26, colour);
    } else if (type == "banner") {
        canvas.rect(30, 10, 34, 118, {0.3f, 0.25f, 0.2f, 1}); // the pole
        canvas.rect(34, 16, 94, 100, colour);
        canvas.disc(64, 54, 18, glm::vec4(1, 1, 1, 0.9f));
        canvas.disc(64, 54, 12, colour * 0.7f + glm::vec4(0, 0, 0, 0.3f));
    } else if (type == "wrap") {
        std::vector<glm::vec4> colours;
        std::string list = item.extra;
        for (size_t at = 0; at < list.size();) {
            size_t comma = std::min(list.find(',', at), list.size());
            colours.push_back(hexColour(list.substr(at, comma - at)));
            at = comma + 1;
        }
        if (colours.empty())
            colours = {glm::vec4(0.5f, 0.5f, 0.5f, 1), glm::vec4(0.4f, 0.4f, 0.4f, 1)};
        for (int y = 24; y < 104; ++y)
            for (int x = 24; x < 104; ++x) {
                int band = item.pattern % 2 ? (x + y) / 12 : (x / 10 + (y / 10) * 3);
                canvas.blend(x, y, colours[size_t(band) % colours.size()]);
            }
    } else if (type == "pickaxe") {
        canvas.model(pickaxeModelFor(item), 20, 10, 108, 118);
    } else if (type == "glider") {
        canvas.model(gliderModelFor(item), 10, 20, 118, 108, glm::angleAxis(glm::radians(35.0f), glm::vec3(1, 0, 0)));
    } else if (type == "pet") {
        canvas.model(petModelFor(item), 16, 16, 112, 112,
                     glm::angleAxis(glm::radians(15.0f), glm::vec3(1, 0, 0)) * glm::angleAxis(glm::radians(65.0f), glm::vec3(0, 1, 0)));
    }
    return canvas;
}

} // namespace

void writeIcons(GameOutput& out) {
    for (const Cosmetic& item : cosmetics())
        writeIcon(out, item.id, cosmeticIcon(item));
    std::vector<std::string> done;
    for (const auto& weapon : tavrok::assets::kWeapons) {
        if (std::find(done.begin(), done.end(), weapon.icon) != done.end())
            continue;
        done.push_back(weapon.icon);
        std::string model = weapon.model;
        std::string stem = model.substr(model.rfind('/') + 1, model.size() - model.rfind('/') - 5);
        Canvas canvas = rarityCard(0);
        canvas.model(weaponModel(stem), 8, 20, 120, 108);
        writeIcon(out, weapon.icon, canvas);
    }
    for (const auto& item : tavrok::assets::kItems) {
        Canvas canvas = rarityCard(1);
        canvas.model(itemModel(item.id), 24, 24, 104, 104,
                     glm::angleAxis(glm::radians(20.0f), glm::vec3(1, 0, 0)) * glm::angleAxis(glm::radians(30.0f), glm::vec3(0, 1, 0)));
        writeIcon(out, item.icon, canvas);
    }
    {
        Canvas canvas(kIcon, kIcon);
        coin(canvas, 64, 64, 56);
        writeIcon(out, "bucks", canvas);
    }
    // News and mode pictures, 256 x 128: the island from above, the outfits in a row, two fighters face to face.
    {
        Canvas canvas(256, 128);
        islandView(canvas, -320.0f, -160.0f, 2.5f);
        writeIcon(out, "news_city", canvas);
    }
    {
        Canvas canvas(256, 128);
        canvas.card(0, 0, 256, 128, 0, {0.16f, 0.06f, 0.28f, 1}, {0.42f, 0.17f, 0.66f, 1});
        float x = 8;
        for (const Cosmetic& item : cosmetics())
            if (std::string(item.type) == "skin") {
                canvas.model(fighterOutfit(item), x, 8, x + 48, 124);
                x += 48;
            }
        writeIcon(out, "news_shop", canvas);
    }
    {
        Canvas canvas(256, 128);
        canvas.card(0, 0, 128, 128, 0, {0.5f, 0.08f, 0.08f, 1}, {0.9f, 0.25f, 0.2f, 1});
        canvas.card(128, 0, 256, 128, 0, {0.06f, 0.15f, 0.5f, 1}, {0.2f, 0.45f, 0.9f, 1});
        canvas.model(fighterOutfit(*findCosmetic("hero_ember")), 30, 8, 110, 124);
        canvas.model(fighterOutfit(*findCosmetic("hero_tide")), 146, 8, 226, 124);
        writeIcon(out, "mode_arena", canvas);
    }
    {
        Canvas canvas(256, 128);
        islandView(canvas, -500.0f, -250.0f, 3.9f);
        for (int i = 0; i < 64; ++i) // the bus route across the island
            canvas.disc(24.0f + 3.3f * float(i), 100.0f - 1.1f * float(i), 2.0f, {1, 1, 1, 0.9f});
        canvas.disc(200, 30, 10, {0.1f, 0.35f, 0.85f, 1});
        writeIcon(out, "mode_bt_v3", canvas);
    }
    {
        Canvas canvas(64, 64);
        canvas.card(0, 0, 64, 64, 12, {0.1f, 0.3f, 0.75f, 1}, {0.05f, 0.15f, 0.45f, 1});
        coin(canvas, 32, 32, 24);
        out.writePng(tavrok::assets::kWindowIcon, 64, 64, 4, canvas.pixels());
    }
}

} // namespace GameGen
