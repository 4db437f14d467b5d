#pragma once
/// The script system: the Lua scripts of one level while it is played. A game world embeds one as its member
/// `scripts` and drives it: `begin` opens a fresh, restricted Lua state, registers the script tables and makes the
/// instances of the scripted actors and of the enabled plugins' global scripts; `update` (or `pausedUpdate`) runs one
/// frame of callbacks; `stop` ends them and closes the state. Engine code calls into scripts through the operations
/// of the "engine calls" group below, and every script function finds its scene and world through the current
/// script system (`current`, `currentScene`, `currentWorld`).
///
/// The script core sits below the systems it serves: it reaches them only through hook tables. The libraries of
/// the systems above register their Lua tables through the process-wide slots of `ScriptLibraries`
/// (script/ScriptHooks.h), filled at start-up; the game world hands its own services (`WorldHooks`) to the script
/// system before it begins it.
///
/// Ownership and threads: main thread only. The Lua state, the instance tables and every registry reference belong
/// to one play and go with `stop`; the script error map, the set of scratch systems, the time-limit clock, the
/// content root and the current script system are process-wide without locks.

#include "ecs/Entity.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct lua_Debug;
struct lua_State;
class GameWorld;
class Physics;
class Scene;

/// A value the engine hands to scripts (signals, remote calls): kind 0 nil, 1 boolean, 2 number, 3 string, 4 vec3.
/// Kinds above 4 are skipped when pushed.
struct ScriptValue {
    std::uint8_t kind = 0;
    bool boolean = false;
    double number = 0.0;
    std::string text;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

class ScriptSystem {
public:
    /// One script instance: an actor's, or a global script's (null entity).
    struct Instance {
        entt::entity entity = entt::null;
        std::string path; ///< the script path as the component or the plugin list gave it
        std::int32_t ref = -1; ///< registry reference of the instance table
        bool started = false; ///< `start` was called
        bool failed = false; ///< a call raised; no more calls until a hot reload
        bool playerInside = false; ///< state of the trigger_radius check
        bool global = false;
        bool ended = false; ///< `on_end_play` was called
    };

    /// A timer of Engine.after / Engine.every.
    struct Timer {
        double due = 0.0; ///< script time, seconds
        std::int32_t ref = -1; ///< registry reference of the function
        std::int32_t id = 0;
        double interval = 0.0; ///< seconds; 0 for a one-shot timer
        entt::entity owner = entt::null;
        std::uint8_t hasOwner = 0;
    };

    /// A handler of a named signal.
    struct SignalConnection {
        std::int32_t id = 0;
        std::int32_t ref = -1; ///< registry reference of the function
        entt::entity owner = entt::null;
        std::uint8_t hasOwner = 0;
    };

    /// One value of a gameplay event: kind 1 number, 2 text, 3 boolean (number != 0), 4 actor; others are nil.
    struct EventValue {
        std::uint8_t kind = 0;
        double number = 0.0;
        std::string text;
        entt::entity actor = entt::null;
    };

    /// One item of the frame's script HUD (drawn by the HUD's owner).
    struct HudItem {
        std::uint32_t kind = 0; ///< 0 text, 1 panel, 2 bar, 3 button, 4 image
        float x = 0.0f, y = 0.0f; ///< top-left corner (text: anchor), fractions of the view
        float w = 0.0f, h = 0.0f; ///< size, fractions of the view
        float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;
        std::string text; ///< text, button label or image path
        float size = 0.0f; ///< font size in pixels of a text item
        float value = 0.0f; ///< bar: filled fraction; panel: corner radius in pixels
        std::int32_t align = 0; ///< text: 0 left, 1 centred, 2 right
        bool highlighted = false;
    };

    /// What immediate-mode script UI reads; written by the host.
    struct View {
        float width = 1920.0f;
        float height = 1080.0f;
        float pointerX = -1.0f; ///< fraction of the view; negative when there is no pointer
        float pointerY = -1.0f;
        bool pointerDown = false;
        bool cursorVisible = false;
    };

    /// The services of the game world that plays the scene, handed over before `begin`. Each empty one is skipped.
    struct WorldHooks {
        std::function<entt::entity()> player; ///< the player's character, or null
        std::function<void(entt::entity)> teleport; ///< pushes the actor's transform into its body or character
        std::function<void(entt::entity)> destroyActor; ///< removes the actor from play and from the registry
        std::function<Physics*()> physics; ///< the physics world of the play, or null
        /// The actors a level-instance actor spawned (empty when it is none).
        std::function<std::vector<entt::entity>(entt::entity)> levelInstanceActors;
        std::function<void()> fadeScriptSounds; ///< fades the "script" sound group and the music (0.5 s)
    };

