// The audio asset readers on arbitrary bytes: whatever parses as JSON goes
// through the attenuation, mix, cue and synth readers, their writers and
// checks; the synth graph is compiled and, when it compiles, 4096 samples of
// the program are rendered with its parameters and triggers set from the
// same graph. Nothing may crash or reach undefined behaviour.

#include "audio/assets/AudioJson.h"
#include "audio/assets/AudioMix.h"
#include "audio/assets/SoundAttenuation.h"
#include "audio/assets/SoundCue.h"
#include "audio/assets/SoundGraph.h"
#include "audio/assets/SynthCompiler.h"
#include "audio/dsp/SynthRuntime.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const nlohmann::json document = nlohmann::json::parse(data, data + size, nullptr, false);
    if (document.is_discarded()) {
        return 0;
    }
    const SoundAttenuation attenuation = SoundAttenuation::fromJson(document);
    Audio::formatJson(SoundAttenuation::toJson(attenuation));
    for (float distance : {0.0f, 1.0f, 17.0f, 1e9f, -1.0f, NAN}) {
        attenuation.gainAt(distance);
        attenuation.lowPassAt(distance);
        attenuation.reverbSendAt(distance);
    }

    const AudioMix mix = AudioMix::fromJson(document);
    Audio::formatJson(AudioMix::toJson(mix));
    AudioMix::validate(mix);
    for (const auto& submix : mix.submixes) {
        for (const auto& effect : submix.effects) {
            for (const auto& [name, value] : effect.params) {
                effect.param(name);
            }
        }
    }

    SoundCueAsset cue = Audio::readSoundCue(document);
    Audio::formatJson(Audio::writeSoundCue(cue));
    Audio::validateCue(cue);
    cue.waveNames();
    for (const auto& node : cue.nodes) {
        node.value("Loop Count");
    }
    if (!cue.nodes.empty()) {
        cue.removeNode(cue.nodes.front().id);
    }
    cue.addNode("Random", 0, 0);

    const SoundGraphAsset graph = Audio::readSoundGraph(document);
    Audio::formatJson(Audio::writeSoundGraph(graph));
    std::string error;
    const auto program = AudioSynth::compile(graph, &error);
    if (program) {
        // A long program must not make the fuzzer slow: the render is bounded by instructions times samples.
        if (program->ops.size() > 256) {
            return 0;
        }
        AudioSynth::Runtime runtime(program, int32_t(size));
        for (const auto& name : graph.parameterNames()) {
            runtime.setParameter(name, float(name.size()) * 100.0f);
        }
        for (const auto& name : graph.triggerNames()) {
            runtime.trigger(name);
        }
        float samples[4096];
        runtime.render(samples, 1000);
        runtime.render(samples + 1000, 3096);
        runtime.finished();
    }
    SoundGraphAsset edited = graph;
    edited.addNode("Parameter", 0, 0);
    if (!edited.nodes.empty()) {
        edited.removeNode(edited.nodes.front().id);
    }
    return 0;
}
