#pragma once
/// The immediate-mode "UI" table and the "Input" table of scripts, the key names scripts use, and the focus
/// navigation of script buttons (a gamepad or the keyboard moving between the buttons of the last frame).
///
/// The focus record of a script system lives here, keyed by the system, from its first UI frame until
/// `forgetFocus`. Main thread.

#include <glm/vec2.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct lua_State;
class ScriptSystem;

namespace ScriptApi {

/// The focus navigation of one script system's buttons.
struct FocusState {
    std::vector<std::array<float, 4>> prevRects; ///< buttons of the previous frame: x, y, w, h (view fractions)
    std::vector<std::array<float, 4>> curRects; ///< buttons of this frame so far
    std::int32_t focus = -1; ///< index into prevRects; -1 none
    bool navActive = false; ///< actions drive the focus instead of the pointer
    bool acceptPressed = false; ///< this frame
    bool backPressed = false; ///< this frame
    bool clicked = false; ///< the pointer went down this frame
    bool pointerWasDown = false;
    glm::vec2 lastPointer{-1.0f, -1.0f};
};

/// The system's focus record (made on first use).
FocusState& focusState(const ScriptSystem& system);
/// Drops the system's focus record.
void forgetFocus(const ScriptSystem& system);
/// One frame of focus navigation, before the scripts run.
void updateFocus(ScriptSystem& system);
/// The key code of a key name (letters, digits, F1-F12, SPACE, ENTER, ...), in the UI library's numbering; 0 for
/// an unknown name.
std::int32_t keyCode(const std::string& name);

/// Adds the UI functions to the global "UI" and the input functions to "Input".
void registerUi(lua_State* L);
void registerInput(lua_State* L);

} // namespace ScriptApi
