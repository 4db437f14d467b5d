// Edit layers: the "landscapeLayers" key through the scene's entity pass, compositing and the stack operations,
// strokes through the active layer, generators' own layers, the auto material and grass types.

#include "world/landscape/LandscapeLayers.h"

#include "LogSupport.h"
#include "scene/Components.h"
#include "scene/LandscapeComponents.h"
#include "scene/Scene.h"
#include "world/landscape/Landscape.h"
#include "world/landscape/LandscapeEdits.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>

using nlohmann::json;

namespace {


/// A 5 x 5 landscape (4 m, 1 chunk) with heights and layer-1 weights.
LandscapeComponent smallLand(float height = 0.0f) {
    LandscapeComponent land;
    land.resolution = 5;
    land.size = 4.0f;
    land.chunkQuads = 4;
    land.heights.assign(25, height);
    land.weights.assign(100, 0);
    for (std::size_t i = 0; i < 100; i += 4) {
        land.weights[i] = 255;
    }
    Landscape::resizeChunks(land);
    return land;
}

LandscapeEditLayer layerWith(float height, std::uint8_t paintLayer, float alpha = 1.0f) {
    LandscapeEditLayer layer;
    layer.height.assign(25, height);
    layer.paint.assign(100, 0);
    for (std::size_t i = paintLayer; i < 100; i += 4) {
        layer.paint[i] = 255;
    }
    layer.alpha = alpha;
    return layer;
}

TEST(LandscapeLayers, KeyRoundTripsByteForByte) {
    Scene scene;
    const entt::entity actor = scene.createEntity("Ground", 5);
    LandscapeComponent& land = scene.registry.emplace<LandscapeComponent>(actor, smallLand(1.0f));
    land.chunkQuads = 4;
    LandscapeLayersComponent& layers = scene.registry.emplace<LandscapeLayersComponent>(actor);
    layers.layers.push_back(layerWith(1.0f, 0));
    layers.layers.push_back(layerWith(0.25f, 2, 0.5f));
    layers.layers[1].mask.assign(25, 128);
    layers.layers[1].name = "Paths";
    layers.layers[1].height[7] = 3.75f;
    layers.layers[1].owner = "spline:9";
    LandscapeEditLayer automatic;
    automatic.owner = "auto";
    automatic.name = "Auto Material";
    automatic.paint.assign(100, 9);
    layers.layers.insert(layers.layers.begin() + 1, automatic);
    for (LandscapeEditLayer& layer : layers.layers) {
        layer.id = Landscape::newLayerId(layers);
    }
    layers.active = 2;
    layers.autoMaterial = true;
    layers.autoRules = {LandscapeAutoRule{}, LandscapeAutoRule{3, 10.0f, 20.0f, 0.0f, 30.0f, 2.0f, 0.5f, 0.0f}};
    layers.grassTypes = {LandscapeGrassType{}, LandscapeGrassType{"Tall", 2, 12.0f}};

    const json written = scene.writeEntity(actor);
    ASSERT_TRUE(written.contains("landscapeLayers"));
    const json& key = written["landscapeLayers"];
    EXPECT_FALSE(key["layers"][1].contains("paint")) << "the auto layer is computed again, not stored";
    EXPECT_TRUE(key["layers"][2].contains("mask"));
    EXPECT_EQ(key["active"], 2);

    Scene other;
    const entt::entity back = other.entityFromJson(written, true);
    const std::string text = Scene::levelJsonText(written);
    EXPECT_EQ(Scene::levelJsonText(other.writeEntity(back)), text);
    const LandscapeLayersComponent& read = other.registry.get<LandscapeLayersComponent>(back);
    EXPECT_TRUE(read.autoMaterialDirty);
    EXPECT_EQ(read.grassTypes[1].name, "Tall");
    EXPECT_EQ(read.layers[2].height[7], 3.75f);
    EXPECT_TRUE(read.layers[1].paint.empty());

    // A copied actor gets its own deep copy.
    const entt::entity copy = other.copyActor(back);
    ASSERT_TRUE(other.registry.all_of<LandscapeLayersComponent>(copy));
    other.registry.get<LandscapeLayersComponent>(copy).layers[0].height[0] = 50.0f;
    EXPECT_EQ(read.layers[0].height[0], 1.0f);
}

TEST(LandscapeLayers, ReadingRules) {
    Scene scene;
    const auto readLayers = [&](const char* text) -> const LandscapeLayersComponent* {
        const json object = json::parse(text);
        const entt::entity actor = scene.entityFromJson(object, false);
        return scene.registry.try_get<LandscapeLayersComponent>(actor);
    };
    const LandscapeLayersComponent* a = readLayers(R"({"landscape": {"resolution": 3, "size": 2},
        "landscapeLayers": {"layers": [{"id": 4}, {}, {"name": "x"}], "active": 7,
                            "autoRules": [{"layer": 5}, {"layer": -2, "noise": 0}],
                            "grassTypes": [{}, {"layer": 7, "density": 100, "color": [1, 2, 3, 4]}, {"density": -1}]}})");
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->layers.size(), 3u);
    EXPECT_EQ(a->layers[1].id, 5u) << "fresh ids above the largest in the file";
    EXPECT_EQ(a->layers[2].id, 6u);
    EXPECT_EQ(a->nextId, 7u);
    EXPECT_EQ(a->active, 2);
    EXPECT_EQ(a->layers[1].name, "Layer");
    EXPECT_EQ(a->autoRules[0].layer, 3);
    EXPECT_EQ(a->autoRules[0].blend, 4.0f);
    EXPECT_EQ(a->autoRules[0].noise, 0.3f);
    EXPECT_EQ(a->autoRules[1].layer, 0);
    EXPECT_EQ(a->grassTypes[0], LandscapeGrassType{});
    EXPECT_EQ(a->grassTypes[1].layer, 3);
    EXPECT_EQ(a->grassTypes[1].density, 64.0f);
    EXPECT_EQ(a->grassTypes[1].color, LandscapeGrassType{}.color);
    EXPECT_EQ(a->grassTypes[2].density, 0.0f);

    // Arrays are sized by the resolution: short paint is filled, long masks cut, heights not an object ignored.
    const LandscapeLayersComponent* b = readLayers(R"({"landscape": {"resolution": 3, "size": 2},
        "landscapeLayers": {"layers": [{"paint": "AQID", "mask": "AAAAAAAAAAAAAAAAAAAA", "height": 4}],
                            "active": -3}})");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->layers[0].paint.size(), 36u);
    EXPECT_EQ(b->layers[0].paint[2], 3);
    EXPECT_EQ(b->layers[0].paint[3], 0);
    EXPECT_EQ(b->layers[0].mask.size(), 9u);
    EXPECT_TRUE(b->layers[0].height.empty());
    EXPECT_EQ(b->active, 0);

    // Without a landscape no arrays are read; an empty object gives an empty component.
    const LandscapeLayersComponent* c = readLayers(R"({"landscapeLayers": {"layers": [{"paint": "AQID"}]}})");
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->layers[0].paint.empty());
    const LandscapeLayersComponent* d = readLayers(R"({"landscapeLayers": {}})");
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->layers.empty());
    EXPECT_FALSE(d->autoMaterial);

    // Wrong types end the read of the actor.
    for (const char* bad : {R"({"landscapeLayers": {"layers": [3]}})", R"({"landscapeLayers": {"layers": [{"alpha": "x"}]}})",
                            R"({"landscapeLayers": {"autoMaterial": 1}})", R"({"landscapeLayers": {"grassTypes": [2]}})",
                            R"({"landscapeLayers": {"autoRules": [{"blend": "x"}]}})"}) {
        EXPECT_THROW(scene.entityFromJson(json::parse(bad), false), json::type_error) << bad;
    }
}

