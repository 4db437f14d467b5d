// The readers of the automated run's TAVROK_ switches. They are read only in automated runs; a number that does not
// parse or is not finite ("nan", "inf") counts as unset, and an entry of a list with such a number is passed over.
// Any thread; they read the process environment.

#include "app/automation/Automation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace tavrok {

namespace automation {

std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    if (!value)
        return std::nullopt;
    return std::string(value);
}

bool isSet(const char* name) {
    return std::getenv(name) != nullptr;
}

std::optional<float> parseNumber(const std::string& text) {
    float value = 0.0f;
    if (std::sscanf(text.c_str(), "%f", &value) != 1 || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<float> number(const char* name) {
    const char* value = std::getenv(name);
    if (!value)
        return std::nullopt;
    return parseNumber(value);
}

float watchSeconds(const std::optional<std::string>& text) {
    const std::optional<float> seconds = text ? parseNumber(*text) : std::nullopt;
    return seconds && *seconds > 0.0f && *seconds < 600.0f ? *seconds : 600.0f;
}

std::optional<int> integer(const char* name) {
    const char* value = std::getenv(name);
    if (!value)
        return std::nullopt;
    return static_cast<int>(std::strtol(value, nullptr, 10));
}

std::vector<glm::vec2> parseProbeList(const std::string& text) {
    std::vector<glm::vec2> points;
    std::stringstream entries(text);
    std::string entry;
    while (std::getline(entries, entry, ';')) {
        float x = 0.0f;
        float z = 0.0f;
        if (std::sscanf(entry.c_str(), "%f,%f", &x, &z) == 2 && std::isfinite(x) && std::isfinite(z))
            points.emplace_back(x, z);
    }
    return points;
}


std::vector<glm::vec2> parseLooks(const std::string& text) {
    std::vector<glm::vec2> looks;
    std::stringstream entries(text);
    std::string entry;
    while (std::getline(entries, entry, ';')) {
        float yaw = 0.0f;
        float pitch = 0.0f;
        if (std::sscanf(entry.c_str(), "%f,%f", &yaw, &pitch) == 2 && std::isfinite(yaw) && std::isfinite(pitch))
            looks.emplace_back(yaw, pitch);
    }
    return looks;
}

int buildPieceOf(const std::string& letters, int look) {
    if (letters.empty())
        return 0;
    switch (letters[static_cast<size_t>(std::min(look, static_cast<int>(letters.size()) - 1))]) {
    case 'F':
        return 1;
    case 'S':
        return 2;
    case 'R':
        return 3;
    default:
        return 0;
    }
}

std::optional<GroundPoint> parseGround(const std::string& text) {
    GroundPoint point;
    const int read = std::sscanf(text.c_str(), "%f,%f,%f", &point.x, &point.z, &point.top);
    if (read < 2 || !std::isfinite(point.x) || !std::isfinite(point.z))
        return std::nullopt;
    if (read < 3 || !std::isfinite(point.top))
        point.top = 600.0f;
    return point;
}

} // namespace automation

OnlineTarget onlineTarget(const std::string& host, int port, const std::string& mode, const char* connect) {
    // Sums in 64 bits: a settings file may hold any 32-bit port.
    long long value = port;
    if (mode == "nobuild")
        value += 1;
    else if (mode == "arena")
        value += 2;
    OnlineTarget target{host, 0};
    if (connect) {
        const std::string text = connect;
        const size_t colon = text.rfind(':');
        if (colon == std::string::npos) {
            target.host = text;
        } else {
            target.host = text.substr(0, colon);
            value = std::strtoll(text.c_str() + colon + 1, nullptr, 10);
        }
    }
    target.port = static_cast<int>(std::clamp(value, static_cast<long long>(INT32_MIN),
                                              static_cast<long long>(INT32_MAX)));
    return target;
}

} // namespace tavrok
