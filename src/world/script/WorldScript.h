#pragma once
/// The world functions of the script table `Engine`: data layers at play, whether the level is partitioned and
/// which of its cells are loaded, streaming sources and the streamer's counters, the river current at a place and
/// points along an actor's spline. The functions are C closures holding the scene and the play's streamer; both must
/// outlive the state. Main thread, with the scene.

#include <string>
#include <vector>

struct lua_State;
class Scene;

namespace World {

class Streamer;

/// One function's help: its full name, arguments, results and a one-line description.
struct ScriptHelp {
    std::string name;
    std::string arguments;
    std::string results;
    std::string description;
};

/// Adds the world functions to the global table `Engine` (made when missing). `streamer` is the streamer of the play
/// (null: nothing streams and no data layer is on).
void registerScript(lua_State* state, Scene* scene, Streamer* streamer);
/// The help of the functions `registerScript` adds, in registration order.
const std::vector<ScriptHelp>& scriptHelp();

} // namespace World
