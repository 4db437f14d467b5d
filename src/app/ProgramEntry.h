#pragma once
/// The first steps of the program's entry: reading the client's command
/// line, finding the game folder and telling the server road from the client
/// road. main() calls these on the main thread; they touch no global state.

#include <string>
#include <vector>

namespace App {

/// What the client's command line sets.
struct ClientOptions {
    std::string autotestFolder; ///< empty: no automated run
    int width = 1600;           ///< window width in pixels
    int height = 900;           ///< window height in pixels

    bool isAutomatedRun() const { return !autotestFolder.empty(); }
};

/// Reads "--autotest <folder>" and "--size <w>x<h>"; every other argument is
/// skipped. A size text that lacks a number keeps that number's default.
ClientOptions parseClientOptions(const std::vector<std::string>& args);

/// True when any argument after the program name is "-server" or "--server".
bool wantsServer(const std::vector<std::string>& args);

/// True when `folder` holds an entry "Levels" and an entry "assets" that
/// holds an entry "tavrok" (files or folders).
bool isGameFolder(const std::string& folder);

/// The game folder: walking up from the executable's folder, then from the
/// working folder, the first folder that isGameFolder; else the working
/// folder. `executable` may be empty.
std::string findGameFolder(const std::string& executable, const std::string& workingFolder);

/// The graphics back end's name ("dx12", "vulkan", "opengl", or any other
/// text, which means OpenGL): the last back-end switch of the command line,
/// else `environmentChoice` (TAVROK_RHI; null or empty counts as unset), else
/// "vulkan" unless the settings file "KelmorTavrok_settings.json" of the game
/// folder has "rhiChosen" true, then its "rhi". Automated runs never read the
/// settings file; a missing or broken file keeps "vulkan".
std::string chooseBackend(const std::vector<std::string>& args, const char* environmentChoice, bool automatedRun,
                          const std::string& gameFolder);

/// Lets the subsystems above the scene join its hooks: lighting, world partition, landscapes and decals in entity
/// objects and level files, the character maker's models, animators of skeletal meshes and the light-profile
/// texture's release. main calls this once, before any level or model is read.
void registerSceneHooks();

/// The program's arguments as texts, the program name first.
std::vector<std::string> argumentsOf(int argc, char** argv);

} // namespace App
