// The audio assets are JSON documents read leniently: each reader starts from
// its defaults and applies a member only when it is there and of a usable
// type, so a file from a newer or older editor, or one edited by hand, loads
// as far as it makes sense. Writing is strict and stable: 2-space indentation,
// members in byte order of their keys (the JSON object type keeps them
// sorted), floats widened to double without rounding, a final newline, and a
// safe replace so a failed write never loses the old file.
//
// Numbers follow the engine's rules (core/JsonNumbers.h): a conversion of an
// outside number to an integer saturates (a "maxCount" of 1e30 gives the
// nearest limit, NaN gives 0), a float saturates at the largest float, and
// the writer stores no infinity or NaN. Files are read by Json::readFile.

#include "audio/assets/AudioJson.h"

#include "core/AsciiText.h"
#include "core/Files.h"
#include "core/JsonFile.h"
#include "core/JsonNumbers.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <limits>

namespace Audio {

using nlohmann::json;

namespace {

const json* member(const json& object, const char* key) {
    if (!object.is_object()) {
        return nullptr;
    }
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

} // namespace

const char* assetKindName(const std::string& path) {
    const std::string extension = AsciiText::lowerExtension(path);
    if (extension == ".kcue") {
        return "Sound Cue";
    }
    if (extension == ".kattn") {
        return "Sound Attenuation";
    }
    if (extension == ".ksynth") {
        return "SoundGraph Source";
    }
    return "";
}

bool isAudioAssetPath(const std::string& path) {
    return assetKindName(path)[0] != 0;
}

bool readJsonFile(const std::string& path, json& document, std::string* error) {
    std::string failure, parserMessage;
    if (Json::readFile(path, document, failure, &parserMessage)) {
        return true;
    }
    if (error) {
        *error = parserMessage.empty() ? failure : path + ": " + parserMessage;
    }
    return false;
}

std::string formatJson(const json& document) {
    return document.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

bool writeJsonFile(const std::string& path, const json& document) {
    std::string text;
    try {
        json finite = document;
        Json::storeFiniteNumbers(finite);
        text = formatJson(finite);
    } catch (const std::exception&) {
        return false;
    }
    std::error_code ignored;
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) {
        std::filesystem::create_directories(parent, ignored);
    }
    return Files::writeSafely(path, text);
}

bool isNumber(const json& value) {
    return value.is_number();
}

bool toInt32(const json& value, int32_t& out) {
    if (value.is_number_integer()) {
        // Signed and unsigned alike keep their low 32 bits.
        out = int32_t(uint32_t(value.get<json::number_unsigned_t>()));
        return true;
    }
    if (value.is_number_float()) {
        out = Json::saturated<int32_t>(value.get<double>());
        return true;
    }
    if (value.is_boolean()) {
        out = value.get<bool>() ? 1 : 0;
        return true;
    }
    return false;
}

bool toFloat(const json& value, float& out) {
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        out = float(value.get<json::number_integer_t>());
        return true;
    }
    if (value.is_number_unsigned()) {
        out = float(value.get<json::number_unsigned_t>());
        return true;
    }
    if (value.is_number_float()) {
        out = Json::floatOf(value);
        return true;
    }
    if (value.is_boolean()) {
        out = value.get<bool>() ? 1.0f : 0.0f;
        return true;
    }
    return false;
}

void readBool(const json& object, const char* key, bool& value) {
    if (const json* found = member(object, key); found && found->is_boolean()) {
        value = found->get<bool>();
    }
}

void readString(const json& object, const char* key, std::string& value) {
    if (const json* found = member(object, key); found && found->is_string()) {
        value = found->get<std::string>();
    }
}

void readFloat(const json& object, const char* key, float& value) {
    if (const json* found = member(object, key)) {
        toFloat(*found, value);
    }
}

void readInt(const json& object, const char* key, int32_t& value) {
    if (const json* found = member(object, key)) {
        toInt32(*found, value);
    }
}

void readPos(const json& object, float& x, float& y) {
    const json* found = member(object, "pos");
    if (!found || !found->is_array() || found->size() != 2) {
        return;
    }
    const json& first = (*found)[0];
    const json& second = (*found)[1];
    if (!first.is_number() || !second.is_number()) {
        return;
    }
    toFloat(first, x);
    toFloat(second, y);
}

void readParams(const json& object, const char* key, std::map<std::string, float>& params) {
    const json* found = member(object, key);
    if (!found || !found->is_object()) {
        return;
    }
    std::map<std::string, float> read;
    for (auto it = found->begin(); it != found->end(); ++it) {
        float value = 0;
        if (!toFloat(it.value(), value)) {
            return;
        }
        read.emplace(it.key(), value);
    }
    params = std::move(read);
}

} // namespace Audio
