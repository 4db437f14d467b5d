// Projects::resolvePath against the bare stat() calls it makes for the same
// answer. Each pair (Resolve/<case>, Stat/<case>) does the same file-system
// work; the difference is the cost of the rules and the path texts. A project
// is open with one enabled and one disabled plugin, so every call pays for
// the plugin-prefix test as well.

#include "files/project/Projects.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Tree {
    fs::path root;
    fs::path previous;

    Tree() {
        previous = fs::current_path();
        root = fs::temp_directory_path() / ("kelmor-bench-" + std::to_string(::getpid()));
        for (const char* file : {"P/P.kelmorproject", "P/Content/Levels/a.klevel", "E/e.png",
                                 "E/Plugins/Foo/Content/f.png", "P/Plugins/Bar/b.png"}) {
            fs::create_directories((root / file).parent_path());
            std::ofstream(root / file) << (std::string(file) == "P/P.kelmorproject"
                                               ? R"({"Plugins": ["Foo", {"Name": "Bar", "Enabled": false}]})"
                                               : "x");
        }
        fs::create_directories(root / "W");
        fs::current_path(root / "W");
        Projects::setEngineDir((root / "E").string());
        Projects::open((root / "P/P.kelmorproject").string());
    }
    ~Tree() {
        Projects::close();
        fs::current_path(previous);
        std::error_code error;
        fs::remove_all(root, error);
    }
    std::string at(const char* relative) const { return (root / relative).string(); }
};

Tree& tree() {
    static Tree instance;
    return instance;
}

void resolve(benchmark::State& state, const std::string& path, const std::string& expected) {
    tree();
    if (Projects::resolvePath(path) != expected) {
        state.SkipWithError("unexpected result");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(Projects::resolvePath(path));
}

void statAll(benchmark::State& state, const std::vector<std::string>& paths) {
    tree();
    struct stat info;
    for (auto _ : state)
        for (const std::string& path : paths)
            benchmark::DoNotOptimize(::stat(path.c_str(), &info));
}

// One stat: the project folder holds the file.
void Resolve_ProjectHit(benchmark::State& s) {
    resolve(s, "Content/Levels/a.klevel", tree().at("P/Content/Levels/a.klevel"));
}
void Stat_ProjectHit(benchmark::State& s) {
    statAll(s, {tree().at("P/Content/Levels/a.klevel")});
}

// One stat: the enabled plugin's folder holds the file.
void Resolve_PluginHit(benchmark::State& s) {
    resolve(s, "Plugins/Foo/Content/f.png", tree().at("E/Plugins/Foo/Content/f.png"));
}
void Stat_PluginHit(benchmark::State& s) {
    statAll(s, {tree().at("E/Plugins/Foo/Content/f.png")});
}

// Three stats: project and working folder miss, the engine folder holds it.
void Resolve_EngineHit(benchmark::State& s) {
    resolve(s, "e.png", tree().at("E/e.png"));
}
void Stat_EngineHit(benchmark::State& s) {
    statAll(s, {tree().at("P/e.png"), "e.png", tree().at("E/e.png")});
}

// Three stats, all missing: the path comes back unchanged.
void Resolve_Miss(benchmark::State& s) {
    resolve(s, "Content/missing.png", "Content/missing.png");
}
void Stat_Miss(benchmark::State& s) {
    statAll(s, {tree().at("P/Content/missing.png"), "Content/missing.png", tree().at("E/Content/missing.png")});
}

} // namespace

BENCHMARK(Resolve_ProjectHit);
BENCHMARK(Stat_ProjectHit);
BENCHMARK(Resolve_PluginHit);
BENCHMARK(Stat_PluginHit);
BENCHMARK(Resolve_EngineHit);
BENCHMARK(Stat_EngineHit);
BENCHMARK(Resolve_Miss);
BENCHMARK(Stat_Miss);
