// What a level file may make a landscape allocate: grids beyond the unbacked limit need their data, and a level whose
// landscapes would pass the budget is refused before any actor is made.

#include "LogSupport.h"
#include "TestSupport.h"

#include "scene/LandscapeComponents.h"
#include "scene/Scene.h"
#include "world/landscape/Landscape.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sys/resource.h>

using nlohmann::json;

namespace {

long peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

std::string landscapeActor(int uid, int resolution) {
    return R"({"name": "L", "uid": )" + std::to_string(uid) + R"(, "landscape": {"resolution": )" +
           std::to_string(resolution) + R"(, "size": 100}})";
}

TEST(LandscapeBudget, FourHugeLandscapesWithoutDataAreRefusedAndTheOpenLevelKept) {
    TestSupport::TempDir folder;
    std::string entities;
    for (int uid = 1; uid <= 4; ++uid) {
        entities += (uid > 1 ? ", " : "") + landscapeActor(uid, 8193);
    }
    const std::string path = folder.file("Huge.klevel");
    ASSERT_TRUE(TestSupport::writeFile(path, R"({"name": "Huge", "version": 1, "entities": [)" + entities + "]}"));

    Scene scene;
    scene.createEntity("Kept", 0);
    const long peakBefore = peakKilobytes();
    Log::clear();
    EXPECT_FALSE(scene.loadLevel(path, 2));
    EXPECT_EQ(TestSupport::countLogged("the level's landscapes would take 2049 MiB, above the budget of 1024 MiB"), 1);
    EXPECT_EQ(TestSupport::countLogged("The open level was kept."), 1);
    EXPECT_NE(scene.findByName("Kept"), entt::null);
    EXPECT_EQ(scene.registry.storage<LandscapeComponent>().size(), 0u);
    // Nothing near the grids' size was ever touched.
    EXPECT_LT(peakKilobytes() - peakBefore, 100 * 1024);
}

TEST(LandscapeBudget, GridsBeyondTheUnbackedLimitNeedTheirData) {
    // Each entity alone; the first key that fails names its grid. Resolutions 1025 and below may be flat.
    const struct {
        const char* entity;
        const char* refusal; ///< empty: the actor reads
    } cases[] = {
        {R"({"landscape": {"resolution": 2049, "size": 100}})",
         "the heights of a landscape of resolution 2049: the data holds 0 of its 4198401 samples"},
        {R"({"landscape": {"resolution": 1025, "size": 100}})", ""},
        {R"({"landscape": {"resolution": 1026, "size": 100, "heights": "AAAA"}})",
         "the heights of a landscape of resolution 1026: the data holds 1 of its 1052676 samples"},
        {R"({"landscape": {"resolution": 1025, "size": 100}, "landscapeLayers": {"layers": [{"paint": ""}]}})", ""},
    };
    for (const auto& c : cases) {
        Scene scene;
        try {
            scene.entityFromJson(json::parse(c.entity), false);
            EXPECT_STREQ(c.refusal, "") << c.entity;
        } catch (const json::exception& error) {
            EXPECT_NE(std::string(error.what()).find(c.refusal), std::string::npos) << error.what();
            EXPECT_NE(std::string(c.refusal), "") << error.what();
        }
    }
}

TEST(LandscapeBudget, EditLayerArraysBeyondTheLimitNeedTheirData) {
    // A backed 1026 x 1026 landscape (its heights text holds every sample), then layers whose arrays hold nothing.
    const std::size_t samples = 1026 * 1026;
    const std::string heights = Landscape::base64Encode(std::vector<std::uint8_t>(samples * 2, 0).data(), samples * 2);
    const struct {
        const char* layer;
        const char* refusal;
    } cases[] = {
        {R"({"paint": ""})", "an edit layer's paint of a landscape of resolution 1026: the data holds 0 of"},
        {R"({"mask": "AAAA"})", "an edit layer's mask of a landscape of resolution 1026: the data holds 3 of"},
        {R"({"height": {"data": ""}})", "an edit layer's heights of a landscape of resolution 1026"},
        {R"({"name": "Plain"})", ""},
    };
    for (const auto& c : cases) {
        json entity = {{"landscape", {{"resolution", 1026}, {"size", 100}, {"heights", heights}}},
                       {"landscapeLayers", {{"layers", json::array({json::parse(c.layer)})}}}};
        Scene scene;
        try {
            scene.entityFromJson(entity, false);
            EXPECT_STREQ(c.refusal, "") << c.layer;
        } catch (const json::exception& error) {
            EXPECT_NE(std::string(error.what()).find(c.refusal), std::string::npos) << error.what();
            EXPECT_NE(std::string(c.refusal), "") << error.what();
        }
    }
}

TEST(LandscapeBudget, TheSumCountsEveryGridOfTheDocument) {
    const std::uint64_t grid = 257ull * 257ull;
    const std::uint64_t distant = 17ull * 17ull; // 2 pieces, distant step 8
    const struct {
        const char* document;
        std::uint64_t bytes;
    } cases[] = {
        {R"({"entities": [{"landscape": {}}]})", grid * 8},
        {R"({"entities": [{"landscape": {"resolution": 3, "holes": [], "weights2": ""}}]})", 9 * 13},
        {R"({"entities": [{"landscape": {"resolution": 9000}}]})", 8193ull * 8193ull * 8},
        {R"({"entities": [{"landscape": {"resolution": "x"}}, 5, {"landscapeLayers": {}}]})", grid * 8},
        {R"({"entities": [{"landscape": {"resolution": 3},
             "landscapeLayers": {"layers": [{"height": {}, "paint": "", "mask": ""}, 7, {"mask": ""}]}}]})",
         9 * 8 + 9 * 9 + 9},
        {R"({"entities": [{"landscapeStream": {"distantHeights": {}, "distantWeights": ""}}]})", distant * 8},
        {R"({"entities": [{"landscapeStream": {"pieces": 256, "pieceQuads": 1024, "distantStep": 1024,
             "distantHeights": {}}}]})", 2049ull * 2049ull * 4},
        {R"({"entities": {}})", 0},
        {R"([1, 2])", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Landscape::levelGridBytes(json::parse(c.document)), c.bytes) << c.document;
    }
}

} // namespace
