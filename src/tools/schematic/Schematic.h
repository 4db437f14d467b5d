#pragma once
/// The vocabulary the Schematic runtime shares: the component kinds a Schematic class offers and the default
/// record of each, the entity keys that belong to an actor as a whole, the transform's JSON form, file stamps, the
/// process-wide store of loaded classes, and the word test of the class search. Main thread only.

#include <nlohmann/json_fwd.hpp>

#include <glm/vec3.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Schematic {

struct Class;

/// A file and its stamp when a class was loaded.
struct FileStamp {
    std::string path; ///< as the class or its asset names it
    std::int64_t stamp = -1;
};

/// A loaded class and the stamps of its file and of each Schematic ancestor's file, nearest first.
struct ClassCacheEntry {
    std::shared_ptr<Class> cls;
    std::vector<FileStamp> stamps;
};

/// The 13 component kind names, "Scene" first.
const std::vector<std::string>& componentKinds();
/// The entity keys of an actor as a whole (identity, placement, grouping, partition, class records).
const std::set<std::string>& actorKeys();
/// The record without its actor-level keys: its components' data. Throws the JSON library's type error for a
/// value that is not an object.
nlohmann::json stripActorKeys(nlohmann::json record);
/// {"position": [...], "rotation": [...], "scale": [...]}.
nlohmann::json transformJson(const glm::vec3& position, const glm::vec3& rotation, const glm::vec3& scale);
/// The last-write time count of the script path's file XOR its size (every bit set when the size cannot be read);
/// -1 when the time cannot be read.
std::int64_t stampFile(const std::string& path);

/// Loaded classes by class path, exactly as the loader was given it.
std::map<std::string, ClassCacheEntry>& classCache();
void clearClassCache();

/// Whether every non-empty word occurs in the ASCII-lower-cased text (words are taken as given).
bool matchesWords(const std::vector<std::string>& words, const char* text, std::size_t length);

/// The record a fresh actor with just the kind's components writes, without "uid", "name" and "transform"; built
/// once per kind name in a scratch scene. Unknown names (and "Scene") give an empty object.
nlohmann::json defaultComponentJson(const std::string& kind);
/// The kinds (except "Scene") whose default record's keys all appear in the record, in list order.
std::vector<std::string> componentKindsOf(const nlohmann::json& record);

} // namespace Schematic
