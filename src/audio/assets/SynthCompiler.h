#pragma once
/// Turns a synth graph into the flat program its voices play: instructions in
/// evaluation order, each reading numbered signal slots (or its constants) and
/// writing its own. Compiling runs on the thread that asks for the synth,
/// outside the audio engine's locks; the program is immutable and shared by
/// every voice of that synth.

#include "audio/dsp/SynthProgram.h"

#include <memory>
#include <string>

struct SoundGraphAsset;

namespace AudioSynth {

/// The compiled program, or empty with `error` (when given) saying why: a node wired to itself, a circle of
/// wires, or no Output node. A wire to a missing node, output or input is simply not used.
std::shared_ptr<const Program> compile(const SoundGraphAsset& graph, std::string* error = nullptr);

/// The instruction kind of a synth node type: 0..14 for the types with an instruction, 15 for any other.
int32_t opKind(const std::string& type);

} // namespace AudioSynth
