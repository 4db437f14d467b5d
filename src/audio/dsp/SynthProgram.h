#pragma once
/// A compiled synth graph: a flat list of instructions in evaluation order
/// whose inputs and outputs are numbered signal slots. The synth compiler
/// builds it once per asset; every voice of that synth shares it (by shared
/// pointer) and never changes it, so it may be read from any thread.

#include <cstdint>
#include <string>
#include <vector>

namespace AudioSynth {

/// Instruction kinds; each is the synth node type of the same name.
enum OpKind : int32_t {
    OpOutput = 0,
    OpOscillator = 1,
    OpNoise = 2,
    OpAdsr = 3,
    OpFilter = 4,
    OpLfo = 5,
    OpMix = 6,
    OpMultiply = 7,
    OpAdd = 8,
    OpMapRange = 9,
    OpParameter = 10,
    OpOnPlay = 11,
    OpTriggerRepeat = 12,
    OpTriggerParameter = 13,
    OpDelay = 14,
    OpOther = 15, ///< a kind the catalogue knows that has no instruction of its own: does nothing
};

struct Op {
    int32_t kind = OpOther;
    int32_t mode = 0;
    std::string name; ///< Parameter and TriggerParameter answer to it
    std::vector<int32_t> inputs; ///< per input of the kind, in catalogue order: the feeding slot, or -1
    std::vector<float> values; ///< per input: its constant when not wired
    std::vector<int32_t> outputs; ///< per output of the kind: the slot it writes
};

struct Program {
    std::vector<Op> ops;
    int32_t slotCount = 0;
    int32_t outputOp = -1; ///< index of the first Output instruction, -1 when none
    float volume = 1;
    float duration = 0; ///< seconds; 0 or less: endless
};

} // namespace AudioSynth
