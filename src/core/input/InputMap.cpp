// The input map.
//
// The model: one ordered list of actions, each a name and an ordered list of bindings; a binding reads one control
// of a device snapshot (a key, a mouse button, a gamepad button, one half of a gamepad axis, the mouse wheel) and
// scales it by +1 or -1. The frame step sums each action's bindings into a value clamped to -1..1 and derives the
// down flag (|value| > 0.5) and its edges against the previous step. Nothing here asks the devices: the host reads
// them (`Input::capture`) and hands the snapshot to `InputMap::update`, after which every query of the frame reads
// the same state.
//
// Invariants: the list is never empty when anyone outside looks at it (the defaults are filled on first use); a
// binding's text parses back to the same binding whenever the text is not empty; the state of an action changes
// only in the frame step. Timed presses of automated runs (SimulatedPresses.cpp) are applied to a copy of the
// snapshot inside the step, so they look like device input to every reader, the previous snapshot included.

#include "core/input/InputMap.h"

#include "core/Files.h"
#include "core/JsonParse.h"
#include "core/Log.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace InputMap {

namespace {

struct ControlName {
    const char* name;
    ControlKind kind;
    std::int32_t code;
};

// The vocabulary, in search order: parsing takes the exact name, a binding's text is the first name here with its
// kind and code.
constexpr ControlName kControlNames[] = {
    {"Space", ControlKind::Key, 32},
    {"Enter", ControlKind::Key, 257},
    {"Escape", ControlKind::Key, 256},
    {"Tab", ControlKind::Key, 258},
    {"Backspace", ControlKind::Key, 259},
    {"Delete", ControlKind::Key, 261},
    {"Left", ControlKind::Key, 263},
    {"Right", ControlKind::Key, 262},
    {"Up", ControlKind::Key, 265},
    {"Down", ControlKind::Key, 264},
    {"LeftShift", ControlKind::Key, 340},
    {"RightShift", ControlKind::Key, 344},
    {"LeftCtrl", ControlKind::Key, 341},
    {"RightCtrl", ControlKind::Key, 345},
    {"LeftAlt", ControlKind::Key, 342},
    {"RightAlt", ControlKind::Key, 346},
    {"Comma", ControlKind::Key, 44},
    {"Period", ControlKind::Key, 46},
    {"Minus", ControlKind::Key, 45},
    {"Equal", ControlKind::Key, 61},
    {"CapsLock", ControlKind::Key, 280},
    {"Mouse1", ControlKind::MouseButton, 0},
    {"Mouse2", ControlKind::MouseButton, 1},
    {"Mouse3", ControlKind::MouseButton, 2},
    {"Mouse4", ControlKind::MouseButton, 3},
    {"Mouse5", ControlKind::MouseButton, 4},
    {"Mouse6", ControlKind::MouseButton, 5},
    {"Mouse7", ControlKind::MouseButton, 6},
    {"Mouse8", ControlKind::MouseButton, 7},
    {"PadA", ControlKind::GamepadButton, 0},
    {"PadB", ControlKind::GamepadButton, 1},
    {"PadX", ControlKind::GamepadButton, 2},
    {"PadY", ControlKind::GamepadButton, 3},
    {"PadLB", ControlKind::GamepadButton, 4},
    {"PadRB", ControlKind::GamepadButton, 5},
    {"PadBack", ControlKind::GamepadButton, 6},
    {"PadStart", ControlKind::GamepadButton, 7},
    {"PadL3", ControlKind::GamepadButton, 9},
    {"PadR3", ControlKind::GamepadButton, 10},
    {"PadUp", ControlKind::GamepadButton, 11},
    {"PadRight", ControlKind::GamepadButton, 12},
    {"PadDown", ControlKind::GamepadButton, 13},
    {"PadLeft", ControlKind::GamepadButton, 14},
    {"DPadUp", ControlKind::GamepadButton, 11},
    {"DPadRight", ControlKind::GamepadButton, 12},
    {"DPadDown", ControlKind::GamepadButton, 13},
    {"DPadLeft", ControlKind::GamepadButton, 14},
    {"PadDPadUp", ControlKind::GamepadButton, 11},
    {"PadDPadRight", ControlKind::GamepadButton, 12},
    {"PadDPadDown", ControlKind::GamepadButton, 13},
    {"PadDPadLeft", ControlKind::GamepadButton, 14},
    {"Wheel", ControlKind::MouseWheel, 0},
    {"WheelUp", ControlKind::MouseWheel, 1},
    {"WheelDown", ControlKind::MouseWheel, -1},
    {"PadLeftX", ControlKind::GamepadAxis, 0},
    {"PadLeftY", ControlKind::GamepadAxis, 1},
    {"PadRightX", ControlKind::GamepadAxis, 2},
    {"PadRightY", ControlKind::GamepadAxis, 3},
    {"PadLT", ControlKind::GamepadAxis, 4},
    {"PadRT", ControlKind::GamepadAxis, 5},
};

constexpr int kFirstFunctionKey = 289; // F1 is 290
constexpr int kFirstKeypadDigit = 320;
constexpr float kStickDeadZone = 0.18f;

/// The process-wide state of the map (main thread).
struct State {
    std::vector<Action> actions;
    InputSnapshot current;
    InputSnapshot previous;
    bool stepped = false; ///< a frame step has run
    bool padConnected = false;
    bool lastDeviceGamepad = false;
    std::string filePath; ///< set by load
};

State& state() {
    static State s;
    return s;
}

/// The value of a text made only of digits after `prefix`, saturated far above every valid code; -1 when the rest
/// is empty or holds anything but digits.
long digitsAfter(const std::string& text, std::size_t prefix) {
    if (text.size() <= prefix) {
        return -1;
    }
    long value = 0;
    for (std::size_t i = prefix; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') {
            return -1;
        }
        value = std::min(value * 10 + (c - '0'), 1000000L);
    }
    return value;
}

