// A cue tree is built from the program's Output node downwards. Output and
// Attenuation pass their input on, Random and Switch pick one input and
// vanish from the tree, and the remaining kinds become runtime nodes that
// own their children. Sequence, Looping and Delay build a child only when
// playback reaches it, so every repetition draws its choices again.
//
// Two limits keep a hostile or mistaken cue from stalling the device
// callback: the depth (48 levels below the root, which also ends every
// cycle) and the number of nodes alive in one tree. Without the second, a
// ladder of Mixers whose inputs meet in one shared node builds 2^depth
// nodes although the graph has no cycle. A chain of Looping nodes over
// children that end at once retries each level twice, which is 2^depth
// builds over time with few nodes alive, so the nodes built in one render
// call count against the same budget. Past it every further branch is
// silence and the cue says so once in the log.

#include "audio/engine/CueRuntime.h"

#include "core/Log.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace Audio {

float randomBetween(std::mt19937& generator, float a, float b) {
    if (a == b)
        return a;
    const float lo = std::min(a, b);
    const float hi = std::max(a, b);
    float u = static_cast<float>(generator()) * 2.3283064365386963e-10f;
    if (u >= 1.0f)
        u = 0.99999994f;
    return lo + (hi - lo) * u;
}

uint32_t randomIndex(std::mt19937& generator, uint32_t n) {
    if (n == 0)
        return 0;
    uint64_t product = static_cast<uint64_t>(static_cast<uint32_t>(generator())) * n;
    uint32_t low = static_cast<uint32_t>(product);
    if (low < n) {
        const uint32_t threshold = static_cast<uint32_t>(-n) % n;
        while (low < threshold) {
            product = static_cast<uint64_t>(static_cast<uint32_t>(generator())) * n;
            low = static_cast<uint32_t>(product);
        }
    }
    return static_cast<uint32_t>(product >> 32);
}

} // namespace Audio

namespace {

/// Rounds half away from zero, saturating at the 64-bit range; NaN gives 0.
int64_t roundSaturated(double value) {
    if (!(value == value))
        return 0;
    const double r = std::round(value);
    if (r >= 9.2e18)
        return INT64_MAX;
    if (r <= -9.2e18)
        return INT64_MIN;
    return static_cast<int64_t>(r);
}

std::string stemOf(const std::string& path) {
    return std::filesystem::path(path).stem().string();
}

class CueSilence final : public CueNode {
public:
    int render(float*, int, float, float, CueContext&) override { return 0; }
    bool finished() const override { return true; }
};

class CueWave final : public CueNode {
public:
    using CueNode::CueNode;
    WavePlayback playback;
    std::string name;

    int render(float* out, int frames, float rate, float gain, CueContext& context) override {
        context.currentWave = name;
        return playback.render(out, frames, rate, gain);
    }
    bool finished() const override { return playback.finished; }
};

class CueSequence final : public CueNode {
public:
    using CueNode::CueNode;
    std::vector<int32_t> children;
    std::vector<float> volumes;
    size_t index = 0;
    std::unique_ptr<CueNode> current;
    int32_t depth = 0;

    int render(float* out, int frames, float rate, float gain, CueContext& context) override {
        if (frames < 1)
            return 0;
        int produced = 0;
        while (index < children.size()) {
            if (!current)
                current = instantiateCueNode(context, children[index], depth + 1);
            const int n = current->render(out ? out + 2 * produced : nullptr, frames - produced, rate,
                                          gain * volumes[index], context);
            produced += n;
            if (!current->finished())
                break;
            current.reset();
            ++index;
            if (produced >= frames)
                break;
        }
        return produced;
    }
    bool finished() const override { return index >= children.size(); }
};

class CueMixer final : public CueNode {
public:
    using CueNode::CueNode;
    std::vector<std::pair<std::unique_ptr<CueNode>, float>> entries;

    int render(float* out, int frames, float rate, float gain, CueContext& context) override {
        int largest = 0;
        for (auto& [child, volume] : entries)
            if (!child->finished())
                largest = std::max(largest, child->render(out, frames, rate, gain * volume, context));
        return finished() ? largest : frames;
    }
    bool finished() const override {
        return std::all_of(entries.begin(), entries.end(), [](const auto& e) { return e.first->finished(); });
    }
};

class CueModulator final : public CueNode {
public:
    using CueNode::CueNode;
    std::unique_ptr<CueNode> child;
    float volume = 1, pitch = 1;

