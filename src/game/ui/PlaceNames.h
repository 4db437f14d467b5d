#pragma once
/// The island's place names for the full-screen map: the list read once per
/// process from "/tavrok/map_locations.json" under the asset root, largest
/// place first. The reading and the list belong to the main thread; the list
/// is filled once and then only read, and lives until the process ends.
///
/// The file: {"locations": [{"name": "Harbour", "x": 10, "z": -20, "radius": 80}, ...]}
/// ("locations" may also be an object whose member values are the places, in
/// key order, or null for none). A place without a name is skipped, as is one
/// whose "x", "z" or "radius" is not a finite number of metres. Any other
/// fault ends the reading with one warning; the places before it stay.

#include <string>
#include <string_view>
#include <vector>

namespace tavrok {

/// One named place of the island.
struct MapLocation {
    std::string name;    ///< upper case (ASCII letters only; other bytes kept)
    float x = 0;         ///< world x of the centre, metres
    float z = 0;         ///< world z of the centre, metres
    float radius = 60;   ///< size, metres: sets the label's size and priority
};

/// The process's place names and whether the file has been read.
struct MapLocationList {
    std::vector<MapLocation> places;
    bool read = false;
};

/// The one list of the process.
extern MapLocationList mapLocations;

/// The place file's path under an asset root.
std::string mapLocationsPath(const std::string& assetRoot);

/// Reads the places of a JSON text into `places` (appending), upper-casing
/// their names, and sorts them largest radius first. On a fault returns false
/// with `error` saying what is wrong; the places appended before the fault
/// stay, unsorted.
bool parseMapLocations(std::string_view text, std::vector<MapLocation>& places, std::string& error);

/// Reads the file into the list unless it was read before (the flag is set
/// first, whatever the outcome). A missing file leaves the list empty without
/// a message; a faulty one logs "map_locations.json: <what is wrong>" as a
/// warning in "LogGame" and keeps the places before the fault.
void readMapLocations(MapLocationList& list, const std::string& path);

} // namespace tavrok
