// The library maps a key (a file's stem, case as on disk) to its path; a
// name that is no key finds its numbered variants ("Step" plays one of
// "Step_1", "Step_2", ...). Decoded sounds are cached for good, failures
// too, so a missing file is reported once. Cue, synth and attenuation
// assets are cached by the name asked for and compared with their files'
// last-write times at most once a second, so edits show in the next play
// without a restart and a burst of plays costs one check.
//
// An attenuation is handed out as an immutable shared record: a reload
// stores a new record and never rewrites one a caller may be copying on
// another thread.

#include "audio/engine/SoundLibrary.h"

#include "audio/assets/AudioJson.h"
#include "audio/assets/SoundGraph.h"
#include "audio/assets/SynthCompiler.h"
#include "audio/engine/AudioState.h"
#include "audio/engine/SoundDecode.h"
#include "core/AsciiText.h"
#include "core/Log.h"
#include "files/project/Projects.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>

namespace fs = std::filesystem;

namespace Audio {

namespace {

constexpr int64_t recheckNs = 1000000000;

struct AttenuationEntry {
    std::shared_ptr<const SoundAttenuation> settings;
    int64_t stamp = 0;
    int64_t checkTime = 0;
};

struct Caches {
    std::mutex soundMutex;
    std::map<std::string, std::shared_ptr<const Pcm>> sounds;
    std::mutex assetMutex;
    std::map<std::string, std::shared_ptr<CueProgram>> cues;
    std::map<std::string, std::shared_ptr<SynthProgram>> synths;
    std::map<std::string, AttenuationEntry> attenuations;
    std::string settingsOverride;
};

Caches& caches() {
    static Caches instance;
    return instance;
}

int64_t fileStamp(const std::string& path) {
    std::error_code error;
    if (path.empty())
        return 0;
    const auto time = fs::last_write_time(fs::path(path), error);
    return error ? 0 : static_cast<int64_t>(time.time_since_epoch().count());
}

std::string stemOf(const std::string& path) {
    return fs::path(path).stem().string();
}

bool fresh(int64_t checkTime, int64_t now) {
    return checkTime != 0 && now - checkTime < recheckNs;
}

/// The cue's attenuation: the first Attenuation node breadth-first from the Output, else the cue's asset.
void findCueAttenuation(CueProgram& program) {
    std::map<int32_t, const SoundCueAsset::Node*> byId;
    for (const auto& node : program.nodes)
        byId.emplace(node.id, &node);
    std::deque<int32_t> queue;
    std::set<int32_t> seen;
    for (const auto& node : program.nodes)
        if (node.type == "Output") {
            queue.push_back(node.id);
            seen.insert(node.id);
            break;
        }
    while (!queue.empty()) {
        const auto it = byId.find(queue.front());
        queue.pop_front();
        if (it == byId.end())
            continue;
        const SoundCueAsset::Node& node = *it->second;
        if (node.type == "Attenuation") {
            if (const auto asset = loadAttenuation(node.text("Asset"))) {
                program.attenuation = *asset;
            } else {
                SoundAttenuation settings;
                settings.innerRadius = node.value("Inner Radius");
                settings.falloffDistance = std::max(node.value("Falloff Distance"), 0.01f);
                const float function = node.value("Function");
                settings.function =
                    std::isfinite(function) ? static_cast<int32_t>(std::clamp(function, 0.0f, 4.0f)) : 0;
                program.attenuation = settings;
            }
            program.hasAttenuation = true;
            return;
        }
        for (int32_t input : node.inputs)
            if (input != 0 && seen.insert(input).second)
                queue.push_back(input);
    }
    if (const auto asset = loadAttenuation(program.attenuationName)) {
        program.attenuation = *asset;
        program.hasAttenuation = true;
    }
}

/// Steps 1 to 3 of both program loads: a cached program still fresh or unchanged, else null and the path.
template <typename Program>
std::shared_ptr<Program> cachedProgram(std::map<std::string, std::shared_ptr<Program>>& cache, const std::string& name,
                                       std::string& path, int64_t& stamp) {
    Caches& c = caches();
    {
        std::lock_guard lock(c.assetMutex);
        const auto it = cache.find(name);
        if (it != cache.end()) {
            const int64_t now = nowNs();
            if (fresh(it->second->checkTime, now))
                return it->second;
            it->second->checkTime = now;
        }
    }
    path = assetPath(name);
    stamp = fileStamp(path);
    std::lock_guard lock(c.assetMutex);
    const auto it = cache.find(name);
    if (it != cache.end() && it->second->stamp == stamp)
        return it->second;
    return nullptr;
}

} // namespace

std::string extensionOf(const std::string& name) {
    return AsciiText::lowerExtension(name);
}

std::string genericPath(const std::string& path) {
    return fs::path(path).generic_string();
}

std::string assetPath(const std::string& name) {
    if (name.empty())
        return {};
    std::string out;
    if (!Projects::resolveContained(name, out))
        return {};
    return out;
}

void setSettingsPath(const std::string& path) {
    std::lock_guard lock(caches().assetMutex);
    caches().settingsOverride = path;
}

std::string settingsPath() {
    {
        std::lock_guard lock(caches().assetMutex);
        if (!caches().settingsOverride.empty())
            return caches().settingsOverride;
    }
    const std::string& project = Projects::projectDir();
    return project.empty() ? std::string() : genericPath((fs::path(project) / "Saved" / "AudioSettings.json").string());
}

std::string mixPath() {
    const std::string& project = Projects::projectDir();
    return project.empty() ? std::string() : genericPath((fs::path(project) / "Config" / "AudioMix.json").string());
}

void addLibraryFile(const std::string& path) {
    const std::string extension = AsciiText::lowerCase(fs::path(path).extension().string());
    if (extension == ".wav" || extension == ".mp3" || extension == ".flac" || extension == ".ogg")
        state().soundPaths[stemOf(path)] = fs::path(path).string();
}

void addSoundFolder(const std::string& folder, bool recursive) {
    std::error_code error;
    const auto add = [](const fs::directory_entry& entry) {
        std::error_code e;
        if (entry.is_regular_file(e))
            addLibraryFile(entry.path().string());
    };
    if (recursive) {
        for (auto it = fs::recursive_directory_iterator(fs::path(folder), error); !error && it != fs::end(it);
             it.increment(error))
            add(*it);
    } else {
        for (auto it = fs::directory_iterator(fs::path(folder), error); !error && it != fs::end(it);
             it.increment(error))
            add(*it);
    }
    State& s = state();
    s.soundNames.clear();
    for (const auto& entry : s.soundPaths)
        s.soundNames.push_back(entry.first);
    Log::print(0, "LogAudio", "Sound library: %zu sounds (+%s)", s.soundPaths.size(), folder.c_str());
}

std::vector<std::string> soundNames() {
    return state().soundNames;
}

std::vector<std::string> soundVariants(const std::string& name) {
    const auto& library = state().soundPaths;
    const auto exact = library.find(name);
    if (exact != library.end())
        return {exact->second};
    std::vector<std::string> paths;
    const std::string prefix = name + "_";
    for (auto it = library.lower_bound(prefix); it != library.end() && it->first.compare(0, prefix.size(), prefix) == 0;
         ++it)
        paths.push_back(it->second);
    return paths;
}

bool hasSound(const std::string& name) {
    const std::string extension = extensionOf(name);
    if (extension == ".kcue" || extension == ".ksynth") {
        const std::string path = assetPath(name);
        std::error_code error;
        return !path.empty() && fs::exists(fs::path(path), error);
    }
    return !soundVariants(name).empty();
}

std::shared_ptr<const Pcm> loadSound(const std::string& path) {
    Caches& c = caches();
    {
        std::lock_guard lock(c.soundMutex);
        const auto it = c.sounds.find(path);
        if (it != c.sounds.end())
            return it->second;
    }
    // Read and decode without the lock: a long decode must not stall every other play. Two threads that miss
    // the same path both decode it; the first to finish is kept and reports.
    std::vector<char> bytes;
    std::shared_ptr<const Pcm> pcm;
    if (readSoundBytes(path, bytes))
        pcm = decodeMemory(bytes.data(), bytes.size());
    {
        std::lock_guard lock(c.soundMutex);
        const auto [it, added] = c.sounds.emplace(path, pcm);
        if (!added)
            return it->second;
    }
    if (!pcm) {
        Log::print(1, "LogAudio", "Could not load sound %s", path.c_str());
    } else if (const std::string problem = describeSoundProblem(bytes.data(), bytes.size()); !problem.empty()) {
        Log::print(1, "LogAudio", "The sound %s: %s (it plays what there is)", path.c_str(), problem.c_str());
    }
    return pcm;
}

std::shared_ptr<const SoundAttenuation> loadAttenuation(const std::string& name) {
    if (name.empty())
        return nullptr;
    Caches& c = caches();
    const int64_t now = nowNs();
    std::shared_ptr<const SoundAttenuation> kept;
    int64_t keptStamp = 0;
    {
        std::lock_guard lock(c.assetMutex);
        auto it = c.attenuations.find(name);
        if (it != c.attenuations.end()) {
            if (fresh(it->second.checkTime, now))
                return it->second.settings;
            it->second.checkTime = now;
            kept = it->second.settings;
            keptStamp = it->second.stamp;
        }
    }
    // The file is compared, read and parsed without the lock; only the look-up and the update hold it.
    const std::string path = assetPath(name);
    const int64_t stamp = fileStamp(path);
    if (kept && keptStamp == stamp)
        return kept;
    nlohmann::json document;
    if (path.empty() || !readJsonFile(path, document))
        return kept;
    auto settings = std::make_shared<const SoundAttenuation>(SoundAttenuation::fromJson(document));
    std::lock_guard lock(c.assetMutex);
    AttenuationEntry& entry = c.attenuations[name];
    entry.settings = std::move(settings);
    entry.stamp = stamp;
    entry.checkTime = now;
    return entry.settings;
}

std::shared_ptr<const SoundAttenuation> findAttenuation(const std::string& name) {
    return loadAttenuation(name);
}

void reloadAssets() {
    Caches& c = caches();
    std::lock_guard lock(c.assetMutex);
    for (auto& [name, program] : c.cues)
        program->stamp = program->checkTime = 0;
    for (auto& [name, program] : c.synths)
        program->stamp = program->checkTime = 0;
    for (auto& [name, entry] : c.attenuations)
        entry.stamp = entry.checkTime = 0;
}

std::shared_ptr<CueProgram> loadCueProgram(const std::string& name) {
    Caches& c = caches();
    std::string path;
    int64_t stamp = 0;
    if (auto cached = cachedProgram(c.cues, name, path, stamp))
        return cached;
    nlohmann::json document;
    std::string error = "the name leads outside the project";
    if (path.empty() || !readJsonFile(path, document, &error)) {
        Log::print(1, "LogAudio", "Sound Cue %s cannot be read (%s)", name.c_str(), error.c_str());
        return nullptr;
    }
    const SoundCueAsset asset = readSoundCue(document);
    auto program = std::make_shared<CueProgram>();
    program->name = name;
    program->volume = asset.volume;
    program->pitch = asset.pitch;
    program->soundClass = asset.soundClass;
    program->attenuationName = asset.attenuation;
    program->priority = asset.priority;
    program->maxCount = asset.maxCount;
    program->rule = asset.rule;
    program->nodes = asset.nodes;
    program->stamp = stamp;
    program->checkTime = nowNs();
    for (const auto& node : program->nodes) {
        if (node.type != "WavePlayer")
            continue;
        const std::string wave = node.text("Wave");
        const std::vector<std::string> paths = soundVariants(wave);
        program->waveNames[node.id] = paths;
        auto& loaded = program->waves[node.id];
        for (const auto& p : paths)
            if (auto pcm = loadSound(p))
                loaded.push_back(std::move(pcm));
        if (loaded.empty())
            Log::print(1, "LogAudio", "%s: there is no sound called %s", name.c_str(), wave.c_str());
    }
    findCueAttenuation(*program);
    std::lock_guard lock(c.assetMutex);
    auto& slot = c.cues[name];
    if (slot) {
        program->randomRemaining = slot->randomRemaining;
        program->randomLast = slot->randomLast;
    }
    slot = program;
    return program;
}

std::shared_ptr<const SynthProgram> loadSynthProgram(const std::string& name) {
    Caches& c = caches();
    std::string path;
    int64_t stamp = 0;
    if (auto cached = cachedProgram(c.synths, name, path, stamp))
        return cached;
    nlohmann::json document;
    std::string error = "the name leads outside the project";
    if (path.empty() || !readJsonFile(path, document, &error)) {
        Log::print(1, "LogAudio", "SoundGraph %s cannot be read (%s)", name.c_str(), error.c_str());
        return nullptr;
    }
    const SoundGraphAsset graph = readSoundGraph(document);
    auto program = std::make_shared<SynthProgram>();
    program->name = name;
    program->volume = graph.volume;
    program->duration = graph.duration;
    program->soundClass = graph.soundClass;
    program->attenuationName = graph.attenuation;
    program->stamp = stamp;
    program->checkTime = nowNs();
    std::string message;
    program->compiled = AudioSynth::compile(graph, &message);
    if (!program->compiled) {
        Log::print(1, "LogAudio", "SoundGraph %s cannot play: %s", name.c_str(), message.c_str());
        return nullptr;
    }
    if (const auto asset = loadAttenuation(program->attenuationName)) {
        program->attenuation = *asset;
        program->hasAttenuation = true;
    }
    std::lock_guard lock(c.assetMutex);
    c.synths[name] = program;
    return program;
}

bool resolve(const std::string& name, const PlayRequest& request, ResolvedSound& resolved) {
    if (name.empty())
        return false;
    if (const auto override = loadAttenuation(request.attenuationAsset)) {
        resolved.overrideAttenuation = *override;
        resolved.hasOverride = true;
    }
    resolved.name = stemOf(name);
    resolved.key = AsciiText::lowerCase(name);
    resolved.loop = request.loop;
    const std::string extension = extensionOf(name);
    if (extension == ".kcue") {
        auto program = loadCueProgram(name);
        if (!program || program->nodes.end() == std::find_if(program->nodes.begin(), program->nodes.end(),
                                                             [](const auto& n) { return n.type == "Output"; }))
            return false;
        resolved.cueProgram = program;
        resolved.baseVolume = program->volume;
        resolved.basePitch = program->pitch;
        resolved.className = program->soundClass;
        resolved.priority = program->priority;
        resolved.maxCount = program->maxCount;
        resolved.limitRule = program->rule;
        if (program->hasAttenuation) {
            resolved.attenuation = program->attenuation;
            resolved.hasAttenuation = true;
            resolved.attenuationName = program->attenuationName.empty() ? "(cue)" : program->attenuationName;
        }
        resolved.source = std::make_unique<CueSource>(program, request.loop, request.parameters);
        return true;
    }
    if (extension == ".ksynth") {
        auto program = loadSynthProgram(name);
        if (!program)
            return false;
        resolved.baseVolume = 1;
        resolved.className = program->soundClass;
        if (program->hasAttenuation) {
            resolved.attenuation = program->attenuation;
            resolved.hasAttenuation = true;
            resolved.attenuationName = program->attenuationName;
        }
        auto source = std::make_unique<SynthSource>();
        source->program = program;
        source->loop = request.loop;
        source->parameters = request.parameters;
        resolved.source = std::move(source);
        return true;
    }
    const std::vector<std::string> paths = soundVariants(name);
    if (paths.empty())
        return false;
    size_t pick = 0;
    {
        std::lock_guard lock(state().mutex);
        pick = randomIndex(state().random, static_cast<uint32_t>(std::min<size_t>(paths.size(), UINT32_MAX)));
    }
    auto pcm = loadSound(paths[pick]);
    if (!pcm)
        return false;
    auto source = std::make_unique<WaveSource>();
    source->playback.pcm = pcm;
    source->playback.loop = request.loop;
    source->name = stemOf(paths[pick]);
    const int64_t frames = pcm->frames;
    double position = 0;
    if (request.loop && request.randomStart && frames > 1) {
        std::lock_guard lock(state().mutex);
        position = static_cast<double>(
            randomIndex(state().random, static_cast<uint32_t>(std::min<int64_t>(frames, UINT32_MAX))));
    }
    if (std::isfinite(request.startTime) && request.startTime > 0 && frames > 1)
        position = std::min(static_cast<double>(request.startTime) * 48000.0, static_cast<double>(frames - 1));
    source->playback.position = position;
    resolved.source = std::move(source);
    return true;
}

} // namespace Audio
