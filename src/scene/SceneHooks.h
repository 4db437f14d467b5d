#pragma once
/// The places where other subsystems join the scene's entity objects, level files and model cache.
///
/// The scene sits below the subsystems that keep data of their own in its files or models in its cache (lighting,
/// world partition, landscapes, decals, the character maker, animation, and later cameras, sequences, AI): it cannot
/// call them, so it declares here what it calls and they fill it in. Each hook is a plain function object; an empty one
/// means nobody registered, and the scene then does what a level without that subsystem needs (noted on each hook).
///
/// The table is process-wide: the program fills it once at start-up, before any scene reads or writes a file, and
/// nothing changes it after that, so every thread that owns a scene may read it without a lock.

#include <nlohmann/json_fwd.hpp>

#include "ecs/Entity.h"

#include <functional>
#include <memory>
#include <string>

class Animator;
class ModelAsset;
class Scene;
struct LandscapeComponent;
struct SequenceComponent;

/// Writes and reads one subsystem's keys of an actor's entity object.
struct EntityJsonHook {
    /// Adds the subsystem's keys of the actor to `object`.
    std::function<void(Scene&, entt::entity, nlohmann::json& object)> write;
    /// Reads them back into an actor whose scene components were just read.
    std::function<void(Scene&, entt::entity, const nlohmann::json& object)> read;
    /// Gives `copy` an equal component for each of the subsystem's components that `source` carries (added, or
    /// replacing the copy's), while `Scene::copyActor` builds the copy.
    std::function<void(Scene&, entt::entity source, entt::entity copy)> copy;
};

/// The landscape code's services that the landscape's entity object needs (its codecs, chunk list and counts).
/// Unset (any of them): the scene neither writes nor reads the "landscape" key.
struct LandscapeHooks {
    /// The chunk size for a resolution.
    std::function<int(int resolution)> chunkQuadsFor;
    /// The heights as text, with the smallest and largest sample.
    std::function<std::string(const LandscapeComponent&, float& heightMin, float& heightMax)> encodeHeights;
    std::function<std::string(const LandscapeComponent&)> encodeWeights;
    std::function<std::string(const LandscapeComponent&)> encodeWeights2; ///< empty when every byte is zero
    /// Makes resolution² heights from the text, then resizes the chunk list.
    std::function<void(LandscapeComponent&, const std::string& text, float heightMin, float heightMax)> decodeHeights;
    std::function<void(LandscapeComponent&, const std::string& text)> decodeWeights;
    std::function<void(LandscapeComponent&, const std::string& text)> decodeWeights2;
    std::function<int(const LandscapeComponent&)> layerCount;
    std::function<std::size_t(const LandscapeComponent&)> holeCount;
    /// Lays a landscape's chunk list out afresh (an actor copy's): empty chunks, all to be built, the change count
    /// raised. Unset: a copied landscape has no chunk meshes until the landscape code resizes it. Not needed for
    /// the "landscape" key.
    std::function<void(LandscapeComponent&)> resizeChunks;
    /// Frees a landscape's chunk meshes and weight textures when its actor is destroyed or the scene cleared (GL
    /// thread). Unset: the meshes go with the component and the textures stay until the GL context ends. Not needed
    /// for the "landscape" key.
    std::function<void(LandscapeComponent&)> releaseChunks;

    bool complete() const {
        return chunkQuadsFor && encodeHeights && encodeWeights && encodeWeights2 && decodeHeights && decodeWeights &&
               decodeWeights2 && layerCount && holeCount;
    }
};

/// The animation services of the editor's frame step (`Scene::updateEditorAnimation`), in the order it runs them.
/// Each unset one is skipped, except `tickActor`, whose absence runs the fallback.
struct EditorAnimationHooks {
    /// Advances the scene's particle systems.
    std::function<void(Scene&, float dt)> tickParticles;
    /// Shows the clip of that name on a skeletal mesh's animator (the rest pose when its model has none).
    std::function<void(Animator&, const std::string& clip)> showClip;
    /// Advances an animator by dt with no locomotion speed.
    std::function<void(Animator&, float dt)> advance;
    /// Updates an entity's animation for dt by its animation graph; calls `fallback` when it has none. Unset:
    /// `fallback` runs.
    std::function<void(Scene&, entt::entity, float dt, const std::function<void()>& fallback)> tickActor;
    /// Drains every entity's pending animation events and drops them.
    std::function<void(Scene&)> discardEvents;
    /// Advances the character maker's faces.
    std::function<void(Scene&, float dt)> tickFaces;
    /// Places the actors attached to other actors (the actor tools' attachments), parents first.
    std::function<void(Scene&)> placeAttachments;
    /// Places actors attached to sockets by their plain transforms.
    std::function<void(Scene&)> placeSocketAttachments;
    /// Applies the learned deformers.
    std::function<void(Scene&)> applyDeformers;
};

struct SceneHooks {
    // --- the entity object, at their fixed places in the pass --------------------------------------------------

