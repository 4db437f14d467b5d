#pragma once
/// The input map: the engine's plain action layer. Named actions ("jump", "move_forward", ...) are bound to
/// controls (keys, mouse buttons, the mouse wheel, gamepad buttons and gamepad axis halves); once a frame the frame
/// step turns a device snapshot into a value and down / pressed / released flags per action, which the game world,
/// gameplay code and scripts then query by name. Beside it live the control vocabulary (a binding as text), the
/// file form ("InputMap.json" in a project's "Config" folder) and the timed presses of automated runs, which are
/// written into the snapshot inside the frame step.
///
/// The action list and every other state here are process-wide and belong to the main thread: no function may be
/// called from another thread. The list is never seen empty from outside: every reader fills it with the default
/// bindings first. References and pointers into the list stay valid until the next action is appended or the
/// defaults are restored.

#include <cstdint>
#include <string>
#include <vector>

struct GLFWwindow;

/// The device state of one frame. Indices are GLFW's: key codes 0..348 (codes below 32 are always clear), mouse
/// buttons 0..7, gamepad buttons 0..14 and axes 0..5 in GLFW's gamepad order.
struct InputSnapshot {
    static constexpr int kKeys = 349;
    static constexpr int kMouseButtons = 8;
    static constexpr int kPadButtons = 15;
    static constexpr int kPadAxes = 6;

    std::uint8_t keys[kKeys] = {}; ///< 1 while the key is down
    std::uint8_t mouseButtons[kMouseButtons] = {};
    bool padPresent = false; ///< a gamepad was read (or a timed press stands for one)
    std::uint8_t padButtons[kPadButtons] = {};
    float padAxes[kPadAxes] = {}; ///< sticks -1..1 as the pad reports them (Y down positive), triggers 0..1
    float wheel = 0.0f; ///< mouse-wheel movement of the frame
};

namespace InputMap {

/// What a binding reads; the values are shared with the timed presses and the enhanced-input layer.
enum class ControlKind : std::int32_t {
    Key = 0, ///< GLFW key code 0..348
    MouseButton = 1, ///< 0..7
    GamepadButton = 2, ///< 0..14
    GamepadAxis = 3, ///< 0..5
    MouseWheel = 4, ///< 0 the wheel as an axis, 1 wheel up, -1 wheel down
};

/// One control of an action.
struct Binding {
    ControlKind kind = ControlKind::Key;
    std::int32_t code = 0;
    float scale = 1.0f; ///< +1, or -1 for the negative half of an axis
};

/// A named action, its bindings in order, and its state from the last frame step.
struct Action {
    std::string name;
    std::vector<Binding> bindings;
    float value = 0.0f; ///< -1..1
    bool down = false;
    bool pressed = false; ///< became down at the last step
    bool released = false; ///< stopped being down at the last step
};

// ---- Control texts ------------------------------------------------------------------------------------------

/// Reads a control text ("W", "-PadLeftY", "F1", "Num3", "Key65", ...). False for a text that is not a control
/// (`out` then unspecified).
bool parseControl(const std::string& text, Binding& out);
/// The text of a binding; parsing it gives the binding back. Empty for a control without a name (the guide
/// button, codes out of range).
std::string controlText(const Binding& binding);

// ---- The action list ------------------------------------------------------------------------------------------

/// Appends an action with the bindings of the texts that are controls, in order (others are skipped silently). No
/// check for an action of the same name, and no defaults are filled first.
void addAction(const std::string& name, const std::vector<std::string>& controls);
/// Clears the list and adds the 21 default actions.
void defaults();
/// The list (the defaults filled in when empty).
std::vector<Action>& actions();
/// The first action of that name (exact, case-sensitive), or null.
Action* find(const std::string& name);

bool isDown(const std::string& name); ///< false for an unknown name
bool isPressed(const std::string& name);
bool isReleased(const std::string& name);
float value(const std::string& name); ///< 0 for an unknown name
/// The text of the action's first gamepad binding (`wantGamepad`) or first other binding; its first binding's text
/// when none matches; the name itself for an unknown name or an action without bindings.
std::string controlForAction(const std::string& name, bool wantGamepad);

// ---- The frame step -------------------------------------------------------------------------------------------

/// The value of one control in a snapshot: buttons 0 or 1, axes with the dead zone, the wheel.
float controlValue(const InputSnapshot& snapshot, const Binding& binding);
/// Turns a snapshot into the actions' states (timed presses applied to a copy first).
void update(const InputSnapshot& snapshot);
/// The control that just became active between two snapshots, for rebinding; false when none did.
bool detectControl(const InputSnapshot& current, const InputSnapshot& previous, Binding& out);

// ---- The file form --------------------------------------------------------------------------------------------

/// {"actions": {name: [control texts]}} in list order, indented by two spaces.
std::string toJson();
/// Reads the file form into the list (actions found by name or appended; their bindings replaced). False, with
/// nothing changed, for text that is not such an object. Elements that are not controls are logged and skipped.
bool parse(const std::string& text);
/// Writes `toJson` to the path of the last `load`; false when there was none or the write failed (logged).
bool save();
/// Restores the defaults, then reads folder/Config/InputMap.json when it exists. False when the file cannot be
/// opened (silently) or is not valid (logged).
bool load(const std::string& folder);

// ---- Timed presses ---------------------------------------------------------------------------------------------

/// One scheduled press, on the press clock.
struct SimulatedPress {
    ControlKind kind = ControlKind::Key;
    std::int32_t code = 0;
    float value = 1.0f; ///< the binding's scale
    float start = 0.0f; ///< seconds on the press clock
    float end = 0.0f;
};

/// Schedules one press of the control after `delay` seconds (now when negative) for `duration` seconds (at least
/// 0.02). False with `error` (when given) for a text that is not a control.
bool simulatePress(const std::string& control, float delay, float duration, std::string* error = nullptr);
/// Schedules the presses of a list "W:0-2s, Space:1s". False with `error` at the first bad piece (the pieces
/// before it stay scheduled) or for a list without pieces.
bool simulate(const std::string& list, std::string* error = nullptr);
/// Advances the press clock by dt (negative counts as 0) and drops presses that ended more than 0.5 s ago.
void tickSimulation(float dt);
/// Presses are pending.
bool isSimulating();
/// Cancels every press and sets the clock back to 0.
void stopSimulating();
/// Writes the presses active at the clock into the snapshot.
void applySimulation(InputSnapshot& snapshot);
/// The pending presses, in scheduling order.
const std::vector<SimulatedPress>& simulatedPresses();
/// The press clock, seconds.
float simulationClock();

} // namespace InputMap

namespace Input {

/// Reads the devices of a window: keys, mouse buttons, the wheel (from the wheel source) and the first gamepad.
InputSnapshot capture(GLFWwindow* window);

/// The UI library's mouse-wheel value of the frame; 0 when no source is set (no UI context).
using WheelSource = float (*)();
/// Sets the wheel source; null removes it. Main thread.
void setWheelSource(WheelSource source);

/// A control named by text, outside any action: down when the magnitude of its value in the current snapshot is
/// above 0.5. False (and `understood` false) before the first frame step or for a text that is not a control.
bool controlDown(const std::string& control, bool* understood = nullptr);
/// Above 0.5 now and at most 0.5 in the previous snapshot.
bool controlPressed(const std::string& control, bool* understood = nullptr);
/// The last frame step's snapshot had a gamepad.
bool padConnected();
/// True when the gamepad gave the last input, false for keyboard and mouse.
bool lastDevice();

} // namespace Input
