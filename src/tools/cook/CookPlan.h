#pragma once
/// The cook: turns the source content of one folder into the forms the
/// engine reads fastest (pictures into .ktex, glTF models into .kmesh, levels
/// and prefabs into binary JSON, Lua into bytecode), with a content-keyed
/// cook cache so that unchanged sources are never cooked twice.
///
/// `Cook::cook` runs on the calling thread, which works as one of up to 8
/// texture workers; it calls `log` only from the calling thread. Every call
/// is independent; several cooks may run at once on different folders.

#include "files/cook/CookSettings.h"
#include "tools/cook/CookFiles.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Cook {

/// What one cook does; read only during the run.
struct Options {
    std::string project; ///< the folder to cook (a project, or a package in package mode)
    std::string outputFolder; ///< cooked files, Store folder and cook cache; empty: <root>/Saved/Cooked/Cache
    bool packageMode = false; ///< cook a package folder in place and delete converted sources
    Settings settings;
    std::function<void(const std::string&)> log; ///< the cook's lines; may be empty
    std::function<void(float)> progress; ///< finished fraction of the jobs; may be empty
    int32_t workers = 0; ///< texture workers including the caller; 0: the machine's thread count (at most 8)
};

/// The converters the cook reaches through the program: the cooked model
/// writer lives above the cook's libraries (it needs the model importer), so
/// the program that runs the cook fills this at start, before any cook.
struct CookHooks {
    /// The .kmesh bytes of the glTF at a path, or empty with `error` set; on
    /// success the first note is the converter's summary. Unset: model jobs
    /// fail with "the model converter is not part of this program".
    std::function<std::string(const std::string& gltfPath, const Settings& settings, bool keepVertexOrder,
                              std::string* error, std::vector<std::string>* notes)>
        writeCookedModel;
};

/// The process's hooks; filled at start, read by cooks afterwards.
CookHooks& cookHooks();

/// One planned cook of one source file.
struct Job {
    std::string source; ///< walked path (root-relative, "/" separators)
    std::string kind; ///< "texture", "model", "level", "prefab" or "script"
    std::string output; ///< cooked path relative to the output base
    int32_t textureClass = 0; ///< 0 colour, 1 normal, 2 data, 3 mask
    bool alphaTested = false;
    bool keepVertexOrder = false;
    // Filled by the per-job cook.
    uint64_t keyHash = 0;
    std::string bytes;
    std::string error; ///< empty when the job succeeded
    std::string detail;
    uint64_t sourceBytes = 0;
    bool fromCache = false;
    double milliseconds = 0.0;
};

/// One written file of a cook.
struct CookedFile {
    std::string source;
    std::string kind;
    std::string output;
    std::string detail;
    uint64_t sourceBytes = 0;
    uint64_t cookedBytes = 0;
    bool fromCache = false;
    double milliseconds = 0.0;
};

/// What a cook did.
struct Result {
    bool ok = true; ///< no error was gathered
    std::vector<CookedFile> files; ///< in job order
    std::vector<std::string> errors; ///< in job order
    int32_t cookedCount = 0;
    int32_t reusedCount = 0;
    uint64_t sourceBytes = 0;
    uint64_t cookedBytes = 0;
    double seconds = 0.0;
    std::vector<std::string> removed; ///< sources deleted in package mode
};

/// Cooks the folder of `options`. Returns when every job ran, the outputs are
/// written and the cook cache file is updated.
Result cook(const Options& options);

/// "N cooked, N from the cook cache, N errors; X MB of sources -> Y MB cooked, Z s".
std::string summaryText(const Result& result);

/// The kind's part of a cook key: kind, version, and the settings that shape it.
std::string keyPrefix(const Settings& settings, const std::string& kind);

/// The walk and the plan of a cook (exposed for tests): the root-relative
/// files in byte order, the project index, and the jobs in walked order.
struct Plan {
    std::vector<std::string> walked;
    ProjectIndex index;
    std::vector<Job> jobs;
};
Plan planCook(const std::filesystem::path& root, const Options& options);

/// The per-job cook, made once per run over the run's shared, read-only
/// state. Texture jobs may run on several threads at once.
class CookJob {
public:
    CookJob(const std::filesystem::path& root, const Settings& settings, const ProjectIndex& index,
            const std::filesystem::path& storeFolder);
    /// Fills the job's result fields; never throws (an exception becomes the job's error).
    void operator()(Job& job) const;

private:
    void run(Job& job) const;
    void cookTexture(Job& job, const std::string& source) const;
    void cookModel(Job& job) const;
    void cookLevel(Job& job, const std::string& source) const;
    void cookScript(Job& job, const std::string& source) const;
    std::string dependencyKey(const Job& job) const;

    const std::filesystem::path& root_;
    const Settings& settings_;
    const ProjectIndex& index_;
    const std::filesystem::path& store_;
};

} // namespace Cook
