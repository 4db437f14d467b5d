// The registry of gameplay definitions.
//
// Each of the four kinds (items, loot tables, abilities, effects) has three tables keyed by id: what scripts
// defined during play, what was read from files, and the built-ins, made on the kind's first lookup. A lookup
// searches them in that order, and between the loaded table and the built-ins it looks for a file once per id:
// the first candidate path that is a regular file is read and parsed (comments allowed), and whatever happens
// to it, the id is not searched for again until the loaded tables are emptied. A file the reader refuses is
// logged once, as "<Folder>/<id>: <reason>"; the built-in of that id, if any, is then what the lookup gives.
//
// Ids come from level files, scripts and the network, so an id that could name a path outside the content
// root (a ".." component, a root, a drive-like ':') is never joined with it: the lookup goes on to the
// built-ins without touching the disk and without a log line.
//
// Everything runs on the game thread except the making of the built-in tables, which a function-local static
// guards; records live in node-based maps, so a returned pointer survives later inserts.

#include "scene/gameplay/data/Definitions.h"

#include "scene/gameplay/data/DefinitionJson.h"
#include "scene/gameplay/data/Pieces.h"

#include "core/JsonParse.h"
#include "core/Log.h"
#include "files/pak/Pak.h"

#include <nlohmann/json.hpp>

#include <map>
#include <set>

using nlohmann::json;

