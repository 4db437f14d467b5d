// The sequence data tests read and write levels with the sequencer's sections and rigs, as the program does once
// the sequencer has joined the scene's hooks at start-up.

#include "scene/Scene.h"
#include "sequencer/SequenceJson.h"

namespace {

const bool sequencerHooksRegistered = [] {
    Sequencer::registerSceneHooks(Scene::hooks());
    return true;
}();

} // namespace
