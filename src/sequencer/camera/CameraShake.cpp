// Camera shake assets: the ".kshake" JSON file, path resolution, the process-wide cache, and evaluation.
//
// A shake file is one JSON object typed "KelmorCameraShake". Every key is optional; what a file leaves out keeps
// the record's default whatever the pattern, and writing puts out only the keys the pattern uses (the channels
// for noise and waves, "keys" for keyed shakes, "randomStart" for waves). Keyed values are sorted stably by time.
//
// `findShakeAsset` remembers each path's outcome, success or failure, until `clearShakeCache`: a failing path is
// reported once, as a warning under "LogGame", and read again only after a clear. A value of a type the reader
// cannot convert ("duration": "x") raises the JSON library's type error from `load`; the cache catches it, so a
// bad file never ends the game.
//
// Evaluation is deterministic: the noise is a hash of the shake's seed, the channel and the lattice cell, all in
// wrapping 32-bit arithmetic, and the lattice index saturates, so no frequency or time makes an undefined
// conversion.

#include "sequencer/camera/CameraShake.h"

#include "core/Files.h"
#include "core/JsonNumbers.h"
#include "core/JsonParse.h"
#include "core/Log.h"
#include "files/project/Projects.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>

using nlohmann::json;

namespace CameraSystem {
namespace {

constexpr const char* kShakeType = "KelmorCameraShake";
constexpr const char* kPatternNames[] = {"Perlin", "Wave", "Sequence"};
/// Larger files are refused unread: a shake asset is a few hundred bytes.
constexpr std::uintmax_t kMaxShakeFileBytes = 16u << 20;
constexpr float kTwoPi = 6.2831853f;

/// The cache of `findShakeAsset`: path text to its record, or null for a failed load.
std::map<std::string, std::unique_ptr<CameraShake>>& shakeCache() {
    static std::map<std::string, std::unique_ptr<CameraShake>> cache;
    return cache;
}

void setError(std::string* error, std::string text) {
    if (error) {
        *error = std::move(text);
    }
}

void readFloatKey(const json& object, const char* key, float& field) {
    if (auto found = object.find(key); found != object.end()) {
        field = found->get<float>();
    }
}

void readChannelPair(const json& object, const char* key, glm::vec3& amplitude, glm::vec3& frequency) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_object()) {
        return;
    }
    const json none;
    auto member = [&](const char* name) -> const json& {
        auto it = found->find(name);
        return it == found->end() ? none : *it;
    };
    amplitude = readVec3(member("amplitude"), amplitude);
    frequency = readVec3(member("frequency"), frequency);
}

/// The shake's 32-bit hash mix.
std::uint32_t mixBits(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

/// A number in [0, 1) from the low 24 bits of the mix.
float unitRandom(std::uint32_t x) {
    return float(mixBits(x) & 0xFFFFFFu) / 16777216.0f;
}

/// floor(u) as a 32-bit integer, saturated (NaN 0).
std::int32_t latticeIndex(float u) {
    const double cell = std::floor(double(u));
    if (std::isnan(cell)) {
        return 0;
    }
    if (cell <= double(std::numeric_limits<std::int32_t>::min())) {
        return std::numeric_limits<std::int32_t>::min();
    }
    if (cell >= double(std::numeric_limits<std::int32_t>::max())) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return std::int32_t(cell);
}

float envelopeCurve(float t) {
    return evaluateBlendCurve(BlendCurve::EaseInOut, t);
}

} // namespace

const char* shakePatternName(ShakePattern pattern) {
    const auto index = std::int32_t(pattern);
    return index >= 0 && index < 3 ? kPatternNames[index] : "?";
}

bool parseShakePattern(const std::string& text, ShakePattern& out) {
    for (std::int32_t i = 0; i < 3; ++i) {
        if (text == kPatternNames[i]) {
            out = ShakePattern(i);
            return true;
        }
    }
    return false;
}