    ScriptSystem();
    ~ScriptSystem(); ///< clears the scene pointer, stops, then releases the members
    ScriptSystem(const ScriptSystem&) = delete;
    ScriptSystem& operator=(const ScriptSystem&) = delete;

    // --- lifecycle -------------------------------------------------------------------------------------------

    /// Starts the scripts of a level; any previous run is stopped first.
    void begin(Scene& scene, GameWorld& world);
    /// The same for a scene without a game world (tools and tests; a null scene runs no actor scripts). True when
    /// the Lua state was made.
    bool begin(Scene* scene);
    /// One frame of scripts; nothing without a Lua state.
    void update(float dt);
    /// The frame while the world is paused.
    void pausedUpdate(float dt);
    /// Ends the scripts; safe when not running.
    void stop();
    /// The same as `stop`.
    void end() { stop(); }

    /// The Lua state while running, else null.
    lua_State* state() const { return lua; }

    static ScriptSystem* current(); ///< the current script system when it has a Lua state, else null
    static Scene* currentScene(); ///< the scene of the current script system (no Lua state needed), or null
    static GameWorld* currentWorld(); ///< its world, or null
    /// Makes a system the current one (the engine calls into scripts do it themselves).
    static void setCurrent(ScriptSystem* system);
    /// The current script system whether or not it has a Lua state.
    static ScriptSystem* currentAny();

    /// pendingLevel = path, levelChangePending = true.
    void requestLevel(const std::string& path);
    /// Collects a requested level change; with keepGame the Game table is kept for the next begin.
    bool takeLevelChange(std::string& path, bool keepGame);
    /// The Game table kept for the next level (null when none).
    const nlohmann::json& savedGameValue() const;

    // --- the time limit --------------------------------------------------------------------------------------

    /// The hook of a script state: the count event checks the time limit, line events go to the debugger.
    static void timeLimitHook(lua_State* L, lua_Debug* ar);
    /// lastHookTime = runStart = now.
    static void resetTimeLimitClock();
    /// limit = seconds (0 when negative); 0 turns the limit off.
    static void setTimeLimit(double seconds);
    /// Installs the count hook of the time limit on a state.
    static void installTimeLimit(lua_State* L);
    /// Whether an error value is the time limit's (scripts' pcall passes it on).
    static bool isTimeLimitError(lua_State* L, int index);

    /// Opens the permitted libraries: base, math, string, table, utf8; no load, dofile, loadfile, require (put back
    /// by the caller) or collectgarbage; pcall and xpcall pass the time limit's error on.
    static void openState(lua_State* L);

    // --- classes and instances -------------------------------------------------------------------------------

    static bool loadSource(const std::string& path, const std::string& resolvedPath, std::string& source,
                           std::string& error);
    /// Registry reference of the class table of a script, or -2 when it failed (cached for the play).
    std::int32_t loadClass(const std::string& path);
    /// Runs a global script and keeps its table as a global instance.
    bool loadScript(const std::string& path);
    /// Makes the instance of an actor with a script.
    void createInstance(entt::entity entity);
    /// Calls a method with the nargs values on top of the stack as its arguments after self.
    bool callMethod(Instance& instance, const std::string& name, int nargs);
    /// The message handler of every call: the error as text, with the traceback.
    static int messageHandler(lua_State* L);
    /// Reloads a changed script in place.
    void hotReload(const std::string& path);
    /// The last error of a script, or empty.
    static std::string lastError(const std::string& path);
    std::size_t globalScriptCount() const;

    // --- modules and script paths ----------------------------------------------------------------------------

    /// Sets the content root script paths start from (the game folder), and tells the gameplay definitions.
    static void setContentRoot(const std::string& folder);
    static std::string contentRootPath();
    /// A script path as a file path (see the modules' file).
    static std::string resolvePath(const std::string& path);
    /// The "require" of script states.
    static int require(lua_State* L);
    /// The scripts and class graphs a project offers to tools.
    static std::vector<std::string> listScripts();

    // --- engine calls into scripts ---------------------------------------------------------------------------