    int render(float* out, int frames, float rate, float gain, CueContext& context) override {
        return child->render(out, frames, rate * pitch, gain * volume, context);
    }
    bool finished() const override { return child->finished(); }
};

class CueContinuous final : public CueNode {
public:
    using CueNode::CueNode;
    std::unique_ptr<CueNode> child;
    std::string parameter;
    float defaultValue = 0, inMin = 0, inMax = 1, volumeMin = 1, volumeMax = 1, pitchMin = 1, pitchMax = 1;

    int render(float* out, int frames, float rate, float gain, CueContext& context) override {
        const auto it = context.parameters.find(parameter);
        const float v = it != context.parameters.end() ? it->second : defaultValue;
        float t = inMax == inMin ? 0.0f : (v - inMin) / (inMax - inMin);
        t = std::isfinite(t) ? std::clamp(t, 0.0f, 1.0f) : 0.0f;
        const float pitch = pitchMin + (pitchMax - pitchMin) * t;
        const float volume = volumeMin + (volumeMax - volumeMin) * t;
        return child->render(out, frames, rate * pitch, gain * volume, context);
    }
    bool finished() const override { return child->finished(); }
};

class CueLooping final : public CueNode {
public:
    using CueNode::CueNode;
    int32_t childId = 0;
    int32_t loopCount = 0;
    int32_t passes = 0;
    int32_t depth = 0;
    std::unique_ptr<CueNode> current;
    bool done = false;

    int render(float* out, int frames, float rate, float gain, CueContext& context) override {
        if (frames < 1)
            return done ? 0 : frames;
        int produced = 0;
        int empty = 0;
        for (;;) {
            if (done)
                return produced;
            if (!current)
                current = instantiateCueNode(context, childId, depth + 1);
            const int n = current->render(out ? out + 2 * produced : nullptr, frames - produced, rate, gain, context);
            if (!current->finished())
                return frames;
            current.reset();
            passes = passes < INT32_MAX ? passes + 1 : passes;
            const bool last = loopCount > 0 && passes >= loopCount;
            if (n > 0) {
                if (last) {
                    done = true;
                    return produced + n;
                }
                produced += n;
                empty = 0;
                if (produced >= frames)
                    return frames;
            } else {
                if (last || ++empty >= 2) {
                    done = true;
                    return produced;
                }
            }
        }
    }
    bool finished() const override { return done; }
};

class CueDelay final : public CueNode {
public:
    using CueNode::CueNode;
    int64_t wait = 0;
    int32_t childId = 0;
    int32_t depth = 0;
    std::unique_ptr<CueNode> current;

