#include "LogSupport.h"
#include "TestSupport.h"

#include "game/ui/PlaceNames.h"

#include <gtest/gtest.h>

namespace {

struct Expected {
    const char* name;
    float x, z, radius;
};

void expectPlaces(const std::vector<tavrok::MapLocation>& places, std::vector<Expected> expected, const char* what) {
    ASSERT_EQ(places.size(), expected.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(places[i].name, expected[i].name) << what << " #" << i;
        EXPECT_FLOAT_EQ(places[i].x, expected[i].x) << what << " #" << i;
        EXPECT_FLOAT_EQ(places[i].z, expected[i].z) << what << " #" << i;
        EXPECT_FLOAT_EQ(places[i].radius, expected[i].radius) << what << " #" << i;
    }
}

TEST(PlaceNames, TextsToPlaces) {
    struct Case {
        const char* what;
        std::string text;
        bool ok;
        std::vector<Expected> places;
    } cases[] = {
        {"defaults and upper case", R"({"locations":[{"name":"Salty Docks","x":10,"z":-20}]})", true,
         {{"SALTY DOCKS", 10, -20, 60}}},
        {"largest first", R"({"locations":[{"name":"a","radius":40},{"name":"b","radius":120},{"name":"c","radius":80.5}]})",
         true, {{"B", 0, 0, 120}, {"C", 0, 0, 80.5f}, {"A", 0, 0, 40}}},
        {"no name skipped", R"({"locations":[{"x":5,"z":5,"radius":100},{"name":"","x":1},{"name":"ok"}]})", true,
         {{"OK", 0, 0, 60}}},
        {"only ASCII letters change", R"({"locations":[{"name":"caf\u00e9 1b_z"}]})", true, {{"CAF\xc3\xa9 1B_Z", 0, 0, 60}}},
        {"object of places in key order", R"({"locations":{"b":{"name":"two","radius":5},"a":{"name":"one","radius":5}},"other":1})",
         true, {{"ONE", 0, 0, 5}, {"TWO", 0, 0, 5}}},
        {"null", R"({"locations":null})", true, {}},
        {"numbers past a float skipped", R"({"locations":[{"name":"far","x":-1e39},{"name":"huge","radius":1e300},{"name":"near","z":-1e30}]})",
         true, {{"NEAR", 0, -1e30f, 60}}},
        {"numbers past a double are a fault of the text", R"({"locations":[{"name":"far","x":1e999}]})", false, {}},
        {"number as name keeps those before, unsorted",
         R"({"locations":[{"name":"small","radius":10},{"name":"big","radius":90},{"name":42},{"name":"late"}]})", false,
         {{"SMALL", 0, 0, 10}, {"BIG", 0, 0, 90}}},
        {"locations a number", R"({"locations":7})", false, {}},
        {"no locations", R"({"places":[]})", false, {}},
        {"root an array", R"([{"locations":[]}])", false, {}},
        {"x a string", R"({"locations":[{"name":"a","x":"5"}]})", false, {}},
        {"place an array", R"({"locations":[["a"]]})", false, {}},
        {"trailing text", R"({"locations":[]} x)", false, {}},
        {"comment", "{\"locations\":[] // no\n}", false, {}},
        {"too deep", std::string(600, '[') + std::string(600, ']'), false, {}},
    };
    for (const Case& c : cases) {
        std::vector<tavrok::MapLocation> places;
        std::string error;
        EXPECT_EQ(tavrok::parseMapLocations(c.text, places, error), c.ok) << c.what << ": " << error;
        EXPECT_EQ(error.empty(), c.ok) << c.what;
        expectPlaces(places, c.places, c.what);
    }
}

TEST(PlaceNames, FileReadOnceWithOneWarningForAFault) {
    TestSupport::TempDir dir;
    const std::string path = tavrok::mapLocationsPath(dir.path().string());
    EXPECT_EQ(path, dir.path().string() + "/tavrok/map_locations.json");

    // Missing: no names, no message, and the file made later is not read.
    Log::clear();
    tavrok::MapLocationList missing;
    tavrok::readMapLocations(missing, path);
    EXPECT_TRUE(missing.read);
    EXPECT_TRUE(missing.places.empty());
    EXPECT_EQ(Log::count(), 0u);
    ASSERT_TRUE(TestSupport::writeFile(path, R"({"locations":[{"name":"a"},{"name":false},{"name":"b"}]})"));
    tavrok::readMapLocations(missing, path);
    EXPECT_TRUE(missing.places.empty());

    // Faulty: one warning, the place before the fault kept; read only once.
    tavrok::MapLocationList faulty;
    tavrok::readMapLocations(faulty, path);
    tavrok::readMapLocations(faulty, path);
    EXPECT_EQ(TestSupport::countLoggedStarting("map_locations.json: "), 1u);
    expectPlaces(faulty.places, {{"A", 0, 0, 60}}, "faulty");
    EXPECT_EQ(Log::snapshot().back().verbosity, 1);
    EXPECT_EQ(Log::snapshot().back().category, "LogGame");

    // A folder in the file's place is no file.
    TestSupport::TempDir other;
    std::filesystem::create_directories(tavrok::mapLocationsPath(other.path().string()));
    tavrok::MapLocationList folder;
    tavrok::readMapLocations(folder, tavrok::mapLocationsPath(other.path().string()));
    EXPECT_TRUE(folder.places.empty());
    EXPECT_TRUE(tavrok::mapLocations.places.empty()); // the process's list is untouched by the readers above
}

} // namespace
