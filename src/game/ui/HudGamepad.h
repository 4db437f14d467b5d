#pragma once
/// The game's side of the gamepad: the pad's state kept from frame to frame,
/// the menu step (the left stick moves the pointer, A clicks, B and Start
/// press Escape, the right stick scrolls; Back and D-pad up press M and Tab
/// in a match) and the play step (the pad's sticks and buttons as the local
/// fighter's commands). Both steps are plain functions of a reading and the
/// state: the one place that reads the device is `readFirstGamepad`, which
/// tests replace with their own readings. The application sends the menu
/// step's events to ImGui and merges the commands into the fighter's input.
/// Main thread only.

#include <glm/vec2.hpp>

#include <functional>

namespace tavrok {

/// GLFW's gamepad order of the 15 buttons and 6 axes.
enum PadButton : int {
    PadA = 0, PadB, PadX, PadY, PadLeftBumper, PadRightBumper, PadBack, PadStart, PadGuide, PadLeftThumb,
    PadRightThumb, PadDpadUp, PadDpadRight, PadDpadDown, PadDpadLeft, PadButtonCount
};
enum PadAxis : int { PadLeftX = 0, PadLeftY, PadRightX, PadRightY, PadLeftTrigger, PadRightTrigger, PadAxisCount };

/// One frame's reading of a pad: buttons down, axes -1..1 (y down; a
/// released trigger -1).
struct PadReading {
    bool buttons[PadButtonCount] = {};
    float axes[PadAxisCount] = {0, 0, 0, 0, -1, -1};
};

/// Reads the first of joysticks 0..15 that is present, is a gamepad with a
/// mapping and whose state can be read (GLFW); false when none.
bool readFirstGamepad(PadReading& reading);

/// The pad's state between frames; cleared when no pad is found.
struct PadState {
    bool padConnected = false;
    bool padActive = false; ///< the pad is the device in use
    float padAxes[PadAxisCount] = {};
    bool padButtons[PadButtonCount] = {};
    bool padPrevButtons[PadButtonCount] = {};
    bool padTriggers[2] = {};     ///< right, left held: (axis + 1) / 2 > 0.35
    bool padPrevTriggers[2] = {};
    float padBHeld = 0;   ///< seconds
    float padXHeld = 0;   ///< seconds
    bool padBLong = false;
    bool padSprintLatch = false;
    float padLastHealth = -1;           ///< health + shield of the last frame; -1 none
    glm::dvec2 padLastCursor{-1, -1};   ///< window pixels after the last pointer step; (-1, -1) none
    bool familyAsked = false;

    bool pressed(int b) const { return padButtons[b] && !padPrevButtons[b]; }
    bool released(int b) const { return !padButtons[b] && padPrevButtons[b]; }
};

/// What the application is showing, for the menu step.
struct PadScreen {
    bool inMatch = false;     ///< in the match state with a match
    bool menuOpen = false;
    bool inventoryOpen = false;
    bool mapOpen = false;
    bool matchOver = false;   ///< the match is over for the player
    float width = 0;          ///< window pixels
    float height = 0;
    glm::dvec2 cursor{0, 0};  ///< the mouse cursor now, window pixels
};

/// The ImGui input a menu step produces, in order.
struct PadUiEvents {
    enum Kind : int { KeyEscape, KeyM, KeyTab, MouseLeft };
    struct Press {
        Kind kind;
        bool down;
    };
    Press presses[8];
    int pressCount = 0;
    bool moveCursor = false;
    glm::dvec2 cursor{0, 0}; ///< the new cursor position when moved
    float wheel = 0;         ///< vertical wheel step; 0 none

    void press(Kind kind, bool down) {
        if (pressCount < 8)
            presses[pressCount++] = {kind, down};
    }
};

/// One frame of the pad outside the fighter: keeps the reading (null: no
/// pad), marks the pad active, and lists the events for ImGui.
void padMenuStep(PadState& pad, const PadReading* reading, const PadScreen& screen, float dt, PadUiEvents& out);

/// The local fighter as the play step sees it.
struct PadFighter {
    int state = 3;          ///< 2 gliding, 4 eliminated
    float health = 0;
    float shield = 0;
    bool aiming = false;
    bool inCar = false;
    bool building = false;
    bool editing = false;
    bool hasPrompt = false; ///< the match shows an interaction prompt
};

/// The settings the play step reads.
struct PadSettings {
    float padSens = 1;
    float padAdsMult = 0.6f;
    bool invertY = false;
    bool padVibration = true;
    bool aimToggle = false;
};

/// The fighter's commands from the pad in one frame; flags add to the
/// keyboard's.
struct PadCommands {
    glm::vec2 move{0, 0};   ///< right, forward; in a car steering and throttle
    bool moveSet = false;   ///< the pad set `move` (the keyboard did not move)
    bool jump = false, sprint = false, crouchPressed = false, crouchHeld = false, sprintPressed = false;
    bool fireHeld = false, firePressed = false, aim = false, reload = false, usePressed = false, useHeld = false;
    bool glide = false, horn = false, siren = false, buildToggle = false, switchMaterial = false;
    bool rotateStairs = false, edit = false, resetEdit = false, repair = false;
    bool aimCleared = false; ///< building: aiming is switched off
    int slot = -2;           ///< -2 none, -1 harvesting tool
    int weaponStep = 0;
    int emote = -1;
    int buildPiece = -1;
    bool rumble = false;     ///< vibrate: low, high motor strengths for seconds
    float rumbleLow = 0, rumbleHigh = 0, rumbleSeconds = 0;
};

/// One frame of the pad for the local fighter. `keyboardMove` is the length
/// of the keyboard's movement this frame; the camera angles (degrees) and
/// the aim latch are updated in place; `nextEmote` gives the next emote clip.
void padPlayStep(PadState& pad, const PadFighter& fighter, const PadSettings& settings, float keyboardMove,
                 float dt, float& cameraYaw, float& cameraPitch, bool& aimToggled,
                 const std::function<int()>& nextEmote, PadCommands& out);

} // namespace tavrok
