// The inline material and pattern objects of mesh components: what is written and when, byte-identical round
// trips, the readers' defaults, and the JSON library's own errors for values of the wrong type.

#include "assets/material/Material.h"
#include "scene/MeshPattern.h"
#include "scene/Scene.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

Material unusualMaterial() {
    Material m;
    m.baseColor = {0.1f, 0.2f, 0.3f, 0.4f};
    m.metallic = 0.55f;
    m.roughness = 0.123456789f;
    m.emissive = {3.0f, 0.0f, 1e-7f};
    m.emissiveStrength = 12.5f;
    m.worldGrid = true;
    m.surface = "Brick \xc3\xa9";
    m.tiling = 3.3f;
    m.worldAligned = true;
    m.normalScale = -0.7f;
    m.flipNormalGreen = true;
    m.graph = "Content/Materials/Glow.kgraph";
    return m;
}

std::string materialText(const Material& m) {
    return Scene::materialToJson(m).dump();
}

TEST(SurfaceJson, MaterialsSurviveWriteReadWriteByteForByte) {
    Material surfaceOnly;
    surfaceOnly.surface = "Concrete";
    for (const Material& m : {Material{}, unusualMaterial(), surfaceOnly}) {
        const std::string first = materialText(m);
        const Material back = Scene::materialFromJson(json::parse(first));
        EXPECT_EQ(materialText(back), first);
    }
    // Every stored field came back, not only the text.
    const Material back = Scene::materialFromJson(Scene::materialToJson(unusualMaterial()));
    EXPECT_EQ(back.baseColor, unusualMaterial().baseColor);
    EXPECT_EQ(back.roughness, 0.123456789f);
    EXPECT_EQ(back.emissive, unusualMaterial().emissive);
    EXPECT_EQ(back.surface, "Brick \xc3\xa9");
    EXPECT_TRUE(back.flipNormalGreen && back.worldAligned && back.worldGrid);
    EXPECT_EQ(back.graph, "Content/Materials/Glow.kgraph");
}

TEST(SurfaceJson, MaterialWritesSurfaceKeysOnlyWithASurfaceAndFlagsOnlyWhenSet) {
    EXPECT_EQ(materialText(Material{}), R"({"baseColor":[0.75,0.75,0.75,1.0],"emissive":[0.0,0.0,0.0],)"
                                        R"("emissiveStrength":1.0,"metallic":0.0,"roughness":0.6000000238418579,)"
                                        R"("worldGrid":false})");
    Material m;
    m.surface = "Rust";
    const json withSurface = Scene::materialToJson(m);
    EXPECT_EQ(withSurface.size(), 10u);
    for (const char* key : {"surface", "tiling", "worldAligned", "normalScale"}) {
        EXPECT_TRUE(withSurface.contains(key)) << key;
    }
    m = Material{};
    m.tiling = 4.0f; // without a surface the surface keys stay out, whatever they hold
    m.flipNormalGreen = false;
    EXPECT_EQ(Scene::materialToJson(m).size(), 6u);
    m.flipNormalGreen = true;
    m.graph = "g";
    const json flagged = Scene::materialToJson(m);
    EXPECT_EQ(flagged.at("flipNormalGreen"), true);
    EXPECT_EQ(flagged.at("graph"), "g");
    EXPECT_EQ(flagged.size(), 8u);
}

TEST(SurfaceJson, MaterialReadStartsFromTheDefaults) {
    Material held = unusualMaterial();
    Scene::readMaterial(json::parse(R"({"material":{"metallic":1,"flipNormalGreen":false}})"), held);
    EXPECT_EQ(held.metallic, 1.0f);
    EXPECT_EQ(held.roughness, 0.6f); // missing: the default, not what the component held
    EXPECT_EQ(held.baseColor, glm::vec4(0.75f, 0.75f, 0.75f, 1.0f));
    EXPECT_TRUE(held.surface.empty() && held.graph.empty());
    EXPECT_FALSE(held.flipNormalGreen);

    held = unusualMaterial();
    Scene::readMaterial(json::parse(R"({"model":"x"})"), held); // no "material": untouched
    EXPECT_EQ(materialText(held), materialText(unusualMaterial()));
    Scene::readMaterial(json::parse(R"({"material":7})"), held); // not an object: all defaults
    EXPECT_EQ(materialText(held), materialText(Material{}));
    Scene::readMaterial(json::parse(R"({"material":{"roughness":null,"baseColor":null}})"), held);
    EXPECT_EQ(materialText(held), materialText(Material{}));

    held = Scene::materialFromJson(json::parse(R"({"baseColor":[1,0,0]})"));
    EXPECT_EQ(held.baseColor, glm::vec4(1.0f, 0.0f, 0.0f, 1.0f));
    held = Scene::materialFromJson(json::parse(R"({"baseColor":{"r":0.5,"g":0.25,"b":1,"a":0.5}})"));
    EXPECT_EQ(held.baseColor, glm::vec4(0.5f, 0.25f, 1.0f, 0.5f));
}

/// The message of what reading `text` (a component object) throws; empty when nothing is thrown.
template <typename Read> std::string errorOf(Read read, const std::string& text) {
    try {
        read(json::parse(text));
    } catch (const std::exception& error) {
        return error.what();
    }
    return {};
}

