#pragma once
/// A streamed landscape: one large landscape cut into a square grid of pieces that world partition loads and
/// unloads like other actors. The owner actor carries `LandscapeStreamComponent` (the grid's shape, the look and
/// edit-layer headers every piece shares, and the distant grid: a coarse copy of the whole landscape drawn where
/// pieces are not loaded); each piece is an ordinary landscape actor with a `LandscapePieceComponent`
/// (scene/LandscapeComponents.h); the distant mesh's own transient actor carries `LandscapeDistantComponent`.
///
/// Neighbouring pieces share their border samples, so the whole landscape has pieces x pieceQuads + 1 samples a
/// side; distant point (i, j) lies on sample (i, j) x pieceQuads / distantStep of the whole landscape. Main thread,
/// with the landscape's scene.

#include <nlohmann/json_fwd.hpp>

#include "ecs/Entity.h"
#include "scene/LandscapeComponents.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class ModelAsset;
class Scene;

/// The owner of a streamed landscape ("landscapeStream" in level files).
struct LandscapeStreamComponent {
    std::int32_t pieces = 2; ///< pieces along one side, 1..256
    std::int32_t pieceQuads = 128; ///< quads along one side of a piece, 2..1024
    float pieceSize = 128.0f; ///< metres along one side of a piece
    LandscapeComponent look; ///< the shared look and the outline (resolution, size); its grids stay empty
    LandscapeLayersComponent layers; ///< the shared edit-layer headers (their arrays stay empty)
    std::int32_t distantStep = 8; ///< distant quads along one side of a piece; divides pieceQuads
    std::vector<float> distantHeights; ///< (pieces x distantStep + 1)² heights, rows along z; or empty
    std::vector<std::uint8_t> distantWeights; ///< 4 bytes per distant point (paint layers 0..3)
    // Run-time state (never stored).
    bool distantDirty = true; ///< the distant grid changed since the distant mesh was built
    entt::entity distantActor = entt::null; ///< the actor that shows the distant mesh
    std::shared_ptr<ModelAsset> distantModel; ///< the model holding the distant mesh
    std::vector<std::uint8_t> loadedPieces; ///< per piece (z x pieces + x), 1 when loaded at the last build
    std::uint64_t lookFingerprint = 0; ///< the look signature last handed to the pieces
};

/// The actor that shows a streamed landscape's distant mesh (transient, never stored).
struct LandscapeDistantComponent {
    std::uint64_t owner = 0; ///< uid of the owner actor
};

