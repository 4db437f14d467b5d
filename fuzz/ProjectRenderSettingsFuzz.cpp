// Fuzzes the project's render settings: the input is the project file's "Settings" object. Reading it either
// answers with the JSON library's type error 302 (a strictly typed key of the wrong type) or gives a record whose
// values lie within their clamps; saving a record and reading it back gives the record's own switches.

#include "render/renderer/ProjectRenderSettings.h"

#include "files/project/ProjectDescriptor.h"
#include "files/project/Projects.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>

namespace {

void checkClamps(const GraphicsSettings& s) {
    if (s.upscaler < 0 || s.upscaler > 2 || !(s.screenPercentage >= 33.0f && s.screenPercentage <= 100.0f) ||
        s.textureBudgetMB < 0 || s.shadowQuality < 0 || s.shadowQuality > 3 || s.giMethod < 0 || s.giMethod > 4 ||
        s.shadowMethod < 0 || s.shadowMethod > 1) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    nlohmann::json settings = nlohmann::json::parse(data, data + size, nullptr, false);
    if (settings.is_discarded()) {
        return 0;
    }
    Projects::editDescriptor().Settings = settings;
    GraphicsSettings start;
    start.giMethod = size % 5;
    try {
        checkClamps(RenderSettings::withProjectSettings(start));
    } catch (const nlohmann::json::type_error& error) {
        if (error.id != 302) {
            std::abort();
        }
    }
    GraphicsSettings saved;
    saved.upscaler = static_cast<int>(size % 3);
    saved.screenPercentage = 33.0f + static_cast<float>(size % 68);
    saved.textureBudgetMB = static_cast<int>(size);
    saved.occlusion = (size & 1) != 0;
    try {
        RenderSettings::saveToProject(saved);
    } catch (const nlohmann::json::type_error&) {
        if (settings.is_null() || settings.is_object()) {
            std::abort();
        }
        return 0;
    }
    const GraphicsSettings back = RenderSettings::withProjectSettings(GraphicsSettings{});
    if (back.upscaler != saved.upscaler || back.screenPercentage != saved.screenPercentage ||
        back.textureBudgetMB != saved.textureBudgetMB || back.occlusion != saved.occlusion) {
        std::abort();
    }
    checkClamps(back);
    return 0;
}