    int render(float* out, int frames, float rate, float gain, CueContext& context) override {
        int skip = 0;
        if (wait > 0) {
            skip = static_cast<int>(std::min<int64_t>(std::max(frames, 0), wait));
            wait -= skip;
            if (wait > 0)
                return frames;
        }
        if (!current)
            current = instantiateCueNode(context, childId, depth + 1);
        const int n = current->render(out ? out + 2 * skip : nullptr, frames - skip, rate, gain, context);
        return current->finished() ? skip + n : frames;
    }
    bool finished() const override { return wait <= 0 && current && current->finished(); }
};

const SoundCueAsset::Node* findProgramNode(const CueProgram& program, int32_t id) {
    if (id <= 0)
        return nullptr;
    for (const auto& node : program.nodes)
        if (node.id == id)
            return &node;
    return nullptr;
}

float pinValue(const SoundCueAsset::Node& node, size_t pin) {
    return pin < node.inputValues.size() ? node.inputValues[pin] : 1.0f;
}

std::unique_ptr<CueNode> chooseRandom(CueContext& context, const SoundCueAsset::Node& node, int32_t depth) {
    std::vector<int32_t> candidates;
    for (size_t pin = 0; pin < node.inputs.size(); ++pin)
        if (node.inputs[pin] != 0)
            candidates.push_back(static_cast<int32_t>(pin));
    if (candidates.empty())
        return std::make_unique<CueSilence>();
    CueProgram& program = *context.program;
    const bool withoutReplacement = node.value("Without Replacement") > 0.5f && candidates.size() >= 2;
    std::vector<int32_t> pool = candidates;
    if (withoutReplacement) {
        std::vector<int32_t>& remaining = program.randomRemaining[node.id];
        std::erase_if(remaining, [&](int32_t pin) {
            return std::find(candidates.begin(), candidates.end(), pin) == candidates.end();
        });
        if (remaining.empty()) {
            const auto last = program.randomLast.find(node.id);
            for (int32_t pin : candidates)
                if (last == program.randomLast.end() || pin != last->second)
                    remaining.push_back(pin);
        }
        pool = remaining;
    }
    float total = 0;
    for (int32_t pin : pool)
        total += std::max(0.0f, pinValue(node, static_cast<size_t>(pin)));
    total = std::max(0.000001f, total);
    float r = Audio::randomBetween(context.generator, 0.0f, total);
    int32_t chosen = pool.front();
    for (int32_t pin : pool) {
        r -= std::max(0.0f, pinValue(node, static_cast<size_t>(pin)));
        if (r <= 0) {
            chosen = pin;
            break;
        }
    }
    if (withoutReplacement) {
        std::erase(program.randomRemaining[node.id], chosen);
        program.randomLast[node.id] = chosen;
    }
    return instantiateCueInput(context, node, static_cast<size_t>(chosen), depth);
}

std::unique_ptr<CueNode> buildWave(CueContext& context, const SoundCueAsset::Node& node) {
    const CueProgram& program = *context.program;
    const auto waves = program.waves.find(node.id);
    if (waves == program.waves.end() || waves->second.empty())
        return std::make_unique<CueSilence>();
    const uint32_t i = Audio::randomIndex(context.generator, static_cast<uint32_t>(waves->second.size()));
    auto wave = std::make_unique<CueWave>(&context);
    wave->playback.pcm = waves->second[i];
    wave->playback.loop = node.value("Looping") > 0.5f;
    const auto names = program.waveNames.find(node.id);
    wave->name =
        names != program.waveNames.end() && i < names->second.size() ? stemOf(names->second[i]) : node.text("Wave");
    return wave;
}

std::unique_ptr<CueNode> buildKind(CueContext& context, const SoundCueAsset::Node& node, int32_t depth) {
    const std::string& type = node.type;
    if (type == "Output" || type == "Attenuation")
        return instantiateCueInput(context, node, 0, depth);
    if (type == "WavePlayer")
        return buildWave(context, node);
    if (type == "Random")
        return chooseRandom(context, node, depth);
    if (type == "Sequence") {
        auto sequence = std::make_unique<CueSequence>(&context);
        for (size_t pin = 0; pin < node.inputs.size(); ++pin) {
            if (node.inputs[pin] != 0) {
                sequence->children.push_back(node.inputs[pin]);
                sequence->volumes.push_back(pinValue(node, pin));
            }
        }
        sequence->depth = depth;
        return sequence;
    }
    if (type == "Mixer") {
        auto mixer = std::make_unique<CueMixer>(&context);
        for (size_t pin = 0; pin < node.inputs.size(); ++pin)
            if (node.inputs[pin] != 0)
                mixer->entries.emplace_back(instantiateCueNode(context, node.inputs[pin], depth + 1),
                                            pinValue(node, pin));
        return mixer;
    }
    if (type == "Modulator") {
        auto modulator = std::make_unique<CueModulator>(&context);
        modulator->volume = Audio::randomBetween(context.generator, node.value("Volume Min"), node.value("Volume Max"));
        modulator->pitch = Audio::randomBetween(context.generator, node.value("Pitch Min"), node.value("Pitch Max"));
        modulator->child = instantiateCueInput(context, node, 0, depth);
        return modulator;
    }
    if (type == "ContinuousModulator") {
        auto continuous = std::make_unique<CueContinuous>(&context);
        continuous->parameter = node.text("Parameter");
        continuous->defaultValue = node.value("Default");
        continuous->inMin = node.value("In Min");
        continuous->inMax = node.value("In Max");
        continuous->volumeMin = node.value("Volume Min");
        continuous->volumeMax = node.value("Volume Max");
        continuous->pitchMin = node.value("Pitch Min");
        continuous->pitchMax = node.value("Pitch Max");
        continuous->child = instantiateCueInput(context, node, 0, depth);
        return continuous;
    }
    if (type == "Looping") {
        if (node.inputs.empty() || node.inputs[0] == 0)
            return std::make_unique<CueSilence>();
        auto looping = std::make_unique<CueLooping>(&context);
        looping->childId = node.inputs[0];
        looping->loopCount =
            static_cast<int32_t>(std::clamp<int64_t>(roundSaturated(node.value("Loop Count")), 0, INT32_MAX));
        looping->depth = depth;
        return looping;
    }
    if (type == "Delay") {
        auto delay = std::make_unique<CueDelay>(&context);
        const float d = Audio::randomBetween(context.generator, node.value("Delay Min"), node.value("Delay Max"));
        delay->wait = d > 0 ? roundSaturated(d * 48000.0f) : 0;
        delay->childId = node.inputs.empty() ? 0 : node.inputs[0];
        delay->depth = depth;
        return delay;
    }
    if (type == "Switch") {
        const auto it = context.parameters.find(node.text("Parameter"));
        const int64_t index = roundSaturated(it != context.parameters.end() ? it->second : node.value("Default"));
        if (index < 0 || index >= static_cast<int64_t>(node.inputs.size()))
            return std::make_unique<CueSilence>();
        return instantiateCueInput(context, node, static_cast<size_t>(index), depth);
    }
    return std::make_unique<CueSilence>();
}

} // namespace

