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
// The IES files of the project join the list after the built-ins; until that
// reader exists the list holds the six built-ins only.

#include "render/LightProfiles.h"

#include <glad/gl.h>

#include <algorithm>
#include <cmath>

namespace LightProfiles {
namespace {

constexpr float kPi = 3.1415927f;

float smoothStep(float x) {
    if (x < 0.0f) {
        return 0.0f;
    }
    if (x > 1.0f) {
        return 1.0f;
    }
    return x * x * (3.0f - 2.0f * x);
}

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
    return (1.0f - 0.35f * square(t / 55.0f)) * smoothStep((58.0f - t) / 8.0f);
}

float spotRings(float t) {
    return smoothStep((30.0f - t) / 6.0f) * (0.62f + 0.38f * square(0.5f + 0.5f * cosF(((t / 26.0f) * 3.0f) * kPi))) +
           0.06f * smoothStep((60.0f - t) / 30.0f);
}

float streetLamp(float t) {
    return (0.38f + 0.62f * expF(-square((t - 62.0f) / 15.0f))) * smoothStep((84.0f - t) / 8.0f);
}

float wallSconce(float t) {
    return expF(-square(t / 24.0f)) + 0.85f * expF(-square((180.0f - t) / 24.0f)) + 0.03f;
}

float bareBulb(float t) {
    return 1.0f - 0.75f * smoothStep((t - 130.0f) / 50.0f);
}

float diffuser(float t) {
    return 0.95f * std::max(cosF(kPi * t / 180.0f), 0.0f) + 0.05f * smoothStep((100.0f - t) / 20.0f);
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
