#pragma once
/// Which strings name asset files, and finding such strings in Lua source and
/// in JSON documents. A reference is recognised by its text alone (the file
/// extension it ends with); nothing here looks at the disk. Also the list of a
/// project's content folders. Pure functions; any thread; nothing throws.

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <set>
#include <string>
#include <string_view>

namespace Content {

/// An ordered set of reference texts (byte order, no duplicates).
using ReferenceSet = std::set<std::string>;

/// The extensions of asset files, lower case with their dot.
extern const std::array<std::string_view, 42> assetExtensions;

/// The folders of a project under which its content lies, in look-up order.
extern const std::array<std::string_view, 16> searchFolders;

/// True when `text` names an asset file: 5 to 260 bytes, no line feed, and
/// (ASCII case folded) ending in one of assetExtensions while longer than it.
bool hasAssetExtension(std::string_view text);

/// The entry other subsystems ask: exactly hasAssetExtension.
bool isAssetReference(std::string_view text);

/// True when `path` is longer than `extension` and its tail, lower-cased,
/// equals `extension` (which the caller passes in lower case).
bool hasExtension(std::string_view path, std::string_view extension);

/// Inserts every closed quoted literal of a Lua text that names an asset file.
/// Escapes drop the backslash; a line feed ends (and drops) a literal.
void scanQuotedStrings(std::string_view text, ReferenceSet& references);

/// Inserts every string value anywhere in `value` that names an asset file
/// (member names are never offered).
void collectJsonReferences(const nlohmann::json& value, ReferenceSet& references);

} // namespace Content