TEST(LandscapeLayers, AtMostSixtyFourLayers) {
    json list(json::value_t::array);
    for (int i = 0; i < 100000; ++i) {
        list.push_back({{"name", "abcd"}, {"paint", "AAAA"}, {"mask", "AAAA"}});
    }
    const json object = {{"landscape", {{"resolution", 257}, {"size", 256}}}, {"landscapeLayers", {{"layers", list}}}};
    Scene scene;
    Log::clear();
    const entt::entity actor = scene.entityFromJson(object, false);
    EXPECT_EQ(scene.registry.get<LandscapeLayersComponent>(actor).layers.size(), 64u);
    EXPECT_EQ(TestSupport::countLogged("A landscape keeps at most 64 edit layers: 99936 further layers were not read"),
              1);
    LandscapeComponent land = smallLand();
    LandscapeLayersComponent& layers = scene.registry.get<LandscapeLayersComponent>(actor);
    EXPECT_EQ(Landscape::addLayer(land, layers, "one more", ""), -1);
}

TEST(LandscapeLayers, Compositing) {
    const struct {
        const char* name;
        std::function<void(LandscapeLayersComponent&)> stack;
        float height;
        std::uint8_t weights[4];
    } cases[] = {
        {"hidden base", [](LandscapeLayersComponent& l) { l.layers = {layerWith(3.0f, 1)}; l.layers[0].visible = false; },
         0.0f, {0, 0, 0, 0}},
        {"base alone", [](LandscapeLayersComponent& l) { l.layers = {layerWith(3.0f, 1, 0.25f)}; }, 0.75f, {0, 255, 0, 0}},
        {"a layer without heights", [](LandscapeLayersComponent& l) {
             l.layers = {layerWith(3.0f, 1), layerWith(0.0f, 2)};
             l.layers[1].height.clear();
         }, 3.0f, {0, 0, 255, 0}},
        {"alpha 0.5 blends paint halfway", [](LandscapeLayersComponent& l) {
             l.layers = {layerWith(3.0f, 1), layerWith(2.0f, 2, 0.5f)};
         }, 4.0f, {0, 128, 128, 0}},
        {"alpha -1 subtracts and hides paint", [](LandscapeLayersComponent& l) {
             l.layers = {layerWith(3.0f, 1), layerWith(2.0f, 2, -1.0f)};
         }, 1.0f, {0, 255, 0, 0}},
        {"an array of another resolution", [](LandscapeLayersComponent& l) {
             l.layers = {layerWith(3.0f, 1), layerWith(2.0f, 2)};
             l.layers[1].height.resize(24);
             l.layers[1].paint.resize(96);
         }, 3.0f, {0, 255, 0, 0}},
        {"mask 0 shows the layer below", [](LandscapeLayersComponent& l) {
             l.layers = {layerWith(3.0f, 1), layerWith(0.0f, 3)};
             l.layers[1].mask.assign(25, 0);
         }, 3.0f, {0, 255, 0, 0}},
    };
    for (const auto& c : cases) {
        LandscapeComponent land = smallLand();
        LandscapeLayersComponent layers;
        c.stack(layers);
        std::fill(land.chunkDirty.begin(), land.chunkDirty.end(), 0);
        land.gpuDirty = false;
        Landscape::compositeLayers(land, layers, -1, -1, -1, -1);
        EXPECT_FLOAT_EQ(land.heights[12], c.height) << c.name;
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(land.weights[48 + std::size_t(j)], c.weights[j]) << c.name << " channel " << j;
        }
        EXPECT_EQ(land.chunkDirty[0], c.height != 0.0f ? 1 : 0) << c.name;
    }
    // Compositing what is already there changes nothing.
    LandscapeComponent land = smallLand(3.0f);
    LandscapeLayersComponent layers;
    layers.layers = {layerWith(3.0f, 0)};
    const int changes = land.changeCount;
    Landscape::compositeLayers(land, layers, 0, 0, 99, 99);
    EXPECT_EQ(land.changeCount, changes);
}

