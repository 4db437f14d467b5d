// The program's entry.
//
// main reads the command line, finds the game folder and takes one of two
// roads. The dedicated server is not built yet. The client road opens its log,
// arms crash reports, starts the window library, chooses the graphics back end (a render device
// for Vulkan or DirectX 12, else OpenGL, which is also the fall-back when the
// device cannot start), opens the window with the splash and the icon, and
// then needs the game application, which is not built yet: the run ends there
// with a log line saying so, after shutting down what it started in the
// reverse order.
//
// Everything here runs on the main thread. main owns the window, the loader
// window and the render device for the whole run.

#include "app/ClientStart.h"
#include "app/ProgramEntry.h"
#include "core/crash/Crash.h"
#include "core/EngineVersion.h"
#include "core/Log.h"
#include "platform/ExecutablePath.h"
#include "files/project/Projects.h"

#include <GLFW/glfw3.h>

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

int runClient(const App::ClientOptions& options, const std::string& gameFolder, const std::vector<std::string>& args) {
    glfwSetErrorCallback(App::onGlfwError);
    if (!glfwInit())
        return 1;

    App::ClientWindows windows;
    std::string backend = App::chooseBackend(args, std::getenv("TAVROK_RHI"), options.isAutomatedRun(), gameFolder);
    if (backend == "dx12" || backend == "vulkan")
        App::startRenderDevice(windows, backend, options);
    if (!windows.device && !App::startOpenGlWindow(windows, options, gameFolder)) {
        windows.destroyWindow();
        glfwTerminate();
        return 1;
    }
    App::setWindowIcon(windows.window, gameFolder);

    Log::print(2, "LogInit", "The game application is not available yet: the game cannot start");
    windows.device.reset();
    windows.destroyWindow();
    windows.destroyLoader();
    glfwTerminate();
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    App::registerSceneHooks();
    std::vector<std::string> args = App::argumentsOf(argc, argv);
    App::ClientOptions options = App::parseClientOptions(args);
    std::string gameFolder = App::findGameFolder(executableOf(argc > 0 ? argv[0] : nullptr), workingFolder());

    // Engine paths (Projects::resolvePath) fall back to the game folder.
    Projects::setEngineDir(gameFolder);

    if (App::wantsServer(args)) {
        Log::print(2, "LogInit", "The dedicated server is not available yet");
        return 1;
    }

    if (options.isAutomatedRun()) {
        std::error_code error;
        fs::create_directories(fs::path(options.autotestFolder), error);
    }
    fs::path logFolder = fs::path(options.isAutomatedRun() ? options.autotestFolder : gameFolder);
    Log::open((logFolder / "KelmorTavrok.log").string());
    Log::print(0, "LogInit", "Kelmor Tavrok (Kelmor Engine %s) - game folder: %s", Engine::kVersion,
               gameFolder.c_str());

    // Armed for the whole client run; leaving main, also by an exception that
    // unwinds it, marks the clean exit.
    std::string reportFolder =
        options.isAutomatedRun() ? options.autotestFolder : (fs::path(gameFolder) / "Saved" / "Logs").string();
    Crash::setUserFolder(Projects::userDir);
    Crash::Reporting crashReporting("Kelmor Tavrok", reportFolder, "");
    return runClient(options, gameFolder, args);
}
