#pragma once
/// The four Schematic asset kinds (classes, interfaces, function and macro libraries) in the asset registry, and
/// the content of a new Schematic class, which depends on whether its parent is an engine base class or another
/// Schematic class.

#include "script/graph/GraphModel.h"
#include "tools/registry/AssetTypes.h"

#include <string>

namespace Schematic {

/// Registers the four kinds in their fixed order, each with its own copy of the open callback.
void registerAssetTypes(const AssetRegistry::HostCallback& open);
/// Builds and registers one kind record of the shared colour, icon and category.
void registerKind(const AssetRegistry::HostCallback& open, const std::string& name, const std::string& extension,
                  const std::string& description, const std::string& newName, AssetRegistry::NewFileMaker maker);
/// Writes a new class named after the file's stem; false with "cannot write " + path.
bool makeClassFile(const std::string& path, const std::string& parent, std::string* error);
/// A new class: an engine base parent ("Actor" for an empty one) gives that class's one root component; another
/// Schematic class as parent gives no components, an empty Event Graph and a Construction Script that calls the
/// parent's first.
KGraph::Asset newClassAsset(const std::string& name, const std::string& parent);

} // namespace Schematic
