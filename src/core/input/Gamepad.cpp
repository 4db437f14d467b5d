// Gamepad services.
//
// Buttons and sticks come through the joystick layer; this file adds what it lacks. A scan every 2 s (or at once
// when a caller needs a pad now) looks for a joystick that is a gamepad; while one is present, the first supported
// Sony pad is opened directly and a reader thread decodes its motion and touch. Motors, light bar and trigger
// effects are stored in the pad record whether or not a pad is open, and the whole output report is sent each
// time one changes, so a pad connected later takes the stored values over at once. Pads the system drives itself
// rumble through its force feedback.
//
// State: not initialised until the first tick, rumble, light or trigger call; a rumble is inactive, timed, or
// until stopped (remaining -1). Only the pad record's motion fields are shared with the reader thread.

#include "core/input/Gamepad.h"

#include "core/Log.h"
#include "core/input/InputMap.h"
#include "platform/HidDevice.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>

namespace Gamepad {

namespace {

constexpr int kJoysticks = 16;
constexpr float kRescanSeconds = 2.0f;

const char* const kDualSenseEdgeMappings =
    "030000004c050000f20d000000000000,DualSense Edge Wireless Controller,a:b1,b:b2,back:b8,dpdown:h0.4,"
    "dpleft:h0.8,dpright:h0.2,dpup:h0.1,guide:b12,leftshoulder:b4,leftstick:b10,lefttrigger:a3,leftx:a0,"
    "lefty:a1,rightshoulder:b5,rightstick:b11,righttrigger:a4,rightx:a2,righty:a5,start:b9,x:b0,y:b3,"
    "platform:Windows,\n"
    "050000004c050000f20d000000810000,DualSense Edge Wireless Controller,a:b0,b:b1,back:b8,dpdown:h0.4,"
    "dpleft:h0.8,dpright:h0.2,dpup:h0.1,guide:b10,leftshoulder:b4,leftstick:b11,lefttrigger:a2,leftx:a0,"
    "lefty:a1,rightshoulder:b5,rightstick:b12,righttrigger:a5,rightx:a3,righty:a4,start:b9,x:b3,y:b2,"
    "platform:Linux,\n"
    "030000004c050000f20d000000010000,DualSense Edge Wireless Controller,a:b1,b:b2,back:b8,dpdown:h0.4,"
    "dpleft:h0.8,dpright:h0.2,dpup:h0.1,guide:b12,leftshoulder:b4,leftstick:b10,lefttrigger:a3,leftx:a0,"
    "lefty:a1,rightshoulder:b5,rightstick:b11,righttrigger:a4,rightx:a2,righty:a5,start:b9,x:b0,y:b3,"
    "platform:Mac OS X,\n";

struct Services {
    bool initialised = false;
    float rescanTimer = 0.0f; ///< seconds
    bool rumbleActive = false;
    float rumbleDuration = 0.0f; ///< seconds, -1 until stopped
    float rumbleElapsed = 0.0f;  ///< seconds of frames since the rumble began
    float rumbleLow = 0.0f;
    float rumbleHigh = 0.0f;
    std::uint8_t sequence = 0; ///< DualSense Bluetooth output sequence
    bool backendSet = false;
    Backend backend;
};

Services& services() {
    static Services s;
    return s;
}

Backend& backend() {
    Services& s = services();
    if (!s.backendSet) {
        s.backend = systemBackend();
        s.backendSet = true;
    }
    return s.backend;
}

void fill(std::string* error, const char* text) {
    if (error) {
        *error = text;
    }
}

bool anyGamepad() {
    for (int j = 0; j < kJoysticks; ++j) {
        if (backend().isGamepad(j)) {
            return true;
        }
    }
    return false;
}

void closeSony() {
    Sony& pad = sony();
    if (!pad.connected) {
        return;
    }
    pad.stop = true;
    if (pad.device) {
        pad.device->cancel();
    }
    if (pad.reader.joinable()) {
        pad.reader.join();
    }
    if (pad.device) {
        pad.device->close();
    }
    pad.device = nullptr;
    pad.connected = false;
}

void connectSony() {
    Sony& pad = sony();
    if (!backend().openSony(pad)) {
        return;
    }
    pad.stop = false;
    {
        std::lock_guard<std::mutex> guard(pad.lock);
        pad.motion = MotionSample{};
        pad.motionValid = false;
    }
    if (pad.device) {
        pad.device->clearCancel();
        pad.reader = std::thread(readerLoop, std::ref(pad));
    }
    Log::print(0, "LogGame", "Gamepad: %s over %s (vibration, light bar%s, motion, touchpad)",
               pad.dualSense ? "DualSense" : "DualShock 4", pad.bluetooth ? "Bluetooth" : "USB",
               pad.dualSense ? ", adaptive triggers" : "");
    if (pad.output.lightSet || pad.output.triggersSet || services().rumbleActive) {
        sendOutputReport();
    }
}

/// Runs a scan now when no Sony pad is open.
void scanNowWithoutPad() {
    if (!sony().connected) {
        services().rescanTimer = 0.0f;
        tick(0.0f);
    }
}

std::string lower(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

int hexByte(const std::string& text, std::size_t at) {
    int value = 0;
    for (std::size_t i = at; i < at + 2; ++i) {
        const char c = text[i];
        int digit = 0;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return 0;
        }
        value = value * 16 + digit;
    }
    return value;
}

struct ControlNames {
    const char* control;
    const char* xbox;
    const char* playstation;
    const char* nintendo;
};

const ControlNames kControlNames[] = {
    {"A", "A", "Cross", "B"},
    {"B", "B", "Circle", "A"},
    {"X", "X", "Square", "Y"},
    {"Y", "Y", "Triangle", "X"},
    {"LB", "LB", "L1", "L"},
    {"RB", "RB", "R1", "R"},
    {"LT", "LT", "L2", "ZL"},
    {"RT", "RT", "R2", "ZR"},
    {"L3", "Left Stick", "L3", "Left Stick"},
    {"R3", "Right Stick", "R3", "Right Stick"},
    {"Start", "Menu", "Options", "+"},
    {"Back", "View", "Create", "-"},
    {"Guide", "Xbox", "PS", "Home"},
    {"Up", "D-Pad Up", "Up", "Up"},
    {"Down", "D-Pad Down", "Down", "Down"},
    {"Left", "D-Pad Left", "Left", "Left"},
    {"Right", "D-Pad Right", "Right", "Right"},
    {"LeftX", "Left Stick", "Left Stick", "Left Stick"},
    {"LeftY", "Left Stick", "Left Stick", "Left Stick"},
    {"RightX", "Right Stick", "Right Stick", "Right Stick"},
    {"RightY", "Right Stick", "Right Stick", "Right Stick"},
};

} // namespace

Sony& sony() {
    static Sony pad;
    return pad;
}

void setBackend(Backend replacement) {
    Services& s = services();
    s.backend = std::move(replacement);
    s.backendSet = true;
}

void init() {
    Services& s = services();
    if (s.initialised) {
        return;
    }
    backend().addMappings(kDualSenseEdgeMappings);
    s.initialised = true;
}

void tick(float dt) {
    init();
    Services& s = services();
    s.rescanTimer -= dt;
    if (s.rescanTimer <= 0.0f) {
        s.rescanTimer = kRescanSeconds;
        const bool present = anyGamepad();
        if (present && !sony().connected) {
            connectSony();
        } else if (!present && sony().connected) {
            closeSony();
        }
    }
    // The frames' times are added up and compared with the duration, so that frames of 0.1 s end a 0.3 s rumble
    // at the third (counting the time down would leave a rounding residue above zero).
    if (s.rumbleActive && s.rumbleDuration > 0.0f) {
        s.rumbleElapsed += dt;
        if (s.rumbleElapsed >= s.rumbleDuration) {
            setMotors(0.0f, 0.0f);
            s.rumbleActive = false;
        }
    }
}

std::uint16_t motorSpeed(float value) {
    if (value < 0.0f || !(value == value)) {
        return 0;
    }
    if (value > 1.0f) {
        return 65535;
    }
    return static_cast<std::uint16_t>(65535.0f * value);
}

bool setMotors(float low, float high) {
    bool taken = false;
    Sony& pad = sony();
    if (pad.connected) {
        pad.output.motorLow = low;
        pad.output.motorHigh = high;
        sendOutputReport();
        taken = true;
    }
    if (backend().systemRumble(motorSpeed(low), motorSpeed(high))) {
        taken = true;
    }
    return taken;
}

bool rumble(float low, float high, float duration, std::string* error) {
    init();
    Services& s = services();
    scanNowWithoutPad();
    if (!sony().connected && !anyGamepad()) {
        fill(error, "no gamepad is connected");
        return false;
    }
    if (!setMotors(low, high)) {
        fill(error, "the pad takes no vibration (not an Xbox / XInput pad nor a PlayStation pad)");
        return false;
    }
    s.rumbleLow = low;
    s.rumbleHigh = high;
    s.rumbleActive = low > 0.0f || high > 0.0f;
    s.rumbleDuration = duration > 0.0f ? duration : -1.0f;
    s.rumbleElapsed = 0.0f;
    return true;
}

bool setLightBar(float red, float green, float blue, std::string* error) {
    init();
    scanNowWithoutPad();
    OutputState& out = sony().output;
    out.lightRed = std::clamp(red == red ? red : 0.0f, 0.0f, 1.0f);
    out.lightGreen = std::clamp(green == green ? green : 0.0f, 0.0f, 1.0f);
    out.lightBlue = std::clamp(blue == blue ? blue : 0.0f, 0.0f, 1.0f);
    out.lightSet = true;
    if (!sony().connected) {
        fill(error, "no PlayStation pad can be reached (the light bar is the DualShock 4's and the DualSense's)");
        return false;
    }
    sendOutputReport();
    return true;
}

bool setTrigger(int trigger, const TriggerEffect& effect, std::string* error) {
    init();
    scanNowWithoutPad();
    static const char* const kModes[] = {"off", "resistance", "section", "vibration"};
    if (std::none_of(std::begin(kModes), std::end(kModes), [&](const char* m) { return effect.mode == m; })) {
        if (error) {
            *error = "\"" + effect.mode + "\" is not a trigger effect (off, resistance, section, vibration)";
        }
        return false;
    }
    OutputState& out = sony().output;
    (trigger == 0 ? out.triggerLeft : out.triggerRight) = effect;
    out.triggersSet = true;
    if (!sony().connected || !sony().dualSense) {
        fill(error, "no DualSense can be reached (adaptive triggers are the DualSense's)");
        return false;
    }
    sendOutputReport();
    return true;
}

void stopEffects() {
    Services& s = services();
    if (!s.initialised) {
        return;
    }
    if (s.rumbleActive) {
        setMotors(0.0f, 0.0f);
        s.rumbleActive = false;
    }
    Sony& pad = sony();
    OutputState& out = pad.output;
    if (pad.connected && (out.triggersSet || out.motorLow > 0.0f || out.motorHigh > 0.0f)) {
        out.triggerLeft = TriggerEffect{};
        out.triggerRight = TriggerEffect{};
        out.motorLow = 0.0f;
        out.motorHigh = 0.0f;
        sendOutputReport();
        out.triggersSet = false;
    }
}

void shutdown() {
    stopEffects();
    closeSony();
    Services& s = services();
    if (s.backendSet) {
        s.backend.closeSystemRumble();
    }
    s.initialised = false;
    s.rescanTimer = 0.0f;
}

bool motion(float gyro[3], float accel[3]) {
    Sony& pad = sony();
    if (!pad.connected) {
        return false;
    }
    std::lock_guard<std::mutex> guard(pad.lock);
    if (pad.motionValid) {
        std::copy(pad.motion.gyro, pad.motion.gyro + 3, gyro);
        std::copy(pad.motion.accel, pad.motion.accel + 3, accel);
    }
    return pad.motionValid;
}

int touches(float points[2][2]) {
    Sony& pad = sony();
    if (!pad.connected) {
        return 0;
    }
    std::lock_guard<std::mutex> guard(pad.lock);
    const int count = std::clamp(pad.motion.touchCount, 0, 2);
    for (int i = 0; i < count; ++i) {
        points[i][0] = pad.motion.touches[i][0];
        points[i][1] = pad.motion.touches[i][1];
    }
    return count;
}

void sendOutputReport() {
    Sony& pad = sony();
    if (!pad.connected) {
        return;
    }
    std::uint8_t report[kMaxOutputReport];
    const std::size_t size = buildOutputReport(pad.output, pad.dualSense, pad.bluetooth, services().sequence, report);
    backend().write(pad, report, size);
}

Family familyOf(const std::string& guid, const std::string& name) {
    if (guid.rfind("78696e707574", 0) == 0) {
        return Family::Xbox;
    }
    if (guid.size() > 15) {
        const int vendor = hexByte(guid, 8) + 256 * hexByte(guid, 10);
        // A 16- to 19-character text has no whole product field; its missing pairs count as 0.
        const int product = (guid.size() >= 20 ? hexByte(guid, 16) + 256 * hexByte(guid, 18) : 0);
        if (vendor == 0x054C) {
            return (product == 0x05C4 || product == 0x09CC || product == 0x0BA0) ? Family::PlayStation4
                                                                                   : Family::PlayStation5;
        }
        if (vendor == 0x045E) {
            return Family::Xbox;
        }
        if (vendor == 0x057E) {
            return Family::Switch;
        }
    }
    const std::string text = lower(name);
    if (text.size() <= 2) {
        return Family::Generic;
    }
    static const std::pair<const char*, Family> kWords[] = {
        {"xbox", Family::Xbox},           {"xinput", Family::Xbox},          {"dualsense", Family::PlayStation5},
        {"ps5", Family::PlayStation5},    {"ps4", Family::PlayStation4},     {"dualshock", Family::PlayStation4},
        {"nintendo", Family::Switch},     {"switch", Family::Switch},
    };
    for (const auto& [word, family] : kWords) {
        if (text.find(word) != std::string::npos) {
            return family;
        }
    }
    return Family::Generic;
}

Family family() {
    for (int j = 0; j < kJoysticks; ++j) {
        if (backend().isGamepad(j)) {
            return familyOf(backend().guid(j), backend().name(j));
        }
    }
    return Family::None;
}

const char* familyName(Family family) {
    switch (family) {
    case Family::Xbox: return "xbox";
    case Family::PlayStation4: return "playstation4";
    case Family::PlayStation5: return "playstation5";
    case Family::Switch: return "switch";
    case Family::Generic: return "generic";
    default: return "none";
    }
}

std::string buttonName(const std::string& control, Family family) {
    const std::string bare = (!control.empty() && control[0] == '-') ? control.substr(1) : control;
    if (bare.size() <= 2 || bare.compare(0, 3, "Pad") != 0) {
        return control;
    }
    const std::string rest = bare.substr(3);
    for (const ControlNames& names : kControlNames) {
        if (rest != names.control) {
            continue;
        }
        switch (family) {
        case Family::PlayStation4:
            if (rest == "Start") {
                return "Options";
            }
            if (rest == "Back") {
                return "Share";
            }
            return names.playstation;
        case Family::PlayStation5: return names.playstation;
        case Family::Switch: return names.nintendo;
        default: return names.xbox;
        }
    }
    return rest;
}

std::string controlLabel(const std::string& control) {
    return buttonName(control, family());
}

std::string actionLabel(const std::string& action) {
    if (Input::lastDevice() && Input::padConnected()) {
        return buttonName(InputMap::controlForAction(action, true), family());
    }
    return InputMap::controlForAction(action, false);
}

} // namespace Gamepad
