// Fuzzes the input map's file form: the input is the whole text of an "InputMap.json". Whatever it holds, the list
// keeps at least the 21 default actions, every binding it holds has a text that parses back to it (or none), and
// the text the map writes reads back to the same bindings.

#include "core/input/InputMap.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

bool sameBindings(const std::vector<InputMap::Action>& a, const std::vector<InputMap::Action>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].name != b[i].name || a[i].bindings.size() != b[i].bindings.size()) {
            return false;
        }
        for (std::size_t k = 0; k < a[i].bindings.size(); ++k) {
            const InputMap::Binding& x = a[i].bindings[k];
            const InputMap::Binding& y = b[i].bindings[k];
            if (x.kind != y.kind || x.code != y.code || x.scale != y.scale) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    InputMap::defaults();
    const std::string text(reinterpret_cast<const char*>(bytes), size);
    InputMap::parse(text);
    if (InputMap::actions().size() < 21) {
        std::abort();
    }
    for (const InputMap::Action& action : InputMap::actions()) {
        for (const InputMap::Binding& binding : action.bindings) {
            InputMap::Binding back;
            const std::string written = InputMap::controlText(binding);
            if (written.empty() || !InputMap::parseControl(written, back) || back.kind != binding.kind ||
                back.code != binding.code || back.scale != binding.scale) {
                std::abort(); // parsed bindings always have a text
            }
        }
    }
    const std::vector<InputMap::Action> before = InputMap::actions();
    if (!InputMap::parse(InputMap::toJson()) || !sameBindings(before, InputMap::actions())) {
        std::abort();
    }
    InputMap::update(InputSnapshot{});
    return 0;
}
