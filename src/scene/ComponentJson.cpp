// The entity-object form of the scene's light, sky, fog, post-process and weather components.
//
// Writers put every key of a component, always, with the field's current value. Readers emplace the component
// with its defaults and apply each key that is present and not null, in the order below; a few keys are read
// with a fallback value instead (a missing key gives the fallback, a null one is an error). Nothing is clamped
// except the weather amounts, and a sun colour that matches the old default tint is taken as white.

#include "scene/JsonValues.h"
#include "scene/Scene.h"

#include <algorithm>
#include <cmath>

using nlohmann::json;
using SceneJson::member;
using SceneJson::toJson;

namespace SceneComponentsJson {
namespace {

json pointLight(const PointLightComponent& light) {
    json o(json::value_t::object);
    o["color"] = toJson(light.color);
    o["intensity"] = double(light.intensity);
    o["radius"] = double(light.radius);
    o["sourceRadius"] = double(light.sourceRadius);
    o["castShadows"] = light.castShadows;
    o["nightOnly"] = light.nightOnly;
    o["iesProfile"] = light.iesProfile;
    return o;
}

json spotLight(const SpotLightComponent& light) {
    json o(json::value_t::object);
    o["color"] = toJson(light.color);
    o["intensity"] = double(light.intensity);
    o["radius"] = double(light.radius);
    o["innerAngle"] = double(light.innerAngle);
    o["outerAngle"] = double(light.outerAngle);
    o["sourceRadius"] = double(light.sourceRadius);
    o["castShadows"] = light.castShadows;
    o["nightOnly"] = light.nightOnly;
    o["iesProfile"] = light.iesProfile;
    return o;
}

json rectLight(const RectLightComponent& light) {
    json o(json::value_t::object);
    o["color"] = toJson(light.color);
    o["intensity"] = double(light.intensity);
    o["width"] = double(light.width);
    o["height"] = double(light.height);
    o["radius"] = double(light.radius);
    o["castShadows"] = light.castShadows;
    o["nightOnly"] = light.nightOnly;
    o["showSource"] = light.showSource;
    o["iesProfile"] = light.iesProfile;
    return o;
}

json reflectionCapture(const ReflectionCaptureComponent& capture) {
    json o(json::value_t::object);
    o["extent"] = toJson(capture.extent);
    o["blendDistance"] = double(capture.blendDistance);
    o["brightness"] = double(capture.brightness);
    return o;
}

json directionalLight(const DirectionalLightComponent& sun) {
    json o(json::value_t::object);
    o["elevation"] = double(sun.elevation);
    o["azimuth"] = double(sun.azimuth);
    o["color"] = toJson(sun.color);
    o["intensity"] = double(sun.intensity);
    o["shadowDistance"] = double(sun.shadowDistance);
    o["sourceAngle"] = double(sun.sourceAngle);
    o["contactShadows"] = sun.contactShadows;
    o["useTimeOfDay"] = sun.useTimeOfDay;
    o["timeOfDay"] = double(sun.timeOfDay);
    o["dayLength"] = double(sun.dayLength);
    o["latitude"] = double(sun.latitude);
    o["northOffset"] = double(sun.northOffset);
    o["moonIntensity"] = double(sun.moonIntensity);
    o["timeStyle"] = sun.timeStyle;
    return o;
}

json skyAtmosphere(const SkyAtmosphereComponent& sky) {
    json o(json::value_t::object);
    o["intensity"] = double(sky.intensity);
    o["turbidity"] = double(sky.turbidity);
    o["clouds"] = sky.clouds;
    o["cloudCoverage"] = double(sky.cloudCoverage);
    o["cloudDensity"] = double(sky.cloudDensity);
    o["cloudBottom"] = double(sky.cloudBottom);
    o["cloudTop"] = double(sky.cloudTop);
    o["windSpeed"] = double(sky.windSpeed);
    o["skyLight"] = double(sky.skyLight);
    o["groundBounce"] = sky.groundBounce;
    o["groundBounceScale"] = double(sky.groundBounceScale);
    o["skyLightTint"] = toJson(sky.skyLightTint);
    o["style"] = sky.style;
    o["styleBrightness"] = double(sky.styleBrightness);
    return o;
}

json heightFog(const HeightFogComponent& fog) {
    json o(json::value_t::object);
    o["density"] = double(fog.density);
    o["heightFalloff"] = double(fog.heightFalloff);
    o["height"] = double(fog.height);
    o["color"] = toJson(fog.color);
    o["maxOpacity"] = double(fog.maxOpacity);
    o["startDistance"] = double(fog.startDistance);
    o["skyFog"] = double(fog.skyFog);
    o["sunScattering"] = double(fog.sunScattering);
    o["volumetric"] = fog.volumetric;
    o["scatteringDistribution"] = double(fog.scatteringDistribution);
    o["albedo"] = toJson(fog.albedo);
    o["extinctionScale"] = double(fog.extinctionScale);
    o["viewDistance"] = double(fog.viewDistance);
    o["localLightScattering"] = double(fog.localLightScattering);
    return o;
}

json postProcess(const PostProcessComponent& p) {
    json o(json::value_t::object);
    o["exposure"] = double(p.exposure);
    o["bloomIntensity"] = double(p.bloomIntensity);
    o["bloomThreshold"] = double(p.bloomThreshold);
    o["ssao"] = p.ssao;
    o["ssaoRadius"] = double(p.ssaoRadius);
    o["ssaoIntensity"] = double(p.ssaoIntensity);
    o["giIntensity"] = double(p.giIntensity);
    o["reflectionIntensity"] = double(p.reflectionIntensity);
    o["vignette"] = double(p.vignette);
    o["lodBias"] = double(p.lodBias);
    o["autoExposure"] = p.autoExposure;
    o["ssr"] = p.ssr;
    o["dynamicGI"] = p.dynamicGI;
    o["taa"] = p.taa;
    o["lightShafts"] = double(p.lightShafts);
    o["motionBlur"] = double(p.motionBlur);
    o["screenSpaceGI"] = p.screenSpaceGI;
    o["ssgiIntensity"] = double(p.ssgiIntensity);
    o["capsuleShadows"] = p.capsuleShadows;
    o["depthOfField"] = p.depthOfField;
    o["focalDistance"] = double(p.focalDistance);
    o["aperture"] = double(p.aperture);
    o["focalLength"] = double(p.focalLength);
    o["maxBokeh"] = double(p.maxBokeh);
    o["temperature"] = double(p.temperature);
    o["tint"] = double(p.tint);
    o["saturation"] = double(p.saturation);
    o["contrast"] = double(p.contrast);
    o["gamma"] = double(p.gamma);
    o["gain"] = double(p.gain);
    o["shadowsGain"] = toJson(p.shadowsGain);
    o["highlightsGain"] = toJson(p.highlightsGain);
    o["sceneColorTint"] = toJson(p.sceneColorTint);
    o["tonemapper"] = p.tonemapper;
    o["filmSlope"] = double(p.filmSlope);
    o["filmToe"] = double(p.filmToe);
    o["filmShoulder"] = double(p.filmShoulder);
    o["filmWhiteClip"] = double(p.filmWhiteClip);
    o["blueCorrection"] = double(p.blueCorrection);
    o["expandGamut"] = double(p.expandGamut);
    o["autoExposureMin"] = double(p.autoExposureMin);
    o["chromaticAberration"] = double(p.chromaticAberration);
    o["filmGrain"] = double(p.filmGrain);
    return o;
}

json weather(const WeatherComponent& w) {
    json o(json::value_t::object);
    o["rain"] = double(w.rain);
    o["snow"] = double(w.snow);
    o["wetness"] = double(w.wetness);
    o["snowCover"] = double(w.snowCover);
    o["puddles"] = double(w.puddles);
    o["particles"] = w.particles;
    return o;
}

/// The entity of the last component of a type (the level's environment component), or null; makes nothing.
template <typename Component> entt::entity environmentOwner(const entt::registry& registry) {
    const auto* storage = registry.storage<Component>();
    return storage && !storage->empty() ? storage->data()[storage->size() - 1] : entt::entity(entt::null);
}

} // namespace

void writeLocalLights(Scene& scene, entt::entity entity, json& object) {
    if (const auto* light = scene.registry.try_get<PointLightComponent>(entity)) {
        object["pointLight"] = pointLight(*light);
    }
    if (const auto* light = scene.registry.try_get<SpotLightComponent>(entity)) {
        object["spotLight"] = spotLight(*light);
    }
    if (const auto* light = scene.registry.try_get<RectLightComponent>(entity)) {
        object["rectLight"] = rectLight(*light);
    }
    if (const auto* capture = scene.registry.try_get<ReflectionCaptureComponent>(entity)) {
        object["reflectionCapture"] = reflectionCapture(*capture);
    }
}

void writeWeather(Scene& scene, entt::entity entity, json& object) {
    if (const auto* w = scene.registry.try_get<WeatherComponent>(entity)) {
        object["weather"] = weather(*w);
    }
}

void writeDirectionalLight(Scene& scene, entt::entity entity, json& object) {
    if (const auto* sun = scene.registry.try_get<DirectionalLightComponent>(entity)) {
        object["directionalLight"] = directionalLight(*sun);
    }
}

void writeSkyFogPostProcess(Scene& scene, entt::entity entity, json& object) {
    if (const auto* sky = scene.registry.try_get<SkyAtmosphereComponent>(entity)) {
        object["skyAtmosphere"] = skyAtmosphere(*sky);
    }
    if (const auto* fog = scene.registry.try_get<HeightFogComponent>(entity)) {
        object["heightFog"] = heightFog(*fog);
    }
    if (const auto* p = scene.registry.try_get<PostProcessComponent>(entity)) {
        object["postProcess"] = postProcess(*p);
    }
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
    if (const json* o = member(object, "pointLight")) {
        auto& light = scene.registry.emplace<PointLightComponent>(entity);
        Scene::readVec3(*o, "color", light.color);
        Scene::readFloat(*o, "intensity", light.intensity);
        Scene::readFloat(*o, "radius", light.radius);
        Scene::readBool(*o, "castShadows", light.castShadows);
        Scene::readFloat(*o, "sourceRadius", light.sourceRadius);
        Scene::readBool(*o, "nightOnly", light.nightOnly);
        Scene::readString(*o, "iesProfile", light.iesProfile);
    }
    if (const json* o = member(object, "spotLight")) {
        auto& light = scene.registry.emplace<SpotLightComponent>(entity);
        Scene::readVec3(*o, "color", light.color);
        Scene::readFloat(*o, "intensity", light.intensity);
        Scene::readFloat(*o, "radius", light.radius);
        Scene::readFloat(*o, "innerAngle", light.innerAngle);
        Scene::readFloat(*o, "outerAngle", light.outerAngle);
        Scene::readBool(*o, "castShadows", light.castShadows);
        Scene::readFloat(*o, "sourceRadius", light.sourceRadius);
        Scene::readBool(*o, "nightOnly", light.nightOnly);
        Scene::readString(*o, "iesProfile", light.iesProfile);
    }
    if (const json* o = member(object, "rectLight")) {
        auto& light = scene.registry.emplace<RectLightComponent>(entity);
        Scene::readVec3(*o, "color", light.color);
        Scene::readFloat(*o, "intensity", light.intensity);
        Scene::readFloat(*o, "width", light.width);
        Scene::readFloat(*o, "height", light.height);
        Scene::readFloat(*o, "radius", light.radius);
        Scene::readBool(*o, "castShadows", light.castShadows);
        Scene::readBool(*o, "nightOnly", light.nightOnly);
        Scene::readBool(*o, "showSource", light.showSource);
        Scene::readString(*o, "iesProfile", light.iesProfile);
    }
    if (const json* o = member(object, "reflectionCapture")) {
        auto& capture = scene.registry.emplace<ReflectionCaptureComponent>(entity);
        Scene::readVec3(*o, "extent", capture.extent);
        Scene::readFloat(*o, "blendDistance", capture.blendDistance);
        Scene::readFloat(*o, "brightness", capture.brightness);
    }
}

void readWeather(Scene& scene, entt::entity entity, const json& object) {
    const json* o = member(object, "weather");
    if (!o) {
        return;
    }
    auto& w = scene.registry.emplace<WeatherComponent>(entity);
    Scene::readFloat(*o, "rain", w.rain);
    Scene::readFloat(*o, "snow", w.snow);
    Scene::readFloat(*o, "wetness", w.wetness);
    Scene::readFloat(*o, "snowCover", w.snowCover);
    Scene::readFloat(*o, "puddles", w.puddles);
    Scene::readBool(*o, "particles", w.particles);
    w.rain = std::clamp(w.rain, 0.0f, 1.0f);
    w.snow = std::clamp(w.snow, 0.0f, 1.0f);
    w.puddles = std::clamp(w.puddles, 0.0f, 1.0f);
    w.wetness = std::min(w.wetness, 1.0f);
    w.snowCover = std::min(w.snowCover, 1.0f);
}

void readDirectionalLight(Scene& scene, entt::entity entity, const json& object) {
    const json* o = member(object, "directionalLight");
    if (!o) {
        return;
    }
    auto& sun = scene.registry.emplace<DirectionalLightComponent>(entity);
    Scene::readFloat(*o, "elevation", sun.elevation);
    Scene::readFloat(*o, "azimuth", sun.azimuth);
    Scene::readVec3(*o, "color", sun.color);
    Scene::readFloat(*o, "intensity", sun.intensity);
    Scene::readFloat(*o, "shadowDistance", sun.shadowDistance);
    Scene::readFloat(*o, "sourceAngle", sun.sourceAngle);
    Scene::readBool(*o, "contactShadows", sun.contactShadows);
    Scene::readBool(*o, "useTimeOfDay", sun.useTimeOfDay);
    Scene::readFloat(*o, "timeOfDay", sun.timeOfDay);
    Scene::readFloat(*o, "dayLength", sun.dayLength);
    Scene::readFloat(*o, "latitude", sun.latitude);
    Scene::readFloat(*o, "northOffset", sun.northOffset);
    Scene::readFloat(*o, "moonIntensity", sun.moonIntensity);
    Scene::readInt(*o, "timeStyle", sun.timeStyle);
    // Levels saved with the old warm default sun get the white one.
    if (std::fabs(sun.color.r - 1.0f) <= 0.001f && std::fabs(sun.color.g - 0.95f) <= 0.001f &&
        std::fabs(sun.color.b - 0.88f) <= 0.001f) {
        sun.color = glm::vec3(1.0f);
    }
}

void readSkyFogPostProcess(Scene& scene, entt::entity entity, const json& object) {
    if (const json* o = member(object, "skyAtmosphere")) {
        auto& sky = scene.registry.emplace<SkyAtmosphereComponent>(entity);
        Scene::readFloat(*o, "intensity", sky.intensity);
        Scene::readFloat(*o, "turbidity", sky.turbidity);
        Scene::readBool(*o, "clouds", sky.clouds);
        Scene::readFloat(*o, "skyLight", sky.skyLight);
        Scene::readBool(*o, "groundBounce", sky.groundBounce);
        Scene::readFloat(*o, "groundBounceScale", sky.groundBounceScale);
        Scene::readVec3(*o, "skyLightTint", sky.skyLightTint);
        Scene::readInt(*o, "style", sky.style);
        Scene::readFloat(*o, "styleBrightness", sky.styleBrightness);
        Scene::readFloat(*o, "cloudCoverage", sky.cloudCoverage);
        Scene::readFloat(*o, "cloudDensity", sky.cloudDensity);
        Scene::readFloat(*o, "cloudBottom", sky.cloudBottom);
        Scene::readFloat(*o, "cloudTop", sky.cloudTop);
        Scene::readFloat(*o, "windSpeed", sky.windSpeed);
    }
    if (const json* o = member(object, "heightFog")) {
        auto& fog = scene.registry.emplace<HeightFogComponent>(entity);
        Scene::readFloat(*o, "density", fog.density);
        Scene::readFloat(*o, "heightFalloff", fog.heightFalloff);
        Scene::readFloat(*o, "height", fog.height);
        Scene::readVec3(*o, "color", fog.color);
        Scene::readFloat(*o, "maxOpacity", fog.maxOpacity);
        Scene::readFloat(*o, "startDistance", fog.startDistance);
        Scene::readFloat(*o, "skyFog", fog.skyFog);
        Scene::readFloat(*o, "sunScattering", fog.sunScattering);
        Scene::readBool(*o, "volumetric", fog.volumetric);
        Scene::readFloat(*o, "scatteringDistribution", fog.scatteringDistribution);
        Scene::readVec3(*o, "albedo", fog.albedo);
        Scene::readFloat(*o, "extinctionScale", fog.extinctionScale);
        Scene::readFloat(*o, "viewDistance", fog.viewDistance);
        Scene::readFloat(*o, "localLightScattering", fog.localLightScattering);
    }
    if (const json* o = member(object, "postProcess")) {
        auto& p = scene.registry.emplace<PostProcessComponent>(entity);
        Scene::readFloat(*o, "exposure", p.exposure);
        Scene::readFloat(*o, "bloomIntensity", p.bloomIntensity);
        Scene::readFloat(*o, "bloomThreshold", p.bloomThreshold);
        Scene::readBool(*o, "ssao", p.ssao);
        Scene::readFloat(*o, "ssaoRadius", p.ssaoRadius);
        Scene::readFloat(*o, "ssaoIntensity", p.ssaoIntensity);
        Scene::readFloat(*o, "giIntensity", p.giIntensity);
        p.reflectionIntensity = SceneJson::valueFloat(*o, "reflectionIntensity", p.giIntensity);
        Scene::readFloat(*o, "vignette", p.vignette);
        Scene::readFloat(*o, "lodBias", p.lodBias);
        Scene::readBool(*o, "autoExposure", p.autoExposure);
        Scene::readBool(*o, "ssr", p.ssr);
        Scene::readBool(*o, "dynamicGI", p.dynamicGI);
        Scene::readBool(*o, "taa", p.taa);
        Scene::readFloat(*o, "lightShafts", p.lightShafts);
        Scene::readFloat(*o, "motionBlur", p.motionBlur);
        Scene::readBool(*o, "screenSpaceGI", p.screenSpaceGI);
        Scene::readFloat(*o, "ssgiIntensity", p.ssgiIntensity);
        Scene::readBool(*o, "capsuleShadows", p.capsuleShadows);
        Scene::readBool(*o, "depthOfField", p.depthOfField);
        Scene::readFloat(*o, "focalDistance", p.focalDistance);
        Scene::readFloat(*o, "aperture", p.aperture);
        Scene::readFloat(*o, "focalLength", p.focalLength);
        Scene::readFloat(*o, "maxBokeh", p.maxBokeh);
        Scene::readFloat(*o, "temperature", p.temperature);
        Scene::readFloat(*o, "tint", p.tint);
        Scene::readFloat(*o, "saturation", p.saturation);
        Scene::readFloat(*o, "contrast", p.contrast);
        Scene::readFloat(*o, "gamma", p.gamma);
        Scene::readFloat(*o, "gain", p.gain);
        Scene::readVec3(*o, "shadowsGain", p.shadowsGain);
        Scene::readFloat(*o, "autoExposureMin", p.autoExposureMin);
        Scene::readVec3(*o, "highlightsGain", p.highlightsGain);
        Scene::readVec3(*o, "sceneColorTint", p.sceneColorTint);
        Scene::readFloat(*o, "filmSlope", p.filmSlope);
        Scene::readFloat(*o, "filmToe", p.filmToe);
        Scene::readFloat(*o, "filmShoulder", p.filmShoulder);
        Scene::readFloat(*o, "filmWhiteClip", p.filmWhiteClip);
        Scene::readFloat(*o, "blueCorrection", p.blueCorrection);
        Scene::readFloat(*o, "expandGamut", p.expandGamut);
        // Levels from before the filmic curve have no key and keep the fitted curve they were made with.
        p.tonemapper = SceneJson::valueInt(*o, "tonemapper", 1);
        Scene::readFloat(*o, "chromaticAberration", p.chromaticAberration);
        Scene::readFloat(*o, "filmGrain", p.filmGrain);
    }
}

} // namespace SceneComponentsJson