TEST(LandscapeLayers, StackOperations) {
    LandscapeComponent land = smallLand(2.0f);
    LandscapeLayersComponent layers;
    EXPECT_EQ(Landscape::addLayer(land, layers, "", "gen"), 1);
    ASSERT_EQ(layers.layers.size(), 2u);
    EXPECT_EQ(layers.layers[0].name, "Base");
    EXPECT_EQ(layers.layers[0].height, land.heights);
    EXPECT_EQ(layers.layers[1].name, "Layer");
    EXPECT_EQ(Landscape::findLayerByOwner(layers, "gen"), 1);
    EXPECT_EQ(Landscape::findLayerByOwner(layers, ""), -1);
    EXPECT_EQ(Landscape::findLayerById(layers, layers.layers[1].id), 1);
    EXPECT_EQ(Landscape::findLayerByName(layers.layers, "Base"), 0);
    layers.layers[1].height.assign(25, 1.5f);
    EXPECT_TRUE(Landscape::setLayerAlpha(land, layers, 1, 2.0f) == false) << "alpha 1 is already stored";
    EXPECT_TRUE(Landscape::setLayerAlpha(land, layers, 1, -7.0f));
    EXPECT_EQ(layers.layers[1].alpha, -1.0f);
    EXPECT_EQ(land.heights[0], 0.5f);
    EXPECT_TRUE(Landscape::setLayerAlpha(land, layers, 1, 2.0f));
    EXPECT_EQ(layers.layers[1].alpha, 1.0f) << "alpha 2 stores 1";
    EXPECT_EQ(land.heights[0], 3.5f);
    EXPECT_TRUE(Landscape::setLayerVisible(land, layers, 1, false));
    EXPECT_FALSE(Landscape::setLayerVisible(land, layers, 1, false));
    EXPECT_EQ(land.heights[0], 2.0f);
    EXPECT_TRUE(Landscape::setLayerVisible(land, layers, 1, true));
    EXPECT_FALSE(Landscape::removeLayer(land, layers, 0));
    EXPECT_FALSE(Landscape::mergeLayerDown(land, layers, 0));
    EXPECT_EQ(Landscape::addLayer(land, layers, "Top", ""), 2);
    EXPECT_TRUE(Landscape::moveLayer(land, layers, 2, 0)) << "to 0 or below means 1";
    EXPECT_EQ(layers.layers[1].name, "Top");
    EXPECT_EQ(layers.active, 1);
    EXPECT_FALSE(Landscape::moveLayer(land, layers, 1, -5));
    EXPECT_TRUE(Landscape::removeLayer(land, layers, 1));
    EXPECT_EQ(layers.active, 0);
    EXPECT_EQ(land.heights[0], 3.5f);
    Landscape::flattenLayers(land, layers);
    EXPECT_TRUE(layers.layers.empty());
    EXPECT_EQ(land.heights[0], 3.5f);

    // Merging a layer with mask 128 onto a painted layer without a mask.
    LandscapeComponent merged = smallLand();
    LandscapeLayersComponent stack;
    stack.layers = {layerWith(0.0f, 0), layerWith(1.0f, 1), layerWith(2.0f, 2)};
    stack.layers[2].mask.assign(25, 128);
    stack.layers[2].owner = "auto";
    stack.autoMaterial = true;
    stack.active = 2;
    EXPECT_TRUE(Landscape::mergeLayerDown(merged, stack, 2));
    ASSERT_EQ(stack.layers.size(), 2u);
    EXPECT_EQ(stack.layers[1].mask[0], 255);
    EXPECT_NEAR(stack.layers[1].paint[1], 127, 1);
    EXPECT_NEAR(stack.layers[1].paint[2], 128, 1);
    EXPECT_EQ(stack.layers[1].height[0], 3.0f);
    EXPECT_FALSE(stack.autoMaterial) << "merging the auto layer turns the auto material off";
    EXPECT_EQ(stack.active, 1);
}

