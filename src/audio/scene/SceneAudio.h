#pragma once
/// The scene's sound: every frame `Audio::updateScene` turns a level's sound
/// emitters (`AudioComponent`) into looping or one-shot voices that follow
/// their actors, stops the ones that went out of range or changed, picks the
/// listener's audio volume (`AudioVolumeComponent`) to cross-fade the reverb
/// and muffle what sounds outside it, and, given a physics world, tests
/// occlusion with rays from the listener.
///
/// Main thread only (the thread that owns the scene). The audio mutex is
/// taken briefly for each voice add and for the batch of changes; component
/// walks, name resolution and rays run without it.

class Physics;
class Scene;

namespace Audio {

/// The per-frame update; `physics` may be null (no occlusion). Does nothing while the engine is stopped.
void updateScene(Scene& scene, bool playing, const Physics* physics);
/// Ends every emitter voice at once and forgets the emitters; the next playing update starts them again.
void resetSceneSounds();

} // namespace Audio
