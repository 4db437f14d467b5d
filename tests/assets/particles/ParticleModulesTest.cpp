#include "assets/particles/ParticleModules.h"
#include "assets/particles/ParticleModuleProps.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

using nlohmann::json;

namespace {

std::vector<std::string> typesOf(const ParticleEmitter& e) {
    std::vector<std::string> types;
    for (const ParticleModule& m : e.modules)
        types.push_back(m.type);
    return types;
}

} // namespace

TEST(ParticleModuleCatalogue, RowsInOrderWithStagesAndFlags) {
    struct Row {
        const char* type;
        const char* displayName;
        int stage;
        bool gpu;
        bool unique;
    };
    const Row rows[] = {
        {"EmitterState", "Emitter State", 1, true, true},
        {"SpawnRate", "Spawn Rate", 1, true, true},
        {"SpawnBurst", "Spawn Burst", 1, true, false},
        {"Lifetime", "Lifetime", 2, true, true},
        {"ShapeLocation", "Shape Location", 2, true, true},
        {"Velocity", "Add Velocity", 2, true, true},
        {"Size", "Sprite Size", 2, true, true},
        {"Color", "Color", 2, true, true},
        {"Rotation", "Sprite Rotation", 2, false, true},
        {"Gravity", "Gravity Force", 3, true, true},
        {"Force", "Force", 3, true, true},
        {"Drag", "Drag", 3, true, true},
        {"CurlNoise", "Curl Noise Force", 3, true, true},
        {"PointAttraction", "Point Attraction Force", 3, false, true},
        {"Collision", "Collision", 3, true, true},
        {"SizeOverLife", "Scale Sprite Size", 3, true, true},
        {"ColorOverLife", "Scale Color", 3, true, true},
        {"KillVolume", "Kill Particles in Volume", 3, false, true},
        {"FlockStage", "Neighbor Grid: Flock", 4, false, false},
        {"RelaxStage", "Neighbor Grid: Keep Apart", 4, false, false},
        {"SpriteRenderer", "Sprite Renderer", 5, true, true},
        {"RibbonRenderer", "Ribbon Renderer", 5, false, true},
        {"MeshRenderer", "Mesh Renderer", 5, false, true},
    };
    const std::vector<ParticleModuleInfo>& catalogue = Particles::moduleCatalogue();
    ASSERT_EQ(catalogue.size(), std::size(rows));
    for (std::size_t i = 0; i < catalogue.size(); ++i) {
        const ParticleModuleInfo& info = catalogue[i];
        EXPECT_STREQ(info.type, rows[i].type);
        EXPECT_STREQ(info.displayName, rows[i].displayName) << rows[i].type;
        EXPECT_EQ(static_cast<int>(info.stage), rows[i].stage) << rows[i].type;
        EXPECT_EQ(info.gpu, rows[i].gpu) << rows[i].type;
        EXPECT_EQ(info.unique, rows[i].unique) << rows[i].type;
        EXPECT_TRUE(info.defaults->is_object()) << rows[i].type;
        EXPECT_FALSE(std::string(info.help).empty()) << rows[i].type;
        EXPECT_EQ(Particles::findModuleInfo(rows[i].type), &info);
    }
    EXPECT_EQ(&Particles::moduleCatalogue(), &catalogue) << "built once";
    EXPECT_EQ(Particles::findModuleInfo("spawnrate"), nullptr);
    EXPECT_EQ(Particles::findModuleInfo(""), nullptr);
    EXPECT_EQ(Particles::findModuleInfo("SpawnRate "), nullptr);
    EXPECT_STREQ(Particles::findModuleInfo("RelaxStage")->help,
                 "A stage that pushes particles closer than Radius apart, Iterations times a frame (position based): "
                 "grains that lie side by side instead of in one another, a fluid's body.");
}