TEST(LandscapeLayers, StrokesThroughTheActiveLayer) {
    LandscapeComponent land = smallLand();
    LandscapeLayersComponent layers;
    Landscape::BrushDab sculpt;
    sculpt.radius = 1.5f;
    EXPECT_TRUE(Landscape::brushOnActiveLayer(land, &layers, glm::vec3(0.0f), sculpt)) << "an empty stack: directly";
    EXPECT_EQ(land.heights[12], 12.0f);
    EXPECT_TRUE(layers.autoMaterialDirty);
    Landscape::addLayer(land, layers, "Hills", "");
    layers.layers[1].alpha = 0.5f;
    EXPECT_TRUE(Landscape::brushOnActiveLayer(land, &layers, glm::vec3(0.0f), sculpt));
    EXPECT_EQ(land.heights[12], 24.0f);
    EXPECT_EQ(layers.layers[1].height[12], 24.0f) << "the change divided by the layer's alpha";
    layers.layers[1].locked = true;
    EXPECT_FALSE(Landscape::brushOnActiveLayer(land, &layers, glm::vec3(0.0f), sculpt));
    layers.layers[1].locked = false;
    layers.layers[1].alpha = 0.0f;
    EXPECT_FALSE(Landscape::brushOnActiveLayer(land, &layers, glm::vec3(0.0f), sculpt));
    Landscape::BrushDab far = sculpt;
    far.centre = glm::vec3(100.0f, 0.0f, 0.0f);
    layers.layers[1].alpha = 1.0f;
    EXPECT_FALSE(Landscape::brushOnActiveLayer(land, &layers, glm::vec3(0.0f), far));

    Landscape::BrushDab paint;
    paint.kind = Landscape::BrushKind::Paint;
    paint.layer = 2;
    paint.radius = 1.5f;
    EXPECT_TRUE(Landscape::brushOnActiveLayer(land, &layers, glm::vec3(0.0f), paint));
    EXPECT_EQ(layers.layers[1].mask[12], 255);
    EXPECT_EQ(layers.layers[1].paint[12 * 4 + 2], 255);
    EXPECT_EQ(land.weights[12 * 4 + 2], 255);
    layers.active = 0;
    paint.layer = 3;
    EXPECT_TRUE(Landscape::brushOnActiveLayer(land, &layers, glm::vec3(0.0f), paint));
    EXPECT_TRUE(layers.layers[0].mask.empty()) << "the base keeps no mask";
}

