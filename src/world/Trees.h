#pragma once
/// The procedural tree species that painted foliage places: each a bark mesh with levels of detail, a leaf-card
/// mesh, their two materials, how much light the leaves let through and the tree's height at scale 1. A foliage
/// instance's species is an index into `builtInTrees`.
///
/// The list is made on first use and kept for the rest of the run; `Trees::releaseAll` (Landscape.h) frees it.
/// Main thread (the meshes are GL objects).

#include "assets/material/Material.h"

#include <memory>
#include <string>
#include <vector>

class Mesh;

namespace Trees {

struct Species {
    std::string name;
    std::shared_ptr<Mesh> bark; ///< with levels of detail
    std::shared_ptr<Mesh> leaves; ///< leaf cards
    Material barkMaterial;
    Material leafMaterial;
    float leafTranslucency = 0.0f;
    float height = 0.0f; ///< metres at scale 1
};

/// The species list. No tree generator is part of this build yet, so the list is empty and every foliage
/// instance names a species that does not exist (renderers skip those).
const std::vector<Species>& builtInTrees();

/// A tree's LOD from its distance (metres), its scale and the LOD scale: distance / max(0.1, scale x LOD scale)
/// below 28 gives 0, below 65 gives 1, else 2 (also for NaN).
int lodFor(float distance, float scale, float lodScale);

} // namespace Trees
