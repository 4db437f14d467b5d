#include "assets/particles/ParticleSystemAsset.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

using nlohmann::json;

namespace {

/// An asset whose every field differs from the defaults, so a failed read
/// that touched it would show.
ParticleSystemAsset markedAsset() {
    ParticleSystemAsset asset;
    asset.duration = 7.0f;
    asset.looping = false;
    asset.warmup = 3.0f;
    asset.params.push_back({"marker", true, glm::vec4(9.0f)});
    asset.emitters.emplace_back();
    asset.emitters.back().name = "Kept";
    return asset;
}

bool sameAsset(const ParticleSystemAsset& a, const ParticleSystemAsset& b) {
    return a.toJson() == b.toJson();
}

/// An emitter object wrapped in a file with nothing else.
std::string withEmitter(const std::string& emitter) {
    return R"({"emitters": [)" + emitter + "]}";
}

} // namespace

TEST(ParticleAssetFile, ReadTableGivesDefaultsFallbacksAndBounds) {
    struct Case {
        const char* name;
        std::string text;
        const char* pointer; ///< a JSON pointer into toJson() of what was read
        json expected;
    };
    const Case cases[] = {
        {"defaults: duration", R"({"emitters": []})", "/duration", 5.0},
        {"defaults: looping", R"({"emitters": []})", "/looping", true},
        {"defaults: warmup", R"({"emitters": []})", "/warmup", 0.0},
        {"duration 0 raised", R"({"emitters": [], "duration": 0})", "/duration", static_cast<double>(0.1f)},
        {"duration -2 raised", R"({"emitters": [], "duration": -2})", "/duration", static_cast<double>(0.1f)},
        {"duration true is 1", R"({"emitters": [], "duration": true})", "/duration", 1.0},
        {"warmup unbounded", R"({"emitters": [], "warmup": -4.5})", "/warmup", -4.5},
        {"warmup false is 0", R"({"emitters": [], "warmup": false})", "/warmup", 0.0},
        {"beyond float saturates", R"({"emitters": [], "warmup": 1e300})", "/warmup",
         static_cast<double>(std::numeric_limits<float>::max())},
        {"another type loads", R"({"type": "other", "emitters": []})", "/type", "kelmorParticleSystem"},
        {"maxParticles missing", withEmitter("{}"), "/emitters/0/maxParticles", 2000},
        {"maxParticles 0", withEmitter(R"({"maxParticles": 0})"), "/emitters/0/maxParticles", 1},
        {"maxParticles -7", withEmitter(R"({"maxParticles": -7})"), "/emitters/0/maxParticles", 1},
        {"maxParticles 1e6", withEmitter(R"({"maxParticles": 1000000})"), "/emitters/0/maxParticles", 262144},
        {"maxParticles 1e300", withEmitter(R"({"maxParticles": 1e300})"), "/emitters/0/maxParticles", 262144},
        {"maxParticles 12.9", withEmitter(R"({"maxParticles": 12.9})"), "/emitters/0/maxParticles", 12},
        {"maxParticles true", withEmitter(R"({"maxParticles": true})"), "/emitters/0/maxParticles", 1},
        {"sim GPU", withEmitter(R"({"sim": "GPU"})"), "/emitters/0/sim", "GPU"},
        {"sim gpu", withEmitter(R"({"sim": "gpu"})"), "/emitters/0/sim", "CPU"},
        {"sim true", withEmitter(R"({"sim": true})"), "/emitters/0/sim", "CPU"},
        {"name a number", withEmitter(R"({"name": 5})"), "/emitters/0/name", "Emitter"},
        {"name empty kept", withEmitter(R"({"name": ""})"), "/emitters/0/name", ""},
        {"emitter elements not objects skipped", R"({"emitters": [1, "x", {"name": "B"}]})", "/emitters/0/name", "B"},
        {"module without props", withEmitter(R"({"modules": [{"type": "Drag"}]})"), "/emitters/0/modules/0/props",
         json::object()},
        {"module props an array", withEmitter(R"({"modules": [{"props": [1]}]})"), "/emitters/0/modules/0/props",
         json::object()},
        {"module type a number", withEmitter(R"({"modules": [{"type": 3}]})"), "/emitters/0/modules/0/type", ""},
        {"modules not an array", withEmitter(R"({"modules": {"type": "Drag"}})"), "/emitters/0/modules", json::array()},
        {"param value a number", R"({"emitters": [], "params": [{"value": 0.5}]})", "/params/0/value",
         json::array({0.5, 0.5, 0.5, 0.5})},
        {"param value with a text", R"({"emitters": [], "params": [{"value": [0.2, "x", 0.4]}]})", "/params/0/value",
         json::array({static_cast<double>(0.2f), 1.0, static_cast<double>(0.4f), 1.0})},
        {"param without value", R"({"emitters": [], "params": [{"name": "a"}]})", "/params/0/value",
         json::array({1.0, 1.0, 1.0, 1.0})},
        {"params not an array", R"({"emitters": [], "params": {"name": "a"}})", "/params", json::array()},
    };
    for (const Case& c : cases) {
        ParticleSystemAsset asset;
        ASSERT_TRUE(asset.fromJson(json::parse(c.text))) << c.name;
        EXPECT_EQ(asset.toJson().at(json::json_pointer(c.pointer)), c.expected) << c.name;
    }
}