TEST(LandscapeLayers, GeneratorsKeepTheirOwnLayer) {
    Scene scene;
    const entt::entity actor = scene.createEntity("Ground", 0);
    scene.registry.emplace<LandscapeComponent>(actor, smallLand(1.0f));
    std::vector<Landscape::LandscapeBaseSnapshot> snapshots = Landscape::beginOwnedEdit(scene, "water:7");
    ASSERT_EQ(snapshots.size(), 1u);
    LandscapeComponent& land = scene.registry.get<LandscapeComponent>(actor);
    land.heights[3] = -2.0f;
    land.heights[4] = -2.0f;
    EXPECT_EQ(Landscape::commitOwnedEdit(scene, "water:7", "Water: Lake", snapshots), 2);
    EXPECT_TRUE(snapshots.empty());
    const LandscapeLayersComponent& layers = scene.registry.get<LandscapeLayersComponent>(actor);
    ASSERT_EQ(layers.layers.size(), 2u);
    EXPECT_EQ(layers.layers[0].height[3], 1.0f) << "the base holds the landscape as it was";
    EXPECT_EQ(layers.layers[1].name, "Water: Lake");
    EXPECT_EQ(layers.layers[1].height[3], -3.0f);
    EXPECT_TRUE(layers.layers[1].paint.empty()) << "heights only";
    EXPECT_EQ(land.heights[3], -2.0f);
    // Running again without a change removes the layer.
    snapshots = Landscape::beginOwnedEdit(scene, "water:7");
    EXPECT_EQ(land.heights[3], 1.0f) << "the layer is emptied first";
    EXPECT_EQ(Landscape::commitOwnedEdit(scene, "water:7", "Water: Lake", snapshots), 0);
    EXPECT_EQ(scene.registry.get<LandscapeLayersComponent>(actor).layers.size(), 1u);
}

