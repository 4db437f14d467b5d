#include "audio/assets/AudioJson.h"
#include "audio/assets/AudioMix.h"
#include "audio/assets/SoundAttenuation.h"
#include "audio/assets/SoundCue.h"
#include "audio/assets/SoundGraph.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>

using nlohmann::json;

namespace {

std::string slurp(const std::string& path) {
    std::ifstream stream(path, std::ios::binary);
    std::stringstream text;
    text << stream.rdbuf();
    return text.str();
}

/// Writes `document` to a real file, reads it back through `read` and `write` and writes it again: the two
/// files must hold the same bytes. Returns the first file's text.
template <class Read, class Write> std::string roundTrip(const json& document, Read read, Write write) {
    const auto folder = std::filesystem::temp_directory_path() / ("kelmor-audio-assets-" + std::to_string(::getpid()));
    const std::string first = (folder / "first.json").string(), second = (folder / "second.json").string();
    EXPECT_TRUE(Audio::writeJsonFile(first, document));
    json parsed;
    EXPECT_TRUE(Audio::readJsonFile(first, parsed));
    EXPECT_TRUE(Audio::writeJsonFile(second, write(read(parsed))));
    const std::string text = slurp(first);
    EXPECT_EQ(text, slurp(second));
    EXPECT_EQ(text.back(), '\n');
    std::filesystem::remove_all(folder);
    return text;
}

} // namespace

TEST(SoundAttenuationFile, ReadsWhatItCanAndRoundTrips) {
    const SoundAttenuation defaults;
    EXPECT_EQ(SoundAttenuation::fromJson(json::object()), defaults);
    EXPECT_EQ(defaults.curve.size(), 3u);

    struct FunctionCase {
        json value;
        int32_t function;
    };
    const FunctionCase functions[] = {{"Log Reverse", LogReverse}, {"LogReverse", LogReverse},
                                      {"logreverse", Natural},     {4, Natural},
                                      {"Custom", Custom},          {"Inverse", Inverse}};
    for (const auto& test : functions) {
        EXPECT_EQ(SoundAttenuation::fromJson(json{{"function", test.value}}).function, test.function) << test.value;
    }

    EXPECT_TRUE(SoundAttenuation::fromJson(json{{"curve", json::array()}}).curve.empty());
    EXPECT_EQ(SoundAttenuation::fromJson(json::parse(R"({"curve": [[1, 0], [0, 1], [0.5]]})")).curve,
              (std::vector<std::pair<float, float>>{{0, 1}, {1, 0}}));
    EXPECT_TRUE(SoundAttenuation::fromJson(json::parse(R"({"curve": [[0, true]]})")).curve.empty());
    EXPECT_EQ(SoundAttenuation::fromJson(json{{"curve", "x"}}).curve, defaults.curve);

    struct RadiusCase {
        float inner, falloff, expectedInner, expectedFalloff;
    };
    const RadiusCase radii[] = {{-3, 0, 0, 0.01f}, {1, -5, 1, 0.01f}, {4, 0.02f, 4, 0.02f}};
    for (const auto& test : radii) {
        const auto read =
            SoundAttenuation::fromJson(json{{"innerRadius", test.inner}, {"falloffDistance", test.falloff}});
        EXPECT_EQ(read.innerRadius, test.expectedInner);
        EXPECT_EQ(read.falloffDistance, test.expectedFalloff);
    }
    const auto loose = SoundAttenuation::fromJson(
        json{{"occlusionVolume", 7}, {"lowPassNear", true}, {"type", "Other"}, {"attenuate", 0}});
    EXPECT_EQ(loose.occlusionVolume, 7.0f);
    EXPECT_EQ(loose.lowPassNear, 1.0f);
    EXPECT_TRUE(loose.attenuate);

    EXPECT_EQ(SoundAttenuation::toJson(defaults).size(), 20u);
    const std::string text =
        roundTrip(SoundAttenuation::toJson(defaults), SoundAttenuation::fromJson, SoundAttenuation::toJson);
    EXPECT_EQ(text.find("\"attenuate\""), 4u);
    EXPECT_NE(text.find("\"reverbSendNear\": 0.15000000596046448"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 17), "  \"version\": 1\n}\n");
    EXPECT_EQ(SoundAttenuation::fromJson(json::parse(text)), defaults);
    SoundAttenuation strange;
    strange.function = 9;
    EXPECT_EQ(SoundAttenuation::toJson(strange)["function"], "Custom");
    strange.function = -1;
    EXPECT_EQ(SoundAttenuation::toJson(strange)["function"], "Natural");
}