    /// A behaviour task by a script method: status 0 failed, 1 succeeded, 2 running. True when a method ran.
    bool runTask(entt::entity entity, const std::string& name, float dt, std::int32_t& status);
    void dispatchEvent(entt::entity entity, const std::string& method, const std::string& signal,
                       const std::vector<EventValue>& values, bool alsoPlain);
    int emitSignal(const std::string& name, const std::vector<ScriptValue>& values);
    int emitSignalNoArgs(const std::string& name);
    int emitActorSignal(const std::string& name, entt::entity entity);
    bool callEntity(entt::entity entity, const std::string& name, const std::vector<ScriptValue>& values);
    /// `callEntity` for a function the actor's script class defines itself (a raw lookup: nothing reached through
    /// `__index`, such as the engine's Actor methods) whose name does not start with "__"; false when there is none.
    bool callClassFunction(entt::entity entity, const std::string& name, const std::vector<ScriptValue>& values);
    bool callInstance(entt::entity entity, const std::string& name);
    bool callInstanceWithActor(entt::entity entity, const std::string& name, entt::entity other);
    void animNotify(entt::entity entity, const std::string& name, const std::string& kind,
                    const std::string& payload);
    bool hasMethod(entt::entity entity, const std::string& name);
    void addPendingEntity(entt::entity entity);
    bool isPendingDestroy(entt::entity entity) const;
    void flushDestroyed();
    void pruneConnections();
    static void pushActor(lua_State* L, entt::entity entity);
    /// The live actor of a handle at a stack index; throws `EngineLua::ScriptError` ("this actor no longer
    /// exists", or the standard argument error). Call only inside `EngineLua::guarded`.
    static entt::entity checkActor(lua_State* L, int index);
    static entt::entity checkSelf(lua_State* L);
    /// Three numbers after self (arguments 2 to 4); throws the position error naming argument 2.
    static void readVec3Args(lua_State* L, float& x, float& y, float& z);

    // --- the HUD -----------------------------------------------------------------------------------------------

    /// The interaction prompt: a panel, the text and, when progress > 0, a bar.
    void addPrompt(const std::string& prompt, float progress);

    // --- tools -------------------------------------------------------------------------------------------------

    /// Evaluates a console line in the running state; its results as text in `out`.
    bool evalConsole(const std::string& line, std::string& out);
    /// Whether Lua text loads (a throw-away state, no library).
    static bool checkSyntax(const std::string& source, const std::string& name, std::string& error);
    /// A script's declared properties, read in a sandbox.
    static bool readProperties(const std::string& path, nlohmann::json& properties, std::string& error,
                               std::vector<std::string>* names);
    /// Whether a copy of a Schematic class starts its instance, tried in a scratch script system.
    static bool checkSchematicCopy(Scene& scene, GameWorld& world, entt::entity entity, std::string* error);
    /// Runs a chunk of Lua text in the running state; false with the error message.
    bool runString(const std::string& chunk, const std::string& chunkName, std::string& error);

    // --- state -------------------------------------------------------------------------------------------------

    lua_State* lua = nullptr; ///< owned
    Scene* scene = nullptr; ///< not owned
    GameWorld* world = nullptr; ///< not owned
    std::vector<Instance> instances; ///< in creation order
    std::map<std::string, std::int32_t> classes; ///< script path -> class reference, -2 for a failed script
    std::vector<Timer> timers;
    std::map<std::string, std::vector<SignalConnection>> signals;
    std::int32_t frameCount = 0;
    std::int32_t nextId = 1; ///< the next connection or timer id; never reset
    std::string pendingLevel;
    bool levelChangePending = false;
    std::int32_t gameCarry = 0; ///< 0 nothing kept, 1 Game table saved, 2 to be restored by the next begin
    std::vector<entt::entity> pendingDestroy;
    std::vector<std::string> hudLines;
    std::vector<HudItem> hudItems;
    View view;
    std::string message;
    double messageEnd = 0.0;
    double time = 0.0; ///< seconds of script time since begin
    double fixedAccumulator = 0.0;
    float lastDt = 0.0f;
    WorldHooks worldHooks; ///< set by the game world before begin

private:
    bool start(Scene* scene, GameWorld* world);
    /// The start of update and pausedUpdate: false without a state; else dt made finite, this system current and
    /// the time-limit clock reset.
    bool enterFrame(float& dt);
    /// callInstance and callInstanceWithActor (with the other actor when given).
    bool callAndFlush(entt::entity entity, const std::string& name, const entt::entity* other);
    bool scratch() const;
    Instance* instanceOf(entt::entity entity);
    void callTimers();
    void runFixedSteps(int steps, float dt);
    void checkTrigger(Instance& instance, entt::entity player);
    bool entityExists(entt::entity entity) const;

    std::unique_ptr<nlohmann::json> savedGame_; ///< the Game table kept for the next level (null value: none)

    friend bool scriptScratch(const ScriptSystem&);
};
