// The match input from the keyboard and the mouse: once per frame of a match, held keys through GLFW and this
// frame's presses through ImGui become the fighter's input record, the mouse turns the look, and B opens the emote
// wheel (a tap plays the next equipped emote). Menus, chat and automated runs give a neutral record that keeps the
// aim direction. Main thread only.

#include "app/TavrokApp.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace tavrok {

namespace {

bool matchKeyPressed(int key) {
    return ImGui::IsKeyPressed(key, false);
}

bool matchKeyHeld(GLFWwindow* window, int key) {
    return glfwGetKey(window, key) == GLFW_PRESS;
}

} // namespace

FighterInput neutralInput(float lookYaw, float lookPitch) {
    FighterInput input;
    input.yaw = lookYaw + 180.0f;
    input.pitch = lookPitch;
    return input;
}

int emoteWheelSector(float x, float y) {
    if (std::sqrt(x * x + y * y) < 45.0f)
        return -1;
    const double angle = std::atan2(static_cast<double>(x), -static_cast<double>(y));
    const double turns = angle / (2.0 * 3.14159265358979323846) + 1.0 + 1.0 / 12.0;
    return static_cast<int>(std::floor(turns * 6.0)) % 6;
}

int TavrokApp::keySlot() const {
    int slot = -2;
    if (matchKeyPressed(GLFW_KEY_F))
        slot = -1;
    for (int key = 0; key < 5; ++key)
        if (matchKeyPressed(GLFW_KEY_1 + key))
            slot = key;
    return slot;
}

