#pragma once
/// The two records that tie actors to Schematic classes. `SchematicComponent` marks an actor made from a class;
/// `SchematicPartComponent` marks every further entity that belongs to such an actor: one made from the class's
/// component list, or one its Construction Script made. The Schematic runtime writes, reads and copies them through
/// the scene's `schematic` hook.

#include <cstdint>
#include <string>

struct SchematicComponent {
    std::string file; ///< the class path the class store knows the class by
    std::uint64_t revision = 0; ///< the class's revision when the actor was made; 0 for a copy not made from it
};

struct SchematicPartComponent {
    std::uint64_t owner = 0; ///< the uid of the Schematic actor; 0 when none is named
    std::string component; ///< the class component entry's name, or a constructed entity's own name
    bool constructed = false; ///< made by the Construction Script rather than from the component list
};
