#pragma once
/// One level while it is played or edited: the registry of actors and their components, the level's own settings,
/// the sky state the time of day computes, the world-partition state, and the path and built lighting of the
/// level file.
///
/// An actor is an entity carrying an `IdComponent`, a `NameComponent` and a `TransformComponent`, made by
/// `createEntity`. Its uid is its persistent identity; `findByUid` finds it again through a hash index that the
/// `IdComponent` storage's signals keep current. Every runtime subsystem reads and writes components directly on
/// the public `registry`.
///
/// Ownership and threads: a scene lives where it was constructed (never copied or moved) and has no lock; it and
/// its registry are used by one thread at a time, the thread that owns it. References to components stay valid
/// until a component of the same type is removed (removal moves the last one of that storage).

#include <nlohmann/json_fwd.hpp>

#include "ecs/Registry.h"
#include "scene/Components.h"
#include "scene/EnvironmentComponents.h"
#include "scene/LightComponents.h"
#include "scene/PartitionState.h"
#include "scene/SceneHooks.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class Mesh;
class ModelAsset;
struct Material;
struct MeshPattern;
struct SceneCaptureComponent;
struct SkeletalMeshComponent;

namespace Lighting {
/// The baked lighting of one level, owned by the lighting subsystem; the scene only holds it.
struct BuiltData;
} // namespace Lighting

namespace Sequence {
struct Key;
} // namespace Sequence

class Scene {
public:
    /// One key of a sequence track: four floats (time, x, y, z) and one byte (interpolation); complete in
    /// "scene/CameraComponents.h".
    using KeyRow = Sequence::Key;

    Scene();
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // --- actors ----------------------------------------------------------------------------------------------

    /// Makes an actor with its three basic components. A uid of 0 takes `nextUid`; any other uid is kept as given
    /// (not checked against other actors) and lifts `nextUid` above it.
    entt::entity createEntity(const std::string& name, std::uint64_t uid = 0);
    /// Removes the actor and every component of it; a handle that is not alive is ignored.
    void destroyEntity(entt::entity entity);
    /// Removes every actor and resets the level state; `name`, `levelPath` and the remembered environment values
    /// stay.
    void clear();
    /// The actor that carries the uid, or `entt::null`. Builds the uid index on first use.
    entt::entity findByUid(std::uint64_t uid);
    /// An actor with exactly this name (the one latest in the name storage), or `entt::null`. A linear scan.
    entt::entity findByName(const std::string& name) const;
    /// Duplicates an actor: a new uid, the name followed by "_Copy", the transform one metre further along +X, and
    /// a copy of every component the scene or a copy hook knows, play state started afresh. `entt::null` when the
    /// source is not alive; the source is not changed.
    entt::entity copyActor(entt::entity source);
    /// The render target a copy's scene capture receives: the source's target ("Capture" when empty) when no other
    /// actor's capture has it, else its stem (trailing digits dropped) followed by the first free number from 2 to
    /// 99999, else the target unchanged.
    std::string uniqueCaptureTarget(entt::entity copy, const SceneCaptureComponent& capture);

    // --- entity objects --------------------------------------------------------------------------------------

    /// The entity object of an actor: "uid", "name", "transform" (each when the entity has it), one key per
    /// component, the hooks' keys; an empty object for an entity that is not valid.
    nlohmann::json writeEntity(entt::entity entity);
    /// A new actor from an entity object. With `keepUid` the object's "uid" is kept, else a new uid is handed out.
    /// Throws the error of the first value that cannot be read, after destroying the half-made actor.
    entt::entity entityFromJson(const nlohmann::json& object, bool keepUid);
    /// Reads every component key of the object into an actor just made by `createEntity`.
    void readComponents(entt::entity entity, const nlohmann::json& object);

    /// The read functions of component readers. Each writes the field only when `object` is an object holding
    /// `key` with a non-null value; a value of a type it does not accept throws the JSON library's type error.
    static void readFloat(const nlohmann::json& object, const char* key, float& field); ///< number or boolean
    static void readInt(const nlohmann::json& object, const char* key, std::int32_t& field); ///< number or bool
    static void readBool(const nlohmann::json& object, const char* key, bool& field); ///< boolean only
    static void readString(const nlohmann::json& object, const char* key, std::string& field); ///< string only
    static void readVec3(const nlohmann::json& object, const char* key, glm::vec3& field); ///< see vec3FromJson
    /// A list of exactly three numbers or booleans (anything else under the key is left alone).
    static void readTriple(const nlohmann::json& object, const char* key, glm::vec3& field);
    /// The first three elements of a list of three or more numbers or booleans.
    static void readTripleAtLeast(const nlohmann::json& object, const char* key, glm::vec3& field);
    /// Empties `rows`, then adds one row per element of the key's value that is a list of four or more numbers.
    static void readFloats(const nlohmann::json& object, const char* key, std::vector<KeyRow>& rows);