FighterInput TavrokApp::readMatchInput(float dt) {
    if (chatTyping)
        return neutralInput(lookYaw, lookPitch);

    glm::dvec2 cursor{0.0};
    glfwGetCursorPos(window, &cursor.x, &cursor.y);
    glm::vec2 motion{0.0f};
    if (mouseKnown) {
        motion = glm::vec2(cursor - lastCursor);
        if (std::sqrt(motion.x * motion.x + motion.y * motion.y) > 2.0f)
            padActive = false;
    }
    mouseKnown = true;
    lastCursor = cursor;

    const Fighter* local = nullptr;
    if (match && match->localIndex >= 0 && match->localIndex < static_cast<int>(match->fighters.size()))
        local = &match->fighters[static_cast<size_t>(match->localIndex)];

    if (menuOpen || mapOpen || inventoryOpen || automated()) {
        if (emoteWheelTimer > 0.0f)
            resetEmoteWheel();
        turnLook(glm::vec2(0.0f), local);
        lastInput = neutralInput(lookYaw, lookPitch);
        return lastInput;
    }

    if (ImGui::IsKeyDown(GLFW_KEY_B)) {
        emoteWheelTimer += dt;
        if (emoteWheelTimer > 0.2f) {
            emoteWheelOpen = true;
            emoteWheelOffset += motion;
            const float length = std::sqrt(emoteWheelOffset.x * emoteWheelOffset.x +
                                           emoteWheelOffset.y * emoteWheelOffset.y);
            if (length > 150.0f)
                emoteWheelOffset *= 150.0f / length;
            motion = glm::vec2(0.0f);
        }
    } else if (emoteWheelTimer > 0.0f) {
        if (emoteWheelOpen) {
            const int sector = emoteWheelSector(emoteWheelOffset.x, emoteWheelOffset.y);
            if (sector >= 0 && !profile.emotes[static_cast<size_t>(sector)].empty())
                pendingEmote = catalog.cosmeticAnim(profile.emotes[static_cast<size_t>(sector)]);
        } else {
            pendingEmote = nextEmoteClip();
        }
        resetEmoteWheel();
    }
    turnLook(motion, local);

    FighterInput input = neutralInput(lookYaw, lookPitch);
    input.moveX = (matchKeyHeld(window, GLFW_KEY_D) ? 1.0f : 0.0f) - (matchKeyHeld(window, GLFW_KEY_A) ? 1.0f : 0.0f);
    input.moveForward = (matchKeyHeld(window, GLFW_KEY_W) ? 1.0f : 0.0f) - (matchKeyHeld(window, GLFW_KEY_S) ? 1.0f : 0.0f);
    if (matchKeyPressed(GLFW_KEY_EQUAL))
        autoRun = !autoRun;
    if (autoRun) {
        if (input.moveForward < 0.0f)
            autoRun = false;
        else
            input.moveForward = 1.0f;
    }
    const bool shiftHeld = matchKeyHeld(window, GLFW_KEY_LEFT_SHIFT);
    input.sprint = (shiftHeld != settings.sprintByDefault) ? 1 : 0;
    input.crouchPressed = matchKeyPressed(GLFW_KEY_LEFT_CONTROL) ? 1 : 0;
    input.crouchHeld = matchKeyHeld(window, GLFW_KEY_LEFT_CONTROL) ? 1 : 0;
    input.sprintPressed = matchKeyPressed(GLFW_KEY_LEFT_SHIFT) ? 1 : 0;
    input.jump = matchKeyPressed(GLFW_KEY_SPACE) ? 1 : 0;

    if (local && local->state == StateGlide && std::fabs(input.moveX) > 0.05f)
        lookYaw -= input.moveX * 83.07888f * dt;

    const ImGuiIO& io = ImGui::GetIO();
    const bool rightClick = ImGui::IsMouseClicked(ImGuiMouseButton_Right);
    const bool leftClick = ImGui::IsMouseClicked(ImGuiMouseButton_Left);
    input.deployGlider = input.jump;
    input.fire = io.MouseDown[ImGuiMouseButton_Left] ? 1 : 0;
    input.firePressed = leftClick ? 1 : 0;
    if (settings.aimToggle) {
        if (rightClick)
            aimToggled = !aimToggled;
        input.aim = aimToggled ? 1 : 0;
    } else {
        input.aim = io.MouseDown[ImGuiMouseButton_Right] ? 1 : 0;
    }
    input.reload = matchKeyPressed(GLFW_KEY_R) ? 1 : 0;
    input.interact = matchKeyPressed(GLFW_KEY_E) ? 1 : 0;
    input.interactHeld = ImGui::IsKeyDown(GLFW_KEY_E) ? 1 : 0;

    input.selectSlot = keySlot();
    input.slotScroll = io.MouseWheel < 0.0f ? 1 : (io.MouseWheel > 0.0f ? -1 : 0);
    if (pendingEmote >= 0) {
        input.emoteChoice = pendingEmote;
        pendingEmote = -1;
    }

    if (matchKeyPressed(GLFW_KEY_Q) || matchKeyPressed(GLFW_KEY_Z) || matchKeyPressed(GLFW_KEY_F1))
        input.buildPiece = 0;
    if (matchKeyPressed(GLFW_KEY_X) || matchKeyPressed(GLFW_KEY_F2))
        input.buildPiece = 1;
    if (matchKeyPressed(GLFW_KEY_C) || matchKeyPressed(GLFW_KEY_F3))
        input.buildPiece = 2;
    if (matchKeyPressed(GLFW_KEY_V) || matchKeyPressed(GLFW_KEY_F4))
        input.buildPiece = 3;
    input.keyF5 = matchKeyPressed(GLFW_KEY_F5) ? 1 : 0;

    const bool inVehicle = local && local->car >= 0;
    const bool hPressed = matchKeyPressed(GLFW_KEY_H);
    input.horn = inVehicle && leftClick ? 1 : 0;
    input.siren = inVehicle && hPressed ? 1 : 0;
    input.keyG = matchKeyPressed(GLFW_KEY_G) ? 1 : 0;
    input.keyH = hPressed ? 1 : 0;

    if (local && local->editing) {
        input.editRightClick = rightClick ? 1 : 0;
        input.aim = 0;
        input.reload = 0;
    } else if (local && local->building) {
        input.buildRightClick = rightClick ? 1 : 0;
        input.buildKeyR = input.reload;
        input.aim = 0;
        input.reload = 0;
    }

    gamepadToInput(input, dt);
    input.yaw = lookYaw + 180.0f;
    input.pitch = lookPitch;
    lastInput = input;
    return input;
}

void TavrokApp::turnLook(const glm::vec2& motion, const Fighter* local) {
    float sensitivity = settings.sensitivity;
    if (local && local->aiming)
        sensitivity *= settings.adsMult;
    const float dy = settings.invertY ? -motion.y : motion.y;
    lookYaw -= motion.x * sensitivity;
    lookPitch = std::clamp(lookPitch - dy * sensitivity, -88.0f, 80.0f);
}

void TavrokApp::resetEmoteWheel() {
    emoteWheelTimer = 0.0f;
    emoteWheelOpen = false;
    emoteWheelOffset = glm::vec2(0.0f);
}

} // namespace tavrok
