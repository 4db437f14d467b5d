#pragma once
/// A landscape's GPU side: its render chunks (meshes of `chunkQuads` cells a side, with levels of detail whose
/// borders are locked so that neighbours at different levels meet without cracks), its paint-weight textures (one
/// for layers 1..4, a second for layers 5..8 while they are in use) and the automatic painting of unpainted ground
/// from a colour map.
///
/// `rebuildChunks` and `releaseChunks` make and free GL objects: they run on the thread that owns the GL context,
/// and the landscape is not locked. The painting functions are pure and run anywhere.

#include <glm/vec3.hpp>

#include <cstdint>
#include <vector>

struct LandscapeComponent;
struct SceneHooks;

namespace Landscape {

/// Rebuilds the chunks flagged 1 (and those flagged 2 when `full`): a full rebuild makes levels of detail and
/// leaves the chunk at 0, a quick one uploads level 0 alone and leaves it at 2. Then uploads the weight textures
/// when they are marked. Nothing without heights; a chunk list that does not match the layout is laid out anew.
void rebuildChunks(LandscapeComponent& landscape, bool full);

/// Drops the chunk meshes and deletes the weight textures (the flags stay; the next rebuild lays the list out anew).
void releaseChunks(LandscapeComponent& landscape);

/// Paints the part of each sample's weight that its layers leave unpainted (when more than 2 of 255 are left)
/// from the colour under it: the layers whose tint (normalised colour, and brightness) is nearest share it. `grid`
/// holds gridSize² linear colours, row by row; `tints` one colour per layer. The result is a new copy of `weights`;
/// the landscape is not changed. The copy is returned unpainted when the grid or the weights do not fit.
std::vector<std::uint8_t> weightsFromColorMap(const LandscapeComponent& landscape, const std::vector<glm::vec3>& grid,
                                              int gridSize, const std::vector<glm::vec3>& tints);
/// The same over `layerCount` layers (at most 8): layers 5..8 come back in `bytes2` (a copy of `weights2`, or
/// zeros when it does not fit the grid).
std::vector<std::uint8_t> weightsFromColorMapWide(const LandscapeComponent& landscape,
                                                  const std::vector<glm::vec3>& grid, int gridSize,
                                                  const std::vector<glm::vec3>& tints, int layerCount,
                                                  std::vector<std::uint8_t>& bytes2);

/// Puts `releaseChunks` into the scene's landscape hooks (actors destroyed, scenes cleared). Start-up.
void registerChunkHooks(SceneHooks& hooks);

} // namespace Landscape