TEST(LandscapeLayers, AutoMaterialRules) {
    LandscapeAutoRule rule;
    rule.minHeight = 0.0f;
    rule.maxHeight = 10.0f;
    rule.blend = 4.0f;
    const struct {
        float x;
        float weight;
    } band[] = {{0.0f, 1.0f}, {-4.0f, 0.0f}, {12.0f, 0.5f}, {14.0f, 0.0f}, {5.0f, 1.0f}};
    for (const auto& b : band) {
        EXPECT_FLOAT_EQ(Landscape::bandWeight(b.x, rule.minHeight, rule.maxHeight, rule.blend), b.weight) << b.x;
    }
    EXPECT_NEAR(Landscape::bandWeight(-0.0005f, 0.0f, 1.0f, 0.0f), 0.5f, 1e-3f) << "blend 0 gives 0.001-wide edges";
    rule.strength = 2.0f;
    EXPECT_FLOAT_EQ(Landscape::ruleWeight(rule, 5.0f, 10.0f), 1.0f);
    rule.strength = -1.0f;
    EXPECT_FLOAT_EQ(Landscape::ruleWeight(rule, 5.0f, 10.0f), 0.0f);

    // Two rules of 0.5 on one layer: coverage 0.75 (mask 191), all of the paint on that layer.
    LandscapeComponent land = smallLand(12.0f);
    land.snowHeight = 77.0f;
    LandscapeLayersComponent layers;
    layers.autoMaterial = true;
    const LandscapeAutoRule half{2, 0.0f, 10.0f, 0.0f, 90.0f, 4.0f, 1.0f, 0.0f};
    layers.autoRules = {half, half};
    EXPECT_TRUE(Landscape::applyAutoMaterial(land, layers, glm::vec3(0.0f)));
    EXPECT_FALSE(layers.autoMaterialDirty);
    ASSERT_EQ(layers.layers.size(), 2u);
    EXPECT_EQ(layers.layers[1].owner, "auto");
    EXPECT_EQ(layers.layers[1].mask[12], 191);
    EXPECT_EQ(layers.layers[1].paint[12 * 4 + 2], 255);
    EXPECT_EQ(land.weights[12 * 4 + 2], 191) << "composited over the base's layer 1";

    // An empty rule list takes the default set, with the landscape's snow height of that moment.
    layers.autoRules.clear();
    layers.autoMaterialDirty = true;
    EXPECT_TRUE(Landscape::applyAutoMaterial(land, layers, glm::vec3(0.0f)));
    ASSERT_EQ(layers.autoRules.size(), 4u);
    EXPECT_EQ(layers.autoRules[3].minHeight, 77.0f);
    EXPECT_EQ(layers.autoRules, Landscape::defaultAutoRules(land));

    // Turning the auto material off removes its layer at the next pass, and its paint with it.
    Scene scene;
    const entt::entity actor = scene.createEntity("Ground", 0);
    scene.registry.emplace<LandscapeComponent>(actor, land);
    LandscapeLayersComponent& stored = scene.registry.emplace<LandscapeLayersComponent>(actor, layers);
    stored.autoMaterial = false;
    EXPECT_EQ(Landscape::refreshAutoMaterials(scene), 0);
    EXPECT_EQ(stored.layers.size(), 1u);
    EXPECT_EQ(scene.registry.get<LandscapeComponent>(actor).weights[12 * 4], 255);
    stored.autoMaterial = true;
    stored.autoMaterialDirty = true;
    EXPECT_EQ(Landscape::refreshAutoMaterials(scene), 1);
    EXPECT_EQ(Landscape::refreshAutoMaterials(scene), 0) << "computed once per change";
    // Removing the "Auto Material" layer turns it off.
    EXPECT_TRUE(Landscape::removeLayer(scene.registry.get<LandscapeComponent>(actor), stored, 1));
    EXPECT_FALSE(stored.autoMaterial);

    LandscapeComponent bare;
    LandscapeLayersComponent bareLayers;
    bareLayers.autoMaterial = true;
    EXPECT_FALSE(Landscape::applyAutoMaterial(bare, bareLayers, glm::vec3(0.0f)));
    EXPECT_FALSE(bareLayers.autoMaterialDirty);
}

TEST(LandscapeLayers, GrassTypesRoundTrip) {
    LandscapeGrassType type;
    type.name = "Reeds";
    type.layer = 3;
    type.density = 0.5f;
    type.height = -1.0f;
    type.color = glm::vec3(0.1f, 0.2f, 0.3f);
    type.scaleMin = 2.0f;
    type.scaleMax = 1.0f;
    EXPECT_EQ(Landscape::grassTypeFromJson(Landscape::grassTypeToJson(type)), type);
    EXPECT_EQ(Landscape::grassTypeFromJson(json::object()), LandscapeGrassType{});
    EXPECT_EQ(Landscape::grassTypeFromJson(json::parse(R"({"color": 3})")).color, LandscapeGrassType{}.color);
    EXPECT_THROW(Landscape::grassTypeFromJson(json(5)), json::type_error);
    EXPECT_THROW(Landscape::grassTypeFromJson(json::parse(R"({"density": "x"})")), json::type_error);
    EXPECT_EQ(Landscape::grassTypeFromJson(json::parse(R"({"density": 1e39})")).density, 64.0f);
}

} // namespace
