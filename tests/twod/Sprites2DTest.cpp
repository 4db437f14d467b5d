// The 2D writers on a real folder: the documents they write, paths stored by
// file name only beside the asset, the rounded-rectangle painter's edges and
// blending, the PNG writer's size check, and the Y-sorted layer list.

#include "TestSupport.h"

#include "twod/Sprites2D.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <stb_image.h>

namespace {

nlohmann::json readJson(const std::string& path) {
    return nlohmann::json::parse(TestSupport::readFile(path));
}

TEST(Sprites2D, WritersStorePathsBesideTheAssetByFileName) {
    TestSupport::TempDir temp;
    SpriteSheet sheet;
    sheet.texture = temp.file("art/Sheet.png");
    sheet.sprites.push_back({"A", {1, 2, 3, 4}, {0.25f, 1.0f}});
    ASSERT_TRUE(Sprites2D::saveSpriteSheet(sheet, temp.file("art/Sheet.ksprites")));
    const std::string text = TestSupport::readFile(temp.file("art/Sheet.ksprites"));
    EXPECT_EQ(text.substr(0, 4), "{\n  ");
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(readJson(temp.file("art/Sheet.ksprites")),
              nlohmann::json::parse(R"({"type": "SpriteSheet", "version": 1, "texture": "Sheet.png",
                  "pixelsPerUnit": 100.0, "smooth": true,
                  "sprites": [{"name": "A", "rect": [1, 2, 3, 4], "pivot": [0.25, 1.0]}]})"));

    TileSet tiles;
    tiles.sheet = temp.file("other/Tiles.png");
    tiles.solid = {1, 0};
    ASSERT_TRUE(Sprites2D::saveTileSet(tiles, temp.file("art/T.ktileset")));
    const nlohmann::json tileSet = readJson(temp.file("art/T.ktileset"));
    EXPECT_EQ(tileSet["sheet"], temp.file("other/Tiles.png")); // another folder: kept whole
    EXPECT_EQ(tileSet["solid"], nlohmann::json({1, 0}));
    EXPECT_EQ(tileSet["type"], "TileSet");

    Flipbook flipbook;
    flipbook.frames.push_back({"S.ksprites#A", 2.0f});
    flipbook.events.push_back({0, "step"});
    ASSERT_TRUE(Sprites2D::saveFlipbook(flipbook, temp.file("art/F.kflipbook")));
    EXPECT_EQ(readJson(temp.file("art/F.kflipbook")),
              nlohmann::json::parse(R"({"type": "Flipbook", "version": 1, "fps": 12.0, "loop": true,
                  "frames": [{"sprite": "S.ksprites#A", "duration": 2.0}],
                  "events": [{"frame": 0, "name": "step"}]})"));
}

TEST(Sprites2D, RoundedRectanglesBlendAndKeepInside) {
    std::vector<uint8_t> picture;
    const float red[4] = {1, 0, 0, 1};
    const float halfBlue[4] = {0, 0, 1, 0.5f};
    Sprites2D::fillRoundedRect(picture, 8, 8, 0, 0, 8, 8, 3, red, red);
    ASSERT_EQ(picture.size(), 8u * 8 * 4);
    const auto pixel = [&](int x, int y) {
        const uint8_t* p = &picture[size_t(y * 8 + x) * 4];
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(pixel(4, 4), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(pixel(0, 0), (std::vector<int>{0, 0, 0, 0})); // the rounded corner leaves it out
    Sprites2D::fillRoundedRect(picture, 8, 8, 2, 2, 4, 4, 0, halfBlue, halfBlue);
    EXPECT_EQ(pixel(3, 3), (std::vector<int>{128, 0, 128, 255}));
    // Clipped to the picture; over the transparent corner the colour is the colour itself at half alpha.
    Sprites2D::fillRoundedRect(picture, 8, 8, 6, 6, 10, 10, 0, halfBlue, halfBlue);
    EXPECT_EQ(pixel(7, 7), (std::vector<int>{0, 0, 255, 128}));
    Sprites2D::fillRoundedRect(picture, 8, 8, 0, 0, 0, 5, 0, red, red); // empty: nothing more
    EXPECT_EQ(picture.size(), 8u * 8 * 4);

    TestSupport::TempDir temp;
    EXPECT_FALSE(Sprites2D::savePicture(temp.file("p/x.png"), picture, 8, 9));
    ASSERT_TRUE(Sprites2D::savePicture(temp.file("p/x.png"), picture, 8, 8));
    int w = 0, h = 0, channels = 0;
    unsigned char* read = stbi_load(temp.file("p/x.png").c_str(), &w, &h, &channels, 4);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(read, read + 8 * 8 * 4), picture);
    stbi_image_free(read);
}

TEST(Sprites2D, YSortedLayersAreSortedWithoutRepeats) {
    Sprites2D::setYSortedLayers({3, 1, 3, -2});
    EXPECT_EQ(Sprites2D::ySortedLayers(), (std::vector<int32_t>{-2, 1, 3}));
    Sprites2D::setYSortedLayers({});
    EXPECT_TRUE(Sprites2D::ySortedLayers().empty());
}

} // namespace
