// Texture references, tiles, copying a look, the "look" object and the look signature.

#include "world/landscape/LandscapeLook.h"

#include "scene/LandscapeComponents.h"
#include "world/landscape/Landscape.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

TEST(LandscapeLook, TextureReferences) {
    struct Row {
        const char* text;
        bool split;
        const char* path;
        glm::vec4 rect;
    };
    const glm::vec4 whole(0.0f, 0.0f, 1.0f, 1.0f);
    for (const Row& row : {
             Row{"rock.png#rect=0.5,0,0.5,0.5", true, "rock.png", {0.5f, 0.0f, 0.5f, 0.5f}},
             Row{"a#rect=1,2,3,4#rect=0,0,0.5,0.5", true, "a#rect=1,2,3,4", {0.0f, 0.0f, 0.5f, 0.5f}},
             Row{"#rect=0,0,1,1", true, "", whole},
             Row{"m#rect= 0.25,\t1, +2,\n3 and more", true, "m", {0.25f, 1.0f, 2.0f, 3.0f}},
             Row{"#rect=", false, "keep", whole},
             Row{"a#rect=1,2,3", false, "keep", whole},
             Row{"a#rect=1 ,2,3,4", false, "keep", whole},
             Row{"#rect", false, "keep", whole},
             Row{"a.png", false, "keep", whole},
             Row{"a#rect=1;2;3;4", false, "keep", whole},
             Row{"a#rect=nan,0,1,1", false, "keep", whole},
             Row{"a#rect=inf,0,1,1", false, "keep", whole},
             Row{"a#rect=1e39,0,1,1", false, "keep", whole},
         }) {
        std::string path = "keep";
        glm::vec4 rect = whole;
        EXPECT_EQ(Landscape::splitTextureRect(row.text, path, rect), row.split) << row.text;
        EXPECT_EQ(path, row.path) << row.text;
        EXPECT_EQ(rect, row.rect) << row.text;
    }
    EXPECT_EQ(Landscape::texturePath("map.png#rect=0,0,1,1"), "map.png");
    EXPECT_EQ(Landscape::texturePath("map.png#rect=0,0"), "map.png#rect=0,0");

    const struct {
        int column, row, count;
        const char* reference;
    } tiles[] = {{1, 0, 3, "map.png#rect=0.333333343,0,0.333333343,0.333333343"},
                 {1, 1, 2, "map.png#rect=0.5,0.5,0.5,0.5"},
                 {3, 2, 4, "map.png#rect=0.75,0.5,0.25,0.25"},
                 {0, 0, 0, "map.png"}};
    for (const auto& t : tiles) {
        EXPECT_EQ(Landscape::tileTextureRef("map.png", t.column, t.row, t.count), t.reference);
    }
    EXPECT_EQ(Landscape::tileTextureRef("", 1, 1, 2), "");
}

TEST(LandscapeLook, CopyingOntoPieces) {
    LandscapeComponent source;
    source.colorMap = "maps/ground.png#rect=0,0,0.5,0.5";
    source.layerTextures[6] = "sand.png";
    source.layerNames[6] = "Sand";
    source.wind = 0.2f;
    LandscapeComponent piece;
    piece.gpuDirty = false;
    const int changes = piece.changeCount;
    const Landscape::LookTile tile{1, 0, 2};
    Landscape::copyLookTo(source, piece, &tile);
    EXPECT_EQ(piece.colorMap, "maps/ground.png#rect=0.5,0,0.5,0.5");
    EXPECT_EQ(piece.layerTextures[6], "sand.png");
    EXPECT_EQ(piece.layerNames[6], "Sand");
    EXPECT_EQ(piece.wind, 0.2f);
    EXPECT_TRUE(piece.gpuDirty);
    EXPECT_EQ(piece.changeCount, changes) << "grass and snow did not change";
    // An identical look changes nothing; grass settings raise the change count.
    piece.gpuDirty = false;
    Landscape::copyLookTo(source, piece, &tile);
    EXPECT_FALSE(piece.gpuDirty);
    source.grassDensity = 9.0f;
    Landscape::copyLookTo(source, piece, &tile);
    EXPECT_EQ(piece.changeCount, changes + 1);
    LandscapeComponent plain;
    Landscape::copyLookTo(source, plain);
    EXPECT_EQ(plain.colorMap, "maps/ground.png");
}

