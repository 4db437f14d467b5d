// The entity keys of world generation's components.
//
// Each component is one object under its key, every field written whatever its value. The plain fields are tables
// (scene/ComponentFields.h): a key that is absent or null keeps the field's default, numbers read by the scene's
// number rules (booleans as 0 and 1, integers saturating), a wrong type throws the JSON library's type error. The
// rules of their own: a vector takes only a list of at least three numbers (anything else keeps it), "closed" is
// false when absent, and the uids of the generated marks are 0 when absent, a null being a type error there. Lists
// are walked with the library's iteration, so an object gives its values and a scalar itself once.
//
// A component that is read is first reset to its defaults (added, or replaced with the storage's update signal),
// except the two generated marks, which are read whole and then put on the actor, so that a type error leaves the
// old one as it was.

#include "world/WorldGen.h"

#include "core/JsonNumbers.h"
#include "scene/ComponentFields.h"
#include "scene/JsonValues.h"
#include "scene/Scene.h"

#include <nlohmann/json.hpp>

#include <algorithm>

using ComponentFields::Field;
using nlohmann::json;

namespace WorldGen {
namespace {

/// A vector: only a list of at least three elements, each a number (or a boolean).
template <typename C, glm::vec3 C::*Member> void readVector(const json& object, const char* key, C& component) {
    const json* value = SceneJson::member(object, key);
    if (value && value->is_array() && value->size() >= 3) {
        component.*Member = glm::vec3(Json::floatOf((*value)[0]), Json::floatOf((*value)[1]), Json::floatOf((*value)[2]));
    }
}

// clang-format off
constexpr Field<LandscapeSplineComponent> kLandscapeSplineFields[] = {
    {"width", &LandscapeSplineComponent::width}, {"falloff", &LandscapeSplineComponent::falloff},
    {"depth", &LandscapeSplineComponent::depth}, {"deform", &LandscapeSplineComponent::deform},
    {"paintLayer", &LandscapeSplineComponent::paintLayer},
    {"paintStrength", &LandscapeSplineComponent::paintStrength}, {"mesh", &LandscapeSplineComponent::mesh},
    {"meshSpacing", &LandscapeSplineComponent::meshSpacing}, {"meshOffset", &LandscapeSplineComponent::meshOffset},
    {"meshBothSides", &LandscapeSplineComponent::meshBothSides}, {"meshScale", &LandscapeSplineComponent::meshScale},
};

constexpr Field<PCGRule> kRuleFields[] = {
    {"name", &PCGRule::name}, {"model", &PCGRule::model}, {"density", &PCGRule::density},
    {"minSlope", &PCGRule::minSlope}, {"maxSlope", &PCGRule::maxSlope}, {"minHeight", &PCGRule::minHeight},
    {"maxHeight", &PCGRule::maxHeight}, {"layer", &PCGRule::layer}, {"layerMin", &PCGRule::layerMin},
    {"minSplineDistance", &PCGRule::minSplineDistance}, {"maxSplineDistance", &PCGRule::maxSplineDistance},
    {"minSpacing", &PCGRule::minSpacing}, {"scaleMin", &PCGRule::scaleMin}, {"scaleMax", &PCGRule::scaleMax},
    {"randomYaw", &PCGRule::randomYaw}, {"alignToNormal", &PCGRule::alignToNormal}, {"sink", &PCGRule::sink},
    {"collision", &PCGRule::collision}, {"cullDistance", &PCGRule::cullDistance},
};

constexpr Field<PCGVolumeComponent> kVolumeFields[] = {
    {"size", &PCGVolumeComponent::size, readVector<PCGVolumeComponent, &PCGVolumeComponent::size>},
    {"seed", &PCGVolumeComponent::seed},
};

/// In reading order; the writer writes the same keys.
constexpr Field<WaterBodyComponent> kWaterFields[] = {
    {"kind", &WaterBodyComponent::kind}, {"width", &WaterBodyComponent::width},
    {"depth", &WaterBodyComponent::depth}, {"shoreBlend", &WaterBodyComponent::shoreBlend},
    {"flowSpeed", &WaterBodyComponent::flowSpeed}, {"oceanSize", &WaterBodyComponent::oceanSize},
    {"waveHeight", &WaterBodyComponent::waveHeight}, {"waveLength", &WaterBodyComponent::waveLength},
    {"clarity", &WaterBodyComponent::clarity},
    {"shallowColor", &WaterBodyComponent::shallowColor,
     readVector<WaterBodyComponent, &WaterBodyComponent::shallowColor>},
    {"deepColor", &WaterBodyComponent::deepColor, readVector<WaterBodyComponent, &WaterBodyComponent::deepColor>},
};
// clang-format on

json vectorToJson(const glm::vec3& v) {
    return json::array({double(v.x), double(v.y), double(v.z)});
}

/// An unsigned value that is 0 when absent; a present value must be a number (null is a type error).
std::uint64_t uidOr0(const json& object, const char* key) {
    if (!object.is_object()) {
        SceneJson::throwNotObject(object);
    }
    const auto found = object.find(key);
    return found == object.end() ? 0 : SceneJson::toUint64(*found);
}

/// The generated marks' rule index: 0 when absent; null is a type error; a fraction is cut toward zero.
std::int32_t indexOr0(const json& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() ? 0 : SceneJson::toInt32(*found);
}

/// The actor's component of type C reset to its defaults: added, or replaced (the update signal fires).
template <typename C> C& resetComponent(Scene& scene, entt::entity entity) {
    return scene.registry.emplace_or_replace<C>(entity);
}

/// The object under `key`, when the entity object has one.
const json* objectUnder(const json& object, const char* key) {
    const json* value = SceneJson::member(object, key);
    return value && value->is_object() ? value : nullptr;
}

void readSpline(Scene& scene, entt::entity entity, const json& value) {
    SplineComponent& spline = resetComponent<SplineComponent>(scene, entity);
    spline.points.clear();
    if (const auto points = value.find("points"); points != value.end()) {
        for (const json& point : *points) {
            glm::vec3 p(0.0f);
            if (point.is_array() && point.size() >= 3) {
                p = glm::vec3(Json::floatOf(point[0]), Json::floatOf(point[1]), Json::floatOf(point[2]));
            }
            spline.points.push_back(p);
        }
    }
    const auto closed = value.find("closed");
    spline.closed = closed != value.end() && closed->get<bool>();
}

void readVolume(Scene& scene, entt::entity entity, const json& value) {
    PCGVolumeComponent& volume = resetComponent<PCGVolumeComponent>(scene, entity);
    ComponentFields::readFields(value, volume, kVolumeFields);
    volume.rules.clear();
    if (const auto rules = value.find("rules"); rules != value.end()) {
        for (const json& element : *rules) {
            PCGRule rule;
            if (element.is_object()) {
                ComponentFields::readFields(element, rule, kRuleFields);
            }
            volume.rules.push_back(std::move(rule));
        }
    }
}

} // namespace

std::uint64_t uidOf(const Scene& scene, entt::entity entity) {
    const IdComponent* id = scene.registry.try_get<IdComponent>(entity);
    return id ? id->uid : 0;
}

void writeComponents(Scene& scene, entt::entity entity, json& object) {
    const entt::registry& registry = scene.registry;
    if (const SplineComponent* spline = registry.try_get<SplineComponent>(entity)) {
        json points(json::value_t::array);
        for (const glm::vec3& p : spline->points) {
            points.push_back(vectorToJson(p));
        }
        object["spline"] = json{{"points", std::move(points)}, {"closed", spline->closed}};
    }
    ComponentFields::writeComponent<LandscapeSplineComponent>(registry, entity, "landscapeSpline",
                                                              kLandscapeSplineFields, object);
    if (const SplineMeshesComponent* meshes = registry.try_get<SplineMeshesComponent>(entity)) {
        object["splineMeshes"] = json{{"spline", meshes->spline}};
    }
    if (const PCGVolumeComponent* volume = registry.try_get<PCGVolumeComponent>(entity)) {
        json out(json::value_t::object);
        out["size"] = vectorToJson(volume->size);
        out["seed"] = volume->seed;
        json rules(json::value_t::array);
        for (const PCGRule& rule : volume->rules) {
            json ruleObject(json::value_t::object);
            ComponentFields::writeFields(rule, kRuleFields, ruleObject);
            rules.push_back(std::move(ruleObject));
        }
        out["rules"] = std::move(rules);
        object["pcgVolume"] = std::move(out);
    }
    if (const PCGGeneratedComponent* generated = registry.try_get<PCGGeneratedComponent>(entity)) {
        object["pcgGenerated"] = json{{"volume", generated->volume}, {"rule", generated->rule}};
    }
    ComponentFields::writeComponent<WaterBodyComponent>(registry, entity, "waterBody", kWaterFields, object);
}

void readComponents(Scene& scene, entt::entity entity, const json& object) {
    if (!object.is_object()) {
        return;
    }
    if (const json* value = objectUnder(object, "spline")) {
        readSpline(scene, entity, *value);
    }
    if (const json* value = objectUnder(object, "landscapeSpline")) {
        ComponentFields::readFields(*value, resetComponent<LandscapeSplineComponent>(scene, entity),
                                    kLandscapeSplineFields);
    }
    if (const json* value = SceneJson::member(object, "splineMeshes")) {
        const std::uint64_t spline = uidOr0(*value, "spline");
        resetComponent<SplineMeshesComponent>(scene, entity).spline = spline;
    }
    if (const json* value = objectUnder(object, "pcgVolume")) {
        readVolume(scene, entity, *value);
    }
    if (const json* value = objectUnder(object, "pcgGenerated")) {
        const PCGGeneratedComponent generated{uidOr0(*value, "volume"), indexOr0(*value, "rule")};
        scene.registry.emplace_or_replace<PCGGeneratedComponent>(entity, generated);
    }
    if (const json* value = objectUnder(object, "waterBody")) {
        WaterBodyComponent& water = resetComponent<WaterBodyComponent>(scene, entity);
        ComponentFields::readFields(*value, water, kWaterFields);
        water.kind = std::clamp(water.kind, 0, 2);
    }
}

void copyComponents(Scene& scene, entt::entity source, entt::entity copy) {
    entt::registry& registry = scene.registry;
    if (const SplineComponent* spline = registry.try_get<SplineComponent>(source)) {
        registry.emplace_or_replace<SplineComponent>(copy, SplineComponent(*spline));
    }
    if (const LandscapeSplineComponent* band = registry.try_get<LandscapeSplineComponent>(source)) {
        registry.emplace_or_replace<LandscapeSplineComponent>(copy, LandscapeSplineComponent(*band));
    }
    if (const PCGVolumeComponent* volume = registry.try_get<PCGVolumeComponent>(source)) {
        registry.emplace_or_replace<PCGVolumeComponent>(copy, PCGVolumeComponent(*volume));
    }
    if (const WaterBodyComponent* water = registry.try_get<WaterBodyComponent>(source)) {
        registry.emplace_or_replace<WaterBodyComponent>(copy, WaterBodyComponent(*water));
    }
}

bool hasWorldGenComponent(const Scene& scene, entt::entity entity) {
    return scene.registry.any_of<SplineComponent, LandscapeSplineComponent, PCGVolumeComponent, WaterBodyComponent,
                                 WaterBodyPartComponent>(entity);
}

} // namespace WorldGen
