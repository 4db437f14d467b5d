// Camera modifiers: weights that fade in and out, the view offset they add, and the post-process settings they
// drive.
//
// The manager keeps the modifiers stably sorted by priority, so that equal priorities keep the order they were
// added in. Each frame every driven setting is rebuilt from the value it had before any modifier touched it (kept
// in `savedSettings`): the modifiers, lowest priority first, each move the running value toward their own by their
// weight. A setting no modifier drives any more gets its saved value back and is forgotten, so modifiers leave no
// trace in the level's settings; the manager's reset writes every saved value back at once.

#include "sequencer/camera/CameraManager.h"

#include "scene/EnvironmentComponents.h"
#include "scene/Scene.h"

#include <algorithm>
#include <limits>

namespace CameraSystem {
namespace {

/// One drivable setting: the scalar field behind it (null for the colour tint) and its clamp on write.
struct SettingEntry {
    const char* name;
    float PostProcessComponent::*field;
    float low;
    float high;
};

constexpr float kUnbounded = std::numeric_limits<float>::max();

constexpr SettingEntry kSettings[] = {
    {"Exposure", &PostProcessComponent::exposure, 0.0f, kUnbounded},
    {"Saturation", &PostProcessComponent::saturation, 0.0f, kUnbounded},
    {"Contrast", &PostProcessComponent::contrast, 0.0f, kUnbounded},
    {"Gain", &PostProcessComponent::gain, 0.0f, kUnbounded},
    {"Vignette", &PostProcessComponent::vignette, 0.0f, 2.0f},
    {"Bloom", &PostProcessComponent::bloomIntensity, 0.0f, kUnbounded},
    {"Temperature", &PostProcessComponent::temperature, 1000.0f, 20000.0f},
    {"ChromaticAberration", &PostProcessComponent::chromaticAberration, 0.0f, kUnbounded},
    {"FilmGrain", &PostProcessComponent::filmGrain, 0.0f, kUnbounded},
    {"MotionBlur", &PostProcessComponent::motionBlur, 0.0f, 1.0f},
    {"SceneColorTint", nullptr, 0.0f, kUnbounded},
};

const SettingEntry* findSetting(const std::string& name) {
    for (const SettingEntry& entry : kSettings) {
        if (name == entry.name) {
            return &entry;
        }
    }
    return nullptr;
}

/// Not below `low`, not above `high`; NaN stays NaN as the comparisons leave it.
float clampSetting(float value, float low, float high) {
    return value < low ? low : (value > high ? high : value);
}

} // namespace

const std::vector<std::string>& postProcessSettingNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (const SettingEntry& entry : kSettings) {
            list.emplace_back(entry.name);
        }
        return list;
    }();
    return names;
}

bool getPostProcessSetting(const PostProcessComponent& settings, const std::string& name, glm::vec3& out) {
    const SettingEntry* entry = findSetting(name);
    if (!entry) {
        return false;
    }
    out = entry->field ? glm::vec3(settings.*entry->field, 0.0f, 0.0f) : settings.sceneColorTint;
    return true;
}

bool setPostProcessSetting(PostProcessComponent& settings, const std::string& name, const glm::vec3& value) {
    const SettingEntry* entry = findSetting(name);
    if (!entry) {
        return false;
    }
    if (entry->field) {
        settings.*entry->field = clampSetting(value.x, entry->low, entry->high);
    } else {
        for (int i = 0; i < 3; ++i) {
            settings.sceneColorTint[i] = clampSetting(value[i], 0.0f, kUnbounded);
        }
    }
    return true;
}

void CameraManager::addModifier(const CameraModifier& modifier) {
    auto found = std::find_if(modifiers.begin(), modifiers.end(),
                              [&](const CameraModifier& m) { return m.name == modifier.name; });
    if (found != modifiers.end()) {
        const float weight = found->weight;
        *found = modifier;
        found->weight = weight;
        found->stopping = false;
    } else {
        CameraModifier added = modifier;
        added.stopping = false;
        added.weight = added.blendIn <= 0.0001f ? 1.0f : 0.0f;
        modifiers.push_back(std::move(added));
    }
    std::stable_sort(modifiers.begin(), modifiers.end(),
                     [](const CameraModifier& a, const CameraModifier& b) { return a.priority < b.priority; });
}

bool CameraManager::removeModifier(const std::string& name, bool immediate) {
    auto found =
        std::find_if(modifiers.begin(), modifiers.end(), [&](const CameraModifier& m) { return m.name == name; });
    if (found == modifiers.end()) {
        return false;
    }
    found->stopping = true;
    if (immediate || found->blendOut <= 0.0001f) {
        found->weight = 0.0f;
    }
    return true;
}

const CameraModifier* CameraManager::findModifier(const std::string& name) const {
    for (const CameraModifier& modifier : modifiers) {
        if (modifier.name == name && !modifier.stopping) {
            return &modifier;
        }
    }
    return nullptr;
}

ViewOffset CameraManager::stepModifiers(Scene& scene, float dt) {
    ViewOffset sum;
    for (CameraModifier& modifier : modifiers) {
        if (modifier.stopping) {
            modifier.weight =
                modifier.blendOut > 0.0001f ? std::max(0.0f, modifier.weight - dt / modifier.blendOut) : 0.0f;
        } else {
            modifier.weight =
                modifier.blendIn > 0.0001f ? std::min(1.0f, modifier.weight + dt / modifier.blendIn) : 1.0f;
        }
        sum += modifier.offset * modifier.weight;
    }

    std::map<std::string, glm::vec3> working;
    PostProcessComponent* settings = nullptr;
    for (const CameraModifier& modifier : modifiers) {
        for (const auto& [name, value] : modifier.settings) {
            auto saved = savedSettings.find(name);
            if (saved == savedSettings.end()) {
                if (!settings) {
                    settings = &scene.postProcess();
                }
                glm::vec3 current;
                if (!getPostProcessSetting(*settings, name, current)) {
                    continue;
                }
                saved = savedSettings.emplace(name, current).first;
            }
            auto running = working.try_emplace(name, saved->second).first;
            running->second = running->second * (1.0f - modifier.weight) + value * modifier.weight;
        }
    }

    if (!savedSettings.empty()) {
        if (!settings) {
            settings = &scene.postProcess();
        }
        for (auto saved = savedSettings.begin(); saved != savedSettings.end();) {
            auto running = working.find(saved->first);
            if (running != working.end()) {
                setPostProcessSetting(*settings, saved->first, running->second);
                ++saved;
            } else {
                setPostProcessSetting(*settings, saved->first, saved->second);
                saved = savedSettings.erase(saved);
            }
        }
    }

    std::erase_if(modifiers, [](const CameraModifier& m) { return m.stopping && m.weight <= 0.0f; });
    return sum;
}

} // namespace CameraSystem