    /// Component `index` (0 to 3) of a number group: a list, an object keyed "xyzw" or "rgba", or (when not
    /// `required`) a single number; else the default, or std::invalid_argument when `required`.
    static float numbersFromJson(const nlohmann::json& value, int index, float fallback, bool required);
    /// Three floats from a number (used three times) or a required number group.
    static glm::vec3 vec3FromJson(const nlohmann::json& value);
    /// The element at base + offset of a list, as a float.
    static float numberAt(const nlohmann::json& list, std::size_t base, std::size_t offset);

    // --- the built-in demo level ------------------------------------------------------------------------------

    /// Replaces the whole content by the demo level (cleared first; name "DemoLevel", `demoVersion` 19).
    void buildDemoLevel();
    /// Gives the actor's static-mesh material the surface preset `surface` (white, metallic and roughness 1,
    /// world-aligned, tiling 1, no world grid); an actor without a static mesh is left alone.
    void setMeshSurface(entt::entity entity, const std::string& surface);

    // --- water -----------------------------------------------------------------------------------------------

    /// The value `waterHeightAt` gives where no water body covers the point.
    static constexpr float kNoWater = -1000000000.0f;
    /// The height of the highest water body (an actor with a transform and a water component) over the point
    /// (x, z) of the ground plane, or `kNoWater`. Reads the registry only; allocates nothing.
    float waterHeightAt(float x, float z) const;

    // --- environment and time of day -------------------------------------------------------------------------

    /// Makes the sun, sky, fog and post-process actors that the scene lacks.
    void ensureEnvironment();
    /// The level's component of that type (the last in its storage), made with the environment when missing.
    /// Valid until a component of the type is added or removed.
    template <typename Component> Component& environmentComponent() {
        auto& storage = registry.storage<Component>();
        if (storage.empty()) {
            ensureEnvironment();
        }
        return storage.element(storage.size() - 1);
    }
    DirectionalLightComponent& sun() { return environmentComponent<DirectionalLightComponent>(); }
    SkyAtmosphereComponent& sky() { return environmentComponent<SkyAtmosphereComponent>(); }
    HeightFogComponent& fog() { return environmentComponent<HeightFogComponent>(); }
    PostProcessComponent& postProcess() { return environmentComponent<PostProcessComponent>(); }

    /// How dark a clock hour is in the stylised day, 0 to 1.
    static float nightFactorForHour(float hour);
    /// How much of dusk or dawn a clock hour shows, 0 to 1.
    static float twilightForHour(float hour);
    /// How dark the scene is, 0 to 1.
    float nightFactor();
    /// The stylised day for the sun's clock hour: sun or moon, sky state, sky light, fog and exposure.
    void applyTimeOfDay();
    /// One frame of the time of day (`dt` in seconds; `advance` moves the clock); returns the night factor.
    float tickTimeOfDay(float dt, bool advance);
    /// Gives the level its own environment values back.
    void restoreEnvironment();

    // --- level documents and files ---------------------------------------------------------------------------

    /// The level document of the scene; changes nothing.
    nlohmann::json toJson();
    /// Reads a level document into the scene without clearing it first; errors propagate.
    void fromJson(const nlohmann::json& document);
    /// Replaces the content by a document, keeping the built lighting and the editor's cell state.
    void reloadFromJson(const nlohmann::json& document);
    /// Loads a level file as a transaction: on false the scene holds the previous level again. `cellMode` 0 opens
    /// no cells, 1 the cells when the level's editorLoadAll is on, 2 every cell. Never throws.
    bool loadLevel(const std::string& path, int cellMode = 2);
    /// Writes the level through a temporary file moved over the target; on false the old file is untouched.
    bool saveLevel(const std::string& path);
    /// After a save: a ".klevel" path whose file name holds no "-backup-" becomes `levelPath`.
    void keepSavedLevelPath(const std::string& path);

    /// The hooks through which other subsystems join entity objects and level files. Filled at start-up.
    static SceneHooks& hooks();

    /// The fixed level text of a JSON value: the formatted value and one "\n".
    static std::string levelJsonText(const nlohmann::json& value);
    /// Appends the text of a value at a nesting depth.
    static void formatLevelJson(const nlohmann::json& value, int depth, std::string& out);
    /// Appends one number in its level-text form.
    static void formatNumber(const nlohmann::json& value, std::string& out);

    // --- models and built-in meshes (process-wide tables, main thread) ----------------------------------------

    /// One row of the sample catalogue. Rows of kind "SkeletalMesh" name a model file; the others are shapes.
    struct SampleMesh {
        std::string name;
        std::string kind; ///< "StaticMesh" or "SkeletalMesh"
        std::string path; ///< the model file under the asset root, "/"-separated; empty for shapes
        float fitHeight = 0.0f; ///< metres the loader scales the model to; 0 keeps its own size
        std::string description;
    };

    /// Builds a model from a file: (model name, resolved path) to a shared model, or null on failure.
    using ModelMaker = std::function<std::shared_ptr<ModelAsset>(const std::string& name, const std::string& path)>;

