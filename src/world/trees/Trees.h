#pragma once
/// The built-in procedural tree species and the brushes that paint them onto a landscape.
///
/// Three species, in the order that saved foliage refers to them by index: 0 "Oak", 1 "Pine", 2 "Birch". Each is
/// grown from a fixed seed the first time the list is asked for (bark mesh with levels of detail, leaf-card mesh
/// with three card levels, painted bark and card textures) and kept until `releaseAll`; the next call grows the
/// same species again. Growing uploads meshes and textures, so the list, `indexOf` and `releaseAll` run on the
/// thread that owns the GL context; the list has no lock. Meshes handed out stay valid while their holders keep
/// them; texture names handed out are dead after `releaseAll`.

#include "assets/material/Material.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Mesh;
struct FoliageComponent;
struct LandscapeComponent;
struct SceneHooks;

namespace Trees {

/// One species. Moved into the list, never copied: it owns its materials and shares its meshes.
struct Species {
    Species() = default;
    Species(Species&&) = default;
    Species& operator=(Species&&) = default;
    Species(const Species&) = delete;
    Species& operator=(const Species&) = delete;

    std::string name;
    std::shared_ptr<Mesh> bark; ///< "Bark", with simplified levels of detail
    std::shared_ptr<Mesh> leaves; ///< "Leaves", three card levels
    Material barkMaterial; ///< its base-colour texture is the bark texture
    Material leafMaterial; ///< its base-colour texture is the alpha-cut card texture (cutoff 0.5 in the renderers)
    float height = 8.0f; ///< metres at scale 1, for culling
    float trunkRadius = 0.25f; ///< metres at scale 1, for tree colliders
    float translucency = 0.5f; ///< light passing through the leaf cards, 0..1
};
/// The tree generator's name for the same record.
using Params = Species;

/// The species list, grown first when it is empty. Main thread.
const std::vector<Species>& builtInTrees();

/// The index of the species named exactly `name`, or 4294967295 when there is none. May grow the list.
std::uint32_t indexOf(const std::string& name);

/// A tree's level of detail: distance / max(0.1, scale x lodScale) below 28 gives 0, below 65 gives 1, else 2
/// (also for NaN).
int lodFor(float distance, float scale, float lodScale);

/// Destroys the species (each mesh goes with its last holder) and deletes every texture the tree painters made.
void releaseAll();

/// Scatters trees of one species over a disc of a landscape: about `density` trees per 100 m² tried, each kept 2 m
/// from the landscape's edges, off slopes steeper than `maxSlope` (metres of rise per metre) and 4 m from other trees
/// (3.2 m when painting the pine). `origin` is the world position of the landscape's centre, `centre` the brush's;
/// `state` is the brush's random stream, advanced by the call. At most 1,000,000 attempts a call; a radius or
/// density that is not a finite number makes none. Returns the number added; raises the foliage's revision when
/// any was.
int paintTrees(FoliageComponent& foliage, const LandscapeComponent& landscape, const glm::vec3& origin,
               const glm::vec3& centre, float radius, float density, int species, std::uint32_t& state,
               float maxSlope);

/// Removes the trees closer than `radius` to `centre` in the ground plane (the others keep their order). Returns
/// the number removed; raises the foliage's revision when any was.
int eraseTrees(FoliageComponent& foliage, const glm::vec3& centre, float radius);

/// Puts `releaseAll` into the scene's cache release. Start-up, before any scene is used.
void registerSceneHooks(SceneHooks& hooks);

} // namespace Trees
