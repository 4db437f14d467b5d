#pragma once
/// The level-sequence sections of a sequence's entity-object form: shots, the fade and its colour, audio and
/// visibility sections, named events and the blend times, as keys of the "sequence" object beside the scene's own
/// ("length", "frameRate", "autoPlay", "loop", "tracks", "cuts").
///
/// The scene's entity writer and reader call these through its hooks, on the thread that owns the scene. They keep
/// no state. A value of the wrong JSON kind raises the JSON library's type error, which fails the actor.

#include <nlohmann/json_fwd.hpp>

struct SceneHooks;
struct SequenceComponent;

namespace Sequencer {

/// Adds the sections that are not empty (and blend times above 0) to the already filled "sequence" object.
void writeSequenceJson(const SequenceComponent& sequence, nlohmann::json& object);
/// Applies the sections of a "sequence" object. Shots, audio, visibility and named events are replaced (emptied
/// when missing); the fade and its colour are kept when missing; blend times become 0 when missing. A value that
/// is not an object changes nothing.
void readSequenceJson(SequenceComponent& sequence, const nlohmann::json& object);

/// Fills the scene's hooks for the sequence sections and the camera rigs (write, read and copy). Called once at
/// start-up, before any scene reads or writes a file.
void registerSceneHooks(SceneHooks& hooks);

} // namespace Sequencer
