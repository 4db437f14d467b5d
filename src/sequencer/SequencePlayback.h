#pragma once
/// A level sequence in play: what the game world's frame asks of a `SequenceComponent` while it plays, and the
/// playback members (`time`, `eventTime`, `playing`, `stopped`, `fadeAmount`, `sounds`, `savedLayers`,
/// `savedActors`) the operations here write.
///
/// - Shots: which sequence a shot plays, how a time or an interval maps into it, the shot in effect at a time.
/// - Fades: a sequence's fade at a time and the strongest fade over a whole scene.
/// - Visibility: the data layers and actor meshes a sequence shows or hides, taken over from the level and handed
///   back through the host's `PlaybackHooks`.
/// - Named events and audio sections between two times, through the shots into the sequences they play.
///
/// Every walk through shots stops 8 levels below the sequence asked and after 4,096 nested sequences in all, so
/// sequences that play each other (or many overlapping shots) cost a bounded amount per call. Nothing here reports
/// an error: unresolved uids, missing components and empty names are passed over.
///
/// Main thread only, inside the game world's frame; no locks. Pointers returned into a scene's components stay
/// valid until a `SequenceComponent` is added to or removed from that scene.

#include "ecs/Entity.h"
#include "scene/CameraComponents.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class Scene;

namespace Sequencer {

/// Levels of shots followed below the sequence asked (nine sequences deep in all).
constexpr int nestingLimit = 8;
/// Nested sequences one walk enters at most, whatever the shots' overlap.
constexpr int shotVisitLimit = 4096;
/// Local start of an interval that begins before a shot starts: the shot's `offset` less this.
constexpr float earlyStartMargin = 0.0001f;
/// An interval that reaches a shot's end is cut this much before it.
constexpr float shotEndMargin = 0.00001f;
/// A shot's time scale at or below this counts as 1 for durations and event times.
constexpr float smallestTimeScale = 1e-6f;
/// The fade with which the playback stops the sounds it started, seconds.
constexpr float soundStopFade = 0.02f;
/// `AudioStart::maxDuration` of a sequence's own sections: no limit.
constexpr float noDurationLimit = 1e30f;

/// The screen fade over all sequences of a scene.
struct FadeValue {
    glm::vec3 color{0.0f};
    float amount = 0.0f; ///< 0 clear .. 1 covered
};

/// The host's interface to the level's data layers. Either member may be empty.
struct PlaybackHooks {
    std::function<bool(const std::string& layer)> isLayerOn;
    std::function<void(const std::string& layer, bool on)> setLayer;
};

/// What a sequence asks to be visible (true) or hidden at one time.
struct VisibilityStates {
    std::map<std::string, bool> layers; ///< data layer name -> visible, byte-wise name order
    std::map<std::uint64_t, bool> actors; ///< actor uid -> visible
};

/// One named event passed between two times.
struct NamedEventHit {
    entt::entity entity = entt::null; ///< the sequence actor that holds the event
    std::string name;
    std::string payload;
    float time = 0.0f; ///< seconds, on the time line of the sequence asked
};

/// One audio section due to start.
struct AudioStart {
    const AudioSection* section = nullptr; ///< in whichever sequence of the nesting it belongs to
    float sectionTime = 0.0f; ///< seconds into the section where playback begins
    float maxDuration = noDurationLimit; ///< seconds until the enclosing shots end
};

// --- shots -------------------------------------------------------------------------------------------------------

/// The `SequenceComponent` a shot's `sequence` uid plays, or null: uid 0, no live actor, no component, or the
/// asking sequence itself.
SequenceComponent* shotSequence(Scene& scene, std::uint64_t uid, const SequenceComponent& asking);
/// Whether the shot is in effect at parent time t (start <= t < end).
bool shotCovers(const Shot& shot, float t);
/// The local time of parent time t inside the shot, with its time scale as stored.
float shotLocalTime(const Shot& shot, float t);
/// The shot's time scale, or 1 when it is not above `smallestTimeScale` (or not a number).
float guardedTimeScale(const Shot& shot);
/// The shot in effect at t with the greatest start (of equal starts, the later in the list); with `cameraOnly`
/// only shots whose `shot` flag is set. Null when none.
const Shot* activeShot(const SequenceComponent& sequence, float t, bool cameraOnly);

// --- fades and cuts ----------------------------------------------------------------------------------------------

/// The fade amount (0..1) at t, the strongest of the sequence's and its active shots'; writes its colour into
/// `color` when given.
float fadeAt(Scene& scene, const SequenceComponent& sequence, float t, glm::vec3* color = nullptr);
/// The strongest fade over the scene's playing sequences (and those that ended covered).
FadeValue screenFade(Scene& scene);
/// Whether the sequence or a camera shot inside it, at any time, has camera cuts.
bool hasCameraCuts(Scene& scene, const SequenceComponent& sequence);
/// Whether the sequence actor `source` plays `target` through shots (itself included).
bool reachesSequence(Scene& scene, std::uint64_t target, std::uint64_t source);

// --- visibility and named events ---------------------------------------------------------------------------------

/// Appends the visibility sections in effect at t: the sequence's own, then those of its active shots' sequences
/// depth first. `level` is 0 for the sequence asked.
void collectVisibility(Scene& scene, const SequenceComponent& sequence, float t, int level,
                       std::vector<const VisibilitySection*>& sections);
/// The layers and actors the sequence asks to show or hide at t; a later section overrides an earlier one.
VisibilityStates visibilityAt(Scene& scene, const SequenceComponent& sequence, float t);
/// The entities the sequence hides at t, ascending, without repeats.
std::vector<entt::entity> hiddenActorsAt(Scene& scene, const SequenceComponent& sequence, float t);
/// The named events with from < time <= to of the sequence actor and the sequences its shots play, in time order
/// (equal times in walk order), their times on the actor's time line.
std::vector<NamedEventHit> namedEventsBetween(Scene& scene, entt::entity sequenceActor, float from, float to);

// --- audio -------------------------------------------------------------------------------------------------------

/// Appends the audio sections due in (from, to], or, with `seek`, those sounding at `to`.
void collectAudioStarts(Scene& scene, const SequenceComponent& sequence, float from, float to, bool seek,
                        std::vector<AudioStart>& starts);

/// The playback operations on a `SequenceComponent`'s play state.
struct Playback {
    /// Makes layers and actor meshes follow the sequence at t, taking over what it asks for the first time and
    /// handing back what it no longer asks.
    static void applyVisibility(Scene& scene, SequenceComponent& sequence, float t, const PlaybackHooks& hooks);
    /// Hands back every layer and actor taken over and empties `savedLayers` and `savedActors`.
    static void restore(Scene& scene, SequenceComponent& sequence, const PlaybackHooks& hooks);
    /// Starts the audio due between two times and forgets the sounds that ended.
    static void advance(Scene& scene, SequenceComponent& sequence, float from, float to, bool seek);
    /// Starts one section `sectionTime` seconds into it for at most `duration` seconds; its voice id, or 0.
    static std::int32_t startAudioSection(Scene& scene, const AudioSection& section, float sectionTime, float duration);
    /// Fades out every sound the playback started and empties `sounds`.
    static void stopSounds(SequenceComponent& sequence);
    /// Restarts the audio that sounds at t, each sound at most `limit` seconds long.
    static void scrubAudio(Scene& scene, SequenceComponent& sequence, float t, float limit);
};

} // namespace Sequencer
