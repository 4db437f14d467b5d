#pragma once
/// The registry of gameplay definitions: items, loot tables, abilities and effects found by id among those
/// scripts defined during play, those read from the project's content folder and the built-ins, in that order.
///
/// A file is looked for the first time its id is asked for: under the content root as "<Folder>/<id><ext>", then
/// "Content/<Folder>/<id><ext>" (and first as "<id>" itself when the id has an extension). What was read is kept
/// under the requested id; an id with no usable file is remembered, so later lookups touch no file. Ids that
/// would leave the content root (a ".." component, a root, a ':') are never looked for on disk.
///
/// The tables are process-wide and belong to the game thread: lookups, defines and clears come from it, and a
/// returned pointer stays valid until its table is emptied (the end of play, a new content root) or, for a
/// script-made definition, until that id is defined again. Only the first-use making of the built-in tables is
/// safe from any thread.

#include "scene/gameplay/data/Abilities.h"
#include "scene/gameplay/data/Effects.h"
#include "scene/gameplay/data/Items.h"
#include "scene/gameplay/data/Loot.h"

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <functional>
#include <string>

namespace GameFramework {

const ItemDef* findItem(const std::string& id);
const LootTable* findLootTable(const std::string& id);
const AbilityDef* findAbility(const std::string& id);
const EffectDef* findEffect(const std::string& id);

/// Stores a script-made definition under its id, replacing one of the same id; an empty id is ignored. An item
/// without a name takes its id as its name.
void defineItem(const ItemDef& item);
void defineLootTable(const LootTable& table);
void defineAbility(const AbilityDef& ability);
void defineEffect(const EffectDef& effect);

/// Finds the file of `id` in `folder` with the extension `extension` (".keffect") and parses it, comments
/// allowed, into `document`. False without a log line when no candidate is a file (or the id may not name one);
/// false with the Error line "<path> is not valid JSON" when the first file found does not parse.
bool readDefinitionFile(const std::string& id, const std::string& folder, const std::string& extension,
                        nlohmann::json& document);

/// Sets the folder definition files are looked for under (UTF-8). A different folder forgets what was read.
void setContentRoot(const std::string& folder);
const std::string& contentRoot();
/// Forgets the definitions read from files and the ids without a file; with `alsoScriptMade`, also every
/// script-made definition and build piece. The built-ins stay.
void clearDefinitions(bool alsoScriptMade);

/// The file access of the registry, replaceable so that tests can watch it. Unset members use the file system.
struct DefinitionFileAccess {
    /// Whether the path, following links, is a regular file.
    std::function<bool(const std::filesystem::path&)> isRegularFile;
    /// Reads the whole file byte for byte; false when it cannot be read.
    std::function<bool(const std::filesystem::path&, std::string& bytes)> readAll;
};
/// Replaces the registry's file access (game thread; an empty one restores the file system's).
void setDefinitionFileAccess(DefinitionFileAccess access);

/// Whether an id may name a file under the content root: not empty, no ".." component ("\" counts as a
/// separator here), no leading separator and no ':'.
bool isContainedId(const std::string& id);

} // namespace GameFramework