namespace GameFramework {
namespace {

/// Largest definition file read (a definition is a few kilobytes; this only keeps a stray file from being read
/// whole).
constexpr std::uint64_t kMaxDefinitionBytes = std::uint64_t(16) << 20;

template <typename R> struct Kind {
    const char* folder;
    const char* extension;
    bool (*read)(const json&, R&, std::string*);
    void (*makeBuiltins)(std::map<std::string, R>&);
    std::map<std::string, R> scriptMade;
    std::map<std::string, R> loaded;

    /// The built-in table, made on first use (safe from any thread).
    const std::map<std::string, R>& builtins() const {
        static const std::map<std::string, R> table = [this] {
            std::map<std::string, R> made;
            makeBuiltins(made);
            return made;
        }();
        return table;
    }
};

struct Registry {
    Kind<ItemDef> items{"Items", ".kitem", readItem, builtinItems, {}, {}};
    Kind<LootTable> lootTables{"Loot", ".kloot", readLootTable, builtinLootTables, {}, {}};
    Kind<AbilityDef> abilities{"Abilities", ".kability", readAbility, builtinAbilities, {}, {}};
    Kind<EffectDef> effects{"Effects", ".keffect", readEffect, builtinEffects, {}, {}};
    std::set<std::string> notFound; ///< "<Folder>/<id>" of ids without a usable file
    std::string contentRoot;
    DefinitionFileAccess files;
};

Registry& registry() {
    static Registry state;
    return state;
}

bool isRegularFile(const std::filesystem::path& path) {
    const DefinitionFileAccess& files = registry().files;
    if (files.isRegularFile) {
        return files.isRegularFile(path);
    }
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

bool readAll(const std::filesystem::path& path, std::string& bytes) {
    const DefinitionFileAccess& files = registry().files;
    if (files.readAll) {
        return files.readAll(path, bytes);
    }
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    return !error && size <= kMaxDefinitionBytes && Pak::readLooseFile(pathToUtf8(path), bytes) &&
           bytes.size() <= kMaxDefinitionBytes;
}

template <typename R> const R* findIn(Kind<R>& kind, const std::string& id) {
    const std::map<std::string, R>& builtins = kind.builtins();
    if (id.empty()) {
        return nullptr;
    }
    if (const auto found = kind.scriptMade.find(id); found != kind.scriptMade.end()) {
        return &found->second;
    }
    if (const auto found = kind.loaded.find(id); found != kind.loaded.end()) {
        return &found->second;
    }
    Registry& state = registry();
    std::string key = std::string(kind.folder) + "/" + id;
    if (!state.notFound.contains(key)) {
        json document;
        if (readDefinitionFile(id, kind.folder, kind.extension, document)) {
            R record;
            std::string reason;
            if (kind.read(document, record, &reason)) {
                if (record.id.empty()) {
                    record.id = pathToUtf8(pathFromUtf8(id).stem());
                }
                return &kind.loaded.emplace(id, std::move(record)).first->second;
            }
            Log::print(2, "LogGame", "%s/%s: %s", kind.folder, id.c_str(), reason.c_str());
        }
        state.notFound.insert(std::move(key));
    }
    const auto builtin = builtins.find(id);
    return builtin == builtins.end() ? nullptr : &builtin->second;
}

template <typename R> void defineIn(Kind<R>& kind, const R& record) {
    if (!record.id.empty()) {
        kind.scriptMade[record.id] = record;
    }
}

} // namespace

const ItemDef* findItem(const std::string& id) {
    return findIn(registry().items, id);
}

const LootTable* findLootTable(const std::string& id) {
    return findIn(registry().lootTables, id);
}

const AbilityDef* findAbility(const std::string& id) {
    return findIn(registry().abilities, id);
}

const EffectDef* findEffect(const std::string& id) {
    return findIn(registry().effects, id);
}

void defineItem(const ItemDef& item) {
    if (!item.id.empty()) {
        addBuiltinItem(registry().items.scriptMade, item);
    }
}

void defineLootTable(const LootTable& table) {
    defineIn(registry().lootTables, table);
}

void defineAbility(const AbilityDef& ability) {
    defineIn(registry().abilities, ability);
}

void defineEffect(const EffectDef& effect) {
    defineIn(registry().effects, effect);
}

bool isContainedId(const std::string& id) {
    if (id.empty() || id.front() == '/' || id.front() == '\\' || id.find(':') != std::string::npos ||
        id.find('\0') != std::string::npos) {
        return false;
    }
    std::size_t start = 0;
    while (start <= id.size()) {
        const std::size_t end = std::min(id.find_first_of("/\\", start), id.size());
        if (id.compare(start, end - start, "..") == 0) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

bool readDefinitionFile(const std::string& id, const std::string& folder, const std::string& extension,
                        json& document) {
    if (!isContainedId(id)) {
        return false;
    }
    namespace fs = std::filesystem;
    const fs::path root = pathFromUtf8(registry().contentRoot);
    const fs::path named = pathFromUtf8(id);
    const fs::path withExtension = pathFromUtf8(id + extension);
    std::vector<fs::path> candidates;
    const std::string last = pathToUtf8(named.filename());
    if (last.find('.', 1) != std::string::npos) {
        candidates.push_back(root / named);
    }
    candidates.push_back(root / pathFromUtf8(folder) / withExtension);
    candidates.push_back(root / "Content" / pathFromUtf8(folder) / withExtension);
    for (const fs::path& candidate : candidates) {
        if (!isRegularFile(candidate)) {
            continue;
        }
        std::string bytes;
        std::string error;
        if (readAll(candidate, bytes) && Json::parse(bytes, document, error, Json::Comments::Skipped)) {
            return true;
        }
        Log::print(2, "LogGame", "%s is not valid JSON", pathToUtf8(candidate).c_str());
        return false;
    }
    return false;
}

void setContentRoot(const std::string& folder) {
    if (folder == registry().contentRoot) {
        return;
    }
    registry().contentRoot = folder;
    clearDefinitions(false);
}

const std::string& contentRoot() {
    return registry().contentRoot;
}

void clearDefinitions(bool alsoScriptMade) {
    Registry& state = registry();
    state.items.loaded.clear();
    state.lootTables.loaded.clear();
    state.abilities.loaded.clear();
    state.effects.loaded.clear();
    state.notFound.clear();
    if (alsoScriptMade) {
        state.items.scriptMade.clear();
        state.lootTables.scriptMade.clear();
        state.abilities.scriptMade.clear();
        state.effects.scriptMade.clear();
        clearDefinedPieces();
    }
}

void setDefinitionFileAccess(DefinitionFileAccess access) {
    registry().files = std::move(access);
}

} // namespace GameFramework
