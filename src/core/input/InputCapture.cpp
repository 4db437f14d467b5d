// Reading the devices into a snapshot: keys and mouse buttons of the window, the mouse wheel from the UI library
// (through its source, set once a UI context exists), and the first joystick that GLFW maps as a gamepad.

#include "core/input/InputMap.h"

#include <GLFW/glfw3.h>

namespace Input {

namespace {

WheelSource gWheelSource = nullptr;

} // namespace

void setWheelSource(WheelSource source) {
    gWheelSource = source;
}

InputSnapshot capture(GLFWwindow* window) {
    InputSnapshot snapshot;
    if (window != nullptr) {
        for (int key = GLFW_KEY_SPACE; key < InputSnapshot::kKeys; ++key) {
            snapshot.keys[key] = glfwGetKey(window, key) == GLFW_PRESS ? 1 : 0;
        }
        for (int button = 0; button < InputSnapshot::kMouseButtons; ++button) {
            snapshot.mouseButtons[button] = glfwGetMouseButton(window, button) == GLFW_PRESS ? 1 : 0;
        }
    }
    snapshot.wheel = gWheelSource != nullptr ? gWheelSource() : 0.0f;
    for (int joystick = GLFW_JOYSTICK_1; joystick <= GLFW_JOYSTICK_LAST; ++joystick) {
        GLFWgamepadstate pad;
        if (glfwJoystickIsGamepad(joystick) != GLFW_TRUE || glfwGetGamepadState(joystick, &pad) != GLFW_TRUE) {
            continue;
        }
        snapshot.padPresent = true;
        for (int button = 0; button < InputSnapshot::kPadButtons; ++button) {
            snapshot.padButtons[button] = pad.buttons[button] == GLFW_PRESS ? 1 : 0;
        }
        for (int axis = 0; axis < 4; ++axis) {
            snapshot.padAxes[axis] = pad.axes[axis];
        }
        // Triggers rest at -1 in GLFW; the snapshot holds them as 0..1.
        snapshot.padAxes[4] = pad.axes[GLFW_GAMEPAD_AXIS_LEFT_TRIGGER] * 0.5f + 0.5f;
        snapshot.padAxes[5] = pad.axes[GLFW_GAMEPAD_AXIS_RIGHT_TRIGGER] * 0.5f + 0.5f;
        break;
    }
    return snapshot;
}

} // namespace Input
