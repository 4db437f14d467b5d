#include "game/ui/PlaceNames.h"

#include "core/Files.h"
#include "core/JsonParse.h"
#include "core/Log.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace tavrok {

MapLocationList mapLocations;

namespace {

/// Largest place file read (far above any island's list).
constexpr uint64_t kMaxPlaceFileBytes = uint64_t(16) << 20;

/// A number member, or `fallback` when absent; false when present but not a number.
bool numberOf(const nlohmann::json& place, const char* key, float fallback, float& value) {
    auto it = place.find(key);
    if (it == place.end()) {
        value = fallback;
        return true;
    }
    if (!it->is_number())
        return false;
    value = it->get<float>();
    return true;
}

std::string upperAscii(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

/// Appends one place; false with `error` when it is malformed.
bool readPlace(const nlohmann::json& place, size_t index, std::vector<MapLocation>& places, std::string& error) {
    std::string where = "place " + std::to_string(index) + ": ";
    if (!place.is_object()) {
        error = where + "not an object";
        return false;
    }
    MapLocation location;
    auto name = place.find("name");
    if (name != place.end()) {
        if (!name->is_string()) {
            error = where + "\"name\" is not a string";
            return false;
        }
        location.name = upperAscii(name->get<std::string>());
    }
    const char* keys[3] = {"x", "z", "radius"};
    float* fields[3] = {&location.x, &location.z, &location.radius};
    const float fallbacks[3] = {0.0f, 0.0f, 60.0f};
    bool finite = true;
    for (int i = 0; i < 3; ++i) {
        if (!numberOf(place, keys[i], fallbacks[i], *fields[i])) {
            error = where + "\"" + keys[i] + "\" is not a number";
            return false;
        }
        finite = finite && std::isfinite(*fields[i]);
    }
    if (!location.name.empty() && finite)
        places.push_back(std::move(location));
    return true;
}

} // namespace

std::string mapLocationsPath(const std::string& assetRoot) { return assetRoot + "/tavrok/map_locations.json"; }

bool parseMapLocations(std::string_view text, std::vector<MapLocation>& places, std::string& error) {
    nlohmann::json document;
    if (!Json::parse(text, document, error))
        return false;
    if (!document.is_object() || !document.contains("locations")) {
        error = "the root holds no \"locations\"";
        return false;
    }
    const nlohmann::json& locations = document["locations"];
    size_t index = 0;
    if (locations.is_array() || locations.is_object()) {
        for (const nlohmann::json& place : locations)
            if (!readPlace(place, index++, places, error))
                return false;
    } else if (!locations.is_null()) {
        if (!readPlace(locations, 0, places, error))
            return false;
    }
    std::sort(places.begin(), places.end(),
              [](const MapLocation& a, const MapLocation& b) { return a.radius > b.radius; });
    return true;
}

void readMapLocations(MapLocationList& list, const std::string& path) {
    if (list.read)
        return;
    list.read = true;
    std::string text;
    bool tooLarge = false;
    if (!Files::readRegularFile(path, text, kMaxPlaceFileBytes, &tooLarge)) {
        if (tooLarge)
            Log::print(1, "LogGame", "map_locations.json: %s", "the file is larger than 16 MiB");
        return;
    }
    std::string error;
    if (!parseMapLocations(text, list.places, error))
        Log::print(1, "LogGame", "map_locations.json: %s", error.c_str());
}

} // namespace tavrok