bool isGamepadControl(const Binding& binding) {
    return binding.kind == ControlKind::GamepadButton || binding.kind == ControlKind::GamepadAxis;
}

/// Whether a finite value is there; NaN and infinities read as nothing.
float finiteOrZero(float value) {
    return std::isfinite(value) ? value : 0.0f;
}

Action* findIn(std::vector<Action>& list, const std::string& name) {
    for (Action& action : list) {
        if (action.name == name) {
            return &action;
        }
    }
    return nullptr;
}

const Action* findAction(const std::string& name) {
    return findIn(actions(), name);
}

} // namespace

// ---- Control texts ------------------------------------------------------------------------------------------------

bool parseControl(const std::string& input, Binding& out) {
    out = Binding{};
    std::string text = input;
    if (text.size() > 1 && text[0] == '-') {
        text.erase(0, 1);
        out.scale = -1.0f;
    }
    for (const ControlName& entry : kControlNames) {
        if (text == entry.name) {
            out.kind = entry.kind;
            out.code = entry.code;
            return true;
        }
    }
    out.kind = ControlKind::Key;
    if (text.size() == 1) {
        char c = text[0];
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            out.code = c;
            return true;
        }
        return false;
    }
    if (text[0] == 'F') {
        const long n = digitsAfter(text, 1);
        if (n >= 1 && n <= 12) {
            out.code = static_cast<std::int32_t>(kFirstFunctionKey + n);
            return true;
        }
    }
    if (text.size() == 2) {
        return false;
    }
    if (text.compare(0, 3, "Num") == 0) {
        const long n = digitsAfter(text, 3);
        if (n >= 0 && n <= 9) {
            out.code = static_cast<std::int32_t>(kFirstKeypadDigit + n);
            return true;
        }
    }
    if (text.compare(0, 3, "Key") == 0) {
        const long n = digitsAfter(text, 3);
        if (n >= 0 && n < InputSnapshot::kKeys) {
            out.code = static_cast<std::int32_t>(n);
            return true;
        }
    }
    return false;
}