glm::vec3 readVec3(const json& value, const glm::vec3& fallback) {
    if (value.is_number()) {
        const float v = value.get<float>();
        return {v, v, v};
    }
    glm::vec3 result = fallback;
    if (value.is_array() && value.size() >= 3) {
        for (int i = 0; i < 3; ++i) {
            if (value[std::size_t(i)].is_number()) {
                result[i] = value[std::size_t(i)].get<float>();
            }
        }
    }
    return result;
}

json writeVec3(const glm::vec3& value) {
    return json::array({double(value.x), double(value.y), double(value.z)});
}

// --- the record and its file ----------------------------------------------------------------------------------

bool CameraShake::fromJson(const json& value, std::string* error) {
    if (!value.is_object() || value.value("type", std::string()) != kShakeType) {
        setError(error, "not a Camera Shake");
        return false;
    }
    *this = CameraShake();
    pattern = ShakePattern::Perlin;
    parseShakePattern(value.value("pattern", std::string("Perlin")), pattern);
    readFloatKey(value, "duration", duration);
    readFloatKey(value, "blendIn", blendIn);
    readFloatKey(value, "blendOut", blendOut);
    readFloatKey(value, "amplitude", amplitude);
    readFloatKey(value, "frequency", frequency);
    readChannelPair(value, "location", locationAmplitude, locationFrequency);
    readChannelPair(value, "rotation", rotationAmplitude, rotationFrequency);
    if (auto fov = value.find("fov"); fov != value.end() && fov->is_object()) {
        readFloatKey(*fov, "amplitude", fovAmplitude);
        readFloatKey(*fov, "frequency", fovFrequency);
    }
    if (auto found = value.find("randomStart"); found != value.end()) {
        randomStart = found->get<bool>();
    }
    if (auto list = value.find("keys"); list != value.end() && list->is_array()) {
        const json none;
        for (const json& element : *list) {
            if (!element.is_object()) {
                continue;
            }
            CameraShakeKey key;
            readFloatKey(element, "time", key.time);
            auto location = element.find("location");
            key.location = readVec3(location == element.end() ? none : *location, glm::vec3(0.0f));
            auto rotation = element.find("rotation");
            key.rotation = readVec3(rotation == element.end() ? none : *rotation, glm::vec3(0.0f));
            readFloatKey(element, "fov", key.fov);
            keys.push_back(key);
        }
        std::stable_sort(keys.begin(), keys.end(),
                         [](const CameraShakeKey& a, const CameraShakeKey& b) { return a.time < b.time; });
    }
    return true;
}

json CameraShake::toJson() const {
    json o(json::value_t::object);
    o["type"] = kShakeType;
    o["version"] = 1;
    o["pattern"] = shakePatternName(pattern);
    o["duration"] = double(duration);
    o["blendIn"] = double(blendIn);
    o["blendOut"] = double(blendOut);
    o["amplitude"] = double(amplitude);
    o["frequency"] = double(frequency);
    if (pattern == ShakePattern::Sequence) {
        json list(json::value_t::array);
        for (const CameraShakeKey& key : keys) {
            list.push_back(json{{"time", double(key.time)},
                                {"location", writeVec3(key.location)},
                                {"rotation", writeVec3(key.rotation)},
                                {"fov", double(key.fov)}});
        }
        o["keys"] = std::move(list);
        return o;
    }
    o["location"] = json{{"amplitude", writeVec3(locationAmplitude)}, {"frequency", writeVec3(locationFrequency)}};
    o["rotation"] = json{{"amplitude", writeVec3(rotationAmplitude)}, {"frequency", writeVec3(rotationFrequency)}};
    o["fov"] = json{{"amplitude", double(fovAmplitude)}, {"frequency", double(fovFrequency)}};
    if (pattern == ShakePattern::Wave) {
        o["randomStart"] = randomStart;
    }
    return o;
}