TEST(SurfaceJson, WrongTypesGiveTheJsonLibrarysErrors) {
    auto readMaterial = [](const json& component) {
        Material m;
        Scene::readMaterial(component, m);
    };
    auto readPattern = [](const json& component) {
        MeshPattern p;
        Scene::readPattern(component, p);
    };
    const std::string typeError = "[json.exception.type_error.302] type must be ";
    struct Case {
        bool pattern;
        const char* text;
        std::string error;
    };
    const std::vector<Case> cases = {
        {false, R"({"material":{"metallic":"high"}})", typeError + "number, but is string"},
        {false, R"({"material":{"tiling":[1]}})", typeError + "number, but is array"},
        {false, R"({"material":{"worldGrid":1}})", typeError + "boolean, but is number"},
        {false, R"({"material":{"flipNormalGreen":"yes"}})", typeError + "boolean, but is string"},
        {false, R"({"material":{"surface":5}})", typeError + "string, but is number"},
        {false, R"({"material":{"graph":{}}})", typeError + "string, but is object"},
        {false, R"({"material":{"emissive":[1,"x",0]}})", typeError + "number, but is string"},
        {false, R"({"material":{"baseColor":[1,0]}})", "expected more numbers (got [1,0])"},
        {false, R"({"material":{"baseColor":"red"}})", "expected a list of numbers (got \"red\")"},
        {false, R"({"material":{"metallic":true,"roughness":false}})", ""}, // booleans are numbers here
        {true, R"({"pattern":{"kind":3}})", typeError + "string, but is number"},
        {true, R"({"pattern":{"kind":null}})", typeError + "string, but is null"},
        {true, R"({"pattern":{"scale":"big"}})", typeError + "number, but is string"},
        {true, R"({"pattern":{"scale":null}})", typeError + "number, but is null"},
        {true, R"({"pattern":{"a":[1,null,0]}})", typeError + "number, but is null"},
        {true, R"({"pattern":{"c":["a","b"]}})", ""}, // too short: skipped before its elements are read
        {true, R"({"pattern":[1,2]})", ""},
    };
    for (const Case& c : cases) {
        const std::string got = c.pattern ? errorOf(readPattern, c.text) : errorOf(readMaterial, c.text);
        EXPECT_EQ(got, c.error) << c.text;
    }
}

TEST(SurfaceJson, PatternKindNames) {
    const char* names[] = {"none", "sheen", "stripes", "camo", "galaxy", "lava", "neon"};
    for (int kind = 0; kind < 7; ++kind) {
        EXPECT_STREQ(MeshPattern::kindName(kind), names[kind]);
        EXPECT_EQ(MeshPattern::kindFromName(names[kind]), kind);
    }
    for (int kind : {-1, 7, 9, INT32_MIN, INT32_MAX}) {
        EXPECT_STREQ(MeshPattern::kindName(kind), "none") << kind;
    }
    for (const char* text : {"", "Lava", "lava ", " neon", "NONE", "Camo"}) {
        EXPECT_EQ(MeshPattern::kindFromName(text), MeshPattern::None) << text;
    }
}

TEST(SurfaceJson, PatternsSurviveWriteReadWriteByteForByte) {
    MeshPattern odd;
    odd.kind = MeshPattern::Neon;
    odd.a = {0.1f, -2.0f, 1e30f};
    odd.b = {0.333333f, 0.0f, 7.0f};
    odd.c = {1.0f / 3.0f, 2.5f, -0.0f};
    odd.scale = 0.01f;
    MeshPattern lava;
    lava.kind = MeshPattern::Lava;
    for (const MeshPattern& p : {MeshPattern{}, odd, lava}) {
        const json object = {{"pattern", Scene::patternToJson(p)}};
        MeshPattern back;
        back.kind = MeshPattern::Camo;
        Scene::readPattern(json::parse(object.dump()), back);
        EXPECT_EQ(Scene::patternToJson(back).dump(), object.at("pattern").dump());
        EXPECT_EQ(back.kind, p.kind);
        EXPECT_EQ(back.c, p.c);
    }
    EXPECT_EQ(Scene::patternToJson(lava).dump(),
              R"({"a":[1.0,0.8100000023841858,0.25],"b":[1.0,0.949999988079071,0.6899999976158142],)"
              R"("c":[0.25,0.6600000262260437,1.0],"kind":"lava","scale":1.0})");
    MeshPattern unknown;
    unknown.kind = MeshPattern::Kind(9);
    EXPECT_EQ(Scene::patternToJson(unknown).at("kind"), "none");
}

TEST(SurfaceJson, PatternReadResetsThenFillsWhatItFinds) {
    MeshPattern p;
    auto read = [&p](const char* text) {
        p.kind = MeshPattern::Galaxy;
        p.a = p.b = p.c = glm::vec3(9.0f);
        p.scale = 9.0f;
        Scene::readPattern(json::parse(text), p);
    };
    const MeshPattern defaults;
    for (const char* text : {R"({})", R"({"pattern":null})", R"({"pattern":"lava"})", R"({"pattern":{}})",
                             R"({"pattern":{"kind":"Lava"}})"}) {
        read(text);
        EXPECT_EQ(p.kind, MeshPattern::None) << text;
        EXPECT_EQ(p.a, defaults.a) << text;
        EXPECT_EQ(p.c, defaults.c) << text;
        EXPECT_EQ(p.scale, 1.0f) << text;
    }
    read(R"({"pattern":{"kind":"neon","a":[0.5,0.5],"b":[0.1,0.2,0.3,0.4],"c":{"r":1,"g":1,"b":1},"scale":2}})");
    EXPECT_EQ(p.kind, MeshPattern::Neon);
    EXPECT_EQ(p.a, defaults.a); // two values are too few
    EXPECT_EQ(p.b, glm::vec3(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(p.c, defaults.c); // only lists are read
    EXPECT_EQ(p.scale, 2.0f);
}

} // namespace
