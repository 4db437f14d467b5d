#pragma once
/// Enhanced input: named input actions driven by keys through mapping contexts. This header holds the vocabulary
/// every part of the module shares: the enumerations and their names, the records of an action, a mapping and a
/// context, the modifier and trigger records with their per-mapping run-time state, the per-action state that
/// scripts read, and the rules that turn a script's or a file's text into an action or a context name.
///
/// The registries are process-wide and belong to the main thread; nothing here is locked.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace EnhancedInput {

/// Three components; the value type says how many are used (Bool and Axis1D x, Axis2D x and y, Axis3D all).
using Value = std::array<float, 3>;

enum class ValueType : std::int32_t { Bool = 0, Axis1D = 1, Axis2D = 2, Axis3D = 3 };
enum class EventKind : std::int32_t { Started = 0, Ongoing = 1, Triggered = 2, Completed = 3, Canceled = 4 };
enum class ModifierType : std::uint32_t { DeadZone = 0, Negate = 1, Swizzle = 2, Scale = 3, Smoothing = 4, ResponseCurve = 5 };
enum class TriggerType : std::int32_t {
    Down = 0, Pressed = 1, Released = 2, Hold = 3, HoldAndRelease = 4, Tap = 5, Pulse = 6, Chorded = 7, Combo = 8
};
enum class TriggerState : std::int32_t { None = 0, Ongoing = 1, Triggered = 2 };

/// Reshapes a value; every record carries all fields, only its own type's take part.
struct Modifier {
    ModifierType type = ModifierType::DeadZone;
    float lower = 0.2f;
    float upper = 1.0f;
    bool radial = true;
    bool negateX = true;
    bool negateY = true;
    bool negateZ = true;
    std::string order = "YXZ";
    Value scale{1.0f, 1.0f, 1.0f};
    float seconds = 0.1f;
    Value exponent{2.0f, 2.0f, 2.0f};
};

struct ComboStep {
    std::string action;
    float within = 0.5f;
};

/// Decides when a mapping counts as Ongoing or Triggered.
struct Trigger {
    TriggerType type = TriggerType::Down;
    float threshold = 0.5f;
    float holdTime = 0.5f;
    bool oneShot = false;
    float tapTime = 0.2f;
    float interval = 0.5f;
    bool triggerOnStart = true;
    std::int32_t limit = 0; ///< 0: no limit
    std::string action;     ///< Chorded: the chord's action
    std::vector<ComboStep> steps;
};

/// One trigger's clocks and flags inside an active mapping; all start at zero.
struct TriggerRuntime {
    float heldTime = 0.0f;
    float timer = 0.0f; ///< the Pulse interval clock and the Combo step clock
    bool active = false;
    bool firedOnce = false;
    std::int32_t count = 0;
    std::int32_t step = 0;
};

/// The flags one mapping's triggers raise in one frame, combined by `combineTriggers`.
struct TriggerFlags {
    bool fired = false;
    bool ongoing = false;
    bool explicitSeen = false;
    bool chordSeen = false;
    bool chordSatisfied = true;
};

struct InputAction {
    std::string name;
    std::string path;
    ValueType valueType = ValueType::Bool;
    std::string description;
    bool consumeInput = true;
    bool accumulate = false; ///< false "Highest", true "Cumulative"
    bool clampToUnit = false;
    std::vector<Modifier> modifiers;
    std::vector<Trigger> triggers;

    /// Fills `action` from an input action file's document (name and path stay); false with "not an Input
    /// Action" in `error`, the record untouched, when the document is not one. A key of the wrong JSON kind
    /// raises the library's type error, the record untouched.
    static bool fromJson(InputAction& action, const nlohmann::json& document, std::string* error = nullptr);
};

struct ActionMapping {
    std::string action; ///< an action name or an asset path
    std::string key;
    std::vector<Modifier> modifiers;
    std::vector<Trigger> triggers;
    bool playerMappable = true;
    std::string displayName;
};

struct Context {
    std::string name;
    std::string path;
    std::string description;
    std::vector<ActionMapping> mappings;

    /// As `InputAction::fromJson`, for a mapping-context file ("not an Input Mapping Context").
    static bool fromJson(Context& context, const nlohmann::json& document, std::string* error = nullptr);
};

/// One action's state after an evaluation; `events` holds bit (1 << EventKind) for each event of the frame.
struct ActionState {
    Value value{0.0f, 0.0f, 0.0f};
    TriggerState state = TriggerState::None;
    float elapsed = 0.0f;
    float triggeredTime = 0.0f;
    std::uint32_t events = 0;
};

// Enumeration names: a value out of range gives "?"; a parse function sets `out` only when it finds the name.
int valueComponents(ValueType type);
std::string valueTypeName(ValueType type);
bool valueTypeFromName(std::string_view name, ValueType& out);
std::string modifierTypeName(ModifierType type);
bool modifierTypeFromName(std::string_view name, ModifierType& out);
std::string triggerTypeName(TriggerType type);
bool triggerTypeFromName(std::string_view name, TriggerType& out);
std::string eventName(EventKind kind);
/// Lower-cases first and takes "cancelled" for "canceled".
bool eventFromName(std::string_view name, EventKind& out);

// Names given by scripts and files.
std::string shortName(std::string_view text);
std::string actionName(std::string_view text);
std::string mappingDisplayName(const ActionMapping& mapping);

// Modifiers and triggers.
/// Applies one modifier; `smoothing` is the modifier's own smoothing state (read and written).
Value applyModifier(const Modifier& modifier, const Value& value, ValueType type, float dt, Value& smoothing);
/// Keeps the components the value type uses and clears the rest.
Value cutToValueType(const Value& value, ValueType type);
/// |x| for Bool and Axis1D, the length of (x, y) for Axis2D, of (x, y, z) for Axis3D.
float magnitude(const Value& value, ValueType type);
/// Runs one trigger's rule for a mapping whose cut value has magnitude `m`.
void runTrigger(const Trigger& trigger, TriggerRuntime& runtime, float m, float dt, TriggerFlags& flags);
/// The mapping's state once all its `triggerCount` triggers ran.
TriggerState combineTriggers(std::size_t triggerCount, const TriggerFlags& flags, float m);

// Registries.
/// Inserts or replaces the action under its name and marks the active set for a rebuild.
void registerAction(const InputAction& action);
/// The registered action of that name, or nullptr.
const InputAction* registeredAction(std::string_view name);
bool activeSetDirty();
void clearActiveSetDirty();
/// The state under the text, else under `actionName` of it, else nullptr.
const ActionState* findState(std::string_view text);
/// Writable state of an action name (made when missing); the evaluation's and tests' door.
ActionState& stateFor(const std::string& name);
Value actionValue(std::string_view text);
TriggerState actionState(std::string_view text);
bool actionStarted(std::string_view text);
bool actionTriggered(std::string_view text);
bool actionCompleted(std::string_view text);
float actionElapsed(std::string_view text);
/// Empties the run-time state (states); registered actions stay.
void reset();

} // namespace EnhancedInput