bool CameraShake::load(const std::string& path, std::string* error) {
    const std::string file = resolveShakePath(path);
    // Only regular files: a level naming a pipe or a device must not block the game on its open.
    std::error_code code;
    const bool regular = std::filesystem::is_regular_file(file, code);
    const std::uintmax_t size = regular ? std::filesystem::file_size(file, code) : 0;
    if (!regular || code || size > kMaxShakeFileBytes) {
        setError(error, "cannot read " + path);
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        setError(error, "cannot read " + path);
        return false;
    }
    std::string text(std::size_t(size), '\0');
    in.read(text.data(), std::streamsize(size));
    text.resize(std::size_t(in.gcount()));

    json document;
    std::string parseError;
    if (!Json::parse(text, document, parseError)) {
        setError(error, path + " is not valid JSON");
        return false;
    }
    if (!fromJson(document, error)) {
        return false;
    }
    const std::string fileName = std::filesystem::path(path).filename().string();
    const std::size_t dot = fileName.rfind('.');
    name = dot == std::string::npos ? fileName : fileName.substr(0, dot);
    this->path = path;
    return true;
}

bool CameraShake::save(const std::string& path, std::string* error) const {
    json document = toJson();
    Json::storeFiniteNumbers(document);
    const std::string text = document.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
    const std::string target = std::filesystem::path(path).is_absolute() ? path : resolveShakePath(path);
    return Files::writeSafely(target, text, error);
}

std::string resolveShakePath(const std::string& path) {
    if (path.empty() || std::filesystem::path(path).is_absolute()) {
        return path;
    }
    const std::string resolved = Projects::resolvePath(path);
    std::error_code code;
    if (!resolved.empty() && std::filesystem::exists(resolved, code)) {
        return resolved;
    }
    if (Projects::isOpen()) {
        return (std::filesystem::path(Projects::projectDir()) / path).string();
    }
    return path;
}

const CameraShake* findShakeAsset(const std::string& path) {
    if (path.empty()) {
        return nullptr;
    }
    auto& cache = shakeCache();
    if (auto found = cache.find(path); found != cache.end()) {
        return found->second.get();
    }
    auto shake = std::make_unique<CameraShake>();
    std::string error;
    bool loaded = false;
    try {
        loaded = shake->load(path, &error);
    } catch (const json::exception& failure) {
        error = failure.what();
    }
    if (!loaded) {
        Log::print(1, "LogGame", "Camera shake: %s", error.c_str());
        cache.emplace(path, nullptr);
        return nullptr;
    }
    return cache.emplace(path, std::move(shake)).first->second.get();
}

void clearShakeCache() {
    shakeCache().clear();
}

// --- evaluation ---------------------------------------------------------------------------------------------------

float shakeLength(const CameraShake& shake) {
    if (shake.duration > 0.0f) {
        return shake.duration;
    }
    if (shake.pattern == ShakePattern::Sequence && !shake.keys.empty() && shake.keys.back().time > 0.0f) {
        return shake.keys.back().time;
    }
    return 0.0f;
}

float shakeEnvelope(const CameraShake& shake, float t, float stopTime) {
    const float in = shake.blendIn > 0.0001f ? std::min(1.0f, envelopeCurve(t / shake.blendIn)) : 1.0f;
    const float length = shakeLength(shake);
    if (length > 0.0f) {
        if (t >= length) {
            return 0.0f;
        }
        if (shake.blendOut > 0.0001f) {
            float w = std::min(in, envelopeCurve((length - t) / shake.blendOut));
            if (stopTime >= 0.0f) {
                w = std::min(w, envelopeCurve(1.0f - (t - stopTime) / shake.blendOut));
            }
            return std::max(w, 0.0f);
        }
    }
    if (stopTime >= 0.0f) {
        return shake.blendOut <= 0.0001f ? 0.0f : std::min(in, envelopeCurve(1.0f - (t - stopTime) / shake.blendOut));
    }
    return in;
}

bool ShakeInstance::finished() const {
    const float length = shakeLength(asset);
    return (length > 0.0f && elapsed >= length) || (stopTime >= 0.0f && elapsed - stopTime >= asset.blendOut);
}