TEST(ParticleAssetFile, FailingFormsLeaveTheAssetUnchanged) {
    const char* failing[] = {
        R"({})",
        R"({"emitters": {}})",
        R"([{"emitters": []}])",
        R"({"emitters": [], "duration": "5"})",
        R"({"emitters": [], "warmup": null})",
        R"({"emitters": [], "looping": 1})",
        R"({"emitters": [{"enabled": "yes"}]})",
        R"({"emitters": [{"maxParticles": "10"}]})",
        R"({"emitters": [{"modules": [{"enabled": "no"}]}]})",
        R"({"emitters": [], "params": [{"vector": 1}]})",
    };
    for (const char* text : failing) {
        ParticleSystemAsset asset = markedAsset();
        EXPECT_FALSE(asset.fromJson(json::parse(text))) << text;
        EXPECT_TRUE(sameAsset(asset, markedAsset())) << text;
    }
    // A successful read replaces everything; nothing of the old content is merged.
    ParticleSystemAsset asset = markedAsset();
    ASSERT_TRUE(asset.fromJson(json::parse(R"({"emitters": []})")));
    EXPECT_TRUE(asset.emitters.empty());
    EXPECT_TRUE(asset.params.empty());
    EXPECT_EQ(asset.duration, 5.0f);
    EXPECT_TRUE(asset.looping);
}

TEST(ParticleAssetFile, PropsNestedDeeperThan64LevelsFailTheRead) {
    const auto nested = [](int depth) {
        // props itself is the first level.
        std::string props(depth - 1, '[');
        props += std::string(depth - 1, ']');
        return withEmitter(R"({"modules": [{"props": {"deep": )" + props + "}}]}");
    };
    ParticleSystemAsset asset;
    EXPECT_TRUE(asset.fromJson(json::parse(nested(64))));
    EXPECT_FALSE(asset.fromJson(json::parse(nested(65))));

    // A file nesting far deeper than that is refused without overflowing anything.
    TestSupport::TempDir dir;
    const std::string path = dir.file("deep.kfx");
    std::string deep = withEmitter(R"({"modules": [{"props": {"deep": )" + std::string(100000, '[') +
                                   std::string(100000, ']') + "}}]}");
    ASSERT_TRUE(TestSupport::writeFile(path, deep));
    EXPECT_FALSE(asset.load(path));
}

