#pragma once
/// A landscape's edit layers: the non-destructive stack (`LandscapeLayersComponent`, scene/LandscapeComponents.h)
/// whose composite is the landscape's heights and the weights of paint layers 0..3, the operations on the stack,
/// brush strokes recorded in the active layer, generators that keep their result in a layer of their own, the auto
/// material that paints by height and slope rules, and the "landscapeLayers" key of the actor's entity object.
///
/// Every operation that changes the stack composites at once over what it touched, so the landscape's grid is
/// always the composite. Indices are positions in `layers` (0 is the base layer); operations that return a boolean
/// change nothing when they return false. Main thread, with the landscape's scene; nothing here touches GL.

#include <nlohmann/json_fwd.hpp>

#include "ecs/Entity.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <string>
#include <vector>

class Scene;
struct LandscapeAutoRule;
struct LandscapeComponent;
struct LandscapeEditLayer;
struct LandscapeGrassType;
struct LandscapeLayersComponent;

namespace Landscape {

struct BrushDab;

/// At most this many edit layers a landscape: the reader skips the rest (with one warning), `addLayer` refuses.
constexpr int kMostEditLayers = 64;

// --- lookups -------------------------------------------------------------------------------------------------------

/// A fresh layer id (above every id in the stack and `nextId`), and `nextId` moved past it.
std::uint32_t newLayerId(LandscapeLayersComponent& layers);
/// The index of the layer with that id, or -1.
int findLayerById(const LandscapeLayersComponent& layers, std::uint32_t id);
/// The index of the first layer with that owner, or -1 (always -1 for the empty text).
int findLayerByOwner(const LandscapeLayersComponent& layers, const std::string& owner);
/// The index of the first layer with that exact name, or -1.
int findLayerByName(const std::vector<LandscapeEditLayer>& layers, const std::string& name);

// --- the entity key ------------------------------------------------------------------------------------------------

/// An auto-material rule as a JSON object (all eight keys), and back (missing keys take the rule's defaults, the
/// layer is clamped to 0..3; a value of the wrong type throws the JSON library's type error).
nlohmann::json autoRuleToJson(const LandscapeAutoRule& rule);
LandscapeAutoRule autoRuleFromJson(const nlohmann::json& value);
/// A grass type as a JSON object (all ten keys), and back (layer clamped to 0..3, density to 0..64; "color" used
/// only as a list of three; a value that is not an object, or a key of the wrong type, throws the type error).
nlohmann::json grassTypeToJson(const LandscapeGrassType& type);
LandscapeGrassType grassTypeFromJson(const nlohmann::json& value);

/// Heights as {"min", "max", "data"}: Base64 of 16-bit little-endian steps between the smallest and largest value
/// (at least 0.0001 apart). Reading gives n values (the data's, then zeros; its "min" and "max" default to 0) and
/// throws error 406 naming `what` when n exceeds `kMostUnbackedSamples` and the data holds fewer.
nlohmann::json encodeRangedHeights(const std::vector<float>& heights);
std::vector<float> decodeRangedHeights(const nlohmann::json& value, std::size_t n, const char* what);

/// Adds "landscapeLayers" to the actor's entity object when the actor has layers, an auto material or grass
/// types. The auto material's own layer is written without its arrays (it is computed again after loading).
void writeLayersKey(Scene& scene, entt::entity entity, nlohmann::json& object);
/// Reads "landscapeLayers" into a fresh `LandscapeLayersComponent` (after the actor's `LandscapeComponent`, whose
/// resolution sizes the arrays). Throws the JSON library's type errors; the layers read before stay.
void readLayersKey(Scene& scene, entt::entity entity, const nlohmann::json& object);
/// Gives `target` a deep copy of `source`'s layers component, when it has one.
void copyLayersKey(Scene& scene, entt::entity source, entt::entity target);

// --- the stack -----------------------------------------------------------------------------------------------------

/// Recomputes heights and weights over samples x0..x1, z0..z1 (inclusive; any negative bound: the whole grid)
/// from the visible layers; raises the change count and flags chunks or weight textures only where a stored value
/// changed.
void compositeLayers(LandscapeComponent& landscape, const LandscapeLayersComponent& layers, int x0, int z0, int x1,
                     int z1);
/// On an empty stack, makes the base layer from the landscape's heights and weights; true when it did.
bool ensureBaseLayer(LandscapeComponent& landscape, LandscapeLayersComponent& layers);
/// Appends an empty layer on top (the base layer first when needed) and makes it active; its index, or -1 when the
/// stack already holds `kMostEditLayers`.
int addLayer(LandscapeComponent& landscape, LandscapeLayersComponent& layers, const std::string& name,
             const std::string& owner);
bool removeLayer(LandscapeComponent& landscape, LandscapeLayersComponent& layers, int index);
/// Moves a layer above the base (targets below 1 mean 1).
bool moveLayer(LandscapeComponent& landscape, LandscapeLayersComponent& layers, int from, int to);
bool setLayerVisible(LandscapeComponent& landscape, LandscapeLayersComponent& layers, int index, bool visible);
/// `alpha` is clamped to -1..1; a negative alpha subtracts the layer's heights and hides its paint.
bool setLayerAlpha(LandscapeComponent& landscape, LandscapeLayersComponent& layers, int index, float alpha);
/// Merges a layer into the one below it.
bool mergeLayerDown(LandscapeComponent& landscape, LandscapeLayersComponent& layers, int index);
/// Composites, then drops the whole stack (the landscape keeps the result) and switches the auto material off.
void flattenLayers(LandscapeComponent& landscape, LandscapeLayersComponent& layers);

/// One brush dab recorded in the active layer (applied directly when there is no stack, and for holes). False when
/// the heights are missing, the active layer is locked or hidden, the dab misses the grid, or nothing changed.
bool brushOnActiveLayer(LandscapeComponent& landscape, LandscapeLayersComponent* layers,
                        const glm::vec3& landscapePosition, const BrushDab& dab);

// --- generators' own layers ----------------------------------------------------------------------------------------

/// A landscape's heights and weights as a generator found them, with its own layer emptied.
struct LandscapeBaseSnapshot {
    entt::entity entity = entt::null;
    std::vector<float> heights;
    std::vector<std::uint8_t> weights;
};

/// Empties the layer `owner` keeps on every landscape and takes a snapshot of each (landscapes with heights only).
std::vector<LandscapeBaseSnapshot> beginOwnedEdit(Scene& scene, const std::string& owner);
/// Moves what the generator changed since `beginOwnedEdit` into its own layer (made, named `layerName`, or removed
/// when nothing changed) and composites; returns the number of height samples that changed. Empties the list.
int commitOwnedEdit(Scene& scene, const std::string& owner, const std::string& layerName,
                    std::vector<LandscapeBaseSnapshot>& snapshots);

// --- the auto material ---------------------------------------------------------------------------------------------

/// 1 inside [lower, upper], falling to 0 over `blend` (at least 0.001) on both sides with a smooth step.
float bandWeight(float x, float lower, float upper, float blend);
/// A rule's weight at a height (metres) and slope (degrees), without noise.
float ruleWeight(const LandscapeAutoRule& rule, float height, float slope);
/// Grass on gentle ground, dirt on middling slopes, rock on steep ones, snow above the landscape's `snowHeight`.
std::vector<LandscapeAutoRule> defaultAutoRules(const LandscapeComponent& landscape);
/// Paints the auto material's layer (made above the base when missing) from the rules and composites; false when
/// the auto material is off or the heights are missing. Clears the layers' `autoMaterialDirty` in every case.
bool applyAutoMaterial(LandscapeComponent& landscape, LandscapeLayersComponent& layers, const glm::vec3& position);
/// Computes the auto material of every marked landscape and removes the auto layer of those that turned it off;
/// returns how many were computed.
int refreshAutoMaterials(Scene& scene);

} // namespace Landscape