namespace Landscape {

/// The most points a side of a distant grid read from a file: with pieces x distantStep above 4096 the step falls
/// back to `defaultDistantStep`.
constexpr std::int32_t kMostDistantQuads = 4096;

/// The first of 8, 4, 2, 3, 5 that divides `pieceQuads`, else 1.
std::int32_t defaultDistantStep(std::int32_t pieceQuads);
/// The distant step a reader keeps: `wanted` (or the default when `wanted` < 1 is passed as "absent") clamped to
/// 1..pieceQuads, the default when it then does not divide pieceQuads or when pieces x step exceeds
/// `kMostDistantQuads`.
std::int32_t distantStepFor(std::int32_t pieces, std::int32_t pieceQuads, std::int32_t wanted);

// --- the entity keys -----------------------------------------------------------------------------------------------

/// Writes "landscapePiece" and "landscapeStream" for the components the actor has.
void writeStreamKeys(Scene& scene, entt::entity entity, nlohmann::json& object);
/// Reads "landscapeStream" (a fresh owner from the defaults), then "landscapePiece" (only on an actor with a
/// landscape; a piece whose owner is loaded takes its look and layer headers). Values that are not objects are
/// ignored; wrong types inside throw the JSON library's type error.
void readStreamKeys(Scene& scene, entt::entity entity, const nlohmann::json& object);

// --- finding the parts of a streamed landscape ---------------------------------------------------------------------

/// The stream owner of an actor: itself when it has a `LandscapeStreamComponent`, the owner of a piece (when live
/// with one), the owner of a distant actor (unchecked); else null.
entt::entity streamOwner(Scene& scene, entt::entity entity);
/// The owner's pieces that have a landscape, most recently added first.
std::vector<entt::entity> piecesOf(Scene& scene, entt::entity owner);
/// The landscape whose look governs the actor: its owner's template, else its own; null when none.
const LandscapeComponent* lookOf(Scene& scene, entt::entity entity);
/// The actor whose `LandscapeDistantComponent` names the owner, most recently added first; null when none.
entt::entity distantOf(Scene& scene, entt::entity owner);
/// pieces² of a stream owner; 0 for another actor.
int pieceCount(Scene& scene, entt::entity entity);
bool isStreamed(Scene& scene, entt::entity entity);
bool isLoadedPiece(Scene& scene, entt::entity entity);

/// Gives the actor the layers record by moving it in (update signal when it had one, construct signal otherwise).
void setLayers(Scene& scene, entt::entity entity, LandscapeLayersComponent&& layers);
/// The edit layers that govern an actor: its stream owner's, else its own (added when `create` is set and it has a
/// landscape); null when none.
LandscapeLayersComponent* layersFor(Scene& scene, entt::entity entity, bool create);

// --- queries and edits across pieces -------------------------------------------------------------------------------

/// The world height at (x, z): from the first piece (in `piecesOf` order) that covers the point, or the actor's own
/// landscape. False when nothing with resolution² heights covers it. Holes are not consulted.
bool heightAt(Scene& scene, entt::entity entity, float x, float z, float& height);
/// The nearest hit of a ray on the stream's pieces or the actor's landscape.
bool raycast(Scene& scene, entt::entity entity, const glm::vec3& origin, const glm::vec3& direction,
             glm::vec3& hit);
/// One brush stroke on every piece it reaches (or the actor's landscape), each on its active edit layer; after a
/// sculpting stroke the shared border samples of the pieces around are evened to their mean.
void brushStroke(Scene& scene, entt::entity entity, int kind, const glm::vec3& position, float radius, float strength,
                 float factor, bool invert, int paintLayer, float targetHeight);

/// The piece grid of a stream: grid (x, z) to the piece's entity.
using PieceGrid = std::map<std::pair<std::int32_t, std::int32_t>, entt::entity>;
/// The landscape of the piece at the piece's grid position + (dx, dz), when it exists with the expected resolution
/// and as many heights as `reference`; null otherwise.
const LandscapeComponent* neighbourPiece(Scene& scene, const PieceGrid& grid, const LandscapePieceComponent& piece,
                                         int dx, int dz, int resolution, const LandscapeComponent& reference);

/// Makes a piece's edit layers (`target`, of landscape `landscape`) follow the owner's headers (`source`), keeping
/// the contents of layers matched by id (or owner), and its auto material and grass types; composites when a
/// header changed.
void syncLayers(LandscapeComponent& landscape, LandscapeLayersComponent& target, const LandscapeLayersComponent& source);
/// A copy of the layers without their contents.
LandscapeLayersComponent copyLayerHeaders(const LandscapeLayersComponent& layers);

/// The chunk sizes that divide resolution − 1: every n in 16..min(resolution − 1, 512), ascending.
std::vector<std::int32_t> chunkSizeChoices(std::int32_t resolution);

// --- the distant grid and mesh -------------------------------------------------------------------------------------

/// Copies piece (x, z)'s samples into the owner's distant grid (sizing the grid first when it does not fit) and marks
/// it changed. Nothing is copied from a piece without resolution² heights.
void sampleDistant(LandscapeStreamComponent& stream, const LandscapeComponent& piece, std::int32_t x, std::int32_t z);
/// The mask of loaded pieces of the owner (z x pieces + x), from the pieces in `grid`.
std::vector<std::uint8_t> loadedMask(const LandscapeStreamComponent& stream, const PieceGrid& grid);
/// (Re)builds the distant mesh, its model in the scene's model cache ("LandscapeDistant:" and the owner's uid) and
/// the transient actor that shows it; with `force` clear and a mesh of the right size only the indices are rebuilt
/// (the loaded pieces' quads left out). Nothing without a full distant grid. GL thread when GL is in use.
void buildDistant(Scene& scene, entt::entity owner, LandscapeStreamComponent& stream, bool force);

// --- making and unmaking streamed landscapes ----------------------------------------------------------------------

/// A new streamed landscape of generated terrain: pieces (1..256) x pieces of pieceQuads (2..1024) cells; the
/// owner's entity.
entt::entity createStreamed(Scene& scene, const std::string& name, const glm::vec3& position, std::int32_t pieces,
                            std::int32_t pieceQuads, float pieceSize, std::int32_t seed, float height);
/// Cuts a landscape actor into pieces of `pieceQuads` cells; the actor becomes the owner. False with a reason, and
/// nothing changed, when it cannot.
bool convertToStreamed(Scene& scene, entt::entity entity, std::int32_t pieceQuads, std::string* reason = nullptr);
/// Joins every piece of a streamed landscape back into one landscape on the owner. False with a reason, and
/// nothing changed, when a piece is missing or of another size.
bool mergePieces(Scene& scene, entt::entity owner, std::string* reason = nullptr);

} // namespace Landscape