TEST(ParticleModuleCatalogue, DefaultsAreWidenedFloatsIntegersAndKinds) {
    const auto defaults = [](const char* type) { return *Particles::findModuleInfo(type)->defaults; };
    EXPECT_EQ(defaults("SpawnRate")["rate"], 50.0);
    EXPECT_EQ(defaults("ShapeLocation").dump(),
              R"({"angle":25.0,"extents":[0.10000000149011612,0.10000000149011612,0.10000000149011612],)"
              R"("offset":[0.0,0.0,0.0],"radius":0.5,"shape":"Box","surface":false})");
    EXPECT_EQ(defaults("Gravity").dump(), R"({"gravity":[0.0,-9.8100004196167,0.0]})");
    const json state = defaults("EmitterState");
    EXPECT_TRUE(state["loops"].is_number_integer());
    EXPECT_TRUE(state["duration"].is_number_float());
    EXPECT_TRUE(defaults("SpawnBurst")["count"].is_number_integer());
    EXPECT_TRUE(defaults("FlockStage")["iterations"].is_number_integer());
    EXPECT_TRUE(defaults("SpriteRenderer")["subV"].is_number_integer());
    EXPECT_EQ(defaults("SizeOverLife").dump(),
              R"({"curve":{"keys":[[0.0,1.0,1.0,1.0,1.0],[1.0,0.0,0.0,0.0,0.0]],"smooth":false}})");
    EXPECT_EQ(defaults("ColorOverLife")["curve"]["keys"][1], json::array({1.0, 1.0, 1.0, 1.0, 0.0}));
    EXPECT_EQ(defaults("MeshRenderer").dump(), R"({"material":"","mesh":"Cube"})");
    EXPECT_EQ(defaults("Rotation")["spinMin"], static_cast<double>(-57.3f));
}

TEST(ParticleModuleCatalogue, AddModuleKeepsStageOrderAndOneRenderer) {
    struct Case {
        const char* name;
        std::vector<std::string> start; ///< types put in directly
        std::vector<std::string> added; ///< added through addModule, in order
        std::vector<std::string> expected;
        std::vector<bool> addedSomething;
    };
    const Case cases[] = {
        {"into its stage",
         {"SpawnRate", "SpriteRenderer"},
         {"Gravity"},
         {"SpawnRate", "Gravity", "SpriteRenderer"},
         {true}},
        {"renderer replaced",
         {"SpawnRate", "SpriteRenderer", "Gravity"},
         {"MeshRenderer"},
         {"SpawnRate", "Gravity", "MeshRenderer"},
         {true}},
        {"same renderer twice", {"RibbonRenderer"}, {"RibbonRenderer"}, {"RibbonRenderer"}, {false}},
        {"unknown types stay in front",
         {"Mystery"},
         {"SpawnRate", "SpriteRenderer"},
         {"Mystery", "SpawnRate", "SpriteRenderer"},
         {true, true}},
        {"out of order emitter",
         {"SpriteRenderer", "Gravity"},
         {"Drag"},
         {"SpriteRenderer", "Gravity", "Drag"},
         {true}},
        {"bursts repeat", {}, {"SpawnBurst", "SpawnBurst"}, {"SpawnBurst", "SpawnBurst"}, {true, true}},
        {"unique refused", {"SpawnRate"}, {"SpawnRate"}, {"SpawnRate"}, {false}},
        {"unknown refused", {}, {"spawnrate", ""}, {}, {false, false}},
        {"front of later stages", {"Lifetime", "Drag"}, {"SpawnRate"}, {"SpawnRate", "Lifetime", "Drag"}, {true}},
        {"a stage keeps adding order",
         {},
         {"Drag", "Gravity", "SpawnRate", "Force"},
         {"SpawnRate", "Drag", "Gravity", "Force"},
         {true, true, true, true}},
        {"renderer with unknown kept",
         {"Mystery", "SpriteRenderer"},
         {"RibbonRenderer"},
         {"Mystery", "RibbonRenderer"},
         {true}},
    };
    for (const Case& c : cases) {
        ParticleEmitter e;
        for (const std::string& type : c.start)
            e.modules.emplace_back().type = type;
        for (std::size_t i = 0; i < c.added.size(); ++i) {
            const ParticleModule* added = e.addModule(c.added[i]);
            EXPECT_EQ(added != nullptr, c.addedSomething[i]) << c.name << " " << c.added[i];
            if (added) {
                EXPECT_EQ(added->type, c.added[i]) << c.name;
                EXPECT_TRUE(added->enabled) << c.name;
            }
        }
        EXPECT_EQ(typesOf(e), c.expected) << c.name;
    }
}