TEST(LandscapeLook, LookObject) {
    LandscapeComponent land;
    land.layerNames[5] = "Moss";
    land.layerColors[5] = glm::vec3(0.1f);
    json look = Landscape::writeLook(land);
    EXPECT_EQ(look["layerColors"].size(), 4u) << "layers 5..8 without textures are not stored";
    EXPECT_FALSE(look.contains("layerNames"));
    EXPECT_FALSE(look.contains("layerTextureColor"));
    land.layerTextures[6] = "sand.png";
    land.layerTextureColor[2] = 0.5f;
    land.colorMap = "c.png#rect=0,0,0.5,0.5";
    look = Landscape::writeLook(land);
    EXPECT_EQ(look["layerTextures"].size(), 7u);
    EXPECT_EQ(look["layerNames"][5], "Moss");
    EXPECT_EQ(look["colorMap"], "c.png");
    EXPECT_EQ(look["layerTextureColor"].size(), 7u);

    LandscapeComponent read;
    Landscape::readLook(look, read);
    EXPECT_EQ(read.layerTextures[6], "sand.png");
    EXPECT_EQ(read.layerNames[5], "Moss");
    EXPECT_EQ(read.layerColors[5], glm::vec3(0.1f));
    EXPECT_EQ(read.layerTextureColor[2], 0.5f);
    EXPECT_EQ(Landscape::lookSignature(read, nullptr), Landscape::lookSignature(land, nullptr));

    const json odd = json::parse(R"({"grassColor": [1, 2], "layerTextureColor": [2, -1], "layerNames": ["a", "b", "c",
        "d", 5, "Five"], "layerColors": [[1, 1], "x", [0.5, 0.5, 0.5]]})");
    LandscapeComponent defaults;
    LandscapeComponent oddLand;
    oddLand.layerTextureColor.fill(0.7f);
    Landscape::readLook(odd, oddLand);
    EXPECT_EQ(oddLand.grassColor, defaults.grassColor);
    EXPECT_EQ(oddLand.layerTextureColor[0], 1.0f);
    EXPECT_EQ(oddLand.layerTextureColor[1], 0.0f);
    EXPECT_EQ(oddLand.layerTextureColor[5], 0.0f) << "absent entries become 0";
    EXPECT_EQ(oddLand.layerNames[0], "Grass") << "layers 1..4 keep their names";
    EXPECT_EQ(oddLand.layerNames[4], defaults.layerNames[4]);
    EXPECT_EQ(oddLand.layerNames[5], "Five");
    EXPECT_EQ(oddLand.layerColors[0], defaults.layerColors[0]);
    EXPECT_EQ(oddLand.layerColors[2], glm::vec3(0.5f));
    for (const char* bad : {R"({"layerTextures": [3]})", R"({"layerTiling": "x"})", R"({"wind": "x"})",
                            R"({"grassColor": {"r": 1, "g": 2, "b": 3}})", R"({"layerRoughness": {"a": 1}})"}) {
        LandscapeComponent target;
        EXPECT_THROW(Landscape::readLook(json::parse(bad), target), json::type_error) << bad;
    }
}

TEST(LandscapeLook, Signature) {
    LandscapeComponent a;
    LandscapeComponent b;
    b.heights.assign(9, 4.0f);
    b.resolution = 3;
    LandscapeLayersComponent layers;
    layers.active = 3;
    layers.nextId = 40;
    EXPECT_EQ(Landscape::lookSignature(a, nullptr), Landscape::lookSignature(b, &layers))
        << "heights, resolution, the active layer and the next id are not part of it";
    const std::uint64_t plain = Landscape::lookSignature(a, nullptr);
    a.layerTextureColor[3] = 0.1f;
    EXPECT_NE(Landscape::lookSignature(a, nullptr), plain);
    a.layerTextureColor[3] = 0.0f;
    a.layerNames[2] = "Mud";
    EXPECT_EQ(Landscape::lookSignature(a, nullptr), plain) << "layers 1..4 are named by fixed texts";
    a.colorMap = "x.png#rect=0,0,0.5,0.5";
    const std::uint64_t mapped = Landscape::lookSignature(a, nullptr);
    a.colorMap = "x.png";
    EXPECT_EQ(Landscape::lookSignature(a, nullptr), mapped) << "the tile suffix is not part of it";
    layers.grassTypes.push_back(LandscapeGrassType{});
    EXPECT_NE(Landscape::lookSignature(a, &layers), mapped);
    layers.grassTypes.clear();
    layers.layers.push_back(LandscapeEditLayer{});
    const std::uint64_t one = Landscape::lookSignature(a, &layers);
    layers.layers[0].height.assign(9, 1.0f);
    EXPECT_EQ(Landscape::lookSignature(a, &layers), one) << "painted contents are not part of it";
    layers.layers[0].locked = true;
    EXPECT_NE(Landscape::lookSignature(a, &layers), one);
}

} // namespace
