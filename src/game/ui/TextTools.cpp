#include "game/ui/TextTools.h"

#include <cctype>

namespace tavrok {

void replaceAll(std::string& text, std::string_view find, std::string_view with) {
    if (find.empty())
        return;
    size_t at = 0;
    while ((at = text.find(find, at)) != std::string::npos) {
        text.replace(at, find.size(), with);
        at += with.size();
    }
}

std::string upperButtonName(const std::string& control, Gamepad::Family family) {
    std::string name = Gamepad::buttonName(control, family);
    for (char& c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

std::string padPromptText(const std::string& text, bool padInUse, Gamepad::Family family) {
    if (!padInUse)
        return text;
    if (family == Gamepad::Family::None)
        family = Gamepad::Family::Xbox;
    const std::string x = upperButtonName("PadX", family), a = upperButtonName("PadA", family),
                      b = upperButtonName("PadB", family), left = upperButtonName("PadLeft", family);
    std::string shown = text;
    replaceAll(shown, "[Hold E]", "[Hold " + x + "]");
    replaceAll(shown, "[E]", "[" + x + "]");
    replaceAll(shown, "[SPACE]", "[" + a + "]");
    replaceAll(shown, "[Space]", "[" + a + "]");
    replaceAll(shown, "[H]", "[" + left + "]");
    replaceAll(shown, "[G]", "[" + b + "]");
    return shown;
}

} // namespace tavrok
