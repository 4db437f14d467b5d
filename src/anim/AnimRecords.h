#pragma once
/// The small records shared by the animation assets (play ranges, notifies,
/// named float curves) with their JSON list forms, and the animation events
/// that playback reports: the record, the type names handed to scripts and
/// the collector that turns the notifies passed in one time step into
/// ordered events.
///
/// Plain values; owned by the asset or event list that holds them. The
/// functions keep no state: any thread, for data that thread owns.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace Anim {

/// A play range of one clip; a piece of a montage or composite timeline.
struct Segment {
    std::string clip; ///< clip name in the model
    float start = 0.0f; ///< seconds into the clip
    float end = -1.0f; ///< seconds into the clip; negative: the clip's end
    float rate = 1.0f;
    int32_t loops = 1; ///< plays in a row; at least 1 after reading
};

/// A named instant (duration <= 0) or window on an asset's timeline.
struct Notify {
    std::string name;
    float time = 0.0f; ///< seconds, or normalised time for blend spaces
    float duration = 0.0f;
};

/// A named float curve; keys in file order, never sorted.
struct Curve {
    std::string name;
    std::vector<float> times;
    std::vector<float> values;
};

void segmentsFromJson(const nlohmann::json& value, std::vector<Segment>& out);
nlohmann::json segmentsToJson(const std::vector<Segment>& segments);
void notifiesFromJson(const nlohmann::json& value, std::vector<Notify>& out);
nlohmann::json notifiesToJson(const std::vector<Notify>& notifies);
void curvesFromJson(const nlohmann::json& value, std::vector<Curve>& out);
nlohmann::json curvesToJson(const std::vector<Curve>& curves);

/// The curve's value at t: clamped to the end keys, linear between keys.
float evaluateCurve(const Curve& curve, float t);

/// What happened in one event (scoped: `Notify` also names the record).
enum class EventType : int32_t {
    Notify = 0,
    Begin = 1,
    End = 2,
    MontageStarted = 3,
    MontageBlendingOut = 4,
    MontageEnded = 5,
    StateEntered = 6,
    StateLeft = 7,
};

/// One reported animation event.
struct Event {
    int32_t type = 0; ///< an EventType value
    std::string name; ///< notify, montage or state name
    std::string source; ///< montage, clip or blend space name
    float weight = 0.0f; ///< weight of the producer when it fired
};

/// "notify", "begin", "end", "montage_started", "montage_blending_out",
/// "montage_ended", "state_entered", "state_left"; any other value "notify".
const char* eventTypeName(uint32_t type);

/// Appends the events of the notifies passed stepping from `from` to `to`
/// (forward or backward, across `loop`ed cycles of `length`), sorted by
/// time in the direction of the step. Never removes or reorders events.
void collectNotifies(const std::vector<Notify>& notifies, float from, float to, float length, bool loop,
                     const std::string& source, float weight, std::vector<Event>& events);

} // namespace Anim