TEST(ParticleModuleCatalogue, AddedModulesCarryACopyOfTheDefaults) {
    ParticleEmitter e;
    ParticleModule* first = e.addModule("SpawnBurst");
    ASSERT_NE(first, nullptr);
    (*first->props)["count"] = 5;
    const ParticleModule* second = e.addModule("SpawnBurst");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ((*second->props)["count"], 30);
    EXPECT_EQ((*Particles::findModuleInfo("SpawnBurst")->defaults)["count"], 30);
    EXPECT_EQ((*e.modules[0].props)["count"], 5);
}

TEST(ParticleModuleProps, BindingsOverridesAndLiteralForms) {
    ParticleSystemAsset asset;
    asset.params = {{"rate", false, glm::vec4(3.0f, 8.0f, 8.0f, 8.0f)},
                    {"dir", true, glm::vec4(1.0f, 2.0f, 3.0f, 4.0f)},
                    {"twice", false, glm::vec4(1.0f)},
                    {"twice", false, glm::vec4(2.0f)}};
    ParticleModule m;
    m.props = json::parse(R"({
        "rate": 10, "spread": 0.5, "wind": [5, 6, 7], "axis": 9, "flag": true, "name": "x", "list": [1],
        "short": [2, 3], "two": 2, "int": 3,
        "bind": {"rate": "rate", "wind": "rate", "spread": "dir", "axis": "missing", "flag": 4,
                 "dup": "twice", "vec": "dir"}})");

    const ParticleParamTable plain = Particles::makeParamTable(asset, {});
    EXPECT_EQ(plain.at("rate"), glm::vec4(3.0f)) << "a scalar fills all four";
    EXPECT_EQ(plain.at("twice"), glm::vec4(2.0f)) << "the later declaration counts";
    const ParticleModuleProps props{m, plain};
    struct NumberCase {
        const char* key;
        float expected;
    };
    const NumberCase numbers[] = {
        {"rate", 3.0f}, // bound to a scalar
        {"spread", 1.0f}, // bound to a vector: its first component
        {"axis", 9.0f}, // bound to a name the asset lacks: the literal
        {"flag", 42.0f}, // a binding that is no string is ignored; true is no number
        {"name", 42.0f},  {"list", 42.0f}, {"int", 3.0f}, {"absent", 42.0f}, {"dup", 2.0f},
    };
    for (const NumberCase& c : numbers)
        EXPECT_EQ(props.number(c.key, 42.0f), c.expected) << c.key;

    const glm::vec3 fallback(-1.0f, -2.0f, -3.0f);
    struct VectorCase {
        const char* key;
        glm::vec3 expected;
    };
    const VectorCase vectors[] = {
        {"wind", glm::vec3(3.0f)}, // a scalar parameter on all three axes
        {"vec", glm::vec3(1.0f, 2.0f, 3.0f)}, // a vector parameter's first three
        {"two", glm::vec3(2.0f)}, // a number on all three axes
        {"short", glm::vec3(2.0f, 3.0f, -3.0f)}, // the fallback's third
        {"name", fallback},
        {"absent", fallback},
    };
    for (const VectorCase& c : vectors)
        EXPECT_EQ(props.vec3(c.key, fallback), c.expected) << c.key;
    EXPECT_EQ(props.bound("vec"), glm::vec4(1.0f, 2.0f, 3.0f, 4.0f));
    EXPECT_FALSE(props.bound("axis").has_value());
    EXPECT_FALSE(props.bound("flag").has_value());

    // The actor's override reaches the bound property; an undeclared name changes nothing.
    const ParticleParamTable overridden =
        Particles::makeParamTable(asset, {{"rate", glm::vec4(7.0f)}, {"undeclared", glm::vec4(5.0f)}});
    EXPECT_EQ((ParticleModuleProps{m, overridden}.number("rate", 0.0f)), 7.0f);
    EXPECT_EQ(overridden.count("undeclared"), 0u);

    ParticleModule noProps;
    noProps.props = json::array({1, 2});
    EXPECT_EQ((ParticleModuleProps{noProps, plain}.number("rate", 4.0f)), 4.0f);
    EXPECT_EQ(Particles::vec3ToJson(glm::vec3(0.1f, -9.81f, 2.0f)).dump(),
              "[0.10000000149011612,-9.8100004196167,2.0]");
}
