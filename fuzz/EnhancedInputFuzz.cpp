// Fuzzes the enhanced-input files: the first byte picks, by its value modulo 3, an input action file, a
// mapping-context file or the settings file; the rest is the document's text. Whatever it holds, reading never throws past the loader's catch,
// a read record writes a text that reads back to the same text, and the modifiers and triggers it holds run one
// frame without fault.

#include "core/JsonParse.h"
#include "input/EnhancedInput.h"
#include "input/InputFiles.h"
#include "input/InputSettings.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

template <typename Record>
bool readRecord(Record& record, const std::string& text) {
    nlohmann::json document;
    std::string error;
    if (!Json::parse(text, document, error)) {
        return false;
    }
    try {
        return Record::fromJson(record, document, &error);
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}

template <typename Record, typename Writer>
void checkRoundTrip(const std::string& text, Writer writer) {
    Record first;
    if (!readRecord(first, text)) {
        return;
    }
    const std::string written = writer(first);
    Record second;
    if (!readRecord(second, written)) {
        // Only a number too large for single precision writes as null and cannot be read again.
        if (written.find("null") == std::string::npos) {
            std::abort();
        }
        return;
    }
    if (writer(second) != written) {
        std::abort();
    }
}

void runOneFrame(const std::vector<EnhancedInput::Modifier>& modifiers,
                 const std::vector<EnhancedInput::Trigger>& triggers) {
    EnhancedInput::Value value{0.7f, -0.4f, 0.2f};
    for (const EnhancedInput::Modifier& m : modifiers) {
        EnhancedInput::Value smoothing{};
        value = EnhancedInput::applyModifier(m, value, EnhancedInput::ValueType::Axis3D, 0.016f, smoothing);
    }
    const float m = EnhancedInput::magnitude(value, EnhancedInput::ValueType::Axis3D);
    EnhancedInput::TriggerFlags flags;
    for (const EnhancedInput::Trigger& t : triggers) {
        EnhancedInput::TriggerRuntime runtime;
        EnhancedInput::runTrigger(t, runtime, m, 0.016f, flags);
        EnhancedInput::runTrigger(t, runtime, 0.0f, 0.016f, flags);
    }
    (void)EnhancedInput::combineTriggers(triggers.size(), flags, m);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] % 3 == 2) {
        nlohmann::json document;
        std::string error;
        if (!Json::parse(text, document, error)) {
            return 0;
        }
        EnhancedInput::Settings first;
        try {
            EnhancedInput::Settings::fromJson(first, document);
        } catch (const nlohmann::json::exception&) {
            return 0;
        }
        const std::string written = EnhancedInput::settingsFileText(first);
        EnhancedInput::Settings second;
        EnhancedInput::Settings::fromJson(second, nlohmann::json::parse(written));
        if (EnhancedInput::settingsFileText(second) != written) {
            std::abort();
        }
        return 0;
    }
    if (data[0] % 3 == 0) {
        checkRoundTrip<EnhancedInput::InputAction>(text, EnhancedInput::actionFileText);
        EnhancedInput::InputAction action;
        if (readRecord(action, text)) {
            runOneFrame(action.modifiers, action.triggers);
        }
    } else {
        checkRoundTrip<EnhancedInput::Context>(text, EnhancedInput::contextFileText);
        EnhancedInput::Context context;
        if (readRecord(context, text)) {
            for (const EnhancedInput::ActionMapping& mapping : context.mappings) {
                runOneFrame(mapping.modifiers, mapping.triggers);
            }
        }
    }
    return 0;
}
