#pragma once
/// The budget of one walk through shots: every nested sequence a walk enters costs one visit, and the walk stops
/// following shots once `shotVisitLimit` visits are spent. The nesting limit bounds the depth of a walk; this bounds
/// its work, which overlapping shots could otherwise make grow with the number of shots to the ninth power.
/// One per walk, on the stack of the thread that walks.

#include "sequencer/SequencePlayback.h"

namespace Sequencer {

struct ShotWalk {
    int visits = 0;

    /// Spends one visit; false once the budget is used up.
    bool enter() {
        if (visits >= shotVisitLimit) {
            return false;
        }
        ++visits;
        return true;
    }
};

} // namespace Sequencer