CueNode::CueNode(CueContext* context) : counted_(context) {
    if (counted_) {
        ++counted_->liveNodes;
        ++counted_->nodesBuilt;
        ++counted_->builtThisRender;
    }
}

CueNode::~CueNode() {
    if (counted_)
        --counted_->liveNodes;
}

std::unique_ptr<CueNode> instantiateCueNode(CueContext& context, int32_t id, int32_t depth) {
    if (!context.program || depth > cueMaxDepth)
        return std::make_unique<CueSilence>();
    const SoundCueAsset::Node* node = findProgramNode(*context.program, id);
    if (!node)
        return std::make_unique<CueSilence>();
    if (context.liveNodes >= cueNodeBudget || context.builtThisRender >= cueNodeBudget) {
        if (!context.program->budgetReported) {
            context.program->budgetReported = true;
            Log::print(1, "LogAudio", "Sound Cue %s builds more than %d nodes at once; the rest is silent",
                       context.program->name.c_str(), static_cast<int>(cueNodeBudget));
        }
        return std::make_unique<CueSilence>();
    }
    return buildKind(context, *node, depth);
}

std::unique_ptr<CueNode> instantiateCueInput(CueContext& context, const SoundCueAsset::Node& node, size_t pin,
                                             int32_t depth) {
    if (pin >= node.inputs.size() || node.inputs[pin] == 0)
        return std::make_unique<CueSilence>();
    return instantiateCueNode(context, node.inputs[pin], depth + 1);
}

CueSource::CueSource(std::shared_ptr<CueProgram> program, bool loop, std::map<std::string, float> parameters)
    : program_(std::move(program)), loop_(loop) {
    context_.program = program_.get();
    context_.parameters = std::move(parameters);
}

CueSource::~CueSource() {
    root_.reset();
}

void CueSource::setParameter(const std::string& name, float value) {
    context_.parameters[name] = value;
}

int CueSource::render(float* out, int frames, float rate, float gain) {
    if (frames < 1)
        return done_ ? 0 : frames;
    context_.builtThisRender = 0;
    int produced = 0;
    int empty = 0;
    for (;;) {
        if (done_)
            return produced;
        if (!root_) {
            int32_t output = 0;
            if (program_)
                for (const auto& node : program_->nodes)
                    if (node.type == "Output") {
                        output = node.id;
                        break;
                    }
            root_ = instantiateCueNode(context_, output, 0);
        }
        const int n = root_->render(out ? out + 2 * produced : nullptr, frames - produced, rate, gain, context_);
        if (!root_->finished())
            return frames;
        root_.reset();
        if (n > 0) {
            if (!loop_) {
                done_ = true;
                return produced + n;
            }
            produced += n;
            empty = 0;
            if (produced >= frames)
                return frames;
        } else {
            ++empty;
            if (empty > 1 || !loop_) {
                done_ = true;
                return produced;
            }
        }
    }
}
