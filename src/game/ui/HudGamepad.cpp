#include "game/ui/HudGamepad.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>

namespace tavrok {

namespace {

constexpr float kTriggerHeld = 0.35f;

bool triggerHeld(float axis) { return (axis + 1) / 2 > kTriggerHeld; }

} // namespace

bool readFirstGamepad(PadReading& reading) {
    for (int id = GLFW_JOYSTICK_1; id <= GLFW_JOYSTICK_LAST; ++id) {
        GLFWgamepadstate state;
        if (!glfwJoystickPresent(id) || !glfwJoystickIsGamepad(id) || !glfwGetGamepadState(id, &state))
            continue;
        for (int b = 0; b < PadButtonCount; ++b)
            reading.buttons[b] = state.buttons[b] == GLFW_PRESS;
        for (int a = 0; a < PadAxisCount; ++a)
            reading.axes[a] = state.axes[a];
        return true;
    }
    return false;
}

void padMenuStep(PadState& pad, const PadReading* reading, const PadScreen& screen, float dt, PadUiEvents& out) {
    std::copy(pad.padButtons, pad.padButtons + PadButtonCount, pad.padPrevButtons);
    std::copy(pad.padTriggers, pad.padTriggers + 2, pad.padPrevTriggers);
    if (!reading) {
        if (pad.padConnected && pad.padPrevButtons[PadA])
            out.press(PadUiEvents::MouseLeft, false);
        bool asked = pad.familyAsked;
        pad = PadState{};
        pad.familyAsked = asked;
        return;
    }
    pad.padConnected = true;
    std::copy(reading->buttons, reading->buttons + PadButtonCount, pad.padButtons);
    std::copy(reading->axes, reading->axes + PadAxisCount, pad.padAxes);
    pad.padTriggers[0] = triggerHeld(pad.padAxes[PadRightTrigger]);
    pad.padTriggers[1] = triggerHeld(pad.padAxes[PadLeftTrigger]);

    bool touched = pad.padTriggers[0] || pad.padTriggers[1];
    for (int b = 0; b < PadButtonCount; ++b)
        touched = touched || pad.padButtons[b];
    for (int a = 0; a < 4; ++a)
        touched = touched || std::fabs(pad.padAxes[a]) > kTriggerHeld;
    if (touched)
        pad.padActive = true;

    if (pad.pressed(PadStart))
        out.press(PadUiEvents::KeyEscape, true);
    if (pad.released(PadStart))
        out.press(PadUiEvents::KeyEscape, false);

    if (screen.inMatch) {
        if (pad.pressed(PadBack))
            out.press(PadUiEvents::KeyM, true);
        if (pad.released(PadBack))
            out.press(PadUiEvents::KeyM, false);
        if (!(screen.inventoryOpen && screen.menuOpen)) {
            if (pad.pressed(PadDpadUp))
                out.press(PadUiEvents::KeyTab, true);
            if (pad.released(PadDpadUp))
                out.press(PadUiEvents::KeyTab, false);
        }
        if (!screen.menuOpen && !screen.inventoryOpen && !screen.mapOpen && !screen.matchOver)
            return;
    }

    glm::dvec2 cursor = screen.cursor;
    if (pad.padLastCursor.x >= 0 &&
        (std::fabs(cursor.x - pad.padLastCursor.x) > 3 || std::fabs(cursor.y - pad.padLastCursor.y) > 3))
        pad.padActive = false;
    float lx = pad.padAxes[PadLeftX], ly = pad.padAxes[PadLeftY];
    float m = std::sqrt(lx * lx + ly * ly);
    if (m >= 0.15f) {
        float strength = std::min((m - 0.15f) / 0.85f, 1.0f);
        double speed = screen.height * 1100.0 / 1080.0 * std::pow(strength, 1.6f);
        cursor.x += lx / m * speed * dt;
        cursor.y += ly / m * speed * dt;
        cursor.x = std::clamp(cursor.x, 0.0, std::max(0.0, double(screen.width) - 1));
        cursor.y = std::clamp(cursor.y, 0.0, std::max(0.0, double(screen.height) - 1));
        out.moveCursor = true;
        out.cursor = cursor;
        pad.padActive = true;
    }
    pad.padLastCursor = cursor;
    if (pad.pressed(PadA))
        out.press(PadUiEvents::MouseLeft, true);
    if (pad.released(PadA))
        out.press(PadUiEvents::MouseLeft, false);
    if (pad.pressed(PadB))
        out.press(PadUiEvents::KeyEscape, true);
    if (pad.released(PadB))
        out.press(PadUiEvents::KeyEscape, false);
    float ry = pad.padAxes[PadRightY];
    if (std::fabs(ry) >= 0.2f) {
        float v = std::copysign(std::min((std::fabs(ry) - 0.2f) / 0.8f, 1.0f), ry);
        out.wheel = -v * dt * 14;
    }
}

namespace {

/// The car's pad controls: nitro, brake, horn, siren, getting out.
void padCarStep(const PadState& pad, PadCommands& out) {
    out.sprint = out.sprint || pad.padButtons[PadA];
    out.jump = out.jump || pad.padButtons[PadB];
    out.horn = out.horn || pad.pressed(PadRightThumb);
    out.siren = out.siren || pad.pressed(PadDpadRight);
    out.usePressed = out.usePressed || pad.pressed(PadX);
}

/// Reload on a tap of X, use on its press; build mode on a tap of B, edit on its hold.
void padHoldButtons(PadState& pad, const PadFighter& fighter, float dt, PadCommands& out) {
    if (pad.padButtons[PadX]) {
        if (pad.pressed(PadX)) {
            pad.padXHeld = 0;
            out.usePressed = out.usePressed || fighter.hasPrompt;
        }
        pad.padXHeld += dt;
        out.useHeld = true;
    } else if (pad.released(PadX) && pad.padXHeld < 0.3f && !fighter.hasPrompt) {
        out.reload = true;
    }
    if (pad.padButtons[PadB]) {
        if (pad.pressed(PadB))
            pad.padBHeld = 0;
        pad.padBHeld += dt;
        if (!pad.padBLong && pad.padBHeld >= 0.3f && !fighter.editing) {
            out.edit = true;
            pad.padBLong = true;
        }
    } else if (pad.released(PadB)) {
        if (pad.padBLong)
            pad.padBLong = false;
        else if (fighter.editing)
            out.edit = true;
        else
            out.buildToggle = true;
    }
}

} // namespace

void padPlayStep(PadState& pad, const PadFighter& fighter, const PadSettings& settings, float keyboardMove,
                 float dt, float& cameraYaw, float& cameraPitch, bool& aimToggled,
                 const std::function<int()>& nextEmote, PadCommands& out) {
    if (!pad.padConnected)
        return;
    bool rtPress = pad.padTriggers[0] && !pad.padPrevTriggers[0];
    bool ltPress = pad.padTriggers[1] && !pad.padPrevTriggers[1];
    float hp = fighter.state == 4 ? 0.0f : fighter.health + fighter.shield;

    if (settings.padVibration && pad.padLastHealth >= 0 && hp < pad.padLastHealth - 0.5f) {
        float g = std::clamp((pad.padLastHealth - hp) / 60, 0.25f, 1.0f);
        out.rumble = true;
        if (hp <= 0) {
            out.rumbleLow = 1, out.rumbleHigh = 1, out.rumbleSeconds = 0.6f;
        } else {
            out.rumbleLow = 0.5f * g, out.rumbleHigh = 0.8f * g, out.rumbleSeconds = 0.18f;
        }
    }
    pad.padLastHealth = hp;

    float rx = pad.padAxes[PadRightX], ry = pad.padAxes[PadRightY];
    float rm = std::sqrt(rx * rx + ry * ry);
    if (rm >= 0.1f) {
        float k = std::pow(std::min((rm - 0.1f) / 0.9f, 1.0f), 1.8f);
        float speed = 230 * settings.padSens * (fighter.aiming ? settings.padAdsMult : 1.0f);
        cameraYaw -= rx / rm * k * speed * dt;
        float pitchStep = ry / rm * k * speed * 0.75f * dt;
        cameraPitch += settings.invertY ? pitchStep : -pitchStep;
        cameraPitch = std::clamp(cameraPitch, -88.0f, 80.0f);
    }

    float lx = pad.padAxes[PadLeftX], ly = pad.padAxes[PadLeftY];
    float lm = std::sqrt(lx * lx + ly * ly);
    glm::vec2 t{0, 0};
    if (lm >= 0.12f) {
        float s = std::min((lm - 0.12f) / 0.88f, 1.0f);
        t = {lx / lm * s, -ly / lm * s};
    }
    float tLength = std::sqrt(t.x * t.x + t.y * t.y);
    if (keyboardMove <= 0.01f) {
        if (tLength > 0) {
            out.move = t;
            out.moveSet = true;
            if (fighter.state == 2 && std::fabs(t.x) > 0.05f)
                cameraYaw -= t.x * 83.07888f * dt;
        }
        if (fighter.inCar) {
            out.move = {t.x, (pad.padAxes[PadRightTrigger] + 1) / 2 - (pad.padAxes[PadLeftTrigger] + 1) / 2};
            out.moveSet = true;
        }
    }
    if (fighter.inCar) {
        padCarStep(pad, out);
        return;
    }

    if (pad.pressed(PadA))
        out.jump = out.glide = true;
    if (pad.pressed(PadLeftThumb)) {
        pad.padSprintLatch = !pad.padSprintLatch;
        out.sprintPressed = true;
    }
    if (tLength < 0.25f)
        pad.padSprintLatch = false;
    else if (pad.padSprintLatch)
        out.sprint = true;
    out.fireHeld = out.fireHeld || pad.padTriggers[0];
    out.firePressed = out.firePressed || rtPress;
    if (fighter.editing) {
        out.resetEdit = out.resetEdit || pad.pressed(PadRightThumb);
    } else {
        out.crouchPressed = out.crouchPressed || pad.pressed(PadRightThumb);
        out.crouchHeld = out.crouchHeld || pad.padButtons[PadRightThumb];
    }
    padHoldButtons(pad, fighter, dt, out);

    if (fighter.building) {
        if (rtPress)
            out.buildPiece = 0, out.firePressed = true;
        if (ltPress)
            out.buildPiece = 2, out.firePressed = true;
        if (pad.padTriggers[1])
            out.fireHeld = true;
        if (pad.pressed(PadRightBumper))
            out.buildPiece = 1, out.firePressed = true;
        if (pad.pressed(PadLeftBumper))
            out.buildPiece = 3, out.firePressed = true;
        if (pad.padButtons[PadLeftBumper] || pad.padButtons[PadRightBumper])
            out.fireHeld = true;
        out.switchMaterial = out.switchMaterial || pad.pressed(PadY);
        out.rotateStairs = out.rotateStairs || pad.pressed(PadDpadRight);
        out.aim = false;
        out.aimCleared = true;
    } else if (!fighter.editing) {
        if (settings.aimToggle) {
            if (ltPress)
                aimToggled = !aimToggled;
            out.aim = out.aim || aimToggled;
        } else {
            out.aim = out.aim || pad.padTriggers[1];
        }
        if (pad.pressed(PadRightBumper) || pad.pressed(PadDpadRight))
            out.weaponStep = 1;
        if (pad.pressed(PadLeftBumper))
            out.weaponStep = -1;
        if (pad.pressed(PadY))
            out.slot = -1;
    }
    if (pad.pressed(PadDpadDown) && nextEmote)
        out.emote = nextEmote();
    if (pad.pressed(PadDpadLeft))
        out.repair = true;
}

} // namespace tavrok
