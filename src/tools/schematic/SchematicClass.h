#pragma once
/// Schematic classes loaded by path: read once, inheritance resolved, the effective component list and its
/// revision derived, and kept in the process-wide class store, checked against the stamps of the class file and of
/// every Schematic ancestor's file on each request. A loaded class never changes; a newer load replaces the store's
/// reference and leaves holders of the older object untouched. Main thread only.

#include "script/graph/GraphModel.h"
#include "tools/schematic/Schematic.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Schematic {

struct Class {
    std::string path; ///< the path it was loaded by, as given
    KGraph::Asset asset; ///< with its inheritance resolved
    std::vector<KGraph::Component> components; ///< inherited entries with overrides, then its own; a root first
    std::uint64_t revision = 1; ///< fingerprint of `components`; never 0
    std::string inheritanceError; ///< the resolution's first message; empty when the chain is sound

    Class(const KGraph::Asset& read, const std::string& classPath);
};

/// The fingerprint of a component list: FNV-1a (seed 0x14650fb0739d0383) of the compact JSON of
/// [[name, parent, actor], ...]; 0 becomes 1.
std::uint64_t componentsRevision(const std::vector<KGraph::Component>& components);

/// The class at a script path, from the store when no recorded file changed. Null with "cannot read " + path +
/// ": " + the reason (a path outside the project, its plugins, the engine and game folders included), or path +
/// " is not a Schematic class". A class whose parent chain is broken loads, and its inheritance error goes to
/// `error` on every request.
std::shared_ptr<Class> loadClass(const std::string& path, std::string* error = nullptr);
/// Whether the class at the path is called `name`, derives from a class of that path or name, or is based on the
/// engine class of that name.
bool classIsA(const std::string& classPath, const std::string& name);
/// classIsA, except that an empty name is false and the class's own path is true without loading.
bool isA(const std::string& classPath, const std::string& name);

} // namespace Schematic