std::string controlText(const Binding& binding) {
    std::string text;
    for (const ControlName& entry : kControlNames) {
        if (entry.kind == binding.kind && entry.code == binding.code) {
            text = entry.name;
            break;
        }
    }
    if (text.empty() && binding.kind == ControlKind::Key) {
        const std::int32_t code = binding.code;
        if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9')) {
            text = std::string(1, static_cast<char>(code));
        } else if (code > kFirstFunctionKey && code <= kFirstFunctionKey + 12) {
            text = "F" + std::to_string(code - kFirstFunctionKey);
        } else if (code >= kFirstKeypadDigit && code <= kFirstKeypadDigit + 9) {
            text = "Num" + std::to_string(code - kFirstKeypadDigit);
        } else if (code >= 0 && code < InputSnapshot::kKeys) {
            // Codes outside 0..348 get no text: it would not parse back.
            text = "Key" + std::to_string(code);
        }
    }
    if (text.empty()) {
        return text;
    }
    return binding.scale < 0.0f ? "-" + text : text;
}

// ---- The action list ------------------------------------------------------------------------------------------------

void addAction(const std::string& name, const std::vector<std::string>& controls) {
    Action action;
    action.name = name;
    for (const std::string& text : controls) {
        Binding binding;
        if (parseControl(text, binding)) {
            action.bindings.push_back(binding);
        }
    }
    state().actions.push_back(std::move(action));
}

void defaults() {
    state().actions.clear();
    addAction("move_right", {"D", "-A", "Right", "-Left", "PadLeftX"});
    addAction("move_forward", {"W", "-S", "Up", "-Down", "-PadLeftY"});
    addAction("look_right", {"PadRightX"});
    addAction("look_down", {"PadRightY"});
    addAction("jump", {"Space", "PadA"});
    addAction("sprint", {"LeftShift", "PadL3"});
    addAction("walk", {"LeftAlt", "LeftCtrl", "PadB"});
    addAction("crouch", {"C", "PadR3"});
    addAction("prone", {"Z", "PadDown"});
    addAction("hold_breath", {"LeftShift", "PadL3"});
    addAction("lean_left", {"Q"});
    addAction("lean_right", {"E"});
    addAction("ui_up", {"Up", "PadUp", "-PadLeftY"});
    addAction("ui_down", {"Down", "PadDown", "PadLeftY"});
    addAction("ui_left", {"Left", "PadLeft", "-PadLeftX"});
    addAction("ui_right", {"Right", "PadRight", "PadLeftX"});
    addAction("ui_accept", {"Enter", "PadA"});
    addAction("ui_back", {"Escape", "Backspace", "PadB"});
    addAction("interact", {"E", "PadX"});
    addAction("ragdoll", {"R", "PadY"});
    addAction("pause", {"Escape", "PadStart"});
}

std::vector<Action>& actions() {
    if (state().actions.empty()) {
        defaults();
    }
    return state().actions;
}

Action* find(const std::string& name) {
    return findIn(actions(), name);
}

bool isDown(const std::string& name) {
    const Action* action = findAction(name);
    return action != nullptr && action->down;
}

bool isPressed(const std::string& name) {
    const Action* action = findAction(name);
    return action != nullptr && action->pressed;
}

bool isReleased(const std::string& name) {
    const Action* action = findAction(name);
    return action != nullptr && action->released;
}

float value(const std::string& name) {
    const Action* action = findAction(name);
    return action != nullptr ? action->value : 0.0f;
}

std::string controlForAction(const std::string& name, bool wantGamepad) {
    const Action* action = findAction(name);
    if (action == nullptr || action->bindings.empty()) {
        return name;
    }
    for (const Binding& binding : action->bindings) {
        if (isGamepadControl(binding) == wantGamepad) {
            return controlText(binding);
        }
    }
    return controlText(action->bindings.front());
}

// ---- The frame step ------------------------------------------------------------------------------------------------

