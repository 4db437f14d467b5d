#include "gpu/display/DisplayJson.h"

#include <nlohmann/json.hpp>

#include <cfloat>
#include <cmath>
#include <limits>

namespace Display {
namespace {

/// Sets `field` from object[key] when it holds a whole number in int range.
void readInt(const nlohmann::json& object, const char* key, int32_t& field) {
    auto found = object.find(key);
    if (found == object.end())
        return;
    if (found->is_number_integer()) {
        if (found->is_number_unsigned()) {
            uint64_t value = found->get<uint64_t>();
            if (value <= uint64_t(std::numeric_limits<int32_t>::max()))
                field = int32_t(value);
        } else {
            int64_t value = found->get<int64_t>();
            if (value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max())
                field = int32_t(value);
        }
    } else if (found->is_number_float()) {
        double value = found->get<double>();
        if (std::trunc(value) == value && value >= double(std::numeric_limits<int32_t>::min()) &&
            value <= double(std::numeric_limits<int32_t>::max()))
            field = int32_t(value);
    }
}

} // namespace

void to_json(nlohmann::json& object, const Settings& settings) {
    object = nlohmann::json{
        {"monitor", settings.monitor}, {"windowMode", settings.windowMode},   {"width", settings.width},
        {"height", settings.height},   {"refreshRate", settings.refreshRate}, {"vsync", settings.vsync},
        {"maxFps", settings.maxFps},   {"renderScale", settings.renderScale},
    };
}

void from_json(const nlohmann::json& object, Settings& settings) {
    if (!object.is_object())
        return;
    readInt(object, "monitor", settings.monitor);
    readInt(object, "windowMode", settings.windowMode);
    readInt(object, "width", settings.width);
    readInt(object, "height", settings.height);
    readInt(object, "refreshRate", settings.refreshRate);
    readInt(object, "vsync", settings.vsync);
    readInt(object, "maxFps", settings.maxFps);
    auto scale = object.find("renderScale");
    if (scale != object.end() && scale->is_number()) {
        double value = scale->get<double>();
        if (std::fabs(value) <= double(FLT_MAX))
            settings.renderScale = float(value);
    }
}

} // namespace Display
