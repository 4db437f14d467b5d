#include "game/ui/UiSettingsRows.h"

#include <algorithm>
#include <cstdio>

namespace tavrok::ui {

namespace {

constexpr float trackWidth = 380;

} // namespace

float settingsHeader(SettingsLayout& layout, const std::string& title) {
    textLeft(layout.dl, layout.font, title, 30, layout.x, layout.y + 14, white);
    layout.y += 52;
    fillRect(layout.dl, layout.x, layout.y, layout.w, 2, withAlpha(white, 0.2f), 0);
    layout.y += 8;
    return layout.y;
}

void settingsRow(SettingsLayout& layout, const std::string& label, const std::string& help) {
    const bool isHovered = hovered(layout.x, layout.y, layout.w, layout.h);
    fillRect(layout.dl, layout.x, layout.y, layout.w, layout.h, withAlpha(white, isHovered ? 0.1f : 0.04f), 8);
    textLeft(layout.dl, layout.font, label, 26, layout.x + 14, layout.y + 14, white);
    if (isHovered) {
        helpTitle = label;
        helpText = help;
    }
}

float settingsSlider(SettingsLayout& layout, const std::string& label, float& value, float minimum, float maximum,
                     const char* format, float factor, const std::string& help) {
    settingsRow(layout, label, help);
    const float c = layout.controls();
    const float y = layout.y;
    const float t = std::clamp((value - minimum) / (maximum - minimum), 0.0f, 1.0f);
    fillRect(layout.dl, c, y + 24, trackWidth, 10, withAlpha(white, 0.18f), 6);
    fillRect(layout.dl, c, y + 24, t * trackWidth, 10, gold, 6);
    if (layout.dl)
        layout.dl->AddCircleFilled(ImVec2((c + t * trackWidth) * scale, (y + 29) * scale), 11 * scale, rgba(gold), 20);
    char shown[32];
    std::snprintf(shown, sizeof shown, format ? format : "%.2f", static_cast<double>(factor * value));
    textRight(layout.dl, layout.font, shown, 26, layout.x + layout.w - 12, y + 14, white);
    if (hovered(c - 10, y, 400, layout.h) && ImGui::IsMouseDown(0)) {
        const float s = std::clamp((ImGui::GetIO().MousePos.x / scale - c) / trackWidth, 0.0f, 1.0f);
        value = minimum + s * (maximum - minimum);
    }
    layout.y += layout.p;
    return layout.y;
}

float settingsChoice(SettingsLayout& layout, const std::string& label, const std::vector<std::string>& options,
                     int& index, const std::string& help) {
    settingsRow(layout, label, help);
    const int n = static_cast<int>(options.size());
    const float c = layout.controls();
    const float y = layout.y;
    if (n > 0) {
        if (button(layout.dl, layout.font, "<", c, y + 6, 56, 46, 30, darkButton, white))
            index = ((index % n) + n - 1) % n;
        const int shown = std::clamp(index, 0, n - 1);
        textCentred(layout.dl, layout.font, options[shown], 26, c + 235, y + 14, white);
        if (button(layout.dl, layout.font, ">", c + 414, y + 6, 56, 46, 30, darkButton, white))
            index = ((index % n) + n + 1) % n;
    }
    layout.y += layout.p;
    return layout.y;
}

void settingsToggle(SettingsLayout& layout, const std::string& label, bool& value, const std::string& help) {
    static const std::vector<std::string> offOn = {"OFF", "ON"};
    int index = value ? 1 : 0;
    settingsChoice(layout, label, offOn, index, help);
    value = index == 1;
}

std::string padControlName(const char* control, Gamepad::Family family) {
    return Gamepad::buttonName(control ? std::string(control) : std::string(), family);
}

} // namespace tavrok::ui