float controlValue(const InputSnapshot& snapshot, const Binding& binding) {
    const std::int32_t code = binding.code;
    switch (binding.kind) {
    case ControlKind::Key:
        return code >= 0 && code < InputSnapshot::kKeys && snapshot.keys[code] != 0 ? 1.0f : 0.0f;
    case ControlKind::MouseButton:
        return code >= 0 && code < InputSnapshot::kMouseButtons && snapshot.mouseButtons[code] != 0 ? 1.0f : 0.0f;
    case ControlKind::GamepadButton:
        return snapshot.padPresent && code >= 0 && code < InputSnapshot::kPadButtons && snapshot.padButtons[code] != 0
                   ? 1.0f
                   : 0.0f;
    case ControlKind::GamepadAxis: {
        if (!snapshot.padPresent || code < 0 || code >= InputSnapshot::kPadAxes) {
            return 0.0f;
        }
        const float x = finiteOrZero(snapshot.padAxes[code]);
        if (std::fabs(x) < kStickDeadZone) {
            return 0.0f;
        }
        // Rescaled past the dead zone so that full travel is still 1.
        return std::copysign((std::fabs(x) - kStickDeadZone) / (1.0f - kStickDeadZone), x);
    }
    case ControlKind::MouseWheel: {
        const float wheel = finiteOrZero(snapshot.wheel);
        if (code == 0) {
            return std::clamp(wheel, -1.0f, 1.0f);
        }
        return static_cast<float>(code) * wheel > 0.0f ? 1.0f : 0.0f;
    }
    }
    return 0.0f;
}

namespace {

/// Which device gave the last input: the gamepad when it shows a press or a stick or trigger past half travel;
/// then keyboard and mouse win when they show anything.
void noteLastDevice(State& s, const InputSnapshot& snap) {
    if (!snap.padPresent) {
        s.lastDeviceGamepad = false;
    } else {
        bool padActive = std::any_of(std::begin(snap.padButtons), std::end(snap.padButtons),
                                     [](std::uint8_t down) { return down != 0; });
        for (int axis = 0; axis < 4; ++axis) {
            padActive = padActive || std::fabs(snap.padAxes[axis]) > 0.5f;
        }
        padActive = padActive || snap.padAxes[4] > 0.5f || snap.padAxes[5] > 0.5f;
        if (padActive) {
            s.lastDeviceGamepad = true;
        }
    }
    const bool keyboardActive =
        std::any_of(std::begin(snap.keys), std::end(snap.keys), [](std::uint8_t down) { return down != 0; }) ||
        std::any_of(std::begin(snap.mouseButtons), std::end(snap.mouseButtons),
                    [](std::uint8_t down) { return down != 0; });
    if (keyboardActive) {
        s.lastDeviceGamepad = false;
    }
}

} // namespace

void update(const InputSnapshot& snapshot) {
    State& s = state();
    InputSnapshot worked = snapshot;
    if (isSimulating()) {
        applySimulation(worked);
    }
    s.padConnected = worked.padPresent;
    noteLastDevice(s, worked);
    for (Action& action : actions()) {
        const bool wasDown = action.down;
        if (action.bindings.empty()) {
            action.value = 0.0f;
            action.down = false;
            action.pressed = false;
            action.released = wasDown;
            continue;
        }
        float sum = 0.0f;
        for (const Binding& binding : action.bindings) {
            sum += controlValue(worked, binding) * binding.scale;
        }
        action.value = std::clamp(sum, -1.0f, 1.0f);
        action.down = std::fabs(action.value) > 0.5f;
        action.pressed = action.down && !wasDown;
        action.released = !action.down && wasDown;
    }
    s.stepped = true;
    s.previous = s.current;
    s.current = worked;
}

bool detectControl(const InputSnapshot& current, const InputSnapshot& previous, Binding& out) {
    out = Binding{};
    for (int key = 0; key < InputSnapshot::kKeys; ++key) {
        if (current.keys[key] != 0 && previous.keys[key] == 0) {
            out.kind = ControlKind::Key;
            out.code = key;
            return true;
        }
    }
    for (int button = 0; button < InputSnapshot::kMouseButtons; ++button) {
        if (current.mouseButtons[button] != 0 && previous.mouseButtons[button] == 0) {
            out.kind = ControlKind::MouseButton;
            out.code = button;
            return true;
        }
    }
    if (!current.padPresent) {
        return false;
    }
    for (int button = 0; button < InputSnapshot::kPadButtons; ++button) {
        if (current.padButtons[button] != 0 && previous.padButtons[button] == 0) {
            out.kind = ControlKind::GamepadButton;
            out.code = button;
            return true;
        }
    }
    for (int axis = 0; axis < InputSnapshot::kPadAxes; ++axis) {
        const float now = finiteOrZero(current.padAxes[axis]);
        const float before = finiteOrZero(previous.padAxes[axis]);
        if (std::fabs(now) > 0.6f && std::fabs(before) <= 0.6f) {
            out.kind = ControlKind::GamepadAxis;
            out.code = axis;
            out.scale = now < 0.0f ? -1.0f : 1.0f;
            return true;
        }
    }
    return false;
}

