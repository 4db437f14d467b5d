#pragma once
/// The sound cue runtime: a loaded cue (`CueProgram`) played by a
/// `CueSource` as a tree of runtime nodes built from the program's "Output"
/// node. Choices (variants, Random and Switch inputs, Modulator and Delay
/// values) are made when a node is built; Sequence, Looping and Delay nodes
/// build their inputs only when they reach them. Each tree may hold at most
/// `cueNodeBudget` live nodes, and one render call may build at most as many:
/// past either a branch is silence, so a cue whose Mixers share inputs, or a
/// chain of Looping nodes that keep retrying empty children, cannot expand
/// without bound inside the device callback.
///
/// Everything here runs with the audio engine's mutex held, which also
/// serialises the Random memory shared through the program.

#include "audio/assets/SoundAttenuation.h"
#include "audio/assets/SoundCue.h"
#include "audio/engine/AudioSource.h"

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

/// Most runtime nodes alive at once in one cue tree, and most built during one render call.
constexpr int32_t cueNodeBudget = 4096;
/// Deepest node level below the root.
constexpr int32_t cueMaxDepth = 48;

struct CueProgram {
    std::string name; ///< the name it was loaded under
    float volume = 1;
    float pitch = 1;
    std::string soundClass = "SFX";
    std::string attenuationName;
    float priority = 1;
    int32_t maxCount = 0;
    std::string rule = "StopOldest";
    SoundAttenuation attenuation;
    bool hasAttenuation = false;
    int64_t stamp = 0; ///< the file's last-write time when read
    int64_t checkTime = 0; ///< monotonic ns of the last comparison; 0 = never
    std::vector<SoundCueAsset::Node> nodes;
    std::map<int32_t, std::vector<std::shared_ptr<const Pcm>>> waves;
    std::map<int32_t, std::vector<std::string>> waveNames;
    std::map<int32_t, std::vector<int32_t>> randomRemaining;
    std::map<int32_t, int32_t> randomLast;
    bool budgetReported = false; ///< the node budget was exceeded and said so once
};

struct CueContext {
    CueProgram* program = nullptr;
    std::mt19937 generator{1u};
    std::map<std::string, float> parameters;
    std::string currentWave;
    int32_t liveNodes = 0; ///< runtime nodes alive in the current tree
    int32_t builtThisRender = 0; ///< runtime nodes built since the current render call began
    int64_t nodesBuilt = 0; ///< runtime nodes built since the source started (statistics and tests)
};

class CueNode {
public:
    explicit CueNode(CueContext* context = nullptr);
    virtual ~CueNode();
    CueNode(const CueNode&) = delete;
    CueNode& operator=(const CueNode&) = delete;
    virtual int render(float* out, int frames, float rate, float gain, CueContext& context) = 0;
    virtual bool finished() const = 0;

private:
    CueContext* counted_; ///< the context whose live count includes this node, or null
};

/// Builds the runtime node for a program node; a silence for anything that cannot be built.
std::unique_ptr<CueNode> instantiateCueNode(CueContext& context, int32_t id, int32_t depth);
/// The node's input at `pin`, built one level deeper; silence for an unconnected or missing pin.
std::unique_ptr<CueNode> instantiateCueInput(CueContext& context, const SoundCueAsset::Node& node, size_t pin,
                                             int32_t depth);

class CueSource : public Source {
public:
    CueSource(std::shared_ptr<CueProgram> program, bool loop, std::map<std::string, float> parameters);
    ~CueSource() override;

    int render(float* out, int frames, float rate, float gain) override;
    bool finished() const override { return done_; }
    void setParameter(const std::string& name, float value) override;
    std::string describe() const override { return context_.currentWave; }

    /// The voice start seeds the source's generator.
    void seed(uint32_t value) { context_.generator.seed(value); }
    const CueContext& context() const { return context_; }

private:
    std::shared_ptr<CueProgram> program_;
    CueContext context_;
    std::unique_ptr<CueNode> root_;
    bool loop_ = false;
    bool done_ = false;
};

namespace Audio {

/// A float in [min(a, b), max(a, b)) from one draw; `a` without a draw when a equals b.
float randomBetween(std::mt19937& generator, float a, float b);
/// An index in 0..n-1 by multiply-and-reject over 32-bit draws (the standard uniform integer distribution).
uint32_t randomIndex(std::mt19937& generator, uint32_t n);

} // namespace Audio
