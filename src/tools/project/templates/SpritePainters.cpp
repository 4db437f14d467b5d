// The 2D templates' art. Each picture is painted shape by shape in a fixed
// order (rounded rectangles with vertical gradients, discs, and a few shapes
// set pixel by pixel), then saved with the assets that cut it into sprites or
// tiles. Everything is computed in float exactly as listed, so the bytes are
// the same on every run.

#include "tools/project/templates/SpritePainters.h"

#include "twod/Sprites2D.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace fs = std::filesystem;

namespace Projects {

namespace {

struct Colour {
    float v[4];
};

constexpr Colour kWhite{{1, 1, 1, 1}};

/// A picture being painted and the sheet that describes it.
class Canvas {
public:
    Canvas(int width, int height) : width_(width), height_(height), pixels_(size_t(width) * size_t(height) * 4, 0) {}

    void rect(int x, int y, int w, int h, int radius, const Colour& top, const Colour& bottom) {
        Sprites2D::fillRoundedRect(pixels_, width_, height_, x, y, w, h, radius, top.v, bottom.v);
    }
    void flat(int x, int y, int w, int h, const Colour& colour) { rect(x, y, w, h, 0, colour, colour); }
    void disc(float cx, float cy, float radius, const Colour& colour) {
        fillDisc(pixels_, width_, height_, cx, cy, radius, colour.v);
    }
    /// Sets one pixel's four bytes without blending.
    void set(int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        uint8_t* p = at(x, y);
        p[0] = r;
        p[1] = g;
        p[2] = b;
        p[3] = a;
    }
    uint8_t* at(int x, int y) { return &pixels_[(size_t(y) * size_t(width_) + size_t(x)) * 4]; }
    void save(const std::string& path) const { Sprites2D::savePicture(path, pixels_, width_, height_); }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    int width_;
    int height_;
    std::vector<uint8_t> pixels_;
};

uint8_t truncByte(float value) {
    return static_cast<uint8_t>(std::clamp(std::trunc(value), 0.0f, 255.0f));
}

std::string joined(const std::string& folder, const char* name) {
    return (fs::path(folder) / name).generic_string();
}

void addSprite(SpriteSheet& sheet, const char* name, int x, int y, int w, int h, float pivotX = 0.5f,
               float pivotY = 0.5f) {
    SpriteFrame frame;
    frame.name = name;
    frame.rect[0] = x;
    frame.rect[1] = y;
    frame.rect[2] = w;
    frame.rect[3] = h;
    frame.pivot[0] = pivotX;
    frame.pivot[1] = pivotY;
    sheet.sprites.push_back(std::move(frame));
}

void saveSheet(SpriteSheet& sheet, const Canvas& canvas, const std::string& folder, const char* picture,
               const char* file) {
    canvas.save(joined(folder, picture));
    sheet.texture = joined(folder, picture);
    sheet.path = joined(folder, file);
    sheet.width = canvas.width();
    sheet.height = canvas.height();
    Sprites2D::saveSpriteSheet(sheet, sheet.path);
}

void saveTiles(const Canvas& canvas, const std::string& folder, const char* picture, const char* file,
               std::vector<int32_t> solid) {
    canvas.save(joined(folder, picture));
    TileSet tiles;
    tiles.path = joined(folder, file);
    tiles.sheet = joined(folder, picture);
    tiles.tileWidth = 32;
    tiles.tileHeight = 32;
    tiles.solid = std::move(solid);
    Sprites2D::saveTileSet(tiles, tiles.path);
}

/// A brick wall tile: a flat mortar square and five bricks with a gradient.
void paintWallTile(Canvas& canvas, int x0, const Colour& mortar, const Colour& top, const Colour& bottom) {
    canvas.flat(x0, 0, 32, 32, mortar);
    const int bricks[5][4] = {{1, 1, 14, 14}, {17, 1, 14, 14}, {1, 17, 6, 14}, {9, 17, 14, 14}, {25, 17, 6, 14}};
    for (const auto& b : bricks)
        canvas.rect(x0 + b[0], b[1], b[2], b[3], 0, top, bottom);
}

// ---- TopDown ----------------------------------------------------------------

void paintGem(Canvas& canvas) {
    for (int k = 0; k <= 21; ++k) {
        const int y = 14 + k;
        const int b = k <= 7 ? k + 2 : (220 - 10 * k) / 14;
        const float t = float(k) / 22.0f;
        const uint8_t r = truncByte((0.1f * t + 0.22f * (1 - t)) * 255);
        const uint8_t g = truncByte((0.55f * (1 - t) + 0.28f * t) * 255);
        const uint8_t bl = truncByte((0.98f * (1 - t) + 0.7f * t) * 255);
        for (int x = 96 - b; x <= 96 + b; ++x) {
            if (k <= 8 && x < 96)
                canvas.set(x, y, 158, 219, 255, 255);
            else
                canvas.set(x, y, r, g, bl, 255);
        }
    }
}

void paintTopDownSheet(Canvas& c, SpriteSheet& sheet) {
    const Colour shadow25{{0, 0, 0, 0.25f}};
    c.disc(20, 40, 9, shadow25);
    c.rect(9, 18, 22, 22, 9, {{0.88f, 0.28f, 0.24f, 1}}, {{0.64f, 0.16f, 0.14f, 1}});
    c.disc(20, 14, 9.5f, {{0.98f, 0.82f, 0.66f, 1}});
    c.rect(11, 4, 18, 8, 4, {{0.45f, 0.27f, 0.14f, 1}}, {{0.36f, 0.21f, 0.1f, 1}});
    for (float x : {16.5f, 23.5f})
        c.disc(x, 15.5f, 1.7f, {{0.08f, 0.08f, 0.14f, 1}});
    addSprite(sheet, "Hero", 4, 2, 32, 48);

    const Colour slime{{0.48f, 0.86f, 0.36f, 1}};
    c.disc(60, 40, 11, {{0, 0, 0, 0.22f}});
    c.rect(46, 18, 28, 22, 10, slime, {{0.22f, 0.58f, 0.2f, 1}});
    c.disc(60, 22, 8, slime);
    c.disc(55, 21, 2.5f, {{1, 1, 1, 0.7f}});
    for (float x : {55.5f, 64.5f}) {
        c.disc(x, 29, 3, kWhite);
        c.disc(x, 29.5f, 1.6f, {{0.05f, 0.1f, 0.05f, 1}});
    }
    addSprite(sheet, "Slime", 44, 10, 32, 40);

    paintGem(c);
    addSprite(sheet, "Gem", 84, 12, 24, 26);

    c.rect(137, 70, 14, 34, 4, {{0.5f, 0.32f, 0.18f, 1}}, {{0.36f, 0.22f, 0.12f, 1}});
    c.disc(144, 104, 13, {{0, 0, 0, 0.18f}});
    const Colour crown{{0.2f, 0.52f, 0.24f, 1}};
    c.disc(144, 46, 26, crown);
    c.disc(128, 56, 17, crown);
    c.disc(160, 56, 17, crown);
    c.disc(144, 30, 18, crown);
    const Colour light{{0.32f, 0.68f, 0.32f, 0.9f}};
    c.disc(138, 38, 10, light);
    c.disc(152, 46, 8, light);
    c.disc(132, 54, 7, light);
    addSprite(sheet, "Tree", 114, 2, 60, 110, 0.5f, 0.9f);

    c.disc(196, 30, 12, {{0, 0, 0, 0.2f}});
    c.rect(182, 10, 28, 22, 9, {{0.7f, 0.7f, 0.74f, 1}}, {{0.46f, 0.46f, 0.52f, 1}});
    addSprite(sheet, "Rock", 180, 6, 32, 30);

    c.disc(232, 16, 6, kWhite);
    addSprite(sheet, "Spark", 224, 8, 16, 16);
}

void paintMeadowTiles(Canvas& c) {
    const Colour grassTop{{0.4f, 0.7f, 0.32f, 1}};
    const Colour grassBottom{{0.36f, 0.64f, 0.29f, 1}};
    c.rect(0, 0, 32, 32, 0, grassTop, grassBottom);
    for (const auto& p : {std::pair{5, 6}, {20, 4}, {12, 18}, {26, 22}, {7, 26}})
        c.flat(p.first, p.second, 2, 4, {{0.3f, 0.56f, 0.25f, 1}});
    c.rect(32, 0, 32, 32, 0, grassTop, grassBottom);
    const Colour yellow{{1, 0.9f, 0.3f, 1}};
    c.flat(38, 8, 3, 3, yellow);
    c.flat(54, 14, 3, 3, kWhite);
    c.flat(44, 24, 3, 3, {{0.9f, 0.45f, 0.8f, 1}});
    c.flat(58, 27, 3, 3, yellow);
    c.rect(64, 0, 32, 32, 0, {{0.86f, 0.76f, 0.54f, 1}}, {{0.8f, 0.69f, 0.47f, 1}});
    for (const auto& p : {std::pair{70, 8}, {84, 20}, {76, 27}, {90, 5}})
        c.flat(p.first, p.second, 2, 2, {{0.66f, 0.56f, 0.38f, 1}});
    c.rect(96, 0, 32, 32, 0, {{0.26f, 0.56f, 0.86f, 1}}, {{0.2f, 0.46f, 0.78f, 1}});
    c.flat(100, 9, 10, 2, {{0.55f, 0.78f, 0.97f, 1}});
    c.flat(112, 21, 10, 2, {{0.55f, 0.78f, 0.97f, 1}});
    paintWallTile(c, 128, {{0.4f, 0.4f, 0.46f, 1}}, {{0.68f, 0.68f, 0.74f, 1}}, {{0.54f, 0.54f, 0.6f, 1}});
}

// ---- Platformer ---------------------------------------------------------------

void paintHills(Canvas& c) {
    for (int column = 0; column <= 255; ++column) {
        const int x = 4 + column;
        const float t = float(column) * 0.00390625f * 6.2831855f;
        const float h =
            (0.42f + 0.16f * std::sin(t) + 0.1f * std::sin(2 * t + 1.3f) + 0.05f * std::sin(5 * t + 0.4f)) * 96;
        for (int row = 0; row <= 95; ++row) {
            const float v = float(row) - (96 - h);
            if (v + 0.5f <= 0)
                continue;
            const uint8_t alpha = v + 0.5f > 1 ? 255 : truncByte((v + 0.5f) * 255);
            const float d = v / h;
            if (d < 0)
                c.set(x, 140 + row, 107, 188, 107, alpha);
            else if (d > 1)
                c.set(x, 140 + row, 61, 132, 76, alpha);
            else
                c.set(x, 140 + row, truncByte((0.42f * (1 - d) + 0.24f * d) * 255),
                      truncByte((0.74f * (1 - d) + 0.52f * d) * 255), truncByte((0.42f * (1 - d) + 0.3f * d) * 255),
                      alpha);
        }
    }
}

void paintPlatformerSheet(Canvas& c, SpriteSheet& sheet) {
    c.rect(4, 4, 32, 48, 14, {{0.3f, 0.6f, 1, 1}}, {{0.14f, 0.32f, 0.72f, 1}});
    c.rect(10, 26, 20, 20, 9, {{0.62f, 0.8f, 1, 1}}, {{0.44f, 0.64f, 0.95f, 1}});
    for (float x : {16.0f, 27.0f}) {
        c.disc(x, 15, 4.6f, kWhite);
        c.disc(x + 1.6f, 15.5f, 2.2f, {{0.05f, 0.06f, 0.12f, 1}});
    }
    addSprite(sheet, "Hero", 4, 4, 32, 48);

    c.disc(52, 16, 11.5f, {{0.8f, 0.55f, 0.08f, 1}});
    c.disc(52, 16, 9, {{1, 0.82f, 0.22f, 1}});
    c.rect(50, 9, 4, 14, 2, {{1, 0.97f, 0.75f, 0.9f}}, {{1, 0.9f, 0.5f, 0.6f}});
    addSprite(sheet, "Coin", 40, 4, 24, 24);

    c.rect(68, 4, 32, 32, 3, {{0.42f, 0.25f, 0.1f, 1}}, {{0.32f, 0.18f, 0.07f, 1}});
    c.rect(72, 8, 24, 24, 1, {{0.8f, 0.56f, 0.3f, 1}}, {{0.66f, 0.44f, 0.22f, 1}});
    for (int n = 72; n <= 95; ++n) {
        c.flat(n, n - 64, 3, 2, {{0.45f, 0.28f, 0.11f, 1}});
        c.flat(165 - n, n - 64, 3, 2, {{0.45f, 0.28f, 0.11f, 1}});
    }
    addSprite(sheet, "Crate", 68, 4, 32, 32);

    c.rect(106, 6, 4, 62, 2, {{0.92f, 0.92f, 0.95f, 1}}, {{0.6f, 0.6f, 0.66f, 1}});
    c.rect(110, 8, 24, 18, 3, {{0.95f, 0.25f, 0.22f, 1}}, {{0.75f, 0.12f, 0.12f, 1}});
    c.disc(108, 6, 3.5f, {{1, 0.85f, 0.25f, 1}});
    addSprite(sheet, "Flag", 104, 2, 32, 66);

    const Colour cloud{{1, 1, 1, 0.95f}};
    const float puffs[6][3] = {{162, 28, 14}, {184, 20, 18}, {208, 26, 14}, {226, 30, 9}, {178, 34, 10}, {200, 34, 11}};
    for (const auto& p : puffs)
        c.disc(p[0], p[1], p[2], cloud);
    addSprite(sheet, "Cloud", 144, 2, 96, 44);

    c.rect(244, 4, 32, 128, 0, {{0.3f, 0.56f, 0.92f, 1}}, {{0.76f, 0.88f, 0.98f, 1}});
    addSprite(sheet, "Sky", 245, 5, 30, 126);

    paintHills(c);
    addSprite(sheet, "Hills", 5, 140, 254, 96);
}

void paintGroundTiles(Canvas& c) {
    const Colour earthTop{{0.55f, 0.36f, 0.2f, 1}};
    const Colour earthBottom{{0.45f, 0.29f, 0.16f, 1}};
    c.rect(0, 0, 32, 32, 0, earthTop, earthBottom);
    c.rect(0, 0, 32, 9, 0, {{0.46f, 0.82f, 0.36f, 1}}, {{0.3f, 0.64f, 0.26f, 1}});
    for (int k = 0; k <= 7; ++k)
        c.flat(1 + 4 * k, 9, 2, 2 + (5 * k) % 3, {{0.3f, 0.64f, 0.26f, 1}});
    c.rect(32, 0, 32, 32, 0, earthTop, earthBottom);
    for (const auto& p : {std::pair{38, 6}, {52, 12}, {42, 22}, {57, 26}, {35, 17}})
        c.flat(p.first, p.second, 3, 2, {{0.4f, 0.26f, 0.14f, 1}});
    paintWallTile(c, 64, {{0.36f, 0.37f, 0.42f, 1}}, {{0.66f, 0.67f, 0.72f, 1}}, {{0.52f, 0.53f, 0.58f, 1}});
}

// ---- Puzzle ---------------------------------------------------------------------

float symbolDistance(int block, float px, float py) {
    const float ax = std::fabs(px);
    const float ay = std::fabs(py);
    switch (block) {
    case 0:
        return std::sqrt(px * px + py * py) - 20.16f;
    case 1:
        return std::max(ax, ay) - 17.3376f;
    case 2:
        return std::max(-py, 0.87f * ax + 0.5f * py) - 12.4992f;
    case 3:
        return (ax + ay) * 0.7071f - 16.128f;
    default:
        return std::min(std::max(ax - 20.16f, ay - 6.4512f), std::max(ay - 20.16f, ax - 6.4512f));
    }
}

struct Block {
    const char* name;
    float colour[3];
};

constexpr Block kBlocks[5] = {{"Red", {0.9f, 0.26f, 0.24f}},
                              {"Blue", {0.22f, 0.5f, 0.93f}},
                              {"Green", {0.26f, 0.74f, 0.36f}},
                              {"Yellow", {0.96f, 0.76f, 0.18f}},
                              {"Purple", {0.64f, 0.36f, 0.86f}}};

Colour scaled(const float c[3], float factor, float add = 0.0f) {
    Colour out{{1, 1, 1, 1}};
    for (int i = 0; i < 3; ++i)
        out.v[i] = std::min(1.0f, c[i] * factor + add);
    return out;
}

void paintBlock(Canvas& c, int i) {
    const int x0 = 4 + 100 * i;
    const float* colour = kBlocks[i].colour;
    c.rect(x0, 4, 96, 96, 20, scaled(colour, 0.62f), scaled(colour, 0.42f));
    c.rect(x0 + 4, 7, 88, 86, 17, scaled(colour, 1.18f, 0.06f), scaled(colour, 0.88f));
    c.rect(x0 + 10, 11, 76, 22, 11, {{1, 1, 1, 0.34f}}, {{1, 1, 1, 0.04f}});
    for (int w = 0; w < 96; ++w)
        for (int u = 0; u < 96; ++u) {
            const float k = 0.5f - symbolDistance(i, float(u) + 0.5f - 48, float(w) + 0.5f - 48);
            if (k <= 0)
                continue;
            const float a = 0.92f * std::min(k, 1.0f);
            uint8_t* p = c.at(x0 + u, 4 + w);
            for (int ch = 0; ch < 3; ++ch)
                p[ch] = truncByte(float(p[ch]) * (1 - a) + 255 * a);
        }
}

} // namespace

void fillDisc(std::vector<uint8_t>& picture, int width, int height, float cx, float cy, float radius,
              const float colour[4]) {
    if (picture.size() != size_t(width) * size_t(height) * 4)
        return;
    const int y0 = int(cy - radius - 1), y1 = int(cy + radius + 1);
    const int x0 = int(cx - radius - 1), x1 = int(cx + radius + 1);
    for (int y = y0; y <= y1; ++y) {
        if (y < 0 || y >= height)
            continue;
        for (int x = x0; x <= x1; ++x) {
            if (x < 0 || x >= width)
                continue;
            const float dx = float(x) + 0.5f - cx;
            const float dy = float(y) + 0.5f - cy;
            const float d = std::sqrt(dx * dx + dy * dy) - radius;
            const float a = std::clamp(0.5f - d, 0.0f, 1.0f) * colour[3];
            if (a <= 0)
                continue;
            uint8_t* p = &picture[(size_t(y) * size_t(width) + size_t(x)) * 4];
            const float dstA = p[3] / 255.0f;
            const float outA = dstA * (1 - a) + a;
            for (int c = 0; c < 3; ++c) {
                const float value = (p[c] / 255.0f * dstA * (1 - a) + colour[c] * a) / std::max(outA, 0.0001f);
                p[c] = static_cast<uint8_t>(std::clamp(std::trunc(value * 255 + 0.5f), 0.0f, 255.0f));
            }
            p[3] = static_cast<uint8_t>(std::clamp(std::trunc(outA * 255 + 0.5f), 0.0f, 255.0f));
        }
    }
}

void paintTopDownSprites(const std::string& folder) {
    Canvas sheetPicture(512, 128);
    SpriteSheet sheet;
    sheet.pixelsPerUnit = 32;
    paintTopDownSheet(sheetPicture, sheet);
    fs::create_directories(folder);
    saveSheet(sheet, sheetPicture, folder, "TopDown.png", "TopDown.ksprites");
    Canvas tiles(160, 32);
    paintMeadowTiles(tiles);
    saveTiles(tiles, folder, "Meadow.png", "Meadow.ktileset", {0, 0, 0, 1, 1});
}

void paintPlatformerSprites(const std::string& folder) {
    Canvas sheetPicture(512, 256);
    SpriteSheet sheet;
    sheet.pixelsPerUnit = 32;
    paintPlatformerSheet(sheetPicture, sheet);
    saveSheet(sheet, sheetPicture, folder, "Platformer.png", "Platformer.ksprites");
    Canvas tiles(96, 32);
    paintGroundTiles(tiles);
    saveTiles(tiles, folder, "Tiles.png", "Ground.ktileset", {1, 1, 1});
}

void paintPuzzleSprites(const std::string& folder) {
    Canvas c(512, 256);
    SpriteSheet sheet;
    sheet.pixelsPerUnit = 100;
    for (int i = 0; i < 5; ++i) {
        paintBlock(c, i);
        addSprite(sheet, kBlocks[i].name, 4 + 100 * i, 4, 96, 96);
    }
    c.rect(4, 108, 64, 128, 0, {{0.16f, 0.2f, 0.42f, 1}}, {{0.07f, 0.06f, 0.16f, 1}});
    addSprite(sheet, "Backdrop", 5, 109, 62, 126);
    c.rect(76, 108, 128, 128, 14, {{0.04f, 0.05f, 0.11f, 0.78f}}, {{0.03f, 0.03f, 0.08f, 0.86f}});
    addSprite(sheet, "Panel", 76, 108, 128, 128);
    c.rect(212, 108, 32, 32, 16, {{1, 1, 1, 0.95f}}, {{1, 1, 1, 0.75f}});
    addSprite(sheet, "Spark", 212, 108, 32, 32);
    saveSheet(sheet, c, folder, "Blast.png", "Blast.ksprites");

    Flipbook blocks;
    blocks.fps = 3;
    blocks.loop = true;
    for (const Block& block : kBlocks)
        blocks.frames.push_back({std::string("Content/Sprites/Blast.ksprites#") + block.name, 1.0f});
    Sprites2D::saveFlipbook(blocks, joined(folder, "Blocks.kflipbook"));
}

} // namespace Projects
