// The gamepad in the game: the pad read once a frame (menus through ImGui's input: pointer, clicks, Escape, M and
// Tab), the pad's share of the local fighter's input with vibration on damage, and prompt texts naming the pad's
// buttons while it is in use. The pad's rules are the game_ui library's; this file joins them to GLFW, ImGui and
// the match.

#include "app/TavrokApp.h"
#include "core/input/Gamepad.h"
#include "game/front/hud/HudSections.h"
#include "game/match/Match.h"
#include "game/ui/TextTools.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <cmath>

namespace tavrok {

void TavrokApp::pollGamepads(float dt) {
    if (!pad.familyAsked) {
        Gamepad::family();
        pad.familyAsked = true;
    }
    PadReading reading;
    bool found = padReader ? padReader(reading) : readFirstGamepad(reading);
    PadScreen screen;
    screen.inMatch = state == 5 && match;
    screen.menuOpen = menuOpen;
    screen.inventoryOpen = inventoryOpen;
    screen.mapOpen = mapOpen;
    screen.matchOver = match && match->matchOver;
    int width = 0, height = 0;
    if (window) {
        glfwGetWindowSize(window, &width, &height);
        glfwGetCursorPos(window, &screen.cursor.x, &screen.cursor.y);
    } else {
        width = int(ImGui::GetIO().DisplaySize.x);
        height = int(ImGui::GetIO().DisplaySize.y);
        screen.cursor = {ImGui::GetIO().MousePos.x, ImGui::GetIO().MousePos.y};
    }
    screen.width = float(width);
    screen.height = float(height);
    pad.padActive = padActive;
    PadUiEvents events;
    padMenuStep(pad, found ? &reading : nullptr, screen, dt, events);
    padActive = pad.padActive;

    // ImGui 1.86 reads keys and buttons from its state arrays (GLFW key codes), not from an event queue.
    ImGuiIO& io = ImGui::GetIO();
    for (int i = 0; i < events.pressCount; ++i) {
        const PadUiEvents::Press& press = events.presses[i];
        switch (press.kind) {
        case PadUiEvents::KeyEscape: io.KeysDown[GLFW_KEY_ESCAPE] = press.down; break;
        case PadUiEvents::KeyM: io.KeysDown[GLFW_KEY_M] = press.down; break;
        case PadUiEvents::KeyTab: io.KeysDown[GLFW_KEY_TAB] = press.down; break;
        case PadUiEvents::MouseLeft: io.MouseDown[0] = press.down; break;
        }
    }
    if (events.moveCursor) {
        if (window)
            glfwSetCursorPos(window, events.cursor.x, events.cursor.y);
        io.MousePos = {float(events.cursor.x), float(events.cursor.y)};
    }
    io.MouseWheel += events.wheel;
}

void TavrokApp::gamepadToInput(FighterInput& input, float dt) {
    if (!pad.padConnected || !match)
        return;
    const Fighter* local = fighterAt(*match, match->localIndex);
    if (!local)
        return;
    PadFighter fighter;
    fighter.state = local->state;
    fighter.health = local->health;
    fighter.shield = local->shield;
    fighter.aiming = local->aiming != 0;
    fighter.inCar = local->car >= 0;
    fighter.building = local->building != 0;
    fighter.editing = local->editing != 0;
    fighter.hasPrompt = !match->prompt.empty();
    PadSettings padSettings;
    padSettings.padSens = settings.padSens;
    padSettings.padAdsMult = settings.padAdsMult;
    padSettings.invertY = settings.invertY;
    padSettings.padVibration = settings.padVibration;
    padSettings.aimToggle = settings.aimToggle;
    PadCommands out;
    float keyboardMove = std::sqrt(input.moveX * input.moveX + input.moveForward * input.moveForward);
    padPlayStep(pad, fighter, padSettings, keyboardMove, dt, lookYaw, lookPitch, aimToggled,
                [this] { return nextEmoteClip(); }, out);
    if (out.rumble)
        Gamepad::rumble(out.rumbleLow, out.rumbleHigh, out.rumbleSeconds);
    if (out.moveSet) {
        input.moveX = out.move.x;
        input.moveForward = out.move.y;
    }
    auto add = [](std::uint8_t& flag, bool value) { flag = std::uint8_t(flag || value); };
    add(input.jump, out.jump);
    add(input.sprint, out.sprint);
    add(input.crouchPressed, out.crouchPressed);
    add(input.crouchHeld, out.crouchHeld);
    add(input.sprintPressed, out.sprintPressed);
    add(input.fire, out.fireHeld);
    add(input.firePressed, out.firePressed);
    add(input.aim, out.aim);
    if (out.aimCleared)
        input.aim = 0;
    add(input.reload, out.reload);
    add(input.interact, out.usePressed);
    add(input.interactHeld, out.useHeld);
    add(input.deployGlider, out.glide);
    add(input.horn, out.horn);
    add(input.siren, out.siren);
    add(input.keyF5, out.buildToggle);
    add(input.buildRightClick, out.switchMaterial);
    add(input.buildKeyR, out.rotateStairs);
    add(input.keyG, out.edit);
    add(input.editRightClick, out.resetEdit);
    add(input.keyH, out.repair);
    if (out.slot != -2)
        input.selectSlot = out.slot;
    if (out.weaponStep != 0)
        input.slotScroll = out.weaponStep;
    if (out.emote >= 0)
        input.emoteChoice = out.emote;
    if (out.buildPiece >= 0)
        input.buildPiece = out.buildPiece;
}

std::string TavrokApp::gamepadPromptText(const std::string& text) const {
    if (!pad.padConnected || !padActive)
        return text;
    return padPromptText(text, true, Gamepad::family());
}

} // namespace tavrok
