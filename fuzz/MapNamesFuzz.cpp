// Fuzzes the island map's place-name file: the input is the whole text of a "map_locations.json". Whatever it
// holds, every place kept has a name without lower-case ASCII letters, finite numbers, and a successful read is
// sorted largest radius first.

#include "game/ui/PlaceNames.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<tavrok::MapLocation> places;
    std::string error;
    bool ok = tavrok::parseMapLocations(std::string_view(reinterpret_cast<const char*>(data), size), places, error);
    if (ok != error.empty())
        std::abort();
    for (size_t i = 0; i < places.size(); ++i) {
        const tavrok::MapLocation& place = places[i];
        if (place.name.empty() || !std::isfinite(place.x) || !std::isfinite(place.z) || !std::isfinite(place.radius))
            std::abort();
        for (char c : place.name)
            if (c >= 'a' && c <= 'z')
                std::abort();
        if (ok && i > 0 && places[i - 1].radius < place.radius)
            std::abort();
    }
    return 0;
}
