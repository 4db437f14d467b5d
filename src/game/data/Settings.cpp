// The settings file.
//
// One table lists every field with its key, its block ("display", "graphics" or the top level) and its kind, in
// the order the load applies them; the writer, the reader and the comparison of display options all walk it.
// The reader applies keys one after the other and stops at the first value of a wrong type, keeping what it
// applied before; "rhiChosen" is the one key whose absence changes the record (it becomes false), and "rhi"
// counts only when "rhiChosen" is true. Four fields are clamped as they are read. Numbers read into integers
// saturate (a fraction is cut toward zero); floats are written from the f32 widened to double, so 0.1 reads
// back as the same f32.

#include "game/data/Settings.h"

#include "core/Files.h"
#include "core/JsonFile.h"
#include "core/JsonNumbers.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace tavrok {

namespace {

using nlohmann::json;

enum class Block { Top, Display, Graphics };
enum class Kind { F32, I32, Bool, Text };

/// One field of the file: its key, block, kind and place in the record.
struct Field {
    const char* key;
    Block block;
    Kind kind;
    void* (*at)(Settings&);
};

template <auto Member> void* fieldAt(Settings& settings) {
    return &(settings.*Member);
}
template <auto Member> void* displayAt(Settings& settings) {
    return &(settings.display.*Member);
}
template <auto Member> void* graphicsAt(Settings& settings) {
    return &(settings.graphics.*Member);
}

// In the order the load applies them. "rhiChosen" and "rhi" are read by their own rule.
const Field kFields[] = {
    {"sensitivity", Block::Top, Kind::F32, fieldAt<&Settings::sensitivity>},
    {"adsMult", Block::Top, Kind::F32, fieldAt<&Settings::adsMult>},
    {"padSens", Block::Top, Kind::F32, fieldAt<&Settings::padSens>},
    {"padAdsMult", Block::Top, Kind::F32, fieldAt<&Settings::padAdsMult>},
    {"padVibration", Block::Top, Kind::Bool, fieldAt<&Settings::padVibration>},
    {"fov", Block::Top, Kind::F32, fieldAt<&Settings::fov>},
    {"invertY", Block::Top, Kind::Bool, fieldAt<&Settings::invertY>},
    {"sprintByDefault", Block::Top, Kind::Bool, fieldAt<&Settings::sprintByDefault>},
    {"aimToggle", Block::Top, Kind::Bool, fieldAt<&Settings::aimToggle>},
    {"master", Block::Top, Kind::F32, fieldAt<&Settings::master>},
    {"music", Block::Top, Kind::F32, fieldAt<&Settings::music>},
    {"sfx", Block::Top, Kind::F32, fieldAt<&Settings::sfx>},
    {"showFps", Block::Top, Kind::Bool, fieldAt<&Settings::showFps>},
    {"showProfiler", Block::Top, Kind::Bool, fieldAt<&Settings::showProfiler>},
    {"safeZone", Block::Top, Kind::F32, fieldAt<&Settings::safeZone>},
    {"monitor", Block::Display, Kind::I32, displayAt<&DisplaySettings::monitor>},
    {"windowMode", Block::Display, Kind::I32, displayAt<&DisplaySettings::windowMode>},
    {"width", Block::Display, Kind::I32, displayAt<&DisplaySettings::width>},
    {"height", Block::Display, Kind::I32, displayAt<&DisplaySettings::height>},
    {"refreshRate", Block::Display, Kind::I32, displayAt<&DisplaySettings::refreshRate>},
    {"vsync", Block::Display, Kind::I32, displayAt<&DisplaySettings::vsync>},
    {"maxFps", Block::Display, Kind::I32, displayAt<&DisplaySettings::maxFps>},
    {"renderScale", Block::Display, Kind::F32, displayAt<&DisplaySettings::renderScale>},
    {"preset", Block::Graphics, Kind::I32, graphicsAt<&GraphicsSettings::preset>},
    {"shadows", Block::Graphics, Kind::I32, graphicsAt<&GraphicsSettings::shadows>},
    {"ambientOcclusion", Block::Graphics, Kind::Bool, graphicsAt<&GraphicsSettings::ambientOcclusion>},
    {"bloom", Block::Graphics, Kind::Bool, graphicsAt<&GraphicsSettings::bloom>},
    {"antiAliasing", Block::Graphics, Kind::I32, graphicsAt<&GraphicsSettings::antiAliasing>},
    {"brightness", Block::Graphics, Kind::F32, graphicsAt<&GraphicsSettings::brightness>},
    {"effects", Block::Graphics, Kind::I32, graphicsAt<&GraphicsSettings::effects>},
    {"globalIllumination", Block::Graphics, Kind::I32, graphicsAt<&GraphicsSettings::globalIllumination>},
    {"viewDistance", Block::Graphics, Kind::F32, graphicsAt<&GraphicsSettings::viewDistance>},
    {"sharpening", Block::Graphics, Kind::F32, graphicsAt<&GraphicsSettings::sharpening>},
    {"textureQuality", Block::Graphics, Kind::I32, graphicsAt<&GraphicsSettings::textureQuality>},
    {"outlines", Block::Graphics, Kind::Bool, graphicsAt<&GraphicsSettings::outlines>},
    {"skin", Block::Top, Kind::Text, fieldAt<&Settings::skin>},
    {"bots", Block::Top, Kind::I32, fieldAt<&Settings::bots>},
    {"name", Block::Top, Kind::Text, fieldAt<&Settings::name>},
    {"server", Block::Top, Kind::Text, fieldAt<&Settings::server>},
    {"serverPort", Block::Top, Kind::I32, fieldAt<&Settings::serverPort>},
    {"mode", Block::Top, Kind::Text, fieldAt<&Settings::mode>},
    {"deviceId", Block::Top, Kind::Text, fieldAt<&Settings::deviceId>},
    {"hubPort", Block::Top, Kind::I32, fieldAt<&Settings::hubPort>},
};

const char* blockKey(Block block) {
    return block == Block::Display ? "display" : "graphics";
}

json valueOf(const Field& field, Settings& settings) {
    void* place = field.at(settings);
    switch (field.kind) {
    case Kind::F32:
        return Json::storedNumber(double(*static_cast<float*>(place)));
    case Kind::I32:
        return *static_cast<int32_t*>(place);
    case Kind::Bool:
        return *static_cast<bool*>(place);
    case Kind::Text:
        break;
    }
    return *static_cast<std::string*>(place);
}

/// The stop of a load: a value of a wrong type.
struct WrongType {};

/// Stores a present value into the field, or throws WrongType.
void store(const Field& field, const json& value, Settings& settings) {
    void* place = field.at(settings);
    const bool number = value.is_number() || value.is_boolean();
    const double numeric = value.is_boolean() ? (value.get<bool>() ? 1.0 : 0.0) : number ? value.get<double>() : 0.0;
    switch (field.kind) {
    case Kind::F32:
        if (!number)
            throw WrongType{};
        *static_cast<float*>(place) = Json::toFloat(numeric);
        return;
    case Kind::I32:
        if (!number)
            throw WrongType{};
        // An integer beyond a double's exact range keeps its own value before saturating.
        *static_cast<int32_t*>(place) = value.is_number_integer() && !value.is_number_unsigned()
                                            ? int32_t(std::clamp<int64_t>(value.get<int64_t>(), INT32_MIN, INT32_MAX))
                                            : Json::saturated<int32_t>(numeric);
        return;
    case Kind::Bool:
        if (!value.is_boolean())
            throw WrongType{};
        *static_cast<bool*>(place) = value.get<bool>();
        return;
    case Kind::Text:
        if (!value.is_string())
            throw WrongType{};
        *static_cast<std::string*>(place) = value.get<std::string>();
        return;
    }
}

void readField(const Field& field, const json& object, Settings& settings) {
    const auto found = object.find(field.key);
    if (found != object.end())
        store(field, *found, settings);
}

/// The object of a block, or throws WrongType when the block is not an object; null when absent.
const json* blockOf(const json& document, Block block) {
    const auto found = document.find(blockKey(block));
    if (found == document.end())
        return nullptr;
    if (!found->is_object())
        throw WrongType{};
    return &*found;
}

void applyDocument(const json& document, Settings& settings) {
    if (!document.is_object())
        throw WrongType{};
    const json* display = nullptr;
    const json* graphics = nullptr;
    bool displayRead = false;
    bool graphicsRead = false;
    for (const Field& field : kFields) {
        if (field.block == Block::Top) {
            readField(field, document, settings);
            if (std::string_view(field.key) == "name") {
                // "rhiChosen" comes right after "name": false when missing, "rhi" only when true.
                const auto chosen = document.find("rhiChosen");
                if (chosen == document.end()) {
                    settings.rhiChosen = false;
                } else {
                    if (!chosen->is_boolean())
                        throw WrongType{};
                    settings.rhiChosen = chosen->get<bool>();
                    if (settings.rhiChosen)
                        readField({"rhi", Block::Top, Kind::Text, fieldAt<&Settings::rhi>}, document, settings);
                }
            }
            continue;
        }
        if (field.block == Block::Display) {
            if (!displayRead) {
                displayRead = true;
                display = blockOf(document, Block::Display);
            }
            if (display == nullptr)
                continue;
            readField(field, *display, settings);
            if (std::string_view(field.key) == "renderScale")
                settings.display.renderScale = std::clamp(settings.display.renderScale, 0.5f, 1.0f);
            continue;
        }
        if (!graphicsRead) {
            graphicsRead = true;
            graphics = blockOf(document, Block::Graphics);
        }
        if (graphics == nullptr)
            continue;
        const std::string_view key = field.key;
        readField(field, *graphics, settings);
        if (key == "brightness")
            settings.graphics.brightness = std::clamp(settings.graphics.brightness, 0.6f, 1.5f);
        else if (key == "sharpening")
            settings.graphics.sharpening = std::clamp(settings.graphics.sharpening, 0.0f, 1.0f);
        else if (key == "textureQuality") // also when the key is missing
            settings.graphics.textureQuality = std::clamp(settings.graphics.textureQuality, 0, 3);
    }
}

} // namespace

