// The entity-object form of the scene's light, sky, fog, post-process and weather components.
//
// Each component is one table of fields (scene/ComponentFields.h): writers put every key of the table, always,
// with the field's current value; readers emplace the component with its defaults and apply each key that is
// present and not null, in table order. Two post-process keys are read with a fallback value instead (a missing
// key gives the fallback, a null one is an error): their records name the readers below. Nothing is clamped
// except the weather amounts, and a sun colour that matches the old default tint is taken as white; those rules
// look at the component after its table is read.

#include "scene/ComponentFields.h"
#include "scene/JsonValues.h"
#include "scene/Scene.h"

#include <algorithm>
#include <cmath>

using ComponentFields::Field;
using ComponentFields::readComponent;
using ComponentFields::writeComponent;
using nlohmann::json;
using SceneJson::toJson;

namespace SceneComponentsJson {
namespace {

using Point = PointLightComponent;
using Spot = SpotLightComponent;
using Rect = RectLightComponent;
using Reflection = ReflectionCaptureComponent;
using Sun = DirectionalLightComponent;
using Sky = SkyAtmosphereComponent;
using Fog = HeightFogComponent;
using Post = PostProcessComponent;
using Weather = WeatherComponent;

/// Levels from before the key have their reflections follow the global illumination.
void readReflectionIntensity(const json& object, const char* key, Post& p) {
    p.reflectionIntensity = SceneJson::valueFloat(object, key, p.giIntensity);
}

/// Levels from before the filmic curve have no key and keep the fitted curve they were made with.
void readTonemapper(const json& object, const char* key, Post& p) {
    p.tonemapper = SceneJson::valueInt(object, key, 1);
}

// The tables, in the order their readers apply the keys (packed: one table is data, not code).
// clang-format off
constexpr Field<Point> kPointLight[] = {
    {"color", &Point::color}, {"intensity", &Point::intensity}, {"radius", &Point::radius},
    {"castShadows", &Point::castShadows}, {"sourceRadius", &Point::sourceRadius}, {"nightOnly", &Point::nightOnly},
    {"iesProfile", &Point::iesProfile},
};

constexpr Field<Spot> kSpotLight[] = {
    {"color", &Spot::color}, {"intensity", &Spot::intensity}, {"radius", &Spot::radius},
    {"innerAngle", &Spot::innerAngle}, {"outerAngle", &Spot::outerAngle}, {"castShadows", &Spot::castShadows},
    {"sourceRadius", &Spot::sourceRadius}, {"nightOnly", &Spot::nightOnly}, {"iesProfile", &Spot::iesProfile},
};

constexpr Field<Rect> kRectLight[] = {
    {"color", &Rect::color}, {"intensity", &Rect::intensity}, {"width", &Rect::width}, {"height", &Rect::height},
    {"radius", &Rect::radius}, {"castShadows", &Rect::castShadows}, {"nightOnly", &Rect::nightOnly},
    {"showSource", &Rect::showSource}, {"iesProfile", &Rect::iesProfile},
};

constexpr Field<Sun> kDirectionalLight[] = {
    {"elevation", &Sun::elevation}, {"azimuth", &Sun::azimuth}, {"color", &Sun::color},
    {"intensity", &Sun::intensity}, {"shadowDistance", &Sun::shadowDistance}, {"sourceAngle", &Sun::sourceAngle},
    {"contactShadows", &Sun::contactShadows}, {"useTimeOfDay", &Sun::useTimeOfDay}, {"timeOfDay", &Sun::timeOfDay},
    {"dayLength", &Sun::dayLength}, {"latitude", &Sun::latitude}, {"northOffset", &Sun::northOffset},
    {"moonIntensity", &Sun::moonIntensity}, {"timeStyle", &Sun::timeStyle},
};

constexpr Field<Sky> kSkyAtmosphere[] = {
    {"intensity", &Sky::intensity}, {"turbidity", &Sky::turbidity}, {"clouds", &Sky::clouds},
    {"skyLight", &Sky::skyLight}, {"groundBounce", &Sky::groundBounce},
    {"groundBounceScale", &Sky::groundBounceScale}, {"skyLightTint", &Sky::skyLightTint}, {"style", &Sky::style},
    {"styleBrightness", &Sky::styleBrightness}, {"cloudCoverage", &Sky::cloudCoverage},
    {"cloudDensity", &Sky::cloudDensity}, {"cloudBottom", &Sky::cloudBottom}, {"cloudTop", &Sky::cloudTop},
    {"windSpeed", &Sky::windSpeed},
};

constexpr Field<Reflection> kReflectionCapture[] = {
    {"extent", &Reflection::extent}, {"blendDistance", &Reflection::blendDistance}, {"brightness", &Reflection::brightness},
};

constexpr Field<Fog> kHeightFog[] = {
    {"density", &Fog::density}, {"heightFalloff", &Fog::heightFalloff}, {"height", &Fog::height},
    {"color", &Fog::color}, {"maxOpacity", &Fog::maxOpacity}, {"startDistance", &Fog::startDistance},
    {"skyFog", &Fog::skyFog}, {"sunScattering", &Fog::sunScattering}, {"volumetric", &Fog::volumetric},
    {"scatteringDistribution", &Fog::scatteringDistribution}, {"albedo", &Fog::albedo},
    {"extinctionScale", &Fog::extinctionScale}, {"viewDistance", &Fog::viewDistance},
    {"localLightScattering", &Fog::localLightScattering},
};

constexpr Field<Post> kPostProcess[] = {
    {"exposure", &Post::exposure}, {"bloomIntensity", &Post::bloomIntensity},
    {"bloomThreshold", &Post::bloomThreshold}, {"ssao", &Post::ssao}, {"ssaoRadius", &Post::ssaoRadius},
    {"ssaoIntensity", &Post::ssaoIntensity}, {"giIntensity", &Post::giIntensity},
    {"reflectionIntensity", &Post::reflectionIntensity, readReflectionIntensity}, {"vignette", &Post::vignette},
    {"lodBias", &Post::lodBias}, {"autoExposure", &Post::autoExposure}, {"ssr", &Post::ssr},
    {"dynamicGI", &Post::dynamicGI}, {"taa", &Post::taa}, {"lightShafts", &Post::lightShafts},
    {"motionBlur", &Post::motionBlur}, {"screenSpaceGI", &Post::screenSpaceGI},
    {"ssgiIntensity", &Post::ssgiIntensity}, {"capsuleShadows", &Post::capsuleShadows},
    {"depthOfField", &Post::depthOfField}, {"focalDistance", &Post::focalDistance}, {"aperture", &Post::aperture},
    {"focalLength", &Post::focalLength}, {"maxBokeh", &Post::maxBokeh}, {"temperature", &Post::temperature},
    {"tint", &Post::tint}, {"saturation", &Post::saturation}, {"contrast", &Post::contrast},
    {"gamma", &Post::gamma}, {"gain", &Post::gain}, {"shadowsGain", &Post::shadowsGain},
    {"autoExposureMin", &Post::autoExposureMin}, {"highlightsGain", &Post::highlightsGain},
    {"sceneColorTint", &Post::sceneColorTint}, {"filmSlope", &Post::filmSlope}, {"filmToe", &Post::filmToe},
    {"filmShoulder", &Post::filmShoulder}, {"filmWhiteClip", &Post::filmWhiteClip},
    {"blueCorrection", &Post::blueCorrection}, {"expandGamut", &Post::expandGamut},
    {"tonemapper", &Post::tonemapper, readTonemapper}, {"chromaticAberration", &Post::chromaticAberration},
    {"filmGrain", &Post::filmGrain},
};

constexpr Field<Weather> kWeather[] = {
    {"rain", &Weather::rain}, {"snow", &Weather::snow}, {"wetness", &Weather::wetness},
    {"snowCover", &Weather::snowCover}, {"puddles", &Weather::puddles}, {"particles", &Weather::particles},
};
// clang-format on

/// The entity of the last component of a type (the level's environment component), or null; makes nothing.
template <typename Component> entt::entity environmentOwner(const entt::registry& registry) {
    const auto* storage = registry.storage<Component>();
    return storage && !storage->empty() ? storage->data()[storage->size() - 1] : entt::entity(entt::null);
}

} // namespace

const ComponentFields::FieldTable<PointLightComponent> pointLightFields = kPointLight;
const ComponentFields::FieldTable<SpotLightComponent> spotLightFields = kSpotLight;
const ComponentFields::FieldTable<RectLightComponent> rectLightFields = kRectLight;
const ComponentFields::FieldTable<ReflectionCaptureComponent> reflectionCaptureFields = kReflectionCapture;
const ComponentFields::FieldTable<DirectionalLightComponent> directionalLightFields = kDirectionalLight;
const ComponentFields::FieldTable<SkyAtmosphereComponent> skyAtmosphereFields = kSkyAtmosphere;
const ComponentFields::FieldTable<HeightFogComponent> heightFogFields = kHeightFog;
const ComponentFields::FieldTable<PostProcessComponent> postProcessFields = kPostProcess;
const ComponentFields::FieldTable<WeatherComponent> weatherFields = kWeather;

void writeLocalLights(Scene& scene, entt::entity entity, json& object) {
    writeComponent<PointLightComponent>(scene.registry, entity, "pointLight", kPointLight, object);
    writeComponent<SpotLightComponent>(scene.registry, entity, "spotLight", kSpotLight, object);
    writeComponent<RectLightComponent>(scene.registry, entity, "rectLight", kRectLight, object);
    writeComponent<ReflectionCaptureComponent>(scene.registry, entity, "reflectionCapture", kReflectionCapture, object);
}

void writeWeather(Scene& scene, entt::entity entity, json& object) {
    writeComponent<WeatherComponent>(scene.registry, entity, "weather", kWeather, object);
}

void writeDirectionalLight(Scene& scene, entt::entity entity, json& object) {
    writeComponent<DirectionalLightComponent>(scene.registry, entity, "directionalLight", kDirectionalLight, object);
}

void writeSkyFogPostProcess(Scene& scene, entt::entity entity, json& object) {
    writeComponent<SkyAtmosphereComponent>(scene.registry, entity, "skyAtmosphere", kSkyAtmosphere, object);
    writeComponent<HeightFogComponent>(scene.registry, entity, "heightFog", kHeightFog, object);
    writeComponent<PostProcessComponent>(scene.registry, entity, "postProcess", kPostProcess, object);
}

void writeRememberedEnvironment(Scene& scene, entt::entity entity, json& object) {
    if (!scene.environmentRemembered) {
        return;
    }
    const entt::registry& registry = scene.registry;
    if (entity == environmentOwner<DirectionalLightComponent>(registry)) {
        json& sun = object["directionalLight"];
        sun["intensity"] = double(scene.baseSunIntensity);
        sun["color"] = toJson(scene.baseSunColor);
    }
    if (entity == environmentOwner<SkyAtmosphereComponent>(registry)) {
        json& sky = object["skyAtmosphere"];
        sky["skyLight"] = double(scene.baseSkyLight);
        sky["skyLightTint"] = toJson(scene.baseSkyLightTint);
    }
    if (entity == environmentOwner<HeightFogComponent>(registry)) {
        json& fog = object["heightFog"];
        fog["density"] = double(scene.baseFogDensity);
        fog["color"] = toJson(scene.baseFogColor);
    }
    if (entity == environmentOwner<PostProcessComponent>(registry)) {
        object["postProcess"]["exposure"] = double(scene.baseExposure);
    }
}

void readLocalLights(Scene& scene, entt::entity entity, const json& object) {
    readComponent<PointLightComponent>(scene.registry, entity, "pointLight", kPointLight, object);
    readComponent<SpotLightComponent>(scene.registry, entity, "spotLight", kSpotLight, object);
    readComponent<RectLightComponent>(scene.registry, entity, "rectLight", kRectLight, object);
    readComponent<ReflectionCaptureComponent>(scene.registry, entity, "reflectionCapture", kReflectionCapture, object);
}

void readWeather(Scene& scene, entt::entity entity, const json& object) {
    if (WeatherComponent* w = readComponent<WeatherComponent>(scene.registry, entity, "weather", kWeather, object)) {
        w->rain = std::clamp(w->rain, 0.0f, 1.0f);
        w->snow = std::clamp(w->snow, 0.0f, 1.0f);
        w->puddles = std::clamp(w->puddles, 0.0f, 1.0f);
        w->wetness = std::min(w->wetness, 1.0f);
        w->snowCover = std::min(w->snowCover, 1.0f);
    }
}

void readDirectionalLight(Scene& scene, entt::entity entity, const json& object) {
    auto* sun =
        readComponent<DirectionalLightComponent>(scene.registry, entity, "directionalLight", kDirectionalLight, object);
    // Levels saved with the old warm default sun get the white one.
    if (sun && std::fabs(sun->color.r - 1.0f) <= 0.001f && std::fabs(sun->color.g - 0.95f) <= 0.001f &&
        std::fabs(sun->color.b - 0.88f) <= 0.001f) {
        sun->color = glm::vec3(1.0f);
    }
}

void readSkyFogPostProcess(Scene& scene, entt::entity entity, const json& object) {
    readComponent<SkyAtmosphereComponent>(scene.registry, entity, "skyAtmosphere", kSkyAtmosphere, object);
    readComponent<HeightFogComponent>(scene.registry, entity, "heightFog", kHeightFog, object);
    readComponent<PostProcessComponent>(scene.registry, entity, "postProcess", kPostProcess, object);
}

} // namespace SceneComponentsJson
