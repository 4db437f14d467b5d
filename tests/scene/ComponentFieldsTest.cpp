#include "scene/ComponentFields.h"
#include "scene/JsonValues.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <set>
#include <stdexcept>

using ComponentFields::Field;
using ComponentFields::FieldTable;
using nlohmann::json;

namespace {

std::string readError(const std::function<void()>& read) {
    try {
        read();
        return "";
    } catch (const std::exception& error) {
        return error.what();
    }
}

struct Probe {
    float zeta = 1.0f;
    std::int32_t alpha = 2;
    bool flag = true;
    std::string text = "x";
    glm::vec3 vector{1.0f, 2.0f, 3.0f};
    float doubled = 0.0f; ///< read by hand: twice "zeta", unless given
    float unlisted = 7.0f; ///< not in the table
};

void readDoubled(const json& object, const char* key, Probe& probe) {
    probe.doubled = SceneJson::valueFloat(object, key, probe.zeta * 2.0f);
}

void writeTextUnlessEmpty(json& object, const char* key, const Probe& probe) {
    if (!probe.text.empty()) {
        object[key] = probe.text;
    }
}

constexpr Field<Probe> kProbe[] = {
    {"zeta", &Probe::zeta},     {"alpha", &Probe::alpha},
    {"flag", &Probe::flag},     {"text", &Probe::text, nullptr, writeTextUnlessEmpty},
    {"vector", &Probe::vector}, {"doubled", &Probe::doubled, readDoubled},
};

TEST(ComponentFields, WriteReadCopyByTable) {
    Probe probe;
    probe.zeta = 0.5f;
    probe.alpha = -4;
    probe.text = "bulb";
    json object;
    ComponentFields::writeFields(probe, kProbe, object);
    EXPECT_EQ(object.dump(),
              R"({"alpha":-4,"doubled":0.0,"flag":true,"text":"bulb","vector":[1.0,2.0,3.0],"zeta":0.5})");

    Probe untitled;
    untitled.text.clear();
    json bare;
    ComponentFields::writeFields(untitled, kProbe, bare);
    EXPECT_FALSE(bare.contains("text")); // the hand-written writer decides
    EXPECT_EQ(bare.size(), 5u);

    // Read: table order, defaults kept for missing and null keys, the kind's rules (saturation, number forms).
    Probe read;
    ComponentFields::readFields(json::parse(R"({"zeta": 3, "alpha": 1e12, "flag": null, "vector": 2})"), read, kProbe);
    EXPECT_EQ(read.zeta, 3.0f);
    EXPECT_EQ(read.alpha, INT32_MAX);
    EXPECT_TRUE(read.flag);
    EXPECT_EQ(read.vector, glm::vec3(2.0f));
    EXPECT_EQ(read.doubled, 6.0f); // the hand-written reader ran after "zeta"
    EXPECT_EQ(read.unlisted, 7.0f);

    // The first wrong-typed key in table order throws ("zeta" before "alpha", though "alpha" sorts first).
    const std::string error = readError([] {
        Probe p;
        ComponentFields::readFields(json::parse(R"({"alpha": [], "zeta": "no", "flag": 1})"), p, kProbe);
    });
    EXPECT_NE(error.find("type must be number, but is string"), std::string::npos) << error;

    Probe copy;
    copy.unlisted = -1.0f;
    EXPECT_FALSE(ComponentFields::equalFields(probe, copy, kProbe));
    ComponentFields::copyFields(probe, copy, kProbe);
    EXPECT_TRUE(ComponentFields::equalFields(probe, copy, kProbe));
    EXPECT_EQ(copy.text, "bulb");
    EXPECT_EQ(copy.unlisted, -1.0f); // members outside the table keep their values
}

// A value of its own for the field at `index`, different from any default (within the weather's clamps and away
// from the old warm sun colour, so that no read rule changes it).
void setValue(float& value, int index) {
    value = float(index) / 64.0f;
}
void setValue(std::int32_t& value, int index) {
    value = index + 1;
}
void setValue(bool& value, int index) {
    value = !value;
}
void setValue(std::string& value, int index) {
    value = "name " + std::to_string(index);
}
void setValue(glm::vec3& value, int index) {
    value = glm::vec3(1.0f, 2.0f, -1.0f) * (float(index) / 64.0f);
}
void setValue(std::uint8_t& value, int index) {
    value = std::uint8_t(index + 1);
}
void setValue(std::uint32_t& value, int index) {
    value = std::uint32_t(index) + 1000u;
}
void setValue(std::vector<std::string>& value, int index) {
    value = {"name " + std::to_string(index), "other"};
}
void setValue(std::vector<float>& value, int index) {
    value = {float(index) / 64.0f, 0.5f};
}

/// A component with every field of the table set away from its default.
template <typename C> C nonDefault(FieldTable<C> fields) {
    C component;
    int index = 0;
    for (const Field<C>& field : fields) {
        ComponentFields::visitMember(field, [&](auto member) { setValue(component.*member, ++index); });
        EXPECT_FALSE(ComponentFields::sameField(field, component, C())) << field.key;
    }
    return component;
}

/// Writes an actor holding the component at non-default values, reads the object back into another scene and
/// checks that every field came back, that the object writes again byte for byte, and that the object holds
/// exactly the table's keys, each once.
template <typename C> json roundTrip(const char* key, FieldTable<C> fields) {
    Scene scene;
    const entt::entity actor = scene.createEntity("Probe", 5);
    const C& written = scene.registry.emplace<C>(actor, nonDefault(fields));
    const json object = scene.writeEntity(actor);

    Scene copy;
    const entt::entity read = copy.entityFromJson(object, true);
    EXPECT_TRUE(ComponentFields::equalFields(written, copy.registry.get<C>(read), fields)) << key;
    EXPECT_EQ(Scene::levelJsonText(copy.writeEntity(read)), Scene::levelJsonText(object)) << key;

    std::set<std::string> keys;
    for (const Field<C>& field : fields) {
        EXPECT_TRUE(keys.insert(field.key).second) << key << " repeats " << field.key;
    }
    EXPECT_EQ(object[key].size(), keys.size()) << key;
    for (const auto& [name, value] : object[key].items()) {
        EXPECT_EQ(keys.count(name), 1u) << key << " writes " << name << " outside its table";
    }
    return object[key];
}

TEST(ComponentFields, SceneComponentsRoundTripEveryField) {
    using namespace SceneComponentsJson;
    // The entity objects as the hand-written writers put them before the tables: the same keys, number types and
    // values, so levels keep their bytes.
    const struct {
        json object;
        const char* text;
    } cases[] = {
        {roundTrip<PointLightComponent>("pointLight", pointLightFields),
         R"({"castShadows":false,"color":[0.015625,0.03125,-0.015625],"iesProfile":"name 7",)"
         R"("intensity":0.03125,"nightOnly":true,"radius":0.046875,"sourceRadius":0.078125})"},
        {roundTrip<SpotLightComponent>("spotLight", spotLightFields),
         R"({"castShadows":false,"color":[0.015625,0.03125,-0.015625],"iesProfile":"name 9",)"
         R"("innerAngle":0.0625,"intensity":0.03125,"nightOnly":true,"outerAngle":0.078125,)"
         R"("radius":0.046875,"sourceRadius":0.109375})"},
        {roundTrip<RectLightComponent>("rectLight", rectLightFields),
         R"({"castShadows":false,"color":[0.015625,0.03125,-0.015625],"height":0.0625,)"
         R"("iesProfile":"name 9","intensity":0.03125,"nightOnly":true,"radius":0.078125,)"
         R"("showSource":false,"width":0.046875})"},
        {roundTrip<ReflectionCaptureComponent>("reflectionCapture", reflectionCaptureFields),
         R"({"blendDistance":0.03125,"brightness":0.046875,"extent":[0.015625,0.03125,-0.015625]})"},
        {roundTrip<DirectionalLightComponent>("directionalLight", directionalLightFields),
         R"({"azimuth":0.03125,"color":[0.046875,0.09375,-0.046875],"contactShadows":false,)"
         R"("dayLength":0.15625,"elevation":0.015625,"intensity":0.0625,"latitude":0.171875,)"
         R"("moonIntensity":0.203125,"northOffset":0.1875,"shadowDistance":0.078125,)"
         R"("sourceAngle":0.09375,"timeOfDay":0.140625,"timeStyle":15,"useTimeOfDay":true})"},
        {roundTrip<SkyAtmosphereComponent>("skyAtmosphere", skyAtmosphereFields),
         R"({"cloudBottom":0.1875,"cloudCoverage":0.15625,"cloudDensity":0.171875,"cloudTop":0.203125,)"
         R"("clouds":false,"groundBounce":false,"groundBounceScale":0.09375,"intensity":0.015625,)"
         R"("skyLight":0.0625,"skyLightTint":[0.109375,0.21875,-0.109375],"style":9,)"
         R"("styleBrightness":0.140625,"turbidity":0.03125,"windSpeed":0.21875})"},
        {roundTrip<HeightFogComponent>("heightFog", heightFogFields),
         R"({"albedo":[0.171875,0.34375,-0.171875],"color":[0.0625,0.125,-0.0625],"density":0.015625,)"
         R"("extinctionScale":0.1875,"height":0.046875,"heightFalloff":0.03125,)"
         R"("localLightScattering":0.21875,"maxOpacity":0.078125,"scatteringDistribution":0.15625,)"
         R"("skyFog":0.109375,"startDistance":0.09375,"sunScattering":0.125,"viewDistance":0.203125,)"
         R"("volumetric":false})"},
        {roundTrip<PostProcessComponent>("postProcess", postProcessFields),
         R"({"aperture":0.34375,"autoExposure":false,"autoExposureMin":0.5,"bloomIntensity":0.03125,)"
         R"("bloomThreshold":0.046875,"blueCorrection":0.609375,"capsuleShadows":false,)"
         R"("chromaticAberration":0.65625,"contrast":0.4375,"depthOfField":true,"dynamicGI":false,)"
         R"("expandGamut":0.625,"exposure":0.015625,"filmGrain":0.671875,"filmShoulder":0.578125,)"
         R"("filmSlope":0.546875,"filmToe":0.5625,"filmWhiteClip":0.59375,"focalDistance":0.328125,)"
         R"("focalLength":0.359375,"gain":0.46875,"gamma":0.453125,"giIntensity":0.109375,)"
         R"("highlightsGain":[0.515625,1.03125,-0.515625],"lightShafts":0.234375,"lodBias":0.15625,)"
         R"("maxBokeh":0.375,"motionBlur":0.25,"reflectionIntensity":0.125,"saturation":0.421875,)"
         R"("sceneColorTint":[0.53125,1.0625,-0.53125],"screenSpaceGI":false,"shadowsGain":[0.484375,)"
         R"(0.96875,-0.484375],"ssao":false,"ssaoIntensity":0.09375,"ssaoRadius":0.078125,)"
         R"("ssgiIntensity":0.28125,"ssr":false,"taa":false,"temperature":0.390625,"tint":0.40625,)"
         R"("tonemapper":42,"vignette":0.140625})"},
        {roundTrip<WeatherComponent>("weather", weatherFields),
         R"({"particles":false,"puddles":0.078125,"rain":0.015625,"snow":0.03125,"snowCover":0.0625,)"
         R"("wetness":0.046875})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.object.dump(), c.text);
    }
}

TEST(ComponentFields, SceneReadRulesKeepTheirPlaceInTheOrder) {
    const struct {
        const char* object;
        const char* error; ///< empty: the actor is made
    } cases[] = {
        // The fallback readers throw at their place: before the later "vignette", after the earlier "ssao".
        {R"({"postProcess": {"reflectionIntensity": null, "vignette": "x"}})", "type must be number, but is null"},
        {R"({"postProcess": {"reflectionIntensity": null, "ssao": 1}})", "type must be boolean, but is number"},
        {R"({"postProcess": {"tonemapper": [], "filmGrain": "x"}})", "type must be number, but is array"},
        // A component that is not an object: plain keys read nothing; a fallback reader's keyed read throws.
        {R"({"pointLight": 5, "postProcess": 5})", "cannot use value() with number"},
        {R"({"pointLight": 5, "weather": [1]})", ""},
        // Sky: "skyLight" is read before "cloudCoverage" although written after it.
        {R"({"skyAtmosphere": {"cloudCoverage": "x", "skyLight": []}})", "type must be number, but is array"},
    };
    for (const auto& c : cases) {
        Scene scene;
        const std::string error = readError([&] { scene.entityFromJson(json::parse(c.object), true); });
        if (*c.error == 0) {
            EXPECT_EQ(error, "") << c.object;
        } else {
            EXPECT_NE(error.find(c.error), std::string::npos) << c.object << ": " << error;
        }
    }
}

} // namespace