// ---- The file form ------------------------------------------------------------------------------------------------

std::string toJson() {
    nlohmann::ordered_json list = nlohmann::ordered_json::object();
    for (const Action& action : actions()) {
        nlohmann::ordered_json controls = nlohmann::ordered_json::array();
        for (const Binding& binding : action.bindings) {
            controls.push_back(controlText(binding));
        }
        list[action.name] = std::move(controls);
    }
    nlohmann::ordered_json document = nlohmann::ordered_json::object();
    document["actions"] = std::move(list);
    return document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

bool parse(const std::string& text) {
    nlohmann::ordered_json document;
    std::string error;
    if (!Json::parse(text, document, error) || !document.is_object()) {
        return false;
    }
    const auto found = document.find("actions");
    if (found == document.end() || !found->is_object()) {
        return false;
    }
    actions(); // defaults first, so that a file naming a few actions keeps the others
    for (const auto& [name, controls] : found->items()) {
        if (!controls.is_array()) {
            continue;
        }
        Action* action = find(name);
        if (action == nullptr) {
            addAction(name, {});
            action = &state().actions.back();
        }
        action->bindings.clear();
        for (const auto& element : controls) {
            Binding binding;
            if (element.is_string() && parseControl(element.get<std::string>(), binding)) {
                action->bindings.push_back(binding);
                continue;
            }
            const std::string written =
                element.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
            Log::print(1, "LogGame", "Input map: '%s' of action '%s' is not a key, mouse button or gamepad control",
                       written.c_str(), name.c_str());
        }
    }
    return true;
}

bool save() {
    const std::string& path = state().filePath;
    if (path.empty()) {
        return false;
    }
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    std::string error;
    if (!Files::writeSafely(path, toJson(), &error)) {
        Log::print(1, "LogGame", "Input map: %s", error.c_str());
        return false;
    }
    return true;
}

bool load(const std::string& folder) {
    defaults();
    const std::filesystem::path path = std::filesystem::path(folder) / "Config" / "InputMap.json";
    state().filePath = path.string();
    std::string text;
    try {
        std::ifstream file(path, std::ios::binary);
        if (!file) {
            return false;
        }
        std::ostringstream bytes;
        bytes << file.rdbuf();
        text = bytes.str();
    } catch (const std::exception&) {
        return false;
    }
    if (!parse(text)) {
        defaults();
        Log::print(1, "LogGame", "Input map: %s is not valid, the default bindings are used",
                   state().filePath.c_str());
        return false;
    }
    Log::print(0, "LogGame", "Input map: %d actions from %s", static_cast<int>(actions().size()),
               state().filePath.c_str());
    return true;
}

} // namespace InputMap

namespace Input {

namespace {

/// The value of a control named by text in a snapshot, as the magnitude the text queries compare.
bool controlMagnitude(const InputSnapshot& snapshot, const std::string& control, bool* understood, float& out) {
    if (understood != nullptr) {
        *understood = false;
    }
    InputMap::Binding binding;
    if (!InputMap::state().stepped || !InputMap::parseControl(control, binding)) {
        return false;
    }
    if (understood != nullptr) {
        *understood = true;
    }
    out = std::fabs(InputMap::controlValue(snapshot, binding) * binding.scale);
    return true;
}

} // namespace

bool controlDown(const std::string& control, bool* understood) {
    float now = 0.0f;
    return controlMagnitude(InputMap::state().current, control, understood, now) && now > 0.5f;
}

bool controlPressed(const std::string& control, bool* understood) {
    float now = 0.0f;
    float before = 0.0f;
    if (!controlMagnitude(InputMap::state().current, control, understood, now)) {
        return false;
    }
    controlMagnitude(InputMap::state().previous, control, nullptr, before);
    return now > 0.5f && before <= 0.5f;
}

bool padConnected() {
    return InputMap::state().padConnected;
}

bool lastDevice() {
    return InputMap::state().lastDeviceGamepad;
}

} // namespace Input
