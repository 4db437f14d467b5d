// The Schematic runtime's shared vocabulary: kinds, actor keys, transforms, stamps, the class store and the word
// test of the search.

#include "tools/schematic/Schematic.h"
#include "tools/schematic/SchematicClass.h"

#include "script/ScriptSystem.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <filesystem>
#include <system_error>

namespace Schematic {

const std::vector<std::string>& componentKinds() {
    static const std::vector<std::string> kinds = {
        "Scene",       "Static Mesh",    "Skeletal Mesh",   "Point Light", "Spot Light",   "Rect Light",  "Camera",
        "Trigger Volume", "Sound",       "Particle System", "Decal",       "Physics Body", "Interactable"};
    return kinds;
}

const std::set<std::string>& actorKeys() {
    static const std::set<std::string> keys = {
        "uid",        "name",           "transform", "attach",        "group",    "lockMovement", "editorLayers",
        "spatiallyLoaded", "dataLayers", "levelInstance", "schematic", "schematicPart", "prefab"};
    return keys;
}

nlohmann::json stripActorKeys(nlohmann::json record) {
    for (const std::string& key : actorKeys()) record.erase(key);
    return record;
}

nlohmann::json transformJson(const glm::vec3& position, const glm::vec3& rotation, const glm::vec3& scale) {
    const auto triple = [](const glm::vec3& v) {
        return nlohmann::json::array({static_cast<double>(v.x), static_cast<double>(v.y), static_cast<double>(v.z)});
    };
    return {{"position", triple(position)}, {"rotation", triple(rotation)}, {"scale", triple(scale)}};
}

std::int64_t stampFile(const std::string& path) {
    namespace fs = std::filesystem;
    const fs::path file = ScriptSystem::resolvePath(path);
    std::error_code error;
    const fs::file_time_type written = fs::last_write_time(file, error);
    if (error) return -1;
    const std::uintmax_t size = fs::file_size(file, error);
    const std::uint64_t sizeBits = error ? ~std::uint64_t{0} : static_cast<std::uint64_t>(size);
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(written.time_since_epoch().count()) ^ sizeBits);
}

std::map<std::string, ClassCacheEntry>& classCache() {
    static std::map<std::string, ClassCacheEntry> cache;
    return cache;
}

void clearClassCache() {
    classCache().clear();
}

bool matchesWords(const std::vector<std::string>& words, const char* text, std::size_t length) {
    std::string lower(text, length);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const std::string& word : words) {
        if (word.empty()) continue;
        if (lower.empty() || lower.find(word) == std::string::npos) return false;
    }
    return true;
}

} // namespace Schematic
