#pragma once
/// Asset kinds: which extensions a kind owns, how a browser shows it, how a new asset of the kind is made. One
/// process-wide list, built-in table first, then the kinds other subsystems register. Main thread only; the list has
/// no lock (the details job never reads it).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace AssetRegistry {

/// Writes the first content of a new asset file (the path carries the kind's first extension); false with the reason
/// in the error text (which may be null).
using NewFileMaker = std::function<bool(const std::string&, std::string*)>;
/// The host's callback that a registering subsystem stores with its kinds; the registry never calls it.
using HostCallback = std::function<bool(const std::string&)>;

struct AssetType {
    std::string name; ///< unique, compared with ASCII letters lower-cased
    std::vector<std::string> extensions; ///< lower-cased with "."; the first is that of new files
    uint32_t color = 0xff9a9a9a; ///< alpha in the highest byte; 0 in a registration keeps the old colour
    std::string icon = "Box";
    std::string category = "Miscellaneous";
    std::string description;
    HostCallback hostCallback;
    NewFileMaker newFile;
    std::string newName; ///< default name of a new asset, without extension
    bool builtin = false;

    AssetType() = default;
    /// A kind of the built-in kind: `builtin` true, no host callback, no default name.
    AssetType(std::string name, std::vector<std::string> extensions, uint32_t color, std::string icon,
              std::string category, std::string description, NewFileMaker newFile);
};

/// The list of kinds, made with the built-in table on first use.
std::vector<AssetType>& types();
/// A new vector with the eighteen built-in kinds.
std::vector<AssetType> builtinTypes();
/// Puts the built-in table back; registrations are lost.
void resetTypes();
AssetType* findType(const std::string& name);
const AssetType* typeForExtension(const std::string& extension);
std::string normalizeExtension(const std::string& extension);
bool isGltfExtension(const std::string& extension);
/// Merges into the kind of the same name or appends; the result stays valid until the next kind is appended.
AssetType* registerType(const AssetType& kind);
AssetType* registerSimpleType(const std::string& name, const std::vector<std::string>& extensions, uint32_t color,
                              const std::string& icon, HostCallback hostCallback, NewFileMaker newFile);

} // namespace AssetRegistry
