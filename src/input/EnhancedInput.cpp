#include "input/EnhancedInput.h"

#include <map>

namespace EnhancedInput {

namespace {

constexpr const char* kValueTypeNames[] = {"Bool", "Axis1D", "Axis2D", "Axis3D"};
constexpr const char* kEventNames[] = {"started", "ongoing", "triggered", "completed", "canceled"};
constexpr const char* kModifierNames[] = {"DeadZone", "Negate", "Swizzle", "Scale", "Smoothing", "ResponseCurve"};
constexpr const char* kTriggerNames[] = {"Down",  "Pressed", "Released", "Hold",  "HoldAndRelease",
                                         "Tap",   "Pulse",   "Chorded",  "Combo"};

template <std::size_t N>
std::string enumNameOf(const char* const (&names)[N], long long value) {
    if (value < 0 || value >= static_cast<long long>(N)) {
        return "?";
    }
    return names[value];
}

template <std::size_t N>
int enumIndexOf(const char* const (&names)[N], std::string_view name) {
    for (std::size_t i = 0; i < N; ++i) {
        if (name == names[i]) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

struct EnhancedInputRegistries {
    std::map<std::string, InputAction, std::less<>> actionsByName;
    std::map<std::string, ActionState, std::less<>> actionStates;
    bool activeSetDirty = true;
};

EnhancedInputRegistries& registries() {
    static EnhancedInputRegistries instance;
    return instance;
}

bool isPathSeparator(char c) { return c == '/' || c == '\\'; }

/// The file-name stem of a path: its last component cut before the last '.', leaving "." and ".." and a
/// component whose only '.' leads it whole.
std::string fileStemOf(std::string_view text) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (isPathSeparator(text[i])) {
            start = i + 1;
        }
    }
    const std::string_view component = text.substr(start);
    if (component == "." || component == "..") {
        return std::string(component);
    }
    const std::size_t dot = component.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return std::string(component);
    }
    return std::string(component.substr(0, dot));
}

} // namespace

int valueComponents(ValueType type) {
    switch (type) {
    case ValueType::Axis2D: return 2;
    case ValueType::Axis3D: return 3;
    default: return 1;
    }
}

std::string valueTypeName(ValueType type) { return enumNameOf(kValueTypeNames, static_cast<long long>(type)); }
std::string modifierTypeName(ModifierType type) { return enumNameOf(kModifierNames, static_cast<long long>(type)); }
std::string triggerTypeName(TriggerType type) { return enumNameOf(kTriggerNames, static_cast<long long>(type)); }
std::string eventName(EventKind kind) { return enumNameOf(kEventNames, static_cast<long long>(kind)); }

bool valueTypeFromName(std::string_view name, ValueType& out) {
    const int index = enumIndexOf(kValueTypeNames, name);
    if (index >= 0) {
        out = static_cast<ValueType>(index);
    }
    return index >= 0;
}

bool modifierTypeFromName(std::string_view name, ModifierType& out) {
    const int index = enumIndexOf(kModifierNames, name);
    if (index >= 0) {
        out = static_cast<ModifierType>(index);
    }
    return index >= 0;
}

bool triggerTypeFromName(std::string_view name, TriggerType& out) {
    const int index = enumIndexOf(kTriggerNames, name);
    if (index >= 0) {
        out = static_cast<TriggerType>(index);
    }
    return index >= 0;
}

bool eventFromName(std::string_view name, EventKind& out) {
    std::string lowered(name);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    if (lowered == "cancelled") {
        lowered = "canceled";
    }
    const int index = enumIndexOf(kEventNames, lowered);
    if (index >= 0) {
        out = static_cast<EventKind>(index);
    }
    return index >= 0;
}

std::string shortName(std::string_view text) {
    if (text.find_first_of("./\\") == std::string_view::npos) {
        return std::string(text);
    }
    return fileStemOf(text);
}

std::string actionName(std::string_view text) {
    constexpr std::string_view kExtension = ".kinputaction";
    const bool hasSeparator = text.find_first_of("/\\") != std::string_view::npos;
    const bool hasExtension = text.size() > kExtension.size() && text.ends_with(kExtension);
    if (hasSeparator || hasExtension) {
        return fileStemOf(text);
    }
    return std::string(text);
}

std::string mappingDisplayName(const ActionMapping& mapping) {
    return mapping.displayName.empty() ? shortName(mapping.action) : mapping.displayName;
}

void registerAction(const InputAction& action) {
    registries().actionsByName[action.name] = action;
    registries().activeSetDirty = true;
}

const InputAction* registeredAction(std::string_view name) {
    const auto& actions = registries().actionsByName;
    const auto it = actions.find(name);
    return it == actions.end() ? nullptr : &it->second;
}

bool activeSetDirty() { return registries().activeSetDirty; }
void clearActiveSetDirty() { registries().activeSetDirty = false; }

const ActionState* findState(std::string_view text) {
    const auto& states = registries().actionStates;
    auto it = states.find(text);
    if (it == states.end()) {
        it = states.find(actionName(text));
    }
    return it == states.end() ? nullptr : &it->second;
}

ActionState& stateFor(const std::string& name) { return registries().actionStates[name]; }

Value actionValue(std::string_view text) {
    const ActionState* state = findState(text);
    return state ? state->value : Value{0.0f, 0.0f, 0.0f};
}

TriggerState actionState(std::string_view text) {
    const ActionState* state = findState(text);
    return state ? state->state : TriggerState::None;
}

namespace {
bool eventBitOf(std::string_view text, EventKind kind) {
    const ActionState* state = findState(text);
    return state && (state->events & (1u << static_cast<unsigned>(kind))) != 0;
}
} // namespace

bool actionStarted(std::string_view text) { return eventBitOf(text, EventKind::Started); }
bool actionTriggered(std::string_view text) { return eventBitOf(text, EventKind::Triggered); }
bool actionCompleted(std::string_view text) { return eventBitOf(text, EventKind::Completed); }

float actionElapsed(std::string_view text) {
    const ActionState* state = findState(text);
    return state ? state->elapsed : 0.0f;
}

void reset() {
    registries().actionStates.clear();
    registries().activeSetDirty = true;
}

} // namespace EnhancedInput