float shakeChannel(std::uint32_t seed, const CameraShake& shake, float t, std::int32_t channel, float amplitude,
                   float channelFrequency) {
    const float overall = std::max(0.0f, shake.frequency);
    const std::uint32_t h = seed * 31u + std::uint32_t(channel) * 977u;
    if (shake.pattern == ShakePattern::Wave) {
        const float phase = shake.randomStart ? kTwoPi * unitRandom(h) : 0.0f;
        const float angle = kTwoPi * channelFrequency * overall * t + phase;
        return std::isfinite(angle) ? amplitude * std::sin(angle) : 0.0f; // no wave past float's range
    }
    const float u = 100.0f * unitRandom(h + 1u) + overall * channelFrequency * t;
    const std::int32_t cell = latticeIndex(u);
    float p = float(double(u) - std::floor(double(u)));
    if (!std::isfinite(p)) {
        p = 0.0f;
    }
    const std::uint32_t k = h * 7919u + 17u + std::uint32_t(cell) * 104729u;
    const float g0 = 2.0f * unitRandom(k) - 1.0f;
    const float g1 = 2.0f * unitRandom(k + 104729u) - 1.0f;
    const float a = g0 * p;
    const float b = g1 * (p - 1.0f);
    const float s = p * p * p * (p * (6.0f * p - 15.0f) + 10.0f);
    const float n = std::clamp(2.0f * (a + (b - a) * s), -1.0f, 1.0f);
    return amplitude * n;
}

ViewOffset evaluateShake(const CameraShake& shake, float t, std::uint32_t seed) {
    ViewOffset offset;
    if (shake.pattern == ShakePattern::Sequence) {
        if (shake.keys.empty()) {
            return offset;
        }
        auto offsetOf = [](const CameraShakeKey& key) {
            return ViewOffset{key.location.x, key.location.y, key.location.z, key.rotation.x,
                              key.rotation.y, key.rotation.z, key.fov};
        };
        const auto& keys = shake.keys;
        if (t <= keys.front().time) {
            offset = offsetOf(keys.front());
        } else if (t >= keys.back().time) {
            offset = offsetOf(keys.back());
        } else {
            std::size_t i = 1;
            while (i + 1 < keys.size() && keys[i].time < t) {
                ++i;
            }
            const CameraShakeKey& before = keys[i - 1];
            const CameraShakeKey& after = keys[i];
            const float p = before.time < after.time ? (t - before.time) / (after.time - before.time) : 1.0f;
            offset = offsetOf(before) * (1.0f - p) + offsetOf(after) * p;
        }
        return offset * shake.amplitude;
    }
    const float amplitudes[7] = {shake.locationAmplitude.x, shake.locationAmplitude.y, shake.locationAmplitude.z,
                                 shake.rotationAmplitude.x, shake.rotationAmplitude.y, shake.rotationAmplitude.z,
                                 shake.fovAmplitude};
    const float frequencies[7] = {shake.locationFrequency.x, shake.locationFrequency.y, shake.locationFrequency.z,
                                  shake.rotationFrequency.x, shake.rotationFrequency.y, shake.rotationFrequency.z,
                                  shake.fovFrequency};
    float values[7] = {};
    for (std::int32_t c = 0; c < 7; ++c) {
        if (amplitudes[c] != 0.0f) {
            values[c] = shakeChannel(seed, shake, t, c, amplitudes[c], frequencies[c]);
        }
    }
    offset = {values[0], values[1], values[2], values[3], values[4], values[5], values[6]};
    return offset * shake.amplitude;
}

float distanceFalloff(float d, float inner, float outer, float exponent) {
    if (d <= inner) {
        return 1.0f;
    }
    if (inner >= outer || d >= outer) {
        return 0.0f;
    }
    return std::pow(1.0f - (d - inner) / (outer - inner), std::max(0.01f, exponent));
}

} // namespace CameraSystem
