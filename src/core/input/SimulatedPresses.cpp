// Timed presses of automated runs.
//
// A press is a control held from a start to an end time on the press clock. The clock runs only while presses are
// pending: scheduling onto an empty list sets it back to 0, so a new batch counts its delays from the moment it is
// scheduled, and the game world's frame advances it (`tickSimulation`). A press stays listed 0.5 s past its end,
// so the frames in between see the control released while the world still merges the map's actions into its
// input; then the list empties and the merging stops.
//
// Times in a list are read as plain decimals with "." as the point (never through the C library, whose number
// reading follows the locale and also accepts "nan", "inf" and hexadecimal).

#include "core/input/InputMap.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

namespace InputMap {

namespace {

constexpr float kMinimumPress = 0.02f; ///< seconds
constexpr float kListedAfterEnd = 0.5f; ///< seconds a press stays listed after its end
constexpr double kLongestTime = 1e30; ///< seconds; larger times are held here instead of overflowing a float

struct Simulation {
    std::vector<SimulatedPress> presses;
    float clock = 0.0f;
};

Simulation& simulation() {
    static Simulation s;
    return s;
}

std::string_view trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

/// The longest decimal number at the start of `text`: an optional sign, digits with an optional ".", at least one
/// digit, an optional exponent. False when none starts there.
bool readNumber(std::string_view text, double& out) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t mantissaStart = i;
    std::size_t digits = 0;
    while (i < text.size() && isDigit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0) {
        return false;
    }
    std::size_t end = i;
    bool negativeExponent = false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
            negativeExponent = text[j] == '-';
            ++j;
        }
        if (j < text.size() && isDigit(text[j])) {
            while (j < text.size() && isDigit(text[j])) {
                ++j;
            }
            end = j;
        }
    }
    double value = 0.0;
    const char* first = text.data() + mantissaStart;
    const auto [last, error] = std::from_chars(first, text.data() + end, value);
    if (error == std::errc::result_out_of_range) {
        value = negativeExponent ? 0.0 : kLongestTime;
    } else if (error != std::errc() || last != text.data() + end) {
        return false;
    }
    value = std::min(value, kLongestTime);
    out = negative ? -value : value;
    return true;
}

std::string quotedText(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

} // namespace

bool simulatePress(const std::string& control, float delay, float duration, std::string* error) {
    Binding binding;
    if (!parseControl(control, binding)) {
        if (error != nullptr) {
            *error = quotedText(control) + " is not a control (W, Space, LeftShift, Mouse1, PadA, ...)";
        }
        return false;
    }
    Simulation& s = simulation();
    if (s.presses.empty()) {
        s.clock = 0.0f;
    }
    const float now = s.clock;
    // NaN counts as no delay and as the shortest press; infinities are held at the longest time.
    const float longest = static_cast<float>(kLongestTime);
    const float start = delay >= 0.0f ? now + std::min(delay, longest) : now;
    const float held = duration >= kMinimumPress ? std::min(duration, longest) : kMinimumPress;
    s.presses.push_back(SimulatedPress{binding.kind, binding.code, binding.scale, start, start + held});
    return true;
}

bool simulate(const std::string& list, std::string* error) {
    std::string_view rest = list;
    bool any = false;
    while (true) {
        const std::size_t comma = rest.find(',');
        const std::string_view piece = trim(rest.substr(0, comma));
        if (!piece.empty()) {
            any = true;
            const std::size_t colon = piece.rfind(':');
            if (colon == std::string_view::npos || colon == 0) {
                if (error != nullptr) {
                    *error = quotedText(piece) + ": write control:start-end (W:0-2s) or control:time (Space:1s)";
                }
                return false;
            }
            std::string time;
            for (const char c : piece.substr(colon + 1)) {
                if (c != 's') {
                    time.push_back(c);
                }
            }
            double start = 0.0;
            double end = 0.0;
            bool ranged = false;
            if (time.size() > 1) {
                const std::size_t dash = time.find('-', 1);
                if (dash != std::string::npos) {
                    ranged = true;
                    if (!readNumber(std::string_view(time).substr(dash + 1), end)) {
                        end = 0.0;
                    }
                }
            }
            if (!readNumber(time, start)) {
                if (error != nullptr) {
                    *error = quotedText(piece) + ": no time";
                }
                return false;
            }
            const double duration = ranged && end > start ? end - start : 0.1;
            if (!simulatePress(std::string(piece.substr(0, colon)), static_cast<float>(start),
                               static_cast<float>(duration), error)) {
                return false;
            }
        }
        if (comma == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(comma + 1);
    }
    if (!any && error != nullptr) {
        *error = "nothing to press";
    }
    return any;
}

void tickSimulation(float dt) {
    Simulation& s = simulation();
    if (s.presses.empty()) {
        return;
    }
    s.clock += dt > 0.0f ? dt : 0.0f;
    const float clock = s.clock;
    std::erase_if(s.presses, [clock](const SimulatedPress& press) { return press.end < clock - kListedAfterEnd; });
}

bool isSimulating() {
    return !simulation().presses.empty();
}

void stopSimulating() {
    simulation().presses.clear();
    simulation().clock = 0.0f;
}

void applySimulation(InputSnapshot& snapshot) {
    const Simulation& s = simulation();
    for (const SimulatedPress& press : s.presses) {
        if (!(press.start <= s.clock && s.clock < press.end)) {
            continue;
        }
        const std::int32_t code = press.code;
        switch (press.kind) {
        case ControlKind::Key:
            if (code >= 0 && code < InputSnapshot::kKeys) {
                snapshot.keys[code] = 1;
            }
            break;
        case ControlKind::MouseButton:
            if (code >= 0 && code < InputSnapshot::kMouseButtons) {
                snapshot.mouseButtons[code] = 1;
            }
            break;
        case ControlKind::GamepadButton:
            if (code >= 0 && code < InputSnapshot::kPadButtons) {
                snapshot.padButtons[code] = 1;
                snapshot.padPresent = true;
            }
            break;
        case ControlKind::GamepadAxis:
            if (code >= 0 && code < InputSnapshot::kPadAxes) {
                snapshot.padAxes[code] = press.value;
                snapshot.padPresent = true;
            }
            break;
        case ControlKind::MouseWheel:
            snapshot.wheel = code != 0 ? static_cast<float>(code) : press.value;
            break;
        }
    }
}

const std::vector<SimulatedPress>& simulatedPresses() {
    return simulation().presses;
}

float simulationClock() {
    return simulation().clock;
}

} // namespace InputMap
