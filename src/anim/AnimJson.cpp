// Animation asset files: one reader, one writer, shared array forms.
//
// Every animation asset is a JSON object with a "type" key. Files are read
// by the engine's one JSON-file reader (Json::readFile); a parse failure is
// reported with the path. Numbers follow the engine's rules (JsonNumbers.h):
// a float reads saturated, an integer saturating, and the writer stores an
// infinity as the largest float and NaN as 0, so a saved file always reads
// back. The writer serialises a copy whose floats were rounded to
// seven significant digits where that keeps their single-precision value, so
// a float 0.1 reads "0.1" in the file instead of 0.100000001490116, while a
// float needing eight or nine digits keeps its exact form. Rounding uses
// std::to_chars / from_chars, never printf, so the text does not depend on
// the process locale. Files are replaced through Files::writeSafely.

#include "anim/AnimJson.h"

#include "anim/AnimFileRead.h"

#include "core/Files.h"
#include "core/JsonFile.h"
#include "core/JsonNumbers.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <limits>

namespace Anim {

bool readJsonFile(const std::string& path, nlohmann::json& out, std::string* error) {
    std::string message;
    if (Json::readFile(path, out, message))
        return true;
    if (error)
        *error = std::move(message);
    return false;
}

namespace {

// "%.7g" of a double, without the C locale: 7 significant digits, fixed
// notation when the exponent lies in [-5, 7), scientific otherwise.
bool roundedTo7(double v, double& rounded) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof(buffer), v, std::chars_format::scientific, 6);
    if (result.ec != std::errc())
        return false;
    double back = 0.0;
    auto parsed = std::from_chars(buffer, result.ptr, back);
    if (parsed.ec != std::errc())
        return false;
    rounded = back;
    return true;
}

} // namespace

void roundJsonFloats(nlohmann::json& value) {
    if (value.is_number_float()) {
        double v = value.get<double>();
        double r = 0.0;
        if (std::isfinite(v) && roundedTo7(v, r) && float(r) == float(v))
            value = r;
        return;
    }
    if (value.is_array() || value.is_object())
        for (auto& element : value)
            roundJsonFloats(element);
}

std::string jsonFileText(const nlohmann::json& value) {
    nlohmann::json copy = value;
    Json::storeFiniteNumbers(copy);
    roundJsonFloats(copy);
    std::string text = copy.dump(1, '\t', false, nlohmann::json::error_handler_t::strict);
    text += '\n';
    return text;
}

bool writeJsonFile(const std::string& path, const nlohmann::json& value, std::string* error) {
    std::string text;
    try {
        text = jsonFileText(value);
    } catch (const nlohmann::json::exception& e) {
        if (error)
            *error = e.what();
        return false;
    }
    return Files::writeSafely(path, text, error);
}

namespace {

bool isNumber(const nlohmann::json& v) {
    return v.is_number();
}

} // namespace

nlohmann::json vec2ToJson(const glm::vec2& v) {
    return nlohmann::json::array({double(v.x), double(v.y)});
}

glm::vec2 vec2FromJson(const nlohmann::json& value, const glm::vec2& fallback) {
    if (!value.is_array() || value.size() < 2 || !isNumber(value[0]) || !isNumber(value[1]))
        return fallback;
    return {Json::floatOf(value[0]), Json::floatOf(value[1])};
}

nlohmann::json vec3ToJson(const glm::vec3& v) {
    return nlohmann::json::array({double(v.x), double(v.y), double(v.z)});
}

glm::vec3 vec3FromJson(const nlohmann::json& value, const glm::vec3& fallback) {
    if (!value.is_array() || value.size() < 3)
        return fallback;
    for (size_t i = 0; i < 3; ++i)
        if (!isNumber(value[i]))
            return fallback;
    return {Json::floatOf(value[0]), Json::floatOf(value[1]), Json::floatOf(value[2])};
}

nlohmann::json quatToJson(const glm::vec4& q) {
    return nlohmann::json::array({double(q.x), double(q.y), double(q.z), double(q.w)});
}

glm::vec4 quatFromJson(const nlohmann::json& value, const glm::vec4& fallback) {
    if (!value.is_array() || value.size() < 4)
        return fallback;
    for (size_t i = 0; i < 4; ++i)
        if (!isNumber(value[i]))
            return fallback;
    // Normalised in double precision: components up to the largest float neither overflow nor vanish.
    const glm::dvec4 q(Json::floatOf(value[0]), Json::floatOf(value[1]), Json::floatOf(value[2]),
                       Json::floatOf(value[3]));
    const double length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (!(length > 0.000001))
        return fallback;
    return glm::vec4(q / length);
}

int32_t jsonToInt32(const nlohmann::json& value) {
    if (value.is_number_integer()) {
        if (value.is_number_unsigned()) {
            uint64_t u = value.get<uint64_t>();
            return u > uint64_t(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max() : int32_t(u);
        }
        int64_t i = value.get<int64_t>();
        if (i > std::numeric_limits<int32_t>::max())
            return std::numeric_limits<int32_t>::max();
        if (i < std::numeric_limits<int32_t>::min())
            return std::numeric_limits<int32_t>::min();
        return int32_t(i);
    }
    if (value.is_number_float())
        return Json::saturated<int32_t>(value.get<double>());
    return value.get<int32_t>(); // booleans as 0/1; other types raise the type error
}

int32_t jsonInt32(const nlohmann::json& object, const char* key, int32_t fallback) {
    auto found = object.find(key);
    if (found == object.end())
        return fallback;
    return jsonToInt32(*found);
}

} // namespace Anim
