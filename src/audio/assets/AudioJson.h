#pragma once
/// What every audio asset file shares: the asset kinds a path names (by its
/// extension), reading and writing a whole JSON file, and the member readers
/// with which each asset reader takes its fields out of a JSON object. A
/// member is applied only when it is present and of a usable type; otherwise
/// the field keeps its default, silently.
///
/// Nothing here keeps state; every function may run on any thread.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <string>

namespace Audio {

/// "Sound Cue" (.kcue), "Sound Attenuation" (.kattn), "SoundGraph Source" (.ksynth), by the path's extension
/// compared after lower-casing; the empty text for anything else.
const char* assetKindName(const std::string& path);
bool isAudioAssetPath(const std::string& path);

/// Reads and parses one whole file (strict JSON, no comments). On failure `document` keeps what it held and
/// `error` (when given) is "cannot open <path>" or "<path>: <parser message>".
bool readJsonFile(const std::string& path, nlohmann::json& document, std::string* error = nullptr);
/// Writes the document pretty-printed (2 spaces, keys in byte order, UTF-8, final newline), replacing the file
/// safely; missing parent folders are made. False when the write failed (the old file stays).
bool writeJsonFile(const std::string& path, const nlohmann::json& document);
/// The text writeJsonFile writes.
std::string formatJson(const nlohmann::json& document);

/// A number or boolean as a 32-bit integer: integers keep their low 32 bits, a floating number is cut toward
/// zero and saturates (NaN gives 0), a boolean is 0 or 1. False (and `out` untouched) for other types.
bool toInt32(const nlohmann::json& value, int32_t& out);
/// A number or boolean as a float. False (and `out` untouched) for other types.
bool toFloat(const nlohmann::json& value, float& out);
/// A signed, unsigned or floating number (not a boolean).
bool isNumber(const nlohmann::json& value);

void readBool(const nlohmann::json& object, const char* key, bool& value);
void readString(const nlohmann::json& object, const char* key, std::string& value);
void readFloat(const nlohmann::json& object, const char* key, float& value);
void readInt(const nlohmann::json& object, const char* key, int32_t& value);
/// The member "pos" when it is an array of exactly two numbers (booleans refused).
void readPos(const nlohmann::json& object, float& x, float& y);
/// An object whose every member converts as in readFloat replaces `params`; one unusable member leaves it whole.
void readParams(const nlohmann::json& object, const char* key, std::map<std::string, float>& params);

} // namespace Audio