TEST(ParticleAssetFile, LoadIsStrictAndSkipsAByteOrderMark) {
    TestSupport::TempDir dir;
    struct Case {
        const char* name;
        std::string text;
        bool loads;
    };
    const Case cases[] = {
        {"plain", R"({"emitters": [{"name": "A"}]})", true},
        {"byte-order mark",
         "\xEF\xBB\xBF"
         R"({"emitters": [{"name": "A"}]})",
         true},
        {"trailing white space", "{\"emitters\": []}\n\t \n", true},
        {"line comment", "{\"emitters\": [] // note\n}", false},
        {"block comment", R"({/* note */ "emitters": []})", false},
        {"trailing text", R"({"emitters": []} x)", false},
        {"two values", R"({"emitters": []} {})", false},
        {"truncated", R"({"emitters": [)", false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file("case.kfx");
        ASSERT_TRUE(TestSupport::writeFile(path, c.text));
        ParticleSystemAsset asset = markedAsset();
        EXPECT_EQ(asset.load(path), c.loads) << c.name;
        if (!c.loads)
            EXPECT_TRUE(sameAsset(asset, markedAsset())) << c.name;
    }
    ParticleSystemAsset asset = markedAsset();
    EXPECT_FALSE(asset.load(dir.file("absent.kfx")));
    EXPECT_TRUE(sameAsset(asset, markedAsset()));
}

TEST(ParticleAssetFile, WritesSortedKeysTabsAndWidenedFloats) {
    ParticleSystemAsset asset;
    asset.duration = 0.1f;
    asset.params.push_back({"p", false, glm::vec4(0.5f, 2.0f, 3.0f, 4.0f)});
    ParticleEmitter& e = asset.emitters.emplace_back();
    e.name = "Ä";
    e.gpu = true;
    ParticleModule& m = e.modules.emplace_back();
    m.type = "Drag";
    m.enabled = false;
    asset.emitters.emplace_back().name = "Empty";

    const std::string expected = "{\n"
                                 "\t\"duration\": 0.10000000149011612,\n"
                                 "\t\"emitters\": [\n"
                                 "\t\t{\n"
                                 "\t\t\t\"enabled\": true,\n"
                                 "\t\t\t\"maxParticles\": 2000,\n"
                                 "\t\t\t\"modules\": [\n"
                                 "\t\t\t\t{\n"
                                 "\t\t\t\t\t\"enabled\": false,\n"
                                 "\t\t\t\t\t\"props\": {},\n"
                                 "\t\t\t\t\t\"type\": \"Drag\"\n"
                                 "\t\t\t\t}\n"
                                 "\t\t\t],\n"
                                 "\t\t\t\"name\": \"Ä\",\n"
                                 "\t\t\t\"sim\": \"GPU\"\n"
                                 "\t\t},\n"
                                 "\t\t{\n"
                                 "\t\t\t\"enabled\": true,\n"
                                 "\t\t\t\"maxParticles\": 2000,\n"
                                 "\t\t\t\"modules\": [],\n"
                                 "\t\t\t\"name\": \"Empty\",\n"
                                 "\t\t\t\"sim\": \"CPU\"\n"
                                 "\t\t}\n"
                                 "\t],\n"
                                 "\t\"looping\": true,\n"
                                 "\t\"params\": [\n"
                                 "\t\t{\n"
                                 "\t\t\t\"name\": \"p\",\n"
                                 "\t\t\t\"value\": [\n"
                                 "\t\t\t\t0.5,\n"
                                 "\t\t\t\t2.0,\n"
                                 "\t\t\t\t3.0,\n"
                                 "\t\t\t\t4.0\n"
                                 "\t\t\t],\n"
                                 "\t\t\t\"vector\": false\n"
                                 "\t\t}\n"
                                 "\t],\n"
                                 "\t\"type\": \"kelmorParticleSystem\",\n"
                                 "\t\"warmup\": 0.0\n"
                                 "}\n";
    TestSupport::TempDir dir;
    const std::string path = dir.file("fx/written.kfx");
    ASSERT_TRUE(asset.save(path));
    EXPECT_EQ(TestSupport::readFile(path), expected);
}

TEST(ParticleAssetFile, SaveLoadSaveIsByteIdentical) {
    TestSupport::TempDir dir;
    const std::string first = dir.file("first.kfx");
    const std::string second = dir.file("second.kfx");
    // Everything a file may carry: unknown props members and top-level keys,
    // bindings, integers and floats in props, a disabled module, out-of-range
    // values held in memory.
    const std::string text = R"({
        "type": "kelmorParticleSystem", "duration": 0.05, "looping": false, "warmup": 1.25, "extra": [1, 2],
        "params": [{"name": "rate", "vector": false, "value": [3, 0.1, 0.2, 0.3]},
                   {"name": "tint", "vector": true, "value": 0.7}],
        "emitters": [{"name": "Fountain", "sim": "GPU", "maxParticles": 5000000, "modules": [
            {"type": "SpawnRate", "props": {"rate": 10, "bind": {"rate": "rate"}, "mine": {"a": [null, true, "é"]}}},
            {"type": "Drag", "enabled": false, "props": {"drag": 0.3333333333333}},
            {"type": "NoSuchModule"}]},
            {"name": "Off", "enabled": false}]})";
    ASSERT_TRUE(TestSupport::writeFile(first, text));
    ParticleSystemAsset asset;
    ASSERT_TRUE(asset.load(first));
    ASSERT_TRUE(asset.save(first));
    const std::string saved = TestSupport::readFile(first);

    ParticleSystemAsset again;
    ASSERT_TRUE(again.load(first));
    ASSERT_TRUE(again.save(second));
    EXPECT_EQ(TestSupport::readFile(second), saved);

    EXPECT_EQ(again.duration, 0.1f);
    EXPECT_EQ(again.warmup, 1.25f);
    EXPECT_EQ(again.params[0].value, glm::vec4(3.0f, 0.1f, 0.2f, 0.3f)) << "a scalar keeps all four components";
    EXPECT_EQ(again.emitters[0].maxParticles, 262144);
    EXPECT_FALSE(again.emitters[0].modules[1].enabled);
    EXPECT_TRUE(again.emitters[0].modules[0].enabled);
    EXPECT_EQ((*again.emitters[0].modules[0].props)["mine"]["a"][2], "é");
    EXPECT_EQ((*again.emitters[0].modules[0].props)["rate"], 10) << "props are kept whole, integers stay integers";
    EXPECT_EQ(saved.find("extra"), std::string::npos) << "keys outside the tables are dropped";
    const json written = json::parse(saved);
    EXPECT_FALSE(written["emitters"][0]["modules"][0].contains("enabled")) << "only a disabled module says so";
    EXPECT_EQ(written["emitters"][0]["modules"][1]["enabled"], false);

    // Values outside the bounds held in memory are written unchanged and come back bounded.
    again.duration = 0.01f;
    again.emitters[0].maxParticles = 0;
    ASSERT_TRUE(again.save(second));
    EXPECT_NE(TestSupport::readFile(second).find("\"maxParticles\": 0,"), std::string::npos);
    ParticleSystemAsset bounded;
    ASSERT_TRUE(bounded.load(second));
    EXPECT_EQ(bounded.duration, 0.1f);
    EXPECT_EQ(bounded.emitters[0].maxParticles, 1);
}

