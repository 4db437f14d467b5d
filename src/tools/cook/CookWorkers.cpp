#include "tools/cook/CookPlan.h"

#include "core/AsciiText.h"
#include "files/cook/CookJson.h"
#include "files/pak/PakPath.h"
#include "tools/content/FileDependencies.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <set>
#include <thread>

// Running the planned jobs: textures on up to 8 workers (the calling thread
// among them), every other job afterwards on the calling thread, then the
// outputs written and the cook cache file updated in job order. Workers only
// fill their own job; gathering, logging and writing happen on the calling
// thread after the join, which is what keeps outputs identical whatever the
// worker count.

namespace Cook {

namespace {

constexpr int kMaxWorkers = 8;
constexpr int64_t kGenerationsKept = 3;

int workerCount(const Options& options) {
    int n = options.workers > 0 ? options.workers : static_cast<int>(std::thread::hardware_concurrency());
    return std::min(n, kMaxWorkers);
}

void runJobs(std::vector<Job>& jobs, const CookJob& cookJob, const Options& options) {
    std::vector<Job*> textures;
    for (Job& job : jobs)
        if (job.kind == "texture")
            textures.push_back(&job);
    const float total = static_cast<float>(jobs.size());
    std::atomic<size_t> claimed{0};
    std::atomic<size_t> finished{0};
    std::mutex progressMutex;
    auto workerLoop = [&] {
        for (size_t index = claimed.fetch_add(1); index < textures.size(); index = claimed.fetch_add(1)) {
            cookJob(*textures[index]);
            const size_t done = finished.fetch_add(1) + 1;
            std::lock_guard lock(progressMutex);
            if (options.progress)
                options.progress(static_cast<float>(done) / total);
        }
    };
    const int n = workerCount(options);
    std::vector<std::thread> threads;
    if (n >= 2 && textures.size() > 4) {
        for (int i = 0; i + 1 < n; ++i)
            threads.emplace_back(workerLoop);
    }
    workerLoop();
    for (std::thread& thread : threads)
        thread.join();
    for (Job& job : jobs) {
        if (job.kind == "texture")
            continue;
        cookJob(job);
        const size_t done = finished.fetch_add(1) + 1;
        if (options.progress)
            options.progress(static_cast<float>(done) / total);
    }
}

void logLine(const Options& options, const std::string& line) {
    if (options.log)
        options.log(line);
}

void gather(const std::vector<Job>& jobs, const std::filesystem::path& outputBase, const Options& options,
            Result& result) {
    for (const Job& job : jobs) {
        if (!job.error.empty()) {
            result.errors.push_back(job.error);
            continue;
        }
        if (!writeWholeFile(outputBase / job.output, job.bytes)) {
            result.errors.push_back(job.output + ": cannot be written");
            continue;
        }
        result.files.push_back({job.source, job.kind, job.output, job.detail, job.sourceBytes, job.bytes.size(),
                                job.fromCache, job.milliseconds});
        (job.fromCache ? result.reusedCount : result.cookedCount) += 1;
        result.sourceBytes += job.sourceBytes;
        result.cookedBytes += job.bytes.size();
        if (job.kind == "texture" || job.kind == "model") {
            std::string line = (job.fromCache ? "  cached " : "  cooked ") + job.source;
            if (!job.detail.empty())
                line += "  (" + job.detail + ")";
            logLine(options, line);
        }
    }
}

void removeConvertedSources(const std::filesystem::path& root, const Plan& plan, const Options& options,
                            Result& result) {
    std::set<std::string> doomed;
    std::set<std::string> cookedModels;
    for (const CookedFile& file : result.files) {
        if ((file.kind == "texture" && !options.settings.keepSourcePictures) || file.kind == "script")
            doomed.insert(file.source);
        if (file.kind == "model") {
            doomed.insert(file.source);
            cookedModels.insert(file.source);
        }
    }
    auto keyOf = [](const std::string& path, const std::string& dependency) {
        return Pak::normalizeKey(std::filesystem::path(path).parent_path().generic_string() + "/" + dependency);
    };
    std::set<std::string> needed;
    for (const std::string& path : plan.walked) {
        if (AsciiText::lowerExtension(path) == ".gltf" && !cookedModels.count(path))
            for (const std::string& dependency : Content::dependenciesOf((root / path).string()))
                needed.insert(keyOf(path, dependency));
    }
    for (const std::string& model : cookedModels) {
        if (AsciiText::lowerExtension(model) != ".gltf")
            continue;
        for (const std::string& dependency : Content::dependenciesOf((root / model).string())) {
            const std::string key = keyOf(model, dependency);
            const auto found = plan.index.files.find(key);
            if (AsciiText::lowerExtension(dependency) == ".bin" && !needed.count(key) &&
                found != plan.index.files.end())
                doomed.insert(found->second);
        }
    }
    for (const std::string& path : doomed) {
        std::error_code error;
        if (std::filesystem::remove(root / path, error))
            result.removed.push_back(path);
    }
}

/// The cook cache file as an object, or an empty object when it is missing,
/// unreadable, not an object, or holds a generation or use that is no integer.
nlohmann::json readCookCache(const std::filesystem::path& file) {
    std::string bytes;
    nlohmann::json cache;
    std::string error;
    if (!readWholeFile(file, bytes) || !parseJson(bytes, cache, error) || !cache.is_object())
        return nlohmann::json::object();
    const auto generation = cache.find("generation");
    if (generation != cache.end() && !generation->is_number_integer())
        return nlohmann::json::object();
    const auto used = cache.find("used");
    if (used != cache.end()) {
        if (!used->is_object())
            return nlohmann::json::object();
        for (const auto& entry : *used)
            if (!entry.is_number_integer())
                return nlohmann::json::object();
    }
    return cache;
}

void updateCookCache(const std::filesystem::path& outputFolder, const std::filesystem::path& store,
                     const std::string& rootText, const std::vector<Job>& jobs, const Result& result) {
    const std::filesystem::path file = outputFolder / "CookCache.json";
    nlohmann::json cache = readCookCache(file);
    // Saturating: a hostile generation near the top of the range stays there.
    const int64_t previous = cache.contains("generation") ? cache["generation"].get<int64_t>() : 0;
    const int64_t generation = previous < INT64_MAX ? previous + 1 : previous;
    nlohmann::json used = cache.contains("used") ? cache["used"] : nlohmann::json::object();
    for (const Job& job : jobs)
        if (job.error.empty())
            used[Pak::toHex64(job.keyHash)] = generation;

    std::vector<std::string> evicted;
    for (const auto& entry : used.items()) {
        const int64_t last = entry.value().get<int64_t>();
        if (last < generation - kGenerationsKept)
            evicted.push_back(entry.key());
    }
    if (!evicted.empty()) {
        // Keys are matched against the Store folder's listing; a key never becomes a path.
        std::set<std::string> doomed(evicted.begin(), evicted.end());
        std::error_code error;
        std::vector<std::filesystem::path> remove;
        for (std::filesystem::directory_iterator it(store, error), end; !error && it != end; it.increment(error))
            if (doomed.count(it->path().stem().string()))
                remove.push_back(it->path());
        for (const auto& path : remove)
            std::filesystem::remove(path, error);
        for (const std::string& key : evicted)
            used.erase(key);
    }
    cache["generation"] = generation;
    cache["used"] = std::move(used);
    cache["cooker"] = 1;
    cache["lastCook"] = {{"folder", rootText},
                         {"cooked", result.cookedCount},
                         {"reused", result.reusedCount},
                         {"errors", static_cast<uint64_t>(result.errors.size())},
                         {"seconds", result.seconds}};
    writeWholeFile(file, cache.dump(1, ' ', false, nlohmann::json::error_handler_t::replace));
}

} // namespace

std::string summaryText(const Result& result) {
    char text[256];
    std::snprintf(text, sizeof(text), "%d cooked, %d from the cook cache, %zu errors; ", result.cookedCount,
                  result.reusedCount, result.errors.size());
    // Numbers are formatted without the C locale's decimal separator.
    auto oneDecimal = [](double value) {
        const double rounded = std::floor(value * 10.0 + 0.5);
        if (!(rounded >= 0.0 && rounded < 1e15))
            return std::string(value != value ? "nan" : "inf");
        const auto tenths = static_cast<int64_t>(rounded);
        return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
    };
    std::string summary = text;
    summary += oneDecimal(static_cast<double>(result.sourceBytes) / 1048576.0) + " MB of sources -> " +
               oneDecimal(static_cast<double>(result.cookedBytes) / 1048576.0) + " MB cooked, " +
               oneDecimal(result.seconds) + " s";
    return summary.substr(0, 255);
}

Result cook(const Options& options) {
    const auto started = std::chrono::steady_clock::now();
    Result result;
    std::error_code error;
    const std::filesystem::path root =
        std::filesystem::absolute(std::filesystem::path(options.project), error).lexically_normal();
    if (error || !std::filesystem::is_directory(root, error)) {
        result.ok = false;
        result.errors.push_back(options.project + " is not a folder");
        return result;
    }
    std::filesystem::path rootClean = root;
    if (!rootClean.has_filename() && rootClean.has_parent_path() && rootClean != rootClean.root_path())
        rootClean = rootClean.parent_path();
    const std::filesystem::path outputFolder = options.outputFolder.empty()
                                                   ? rootClean / "Saved" / "Cooked" / "Cache"
                                                   : std::filesystem::path(options.outputFolder);
    const std::filesystem::path store = outputFolder / "Store";
    std::filesystem::create_directories(store, error);

    Plan plan = planCook(rootClean, options);
    const std::string rootText = rootClean.generic_string();
    logLine(options, "Cooking " + std::to_string(plan.jobs.size()) + " files of " + rootText);

    const CookJob cookJob(rootClean, options.settings, plan.index, store);
    runJobs(plan.jobs, cookJob, options);
    gather(plan.jobs, options.packageMode ? rootClean : outputFolder, options, result);
    if (options.packageMode)
        removeConvertedSources(rootClean, plan, options, result);
    result.ok = result.errors.empty();
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    updateCookCache(outputFolder, store, rootText, plan.jobs, result);

    logLine(options, "Cook: " + summaryText(result));
    for (const std::string& message : result.errors)
        logLine(options, "ERROR: " + message);
    return result;
}

} // namespace Cook
