// Project names and the built-in catalogue: the name rules in their order,
// the rows, the display order, the map names and the views.

#include "tools/project/ProjectTemplates.h"

#include "files/project/Projects.h"

#include <gtest/gtest.h>

#include <set>

namespace {

constexpr const char* kEmpty = "Enter a name for the project.";
constexpr const char* kLong = "The name can have at most 20 characters.";
constexpr const char* kStart = "The name must start with a letter.";
constexpr const char* kCharacters = "The name can only have letters, digits and underscores (no spaces).";
constexpr const char* kReserved = "That name is taken by the engine or the system: choose another.";

TEST(ProjectNames, RulesAreTriedInOrder) {
    struct Case {
        const char* name;
        const char* message; // null: the name passes
    };
    const Case cases[] = {
        {"", kEmpty},
        {"abcdefghijklmnopqrst", nullptr},
        {"abcdefghijklmnopqrstu", kLong},
        {"My Game With Spaces 1", kLong}, // 21 characters: length is checked before the characters
        {"1Game", kStart},
        {"_x", kStart},
        {"My Game", kCharacters},
        {"Caf\xc3\xa9", kCharacters},
        {"My-Game", kCharacters},
        {"Game", kReserved},
        {"GAME", kReserved},
        {"Editor", kReserved},
        {"Con", kReserved},
        {"Nul", kReserved},
        {"kelmorENGINE", kReserved},
        {"Com1", kReserved},
        {"lpt1", kReserved},
        {"Com2", nullptr},
        {"Lpt9", nullptr},
        {"Games", nullptr},
        {"Engine2", nullptr},
        {"Console", nullptr},
        {"Auxiliary", nullptr},
        {"My_Game_2", nullptr},
    };
    for (const Case& c : cases) {
        std::string message = "untouched";
        const bool passed = Projects::checkName(c.name, &message);
        EXPECT_EQ(passed, c.message == nullptr) << c.name;
        EXPECT_EQ(message, c.message ? c.message : "untouched") << c.name;
        EXPECT_EQ(Projects::checkName(c.name), passed) << c.name; // no message text asked for
    }
}

TEST(TemplateCatalogue, RowsInStoredOrderWithTheirWeightsAndMaps) {
    struct Row {
        const char* id;
        const char* title;
        const char* category;
        int order;
        const char* map;
        size_t features;
    };
    const Row expected[] = {
        {"Blank", "Blank", "Games", 10, "Main", 4},
        {"FirstPerson", "First Person", "Games", 20, "FirstPersonMap", 4},
        {"ThirdPerson", "Third Person", "Games", 30, "ThirdPersonMap", 5},
        {"TopDown", "Top Down", "Games", 40, "TopDownMap", 4},
        {"UserInterface", "User Interface", "Games", 50, "UserInterfaceMap", 5},
        {"Multiplayer", "Multiplayer", "Games", 50, "MultiplayerMap", 5},
        {"Puzzle2D", "2D Puzzle", "Games", 50, "PuzzleBoard", 5},
        {"Platformer2D", "2D Platformer", "Games", 50, "PlatformerLevel", 6},
        {"TopDown2D", "2D Top Down", "Games", 50, "MeadowLevel", 6},
        {"Shooter", "Shooter", "Games", 45, "ShooterMap", 7},
        {"BattleTavrok", "Battle Tavrok", "Games", 46, "BattleTavrokMap", 8},
        {"VR", "Virtual Reality", "Games", 47, "VRMap", 5},
        {"Showcase", "Showcase", "Samples", 90, "Showcase", 5},
    };
    const auto& rows = Projects::builtinTemplates();
    ASSERT_EQ(rows.size(), std::size(expected));
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].id, expected[i].id);
        EXPECT_EQ(rows[i].title, expected[i].title);
        EXPECT_EQ(rows[i].category, expected[i].category);
        EXPECT_EQ(rows[i].order, expected[i].order);
        EXPECT_EQ(rows[i].features.size(), expected[i].features) << rows[i].id;
        EXPECT_FALSE(rows[i].description.empty());
        EXPECT_EQ(Projects::templateMapName(rows[i].id), expected[i].map);
    }
    EXPECT_EQ(rows[1].description, "A first-person game: the camera is the player's eyes. Walk with WASD, look with "
                                   "the mouse, jump with Space, and shoot balls with the left mouse button to knock "
                                   "the crates over.");
    EXPECT_EQ(rows[2].features.back(), "Motion Matching ready (Details > Animation Graph > Enabled)");
    EXPECT_EQ(rows[7].features[4], rows[8].features[5]); // "Camera 2D: follow, smoothing, limits" twice
    EXPECT_EQ(Projects::templateMapName("thirdperson"), "Main"); // ids are case-sensitive
    EXPECT_EQ(Projects::templateMapName("MyFolderTemplate"), "Main");
}

TEST(TemplateCatalogue, ViewsFollowTheTableWithTheDefaultForOtherIds) {
    struct View {
        const char* id;
        float eye[3];
        float target[3];
        float fov;
    };
    const View views[] = {
        {"UserInterface", {1.3f, 2.15f, 15.8f}, {-0.2f, 1.15f, 4.0f}, 60},
        {"Multiplayer", {1.3f, 2.15f, 15.8f}, {-0.2f, 1.15f, 4.0f}, 60},
        {"TopDown", {-2.5f, 7.26f, 17.97f}, {-2.5f, 0.9f, 14.0f}, 55},
        {"TopDown2D", {10.7f, 6.0f, 20.0f}, {10.7f, 6.0f, 0.0f}, 34},
        {"Blank", {0, 2, 14}, {0, 1.45f, 0}, 65},
        {"Third", {0, 2, 14}, {0, 1.45f, 0}, 65}, // a prefix of a listed id is no match
    };
    for (const View& v : views) {
        float eye[3], target[3], fov = 0;
        Projects::templateView(v.id, eye, target, fov);
        for (int i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(eye[i], v.eye[i]) << v.id;
            EXPECT_FLOAT_EQ(target[i], v.target[i]) << v.id;
        }
        EXPECT_FLOAT_EQ(fov, v.fov) << v.id;
    }
}

TEST(TemplateCatalogue, WithoutAnEngineFolderTheListIsTheBuiltinsInDisplayOrder) {
    ASSERT_TRUE(Projects::setEngineDir(""));
    std::vector<std::string> ids;
    for (const auto& entry : Projects::listTemplates()) {
        ids.push_back(entry.id);
        EXPECT_TRUE(entry.folder.empty());
        EXPECT_TRUE(entry.thumbnail.empty());
    }
    const std::vector<std::string> display = {"Blank",     "FirstPerson", "ThirdPerson",   "TopDown",     "Shooter",
                                              "BattleTavrok", "VR",       "UserInterface", "Multiplayer", "Puzzle2D",
                                              "Platformer2D", "TopDown2D", "Showcase"};
    EXPECT_EQ(ids, display);
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 13u);
}

} // namespace
