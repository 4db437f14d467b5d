// Cue files on arbitrary bytes: whatever parses as JSON is read as a sound
// cue, turned into a program whose wave players each get a short sound, and
// played for a few blocks (looping and not, rendered and advanced without
// output) with the parameters its switches ask for. The node budget and the
// depth limit must keep every graph quick; nothing may crash.

#include "audio/assets/SoundCue.h"
#include "audio/engine/CueRuntime.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const nlohmann::json document = nlohmann::json::parse(data, data + size, nullptr, false);
    if (document.is_discarded())
        return 0;
    const SoundCueAsset cue = Audio::readSoundCue(document);
    auto pcm = std::make_shared<Pcm>();
    pcm->channels = 2;
    pcm->frames = 300;
    for (int i = 0; i < 600; ++i)
        pcm->samples.push_back(std::sin(0.05f * float(i)));
    auto program = std::make_shared<CueProgram>();
    program->name = "fuzz";
    program->nodes = cue.nodes;
    std::map<std::string, float> parameters;
    for (const auto& node : cue.nodes) {
        if (node.type == "WavePlayer") {
            program->waves[node.id] = {pcm};
            program->waveNames[node.id] = {node.text("Wave")};
        }
        if (!node.text("Parameter").empty())
            parameters[node.text("Parameter")] = node.value("Default") + 1.0f;
    }
    float out[2 * 256];
    for (bool loop : {false, true}) {
        CueSource source(program, loop, parameters);
        source.seed(static_cast<uint32_t>(size));
        for (int block = 0; block < 12 && !source.finished(); ++block) {
            std::fill(out, out + 512, 0.0f);
            const int n = source.render(block % 3 == 2 ? nullptr : out, 256, block % 2 ? 1.7f : 1.0f, 1.0f);
            if (n < 0 || n > 256 || source.context().liveNodes > cueNodeBudget)
                std::abort();
            source.setParameter("speed", float(block));
        }
    }
    return 0;
}
