#pragma once
/// The sequencer's view of a sequence's tracks: the property table that drives component values by path, the one
/// curve evaluator, the event keys a moving play head passes, and the editing of key lists (setting, removing,
/// unwinding rotations, recording an actor's present state as keys).
///
/// The track model itself (`Sequence::Key`, `Sequence::Track`, `SequenceComponent`) lives with the scene's
/// components in "scene/CameraComponents.h"; `Sequencer::trackFor` and `Sequencer::setKey` are declared there too.
/// The property table and list are built once, on first use, and read-only afterwards. Everything else runs on
/// the thread that owns the scene and keeps no state: no pointer into a sequence is held across calls.

#include "scene/CameraComponents.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace Sequencer {

// --- property accessors ---------------------------------------------------------------------------------------

/// The two operations behind one property path. Both only read and write component fields, never adding or
/// removing a component.
struct PropertyAccess {
    /// True when the entity has the component the property lives on; then `out` holds the value (one-number
    /// properties write x and zero y and z). False leaves `out` untouched.
    bool (*get)(entt::registry& registry, entt::entity entity, glm::vec3& out) = nullptr;
    /// True when the value was written into at least one component; one-number properties read only x. Each
    /// property clamps what it stores.
    bool (*set)(entt::registry& registry, entt::entity entity, const glm::vec3& value) = nullptr;
};

/// One row of the list of animatable properties.
struct PropertyInfo {
    std::string path; ///< e.g. "Light.Color"
    std::string label; ///< e.g. "Light: Color"
    int components = 1; ///< 1 or 3 numbers
};

/// The accessor table, by path in byte order. Built on first use; never changed afterwards.
const std::map<std::string, PropertyAccess, std::less<>>& access();
/// The 20 animatable properties in their fixed order.
const std::vector<PropertyInfo>& properties();

/// The property's present value. False for an entity that is not alive in the scene, a path not in the table
/// (exact, case-sensitive) or an actor without the component; `out` is then untouched.
bool getProperty(Scene& scene, entt::entity entity, std::string_view path, glm::vec3& out);
/// Whether the actor carries the component that `path` drives.
bool hasProperty(Scene& scene, entt::entity entity, std::string_view path);
/// Stores the value, clamped as the property requires. False as for `getProperty`.
bool setProperty(Scene& scene, entt::entity entity, std::string_view path, const glm::vec3& value);

/// The first track bound to `uid`, or nullptr.
const Sequence::Track* findTrack(const SequenceComponent& sequence, std::uint64_t uid);
Sequence::Track* findTrack(SequenceComponent& sequence, std::uint64_t uid);

// --- evaluation and events ------------------------------------------------------------------------------------

/// The value of a key list (ascending times) at `time`: held before the first and after the last key; between
/// keys shaped by the earlier key's interpolation. Cubic segments never overshoot monotone keys. An empty list
/// gives (0, 0, 0). Allocates nothing.
glm::vec3 evaluate(const std::vector<Sequence::Key>& keys, float time);
/// The slope of `component` (0 x, 1 y, 2 z; anything else x) at key `index` used by the cubic segments: 0 at the
/// ends, at peaks, valleys and flat neighbours, else the central slope limited to three times the smaller side.
float tangent(const std::vector<Sequence::Key>& keys, std::size_t index, int component);

/// An event key the play head passed.
struct FiredEvent {
    entt::entity entity = entt::null; ///< the actor whose track holds the key
    std::string name;
};

/// The event keys with from < time <= to, on the sequence's tracks and, through its shot sections, on the
/// sequences those play (at most 8 levels down and 4,096 sequences visited in all), in the order the play head
/// of this sequence passes them; equal times keep their order of discovery. Keys whose actor is gone are skipped.
std::vector<FiredEvent> events(Scene& scene, const SequenceComponent& sequence, float from, float to);

// --- recording ------------------------------------------------------------------------------------------------

/// Removes the first key (in list order) with |time - key time| <= tolerance; true when one was removed.
bool removeKey(std::vector<Sequence::Key>& keys, float time, float tolerance);
/// Rewrites a rotation key list so that each angle differs from the previous key's by at most 180 degrees
/// (170, -170 becomes 170, 190). Non-finite angles are left alone, and so is the next key's step from them.
void unwindRotation(std::vector<Sequence::Key>& keys);
/// Records the actor's transform (and its cine camera lens and light intensity where it has them) as cubic keys
/// at `time`. An entity that is not alive or has no uid records nothing.
void recordTransform(Scene& scene, SequenceComponent& sequence, entt::entity entity, float time);
/// Records the actor's present value of a property as a cubic key at `time`; false (and no new track) when the
/// value cannot be read.
bool recordProperty(Scene& scene, SequenceComponent& sequence, entt::entity entity, std::string_view path, float time);

} // namespace Sequencer
