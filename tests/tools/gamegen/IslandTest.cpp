// The island as generated: sea on every edge of the map, land near the centre, flat ground under the probe
// canopies, the map picture sea-blue exactly where the ground lies below the sea, and a level whose every
// model file exists and whose actors follow the names the game's scans read.

#include "GameFolderFixture.h"

#include "gamegen/IslandTerrain.h"

#include "game/data/IslandLayout.h"

#include <nlohmann/json.hpp>
#include <stb_image.h>

#include <cmath>

namespace fs = std::filesystem;
using namespace tavrok::island;

TEST(IslandTerrainTest, SeaAroundLandInTheMiddle) {
    for (float t = -kMapHalfSize; t <= kMapHalfSize; t += 25.0f)
        for (auto [x, z] : {std::pair{t, -kMapHalfSize}, {t, kMapHalfSize}, {-kMapHalfSize, t}, {kMapHalfSize, t}})
            EXPECT_LT(GameGen::islandHeight(x, z), 0.0f) << x << ", " << z;
    for (float x = -kMapHalfSize; x <= kMapHalfSize; x += 10.0f)
        for (float z = -kMapHalfSize; z <= kMapHalfSize; z += 10.0f) {
            if (GameGen::islandHeight(x, z) > 1.0f) {
                ASSERT_LE(std::sqrt(x * x + z * z), kLandRadius) << x << ", " << z;
            }
        }
    EXPECT_GT(GameGen::islandHeight(0, 0), 1.0f);
    for (const ProbeCanopy& canopy : kProbeCanopies) {
        float h = GameGen::islandHeight(canopy.x, canopy.z);
        EXPECT_GT(h, 1.0f);
        for (float d : {-6.0f, 6.0f})
            EXPECT_NEAR(GameGen::islandHeight(canopy.x + d, canopy.z + d), h, 1e-3f) << canopy.colour;
    }
}

TEST_F(GameFolderTest, MapPictureIsSeaBlueExactlyBelowSeaLevel) {
    int w = 0, h = 0, channels = 0;
    unsigned char* pixels =
        stbi_load((folder() / "assets/tavrok/ui/minimap.png").c_str(), &w, &h, &channels, 3);
    ASSERT_NE(pixels, nullptr);
    int sea = 0, wrong = 0;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            float x = -kMapHalfSize + (float(i) + 0.5f) * 2.0f * kMapHalfSize / float(w);
            float z = -kMapHalfSize + (float(j) + 0.5f) * 2.0f * kMapHalfSize / float(h);
            const unsigned char* p = pixels + (size_t(j) * w + i) * 3;
            bool blue = p[0] == GameGen::kSeaBlue[0] && p[1] == GameGen::kSeaBlue[1] && p[2] == GameGen::kSeaBlue[2];
            bool below = GameGen::islandHeight(x, z) < 0.0f;
            sea += blue;
            wrong += blue != below;
        }
    stbi_image_free(pixels);
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(sea, w * h / 2);
}

TEST_F(GameFolderTest, LevelsNameExistingModelsAndMatchEachOther) {
    std::string client = TestSupport::readFile(folder() / kClientLevel);
    EXPECT_EQ(client, TestSupport::readFile(folder() / kServerLevel));
    nlohmann::json level = nlohmann::json::parse(client);
    std::map<std::string, int> kinds;
    int seas = 0;
    for (const nlohmann::json& entity : level["entities"]) {
        if (entity.contains("water")) {
            // The sea: endless, at height 0.
            ++seas;
            EXPECT_TRUE(entity["water"].value("infinite", false));
            EXPECT_EQ(entity["transform"]["position"][1], 0.0);
            continue;
        }
        std::string model = entity["instancedMesh"]["model"];
        EXPECT_TRUE(fs::is_regular_file(folder() / model)) << model;
        EXPECT_FALSE(entity["instancedMesh"]["data"].empty()) << model;
        std::string name = entity["name"];
        for (const char* key : {"SM_KT_Door", "SM_KT_P_ZipCable", "SM_KT_Floor2", "SM_KT_P_Chest", "SM_KT_P_AmmoBox",
                                kGroundMeshName, "Nature_Tree", "CastleTower"})
            kinds[key] += model.find(key) != std::string::npos;
        if (name.rfind("KTCar_", 0) == 0)
            kinds["car part"] += name.find("_SM_KT_V_") != std::string::npos;
    }
    for (const auto& [kind, count] : kinds)
        EXPECT_GT(count, 0) << kind;
    EXPECT_EQ(kinds["car part"], 6);
    EXPECT_EQ(seas, 1);
}
