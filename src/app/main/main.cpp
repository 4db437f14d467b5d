// The program's entry.
//
// main reads the command line, finds the game folder and takes one of two roads. With "-server" it fills the
// dedicated server's options, opens the server's log and hands over to the server; no window is made and crash
// reports are not armed. Otherwise it runs the game client: its log, crash reports, the window library, the
// graphics back end (the game draws on OpenGL; a render device is not used by the game yet, so "-vulkan" and
// "-dx12" fall back to OpenGL with a line saying so), the window with the splash and the icon, the content roots,
// audio, the game application and the main loop with its time step and frame-rate cap, then the shutdown in the
// reverse order.
//
// Everything here runs on the main thread. main owns the window and the application object, which lives in its
// frame, for the whole run. An automated run ("--autotest <folder>") steps exactly 1/30 s a frame, mixes sound
// offline, has no frame cap and writes its log, reports, settings and profile into its folder.

#include "app/ClientStart.h"
#include "app/ProgramEntry.h"
#include "app/ServerStart.h"
#include "app/TavrokApp.h"
#include "assets/Assets.h"
#include "audio/engine/AudioEngine.h"
#include "core/EngineVersion.h"
#include "core/Log.h"
#include "core/crash/Crash.h"
#include "files/project/Projects.h"
#include "gpu/display/Display.h"
#include "gpu/display/Splash.h"
#include "gpu/gl/Profiler.h"
#include "platform/ExecutablePath.h"
#include "render/lighting/LightProfiles.h"
#include "script/ScriptSystem.h"

#include <GLFW/glfw3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

namespace fs = std::filesystem;

namespace {

std::string executableOf(const char* argv0) {
    std::string path = Platform::executablePath();
    if (!path.empty() || !argv0)
        return path;
    std::error_code error;
    fs::path absolute = fs::absolute(fs::path(argv0), error);
    return error ? std::string() : absolute.string();
}

std::string workingFolder() {
    std::error_code error;
    fs::path current = fs::current_path(error);
    return error ? std::string(".") : current.string();
}

/// Makes the automated run's folder with its parents; false (said on standard error) when it cannot be made.
bool makeRunFolder(const std::string& folder) {
    std::error_code error;
    fs::create_directories(fs::path(folder), error);
    if (!error && fs::is_directory(fs::path(folder), error))
        return true;
    std::fprintf(stderr, "Could not create the automated-run folder %s: %s\n", folder.c_str(),
                 error ? error.message().c_str() : "not a folder");
    return false;
}

/// The server road: the server's log (its folder made) and the dedicated server, whose result is the exit code.
int runServer(const std::vector<std::string>& args, const std::string& gameFolder) {
    const App::ServerStart start = App::parseServerStart(args, gameFolder);
    const fs::path folder = fs::path(start.logPath).parent_path();
    if (!folder.empty()) {
        std::error_code error;
        fs::create_directories(folder, error);
        if (error)
            std::fprintf(stderr, "Could not create the log folder %s: %s\n", folder.string().c_str(),
                         error.message().c_str());
    }
    Log::open(start.logPath);
    return tavrok::dedicatedServerMain(start.options);
}

/// The main loop: frames until the window is asked to close or the application asks to quit.
void runLoop(tavrok::TavrokApp& app, GLFWwindow* window, bool automated) {
    Display::TimerResolution limiter;
    double previous = glfwGetTime();
    std::vector<float> mixed;
    while (!glfwWindowShouldClose(window) && !app.quitRequested && !app.autoQuit) {
        glfwPollEvents();
        int width = 0;
        int height = 0;
        glfwGetFramebufferSize(window, &width, &height);
        if (width == 0 || height == 0) {
            glfwWaitEvents();
            continue;
        }
        const double now = glfwGetTime();
        const float dt = automated ? 1.0f / 30.0f : static_cast<float>(std::min(now - previous, 0.1));
        app.frame(dt);
        if (automated) {
            Profiler::Scope scope(app.renderer.profiler, "Game: sound (automated run)");
            Audio::mixOffline(1600, mixed);
        }
        {
            Profiler::Scope scope(app.renderer.profiler, "Present");
            glfwSwapBuffers(window);
        }
        Display::limitFrameRate(limiter, app.frameRateCap());
        previous = now;
    }
}

int runClient(const App::ClientOptions& options, const std::string& gameFolder, const std::vector<std::string>& args) {
    glfwSetErrorCallback(App::onGlfwError);
    if (!glfwInit())
        return 1;

    App::ClientWindows windows;
    const std::string backend =
        App::chooseBackend(args, std::getenv("TAVROK_RHI"), options.isAutomatedRun(), gameFolder);
    if (backend == "dx12" || backend == "vulkan")
        Log::print(2, "LogInit", "%s could not start (the game draws only on OpenGL so far): the game runs on OpenGL",
                   backend == "dx12" ? "DirectX 12" : "Vulkan");
    if (!App::startOpenGlWindow(windows, options, gameFolder)) {
        windows.destroyWindow();
        glfwTerminate();
        return 1;
    }
    App::setWindowIcon(windows.window, gameFolder);

    ScriptSystem::setContentRoot(gameFolder);
    Assets::setContentRoot(gameFolder);
    LightProfiles::setContentRoot(gameFolder);
    Audio::init((fs::path(gameFolder) / "assets" / "sounds").string(), options.isAutomatedRun() ? 1 : 0);
    if (options.isAutomatedRun() && !makeRunFolder(options.autotestFolder)) {
        Audio::shutdown();
        windows.destroyWindow();
        glfwTerminate();
        return 1;
    }

    tavrok::TavrokApp app;
    if (!app.init(windows.window, gameFolder, options.autotestFolder, nullptr)) {
        Log::print(2, "LogInit", "Kelmor Tavrok could not start");
        Audio::shutdown();
        windows.destroyWindow();
        glfwTerminate();
        return 1;
    }
    Splash::holdUntilReady(windows.window, options.isAutomatedRun() ? 0.0f : 1.2f);
    runLoop(app, windows.window, options.isAutomatedRun());

    app.shutdown();
    Audio::shutdown();
    windows.destroyWindow();
    glfwTerminate();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    App::registerSceneHooks();
    std::vector<std::string> args = App::argumentsOf(argc, argv);
    App::ClientOptions options = App::parseClientOptions(args);
    std::string gameFolder = App::findGameFolder(executableOf(argc > 0 ? argv[0] : nullptr), workingFolder());

    // Engine paths (Projects::resolvePath) fall back to the game folder.
    Projects::setEngineDir(gameFolder);

    if (App::wantsServer(args))
        return runServer(args, gameFolder);

    if (options.isAutomatedRun() && !makeRunFolder(options.autotestFolder))
        return 1;
    fs::path logFolder = fs::path(options.isAutomatedRun() ? options.autotestFolder : gameFolder);
    Log::open((logFolder / "KelmorTavrok.log").string());
    Log::print(0, "LogInit", "Kelmor Tavrok (Kelmor Engine %s) - game folder: %s", Engine::kVersion,
               gameFolder.c_str());

    // Armed for the whole client run; leaving main, also by an exception that unwinds it, marks the clean exit.
    std::string reportFolder =
        options.isAutomatedRun() ? options.autotestFolder : (fs::path(gameFolder) / "Saved" / "Logs").string();
    Crash::setUserFolder(Projects::userDir);
    Crash::Reporting crashReporting("Kelmor Tavrok", reportFolder, "");
    return runClient(options, gameFolder, args);
}
