#pragma once
/// The JSON files of the animation assets: reading, the one writer (tabs,
/// keys in byte order, floats rounded to 7 significant digits where that
/// keeps their single-precision value), and the JSON forms of vectors and
/// quaternions (arrays x, y, z[, w]). Stateless; any thread.
///
/// Readers of the asset kinds raise nlohmann's type_error for a value of the
/// wrong JSON type; the file readers and cached loaders catch it and fail
/// the load with its text.

#include <nlohmann/json_fwd.hpp>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <string>

namespace Anim {

/// Reads and parses the file at `path` (strict JSON, a leading UTF-8 BOM
/// skipped). False with "cannot open <path>" or "<path> is not valid JSON".
bool readJsonFile(const std::string& path, nlohmann::json& out, std::string* error = nullptr);
/// Writes `value` tab-indented with rounded floats and one final newline,
/// replacing the file safely. False with the reason (also for text that is
/// not valid UTF-8).
bool writeJsonFile(const std::string& path, const nlohmann::json& value, std::string* error = nullptr);
/// The text writeJsonFile would write (without touching the disk); throws
/// nlohmann's type_error for invalid UTF-8.
std::string jsonFileText(const nlohmann::json& value);
/// Rounds every floating-point number in place to "%.7g" when the rounded
/// value has the same single-precision value. Locale-independent.
void roundJsonFloats(nlohmann::json& value);

nlohmann::json vec2ToJson(const glm::vec2& v);
glm::vec2 vec2FromJson(const nlohmann::json& value, const glm::vec2& fallback);
nlohmann::json vec3ToJson(const glm::vec3& v);
glm::vec3 vec3FromJson(const nlohmann::json& value, const glm::vec3& fallback);
/// [x, y, z, w].
nlohmann::json quatToJson(const glm::vec4& q);
/// Normalised [x, y, z, w]; the fallback unless four numbers of length > 1e-6.
glm::vec4 quatFromJson(const nlohmann::json& value, const glm::vec4& fallback);

/// Saturating conversion of a JSON number (or boolean) to int32, cut toward
/// zero; NaN gives 0. Other types raise the library's type error.
int32_t jsonToInt32(const nlohmann::json& value);
/// value(key, fallback) for an int32 field, saturated.
int32_t jsonInt32(const nlohmann::json& object, const char* key, int32_t fallback);

} // namespace Anim
