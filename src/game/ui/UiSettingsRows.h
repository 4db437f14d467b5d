#pragma once
/// The rows of the settings screen: section header, labelled row, slider,
/// choice and toggle, drawn with the lobby toolkit. The settings screen owns
/// a `SettingsLayout` (row column, running y, row height and pitch) and hands
/// it to each row, which draws at y and advances y by the pitch (a bare
/// `settingsRow` leaves y alone). A hovered row writes its
/// label and help into `helpTitle` and `helpText`, which the screen resets to
/// the tab's own description each frame before drawing the rows.
///
/// Main thread only. Values live in the caller's records; the rows keep no
/// state between frames.

#include "core/input/Gamepad.h"
#include "game/ui/UiToolkit.h"

#include <string>
#include <vector>

namespace tavrok::ui {

/// Title and text of the help panel (main thread only).
inline std::string helpTitle;
inline std::string helpText;

/// The layout variables the settings screen shares with its rows, in reference units.
struct SettingsLayout {
    ImDrawList* dl = nullptr;
    ImFont* font = nullptr;
    float x = 0;  ///< left edge of the row column
    float w = 0;  ///< width of the row column
    float y = 0;  ///< top of the next row
    float h = 58; ///< row height
    float p = 66; ///< what y advances by after a row
    /// Left edge of a row's controls.
    float controls() const { return x + w - 480; }
};

/// A section title with a rule under it; returns the new y.
float settingsHeader(SettingsLayout& layout, const std::string& title);
/// A row's background and label (y is not advanced); sets the help texts while hovered.
void settingsRow(SettingsLayout& layout, const std::string& label, const std::string& help);
/// A row with a slider over minimum..maximum (maximum above minimum) that shows `format` of factor x value and
/// follows the mouse while the left button is down over it; returns the new y.
float settingsSlider(SettingsLayout& layout, const std::string& label, float& value, float minimum, float maximum,
                     const char* format, float factor, const std::string& help);
/// A row with "<" and ">" buttons that step `index` through a non-empty option list; returns the new y.
float settingsChoice(SettingsLayout& layout, const std::string& label, const std::vector<std::string>& options,
                     int& index, const std::string& help);
/// A choice over "OFF" and "ON".
void settingsToggle(SettingsLayout& layout, const std::string& label, bool& value, const std::string& help);
/// The name a control shows on a pad of the given family ("PadStart" is "Options" on a PlayStation pad).
std::string padControlName(const char* control, Gamepad::Family family);

} // namespace tavrok::ui