bool DisplaySettings::equals(const Settings& a, const Settings& b) {
    const DisplaySettings& x = a.display;
    const DisplaySettings& y = b.display;
    const GraphicsSettings& g = a.graphics;
    const GraphicsSettings& h = b.graphics;
    return x.monitor == y.monitor && x.windowMode == y.windowMode && x.width == y.width && x.height == y.height &&
           x.refreshRate == y.refreshRate && x.vsync == y.vsync && x.maxFps == y.maxFps &&
           x.renderScale == y.renderScale && g.preset == h.preset && a.fov == b.fov && a.safeZone == b.safeZone &&
           a.showFps == b.showFps && g.shadows == h.shadows && g.ambientOcclusion == h.ambientOcclusion &&
           g.bloom == h.bloom && g.antiAliasing == h.antiAliasing && g.brightness == h.brightness &&
           g.effects == h.effects && g.globalIllumination == h.globalIllumination &&
           g.viewDistance == h.viewDistance && g.sharpening == h.sharpening &&
           g.textureQuality == h.textureQuality && g.outlines == h.outlines;
}

std::string Settings::toText() const {
    Settings& self = const_cast<Settings&>(*this); // the table's accessors are shared with the reader
    json document = json::object();
    document["display"] = json::object();
    document["graphics"] = json::object();
    for (const Field& field : kFields) {
        json& block = field.block == Block::Top ? document : document[blockKey(field.block)];
        block[field.key] = valueOf(field, self);
    }
    document["rhi"] = rhi;
    document["rhiChosen"] = rhiChosen;
    return document.dump(2, ' ', false, json::error_handler_t::replace);
}

bool Settings::applyText(const std::string& text) {
    json document;
    std::string error;
    if (!Json::parse(text, document, error))
        return false;
    try {
        applyDocument(document, *this);
    } catch (const WrongType&) {
        // the load stops at the key of the wrong type; what was applied stays
    }
    return true;
}

void Settings::save(const std::string& path) const {
    Files::writeSafely(path, toText());
}

void Settings::load(const std::string& path) {
    std::string text;
    if (!Files::readRegularFile(path, text, Json::kMaxFileBytes))
        return;
    applyText(text);
}

} // namespace tavrok