    /// The folder engine assets live in ("assets" until the program sets the game folder's); used unchanged.
    static const std::string& assetRoot();
    static void setAssetRoot(const std::string& root);
    /// The sample catalogue: the built-in rows, then the imported ones. Never shrinks.
    static std::vector<SampleMesh>& sampleMeshes();
    /// The shared model of a name: "@primitive/<shape>", a catalogue name, a file with a registered maker or a
    /// glTF file. Null for an empty name, a shape without a GL context, or a model that failed; failures are
    /// remembered until `releaseCaches`. The cache key is the name exactly as given.
    static std::shared_ptr<ModelAsset> loadModel(const std::string& name);
    /// Publishes a model under a name, releasing an older entry of that name.
    static void cacheModel(const std::string& name, std::shared_ptr<ModelAsset> model);
    /// Sets the maker of an extension (lower case with its dot, ".kchar"), replacing an older one.
    static void registerModelMaker(const std::string& extension, ModelMaker maker);
    /// The shared built-in mesh of a shape name; the low three bits of `detail` pick the rocks' variation.
    /// Unknown names give the cube. Never null.
    static std::shared_ptr<Mesh> builtinStaticMesh(const std::string& shape, int detail);
    /// Deletes the cached models' textures, empties the model and mesh caches and releases the other
    /// subsystems' shared render resources. The catalogue, the makers and the asset root stay. GL thread.
    static void releaseCaches();
    /// Adds a model file to the catalogue under its stem and loads it; true when the name was already there or
    /// the model loaded.
    static bool importModel(const std::string& path);
    /// Makes a skeletal mesh ready to animate: its model loaded, an animator bound to that model (through the
    /// `bindAnimator` hook), the clips of its animation libraries merged into the model when the list changed,
    /// and its morph weights sized to the model. Nothing changes while the model cannot be loaded. Cheap when
    /// nothing changed: meant for every frame. Main thread.
    static void ensureAnimator(SkeletalMeshComponent& mesh);
    /// The animation step of a scene that is not being played, dt seconds: particles advance; every skeletal mesh
    /// that game code does not drive shows its preview clip (a character's or wanderer's idle clip in its place)
    /// at its play rate, through its animation graph when it has one; pending animation events are dropped; faces,
    /// socket attachments and learned deformers are updated. The services come from `hooks().editorAnimation`.
    void updateEditorAnimation(float dt);

    // --- inline surfaces of mesh components ------------------------------------------------------------------

    /// The inline "material" object: the six base keys, the surface keys when a surface is named, and the
    /// flipped normal and graph only when set.
    static nlohmann::json materialToJson(const Material& material);
    /// A material read from an inline "material" value: the defaults, replaced by each key present (a value
    /// that is not an object gives the defaults). Throws the read functions' errors.
    static Material materialFromJson(const nlohmann::json& value);
    /// Replaces `material` by `materialFromJson` of the component object's "material" key; without that key the
    /// material is left unchanged.
    static void readMaterial(const nlohmann::json& component, Material& material);
    /// The "pattern" object: all five keys.
    static nlohmann::json patternToJson(const MeshPattern& pattern);
    /// Resets `pattern` to its defaults, then reads the component object's "pattern" object when there is one.
    static void readPattern(const nlohmann::json& component, MeshPattern& pattern);

    // --- state -----------------------------------------------------------------------------------------------

    entt::registry registry;
    std::string name = "Untitled"; ///< the level's name
    std::int32_t demoVersion = 0; ///< version of the built-in demo level it was made from; 0 for other levels

    // Sky state, written by the stylised day.
    float nightOverride = -1.0f; ///< night amount the sky draws with; -1 for none
    bool timeOfDayActive = false;
    glm::vec2 sunAngles{0.0f}; ///< elevation, azimuth in degrees
    float sunStrength = 0.0f;
    glm::vec3 sunColor{1.0f};
    glm::vec2 moonAngles{0.0f}; ///< elevation, azimuth in degrees
    float moonStrength = 0.0f;
    glm::vec3 moonColor{1.0f};
    float nightLevel = 0.0f; ///< 0 day to 1 night
    float moonWeight = 0.0f; ///< 0: the sun light shows the sun, 1: the moon

    World::PartitionState partition;
    std::shared_ptr<Lighting::BuiltData> builtLighting;
    std::string levelPath; ///< the level file loaded or last saved; empty until then
    std::uint64_t nextUid = 1; ///< the uid of the next actor made without one

    // The level's own environment values while the stylised day drives them.
    bool environmentRemembered = false;
    float baseSunIntensity = 9.0f;
    float baseSkyLight = 1.0f;
    float baseFogDensity = 0.0f;
    float baseExposure = 1.0f;
    glm::vec3 baseSunColor{1.0f};
    glm::vec3 baseSkyLightTint{1.0f};
    glm::vec3 baseFogColor{1.0f};
};