TEST(AudioMixFile, BuiltInMixRoundTripsAndListsRead) {
    const AudioMix builtIn = AudioMix::defaults();
    const json written = AudioMix::toJson(builtIn);
    const json& submixes = written["submixes"];
    EXPECT_EQ(submixes[0]["effects"][0], (json{{"type", "Limiter"}, {"bypass", false}, {"params", json::object()}}));
    EXPECT_EQ(submixes[1]["effects"][0]["keys"], (json{"Voice"}));
    EXPECT_EQ(submixes[5]["effects"][0], (json{{"type", "Reverb"},
                                               {"bypass", false},
                                               {"params", {{"Dry", 0.0}}},
                                               {"preset", "Room"},
                                               {"followVolumes", true}}));
    EXPECT_EQ(submixes[2]["effects"], json::array());
    EXPECT_EQ(submixes[0]["parent"], "");
    roundTrip(written, AudioMix::fromJson, AudioMix::toJson);
    EXPECT_EQ(AudioMix::fromJson(written), builtIn);

    // No classes and no submixes: the built-in mix, whatever the channels say.
    for (const json& empty :
         {json::object(), json{{"classes", json::array()}, {"submixes", json::array()}, {"maxChannels", 7}}}) {
        EXPECT_EQ(AudioMix::fromJson(empty), builtIn);
    }
    struct ChannelCase {
        json value;
        int32_t expected;
    };
    const ChannelCase channels[] = {{1000, 512}, {0, 1}, {-3, 1}, {2.7, 2}, {1e30, 512}, {"x", 48}};
    for (const auto& test : channels) {
        const auto mix = AudioMix::fromJson(json{{"maxChannels", test.value}, {"classes", {{{"name", "A"}}}}});
        EXPECT_EQ(mix.maxChannels, test.expected) << test.value;
    }

    const auto mix = AudioMix::fromJson(json::parse(R"({
        "classes": [{"name": "Only"}, {"parent": "Nameless"}, 5],
        "submixes": [{"name": "S", "effects": [
            {"type": "Ducker", "keys": "Voice", "bypass": true},
            {"type": "Ducker", "keys": ["A", 1], "params": {"Amount": 3}},
            {"bypass": true},
            {"type": "Ducker", "keys": ["A", "B"]}]}]})"));
    ASSERT_EQ(mix.classes.size(), 1u);
    EXPECT_EQ(mix.classes[0], AudioMixClass{.name = "Only"});
    ASSERT_EQ(mix.submixes.size(), 1u);
    const auto& effects = mix.submixes[0].effects;
    ASSERT_EQ(effects.size(), 3u);
    EXPECT_TRUE(effects[0].keys.empty());
    EXPECT_TRUE(effects[0].bypass);
    EXPECT_TRUE(effects[1].keys.empty());
    EXPECT_EQ(effects[1].params.at("Amount"), 3.0f);
    EXPECT_EQ(effects[2].keys, (std::vector<std::string>{"A", "B"}));
    roundTrip(AudioMix::toJson(mix), AudioMix::fromJson, AudioMix::toJson);
}

TEST(SoundCueFile, ReadsNodesLenientlyAndRoundTrips) {
    const SoundCueAsset defaults = Audio::readSoundCue(json::object());
    EXPECT_EQ(defaults, SoundCueAsset());
    EXPECT_EQ(defaults.soundClass, "SFX");
    EXPECT_EQ(defaults.rule, "StopOldest");

    const auto cue = Audio::readSoundCue(json::parse(R"({
        "maxCount": 2.9, "volume": "loud", "pitch": 2,
        "nodes": [
            {"id": 1, "inputs": [3, 4]},
            {"id": 2, "inputs": [3, 4], "inputValues": [0.5, 0.5, 0.5], "pos": [1, 2.5]},
            {"id": 3, "inputs": [3, "x"], "pos": [1, 2, 3]},
            {"type": "Output"}, {"id": 0}, {"id": -4},
            {"id": 5, "num": {"a": 1, "b": "x"}, "text": {"Wave": 1}, "pos": ["a", 1]},
            {"id": 6, "num": {"a": 1, "b": true}, "text": {"Wave": "Door"}, "inputs": [1e30, true]}]})"));
    EXPECT_EQ(cue.maxCount, 2);
    EXPECT_EQ(cue.volume, 1.0f);
    EXPECT_EQ(cue.pitch, 2.0f);
    ASSERT_EQ(cue.nodes.size(), 5u);
    EXPECT_EQ(cue.nodes[0].inputValues, (std::vector<float>{1, 1}));
    EXPECT_EQ(cue.nodes[1].inputValues, (std::vector<float>{0.5f, 0.5f}));
    EXPECT_EQ(cue.nodes[1].x, 1.0f);
    EXPECT_EQ(cue.nodes[1].y, 2.5f);
    EXPECT_TRUE(cue.nodes[2].inputs.empty());
    EXPECT_TRUE(cue.nodes[2].inputValues.empty());
    EXPECT_EQ(cue.nodes[2].x, 0.0f);
    EXPECT_EQ(cue.nodes[3].id, 5);
    EXPECT_TRUE(cue.nodes[3].numbers.empty());
    EXPECT_TRUE(cue.nodes[3].texts.empty());
    EXPECT_EQ(cue.nodes[4].numbers, (std::map<std::string, float>{{"a", 1}, {"b", 1}}));
    EXPECT_EQ(cue.nodes[4].text("Wave"), "Door");
    EXPECT_EQ(cue.nodes[4].inputs, (std::vector<int32_t>{INT32_MAX, 1}));

    SoundCueAsset bare;
    bare.nodes.push_back(SoundCueNode{.id = 7, .type = "Mixer"});
    EXPECT_EQ(Audio::writeSoundCue(bare)["nodes"][0],
              (json{{"id", 7}, {"inputs", json::array()}, {"pos", {0.0, 0.0}}, {"type", "Mixer"}}));

    SoundCueAsset full = Audio::newSoundCue("Step");
    full.volume = 0.4f;
    full.attenuation = "Near.kattn";
    full.nodes[1].numbers["Looping"] = 1;
    full.nodes[0].inputValues = {0.3f};
    const std::string text = roundTrip(Audio::writeSoundCue(full), Audio::readSoundCue, Audio::writeSoundCue);
    EXPECT_NE(text.find("\"volume\": 0.4000000059604645"), std::string::npos);
    EXPECT_EQ(text.find("  \"attenuation\""), 2u);
    EXPECT_EQ(Audio::readSoundCue(json::parse(text)), full);
}