TEST(ParticleAssetFile, TextThatIsNotUtf8IsNotSaved) {
    TestSupport::TempDir dir;
    const std::string path = dir.file("kept.kfx");
    ASSERT_TRUE(TestSupport::writeFile(path, "old"));
    for (const int field : {0, 1, 2}) {
        ParticleSystemAsset asset;
        asset.emitters.emplace_back();
        const std::string bad = "bad\xFF";
        if (field == 0)
            asset.emitters[0].name = bad;
        else if (field == 1)
            asset.params.push_back({bad, false, glm::vec4(1.0f)});
        else
            (*asset.emitters[0].modules.emplace_back().props)["text"] = bad;
        EXPECT_FALSE(asset.save(path)) << field;
        EXPECT_EQ(TestSupport::readFile(path), "old") << field;
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "no temporary file left";
}

TEST(ParticleAssetFile, StageNamesAndModuleLookup) {
    const std::pair<std::uint32_t, const char*> names[] = {
        {0, "Emitter Spawn"},
        {1, "Emitter Update"},
        {2, "Particle Spawn"},
        {3, "Particle Update"},
        {4, "Simulation Stages"},
        {5, "Render"},
        {6, "Render"},
        {255, "Render"},
        {256, "Emitter Spawn"},
        {259, "Particle Update"},
    };
    for (const auto& [stage, name] : names)
        EXPECT_STREQ(Particles::stageName(stage), name) << stage;

    ParticleEmitter e;
    EXPECT_EQ(e.findModule(""), nullptr);
    for (const char* type : {"Drag", "", "Drag", "Gravity"})
        e.modules.emplace_back().type = type;
    const ParticleEmitter& constant = e;
    EXPECT_EQ(constant.findModule("Drag"), &e.modules[0]);
    EXPECT_EQ(e.findModule(""), &e.modules[1]);
    EXPECT_EQ(e.findModule("Gravity"), &e.modules[3]);
    EXPECT_EQ(e.findModule("drag"), nullptr);
}

TEST(ParticleAssetFile, JsonLookupsNeverFail) {
    const json object = json::parse(R"({"a": "text", "b": 3})");
    EXPECT_EQ(Particles::jsonString(object, "a", "f"), "text");
    EXPECT_EQ(Particles::jsonString(object, "b", "f"), "f");
    EXPECT_EQ(Particles::jsonString(object, "c", "f"), "f");
    EXPECT_EQ(Particles::jsonString(json::array({"a"}), "a", "f"), "f");

    const glm::vec4 fallback(1.0f, 2.0f, 3.0f, 4.0f);
    struct Case {
        const char* text;
        glm::vec4 expected;
    };
    const Case cases[] = {
        {"0.5", glm::vec4(0.5f)},
        {"7", glm::vec4(7.0f)},
        {"true", fallback},
        {"null", fallback},
        {R"("1")", fallback},
        {"[9]", {9.0f, 2.0f, 3.0f, 4.0f}},
        {"[9, false, null, 8, 7]", {9.0f, 2.0f, 3.0f, 8.0f}},
        {"[]", fallback},
        {R"({"x": 1})", fallback},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Particles::jsonVec4(json::parse(c.text), fallback), c.expected) << c.text;
}
