// Light profiles.
//
// The built-ins are small functions of the angle, sampled at every load into
// 256 samples (0 to 180 degrees), clamped at 0 and divided by their peak, in
// single precision throughout (cos and exp are evaluated in double on a
// single-precision argument and rounded back), so the tables come out the
// same on every machine. The list is rebuilt whenever the content root
// changes; the generation counter tells the texture, and any other holder of
// a copy, that it was rebuilt. The texture is refilled in place on a new
// generation and created anew only after releaseTexture. Rows past the list
// hold 1.0, an unshaped light.
//
// The IES files of the engine and the project join the list after the
// built-ins, in a fixed order: folder by folder (engine, project, project
// content), each folder's files sorted by path, so the same folders always
// give the same rows. A name is taken once, by the first file that parses;
// a file that fails costs only itself (one log line), and its stem stays free
// for a later file. The list never grows past the texture's 32 rows. Files
// are read afresh at every load; nothing of them is kept but the tables.

#include "render/lighting/LightProfiles.h"

#include "core/Log.h"
#include "files/project/Projects.h"
#include "render/lighting/LightingShared.h"

#include <glad/gl.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace LightProfiles {
namespace {

constexpr float kPi = 3.1415927f;

using Lighting::smoothUnit;

float cosF(float x) {
    return static_cast<float>(std::cos(static_cast<double>(x)));
}
float expF(float x) {
    return static_cast<float>(std::exp(static_cast<double>(x)));
}
float square(float x) {
    return x * x;
}

float downlight(float t) {
    return (1.0f - 0.35f * square(t / 55.0f)) * smoothUnit((58.0f - t) / 8.0f);
}

float spotRings(float t) {
    return smoothUnit((30.0f - t) / 6.0f) * (0.62f + 0.38f * square(0.5f + 0.5f * cosF(((t / 26.0f) * 3.0f) * kPi))) +
           0.06f * smoothUnit((60.0f - t) / 30.0f);
}

float streetLamp(float t) {
    return (0.38f + 0.62f * expF(-square((t - 62.0f) / 15.0f))) * smoothUnit((84.0f - t) / 8.0f);
}

float wallSconce(float t) {
    return expF(-square(t / 24.0f)) + 0.85f * expF(-square((180.0f - t) / 24.0f)) + 0.03f;
}

float bareBulb(float t) {
    return 1.0f - 0.75f * smoothUnit((t - 130.0f) / 50.0f);
}

float diffuser(float t) {
    return 0.95f * std::max(cosF(kPi * t / 180.0f), 0.0f) + 0.05f * smoothUnit((100.0f - t) / 20.0f);
}

struct State {
    std::string contentRoot = ".";
    bool loaded = false;
    std::vector<std::string> names;
    std::vector<Table> tables;
    int generation = 1;
    GLuint texture = 0;
    int textureGeneration = 0;
};

State& state() {
    static State s;
    return s;
}

namespace fs = std::filesystem;

/// The IES folders in search order. The engine's folder is left out when it
/// is the content root itself; when that cannot be told (a folder missing),
/// the two count as different.
std::vector<fs::path> iesFolders(const std::string& contentRoot) {
    std::vector<fs::path> folders;
    const std::string& engine = Projects::engineDir();
    std::error_code error;
    if (!engine.empty() && !(fs::equivalent(engine, contentRoot, error) && !error)) {
        folders.push_back(fs::path(engine) / "assets" / "ies");
    }
    folders.push_back(fs::path(contentRoot) / "assets" / "ies");
    folders.push_back(fs::path(Projects::contentPath(contentRoot, "IES")));
    return folders;
}

bool hasIesExtension(const fs::path& path) {
    std::string extension = path.extension().string();
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return extension == ".ies";
}

/// The folder's ".ies" entries, sorted; none when it cannot be listed.
std::vector<fs::path> listIesFiles(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (hasIesExtension(it->path())) {
            files.push_back(it->path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

/// The whole file; empty when it cannot be opened.
std::string readWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// Appends the IES library's profiles to the lists, up to kMaxProfiles.
void appendIesFiles(State& s) {
    std::vector<fs::path> files;
    for (const fs::path& folder : iesFolders(s.contentRoot)) {
        std::vector<fs::path> listed = listIesFiles(folder);
        files.insert(files.end(), listed.begin(), listed.end());
    }
    for (const fs::path& file : files) {
        if (s.names.size() >= static_cast<size_t>(kMaxProfiles)) {
            break;
        }
        std::string name = file.stem().string() + " (.ies)";
        if (std::find(s.names.begin(), s.names.end(), name) != s.names.end()) {
            continue;
        }
        Table samples;
        std::string error;
        if (!parseIes(readWhole(file), samples, error)) {
            Log::print(0, "LogRender", "IES profile %s skipped: %s", file.filename().string().c_str(), error.c_str());
            continue;
        }
        s.names.push_back(std::move(name));
        s.tables.push_back(samples);
    }
}

void ensureLoaded() {
    if (!state().loaded) {
        load();
    }
}

} // namespace

const std::array<BuiltIn, 6> kBuiltIns = {{
    {"Downlight", downlight},
    {"Spot Rings", spotRings},
    {"Street Lamp", streetLamp},
    {"Wall Sconce", wallSconce},
    {"Bare Bulb", bareBulb},
    {"Diffuser", diffuser},
}};

void setContentRoot(const std::string& folder) {
    state().contentRoot = folder;
    state().loaded = false;
}

const std::vector<std::string>& names() {
    ensureLoaded();
    return state().names;
}

int indexOf(const std::string& name) {
    if (name.empty()) {
        return -1;
    }
    ensureLoaded();
    const auto& list = state().names;
    const auto found = std::find(list.begin(), list.end(), name);
    return found == list.end() ? -1 : static_cast<int>(found - list.begin());
}

const Table& table(int index) {
    static const Table fallback = [] {
        Table ones;
        ones.fill(1.0f);
        return ones;
    }();
    ensureLoaded();
    const auto& tables = state().tables;
    return index >= 0 && index < static_cast<int>(tables.size()) ? tables[static_cast<size_t>(index)] : fallback;
}

int generation() {
    ensureLoaded();
    return state().generation;
}

void load() {
    State& s = state();
    s.names.clear();
    s.tables.clear();
    for (const BuiltIn& profile : kBuiltIns) {
        Table samples;
        float peak = 0.0f;
        for (int j = 0; j < kSamples; ++j) {
            const float degrees = static_cast<float>(j) * 180.0f / 255.0f;
            samples[static_cast<size_t>(j)] = std::max(profile.intensity(degrees), 0.0f);
            peak = std::max(peak, samples[static_cast<size_t>(j)]);
        }
        if (peak > 0.0f) {
            for (float& sample : samples) {
                sample /= peak;
            }
        }
        s.names.push_back(profile.name);
        s.tables.push_back(samples);
    }
    appendIesFiles(s);
    ++s.generation;
    s.loaded = true;
}

unsigned texture() {
    ensureLoaded();
    State& s = state();
    if (s.texture != 0 && s.textureGeneration == s.generation) {
        return s.texture;
    }
    if (s.texture == 0) {
        glGenTextures(1, &s.texture);
    }
    std::vector<float> texels(static_cast<size_t>(kSamples) * kMaxProfiles, 1.0f);
    const size_t rows = std::min<size_t>(s.tables.size(), kMaxProfiles);
    for (size_t r = 0; r < rows; ++r) {
        std::copy(s.tables[r].begin(), s.tables[r].end(), texels.begin() + static_cast<std::ptrdiff_t>(r * kSamples));
    }
    glBindTexture(GL_TEXTURE_2D, s.texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R16F, kSamples, kMaxProfiles, 0, GL_RED, GL_FLOAT, texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    s.textureGeneration = s.generation;
    return s.texture;
}

void releaseTexture() {
    State& s = state();
    if (s.texture != 0) {
        glDeleteTextures(1, &s.texture);
    }
    s.texture = 0;
    s.textureGeneration = 0;
}

} // namespace LightProfiles