TEST(SoundCueFile, NewCuePlaysItsWave) {
    const SoundCueAsset cue = Audio::newSoundCue("Door");
    ASSERT_EQ(cue.nodes.size(), 2u);
    EXPECT_EQ(cue.nodes[0].type, "Output");
    EXPECT_EQ(cue.nodes[0].id, 1);
    EXPECT_EQ(cue.nodes[0].inputs, (std::vector<int32_t>{2}));
    EXPECT_EQ(cue.nodes[0].x, 420.0f);
    EXPECT_EQ(cue.nodes[1].type, "WavePlayer");
    EXPECT_EQ(cue.nodes[1].text("Wave"), "Door");
    EXPECT_TRUE(cue.nodes[1].inputs.empty());
    EXPECT_TRUE(Audio::newSoundCue("").nodes[1].texts.empty());
}

TEST(SoundGraphFile, ReadsLinksOneByOneAndRoundTrips) {
    const SoundGraphAsset empty = Audio::readSoundGraph(json::object());
    EXPECT_EQ(empty, SoundGraphAsset());
    EXPECT_EQ(empty.duration, 0.0f);

    const auto graph = Audio::readSoundGraph(json::parse(R"({
        "volume": 0.5, "duration": "long",
        "nodes": [
            {"id": 1, "type": "Filter", "mode": 2.5, "name": "n",
             "links": {"In": [3, 0], "Cutoff": [3.0, 0], "Resonance": [1, 2, 3], "X": [4], "Y": [2, 1]},
             "values": {"Cutoff": 200}},
            {"id": 2, "links": [[3, 0]], "values": {"Cutoff": 200, "In": "x"}},
            {"id": 0, "type": "Output"}]})"));
    EXPECT_EQ(graph.volume, 0.5f);
    EXPECT_EQ(graph.duration, 0.0f);
    ASSERT_EQ(graph.nodes.size(), 2u);
    EXPECT_EQ(graph.nodes[0].mode, 2);
    EXPECT_EQ(graph.nodes[0].links, (std::map<std::string, SoundGraphLink>{{"In", {3, 0}}, {"Y", {2, 1}}}));
    EXPECT_EQ(graph.nodes[0].values.at("Cutoff"), 200.0f);
    EXPECT_TRUE(graph.nodes[1].links.empty());
    EXPECT_TRUE(graph.nodes[1].values.empty());

    const json bare = Audio::writeSoundGraph(graph)["nodes"][1];
    EXPECT_EQ(bare["values"], json::object());
    EXPECT_EQ(bare["links"], json::object());
    EXPECT_FALSE(bare.contains("name"));

    const SoundGraphAsset patch = Audio::newSoundGraph();
    const json written = Audio::writeSoundGraph(patch);
    EXPECT_EQ(written["duration"], 1.0);
    const json& nodes = written["nodes"];
    ASSERT_EQ(nodes.size(), 5u);
    const char* types[] = {"OnPlay", "ADSR", "Oscillator", "Filter", "Output"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(nodes[size_t(i)]["id"], i + 1);
        EXPECT_EQ(nodes[size_t(i)]["type"], types[i]);
    }
    EXPECT_EQ(nodes[1]["links"], (json{{"Trigger", {1, 0}}}));
    EXPECT_EQ(nodes[1]["values"], (json{{"Gate", 0.4000000059604645}}));
    EXPECT_EQ(nodes[2]["links"], (json{{"Amplitude", {2, 0}}}));
    EXPECT_EQ(nodes[2]["mode"], 1);
    EXPECT_EQ(nodes[3]["links"], (json{{"In", {3, 0}}}));
    EXPECT_EQ(nodes[4]["links"], (json{{"Audio", {4, 0}}}));
    EXPECT_EQ(nodes[4]["pos"], (json{920.0, 60.0}));

    SoundGraphAsset named = patch;
    named.addNode("Parameter", 1.5f, -2.25f)->values["Default"] = 0.1f;
    const std::string text = roundTrip(Audio::writeSoundGraph(named), Audio::readSoundGraph, Audio::writeSoundGraph);
    EXPECT_EQ(Audio::readSoundGraph(json::parse(text)), named);
    EXPECT_NE(text.find("\"name\": \"Param\""), std::string::npos);
}