    // Each unset hook means its subsystem is not there: its keys are neither written nor read, and a copy gets
    // none of its components.

    /// The lights' lighting settings ("lighting"). Unset: no such key is written or read.
    EntityJsonHook lightingSettings;
    /// The character maker's face and groom components.
    EntityJsonHook characters;
    /// The animation components: animation graphs and socket attachments.
    EntityJsonHook animation;
    /// The learned deformers.
    EntityJsonHook mlDeformer;
    /// The gameplay framework's components (abilities, inventory, pickups, ...).
    EntityJsonHook gameFramework;
    /// The actor tools' attachments, groups, layers and movement locks.
    EntityJsonHook actorTools;
    /// The physics effects (geometry collections, cloth, fluids, hair, wind sources).
    EntityJsonHook physicsEffects;
    /// The Schematic class of an actor.
    EntityJsonHook schematic;
    /// The AI components (state trees, smart objects, spawners, ...).
    EntityJsonHook ai;
    /// The gameplay cameras and camera shake sources.
    EntityJsonHook cameraSystem;
    /// The camera rigs (rails and cranes) of the sequencer.
    EntityJsonHook cameraRigs;
    /// The 2D components.
    EntityJsonHook sprites2D;
    /// The landscape code's services for the "landscape" key.
    LandscapeHooks landscape;
    /// The per-actor world-partition keys and the world's further components (last in every pass).
    EntityJsonHook worldKeys;

    /// Adds a sequence's further sections to its just written "sequence" object. Unset: none are written.
    std::function<void(const SequenceComponent&, nlohmann::json& sequence)> writeSequenceJson;
    /// Reads them back, after the tracks and cuts, whatever the "sequence" value holds. Unset: none are read.
    std::function<void(SequenceComponent&, const nlohmann::json& sequence)> readSequenceJson;
    /// The layer of a built-in decal type, -1 for a type the decals do not know. Unset: types are not checked.
    std::function<int(const std::string& type)> decalLayerOf;

    // --- the level document and file ---------------------------------------------------------------------------

    /// Reads the level-wide settings of the document (before the actors). Unset: they are not read.
    std::function<void(Scene&, const nlohmann::json& document)> readLevelSettings;
    /// Adds the level-wide settings to the document (after the actors). Unset: none are written.
    std::function<void(Scene&, nlohmann::json& document)> writeLevelSettings;
    /// Last step of reading a level document (`Scene::fromJson`), once its actors exist: the level instances place
    /// their actors and the water bodies make their surfaces. Unset: nothing.
    std::function<void(Scene&)> refreshLevelInstances;
    /// After the document of a level file was read: opens what the level keeps beside the file (`cellMode` as for
    /// `Scene::loadLevel`). False fails the load. Unset: nothing to open.
    std::function<bool(Scene&, const std::string& levelPath, int cellMode)> openLevelFiles;
    /// Saves a level whose data is spread over several files (world partition on, or cells recorded). Unset: the
    /// level is saved as one file.
    std::function<bool(Scene&, const std::string& levelPath)> saveSpreadLevel;
    /// After a level was loaded. Unset: the level path becomes `levelPath` and the built lighting is dropped.
    std::function<void(Scene&, const std::string& levelPath)> afterLevelOpened;
    /// After a level file was written. Unset: `Scene::keepSavedLevelPath`.
    std::function<void(Scene&, const std::string& levelPath)> afterLevelSaved;

    // --- the model cache -----------------------------------------------------------------------------------------

    /// Registers the model makers of the character maker (".kchar") through `Scene::registerModelMaker`; called
    /// once per process, when the first model name reaches a file. Unset: no maker is registered there, and such
    /// files go to the glTF loader, which refuses them.
    std::function<void()> registerModelMakers;
    /// `Scene::releaseCaches`, right after the model cache empties: the tables other subsystems keep per model
    /// address (the game's fighter clip tables, skeleton maps and glider grips), which a later model at a freed
    /// address must not inherit. Unset: nothing.
    std::function<void()> releaseModelTables;
    /// `Scene::releaseCaches`, after the model and mesh caches: the landscape's shared tree meshes. Unset: nothing.
    std::function<void()> releaseTrees;
    /// Then (after the material library) the landscape's decal atlas. Unset: nothing.
    std::function<void()> releaseDecalAtlas;
    /// Last, the light-profile texture of the lighting. Unset: nothing.
    std::function<void()> releaseLightProfiles;

    // --- skeletal meshes -----------------------------------------------------------------------------------------

    /// Gives a skeletal mesh an animator of `model`: an animator that already holds the model stays as it is (clip,
    /// time and pose); otherwise a new animator with its defaults, bound to the model in its rest pose, replaces
    /// it. Filled by the program with the animation layer's `Animator`. Unset: no animator is made or replaced.
    std::function<void(std::shared_ptr<Animator>& animator, const std::shared_ptr<ModelAsset>& model)> bindAnimator;
    /// The services of the animation step of a scene that is not being played.
    EditorAnimationHooks editorAnimation;
};
