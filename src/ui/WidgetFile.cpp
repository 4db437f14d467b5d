// The widget file format: widget properties as JSON, widget nodes written as differences against a reference
// widget, whole documents, themes, and restyling a tree.
//
// Every property is described once in a table of fields (key, form, member); writing, reading and the property
// access of scripts derive from it. A node stores only what differs from the widget the reader would make for the
// same kind and style under the tree's theme (designer defaults, theme font, the kind's block, the style's block),
// so a file round-trips only under the theme it was written with. Reading never fails on a property's content:
// a value of the wrong JSON type leaves the field as it was.

#include "ui/Tree.h"

#include "core/JsonNumbers.h"
#include "core/Log.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

using nlohmann::json;

namespace UI {
namespace {

enum class Form { String, Bool, Int, Float, Vec2, Colour, Box, Enum, FloatList, StringList };

const std::vector<const char*> kVisibilityNames{"Visible", "Hidden", "Collapsed", "HitTestInvisible",
                                                "SelfHitTestInvisible"};
const std::vector<const char*> kHAlignNames{"Left", "Center", "Right", "Fill"};
const std::vector<const char*> kVAlignNames{"Top", "Center", "Bottom", "Fill"};
const std::vector<const char*> kFillNames{"LeftToRight", "RightToLeft", "BottomToTop", "TopToBottom"};
const std::vector<const char*> kOrientationNames{"Horizontal", "Vertical"};
const std::vector<const char*> kRuleNames{"ShortestSide", "LongestSide", "Horizontal", "Vertical", "ScaleToFit",
                                          "None"};

struct Field {
    const char* key;
    Form form;
    void* (*at)(Widget&);
    const std::vector<const char*>* names = nullptr; // enum forms
};

#define UI_FIELD(key, form, member) Field{key, Form::form, [](Widget& w) -> void* { return &w.member; }}
#define UI_ENUM(key, member, names) Field{key, Form::Enum, [](Widget& w) -> void* { return &w.member; }, &names}

const std::vector<Field>& widgetFields() {
    static const std::vector<Field> fields{
        UI_FIELD("name", String, name),
        UI_ENUM("visibility", visibility, kVisibilityNames),
        UI_FIELD("enabled", Bool, enabled),
        UI_FIELD("clip", Bool, clip),
        UI_FIELD("opacity", Float, opacity),
        UI_FIELD("text", String, text),
        UI_FIELD("textKey", String, textKey),
        UI_FIELD("placeholder", String, placeholder),
        UI_FIELD("font", String, font),
        UI_FIELD("fontSize", Float, fontSize),
        UI_FIELD("color", Colour, color),
        UI_ENUM("textAlign", textAlign, kHAlignNames),
        UI_ENUM("textVAlign", textVAlign, kVAlignNames),
        UI_FIELD("wrap", Bool, wrap),
        UI_FIELD("shadowColor", Colour, shadowColor),
        UI_FIELD("shadowOffset", Vec2, shadowOffset),
        UI_FIELD("value", Float, value),
        UI_FIELD("minValue", Float, minValue),
        UI_FIELD("maxValue", Float, maxValue),
        UI_FIELD("step", Float, step),
        UI_FIELD("checked", Bool, checked),
        UI_FIELD("password", Bool, password),
        UI_FIELD("maxLength", Int, maxLength),
        UI_ENUM("fillDirection", fillDirection, kFillNames),
        UI_ENUM("orientation", orientation, kOrientationNames),
        UI_FIELD("items", StringList, items),
        UI_FIELD("selected", Int, selected),
        UI_FIELD("itemHeight", Float, itemHeight),
        UI_FIELD("size", Vec2, size),
        UI_FIELD("minSize", Vec2, minSize),
        UI_FIELD("maxSize", Vec2, maxSize),
        UI_FIELD("padding", Box, padding),
        UI_FIELD("spacing", Float, spacing),
        UI_FIELD("columns", Int, columns),
        UI_FIELD("columnFill", FloatList, columnFill),
        UI_FIELD("rowFill", FloatList, rowFill),
        UI_FIELD("focusable", Bool, focusable),
        UI_FIELD("inputAction", String, inputAction),
        UI_FIELD("inputSlot", Int, inputSlot),
        UI_FIELD("tooltip", String, tooltip),
        UI_FIELD("source", String, source),
        UI_FIELD("stretch", Int, stretch),
    };
    return fields;
}

const std::vector<Field>& transformFields() {
    static const std::vector<Field> fields{
        UI_FIELD("translation", Vec2, translation),
        UI_FIELD("scale", Vec2, scale),
        UI_FIELD("pivot", Vec2, pivot),
        UI_FIELD("angle", Float, angle),
    };
    return fields;
}

const std::vector<Field>& slotFields() {
    static const std::vector<Field> fields{
        UI_FIELD("anchorMin", Vec2, anchorMin),   UI_FIELD("anchorMax", Vec2, anchorMax),
        UI_FIELD("offsets", Box, offsets),        UI_FIELD("alignment", Vec2, alignment),
        UI_FIELD("autoSize", Bool, autoSize),     UI_FIELD("zOrder", Int, zOrder),
        UI_FIELD("padding", Box, slotPadding),    UI_ENUM("hAlign", hAlign, kHAlignNames),
        UI_ENUM("vAlign", vAlign, kVAlignNames),  UI_FIELD("fill", Float, fill),
        UI_FIELD("row", Int, row),                UI_FIELD("column", Int, column),
        UI_FIELD("rowSpan", Int, rowSpan),        UI_FIELD("columnSpan", Int, columnSpan),
    };
    return fields;
}

#undef UI_FIELD
#undef UI_ENUM

struct BrushField {
    const char* key;
    Brush Widget::*member;
};
constexpr BrushField kBrushes[] = {{"brush", &Widget::brush},       {"hovered", &Widget::hovered},
                                   {"pressed", &Widget::pressed},   {"disabled", &Widget::disabled},
                                   {"fill", &Widget::fillBrush},    {"handle", &Widget::handle}};

json floats(const float* values, int count) {
    json array = json::array();
    for (int i = 0; i < count; ++i) array.push_back(Json::storedNumber(values[i]));
    return array;
}

json writeValue(const Field& field, Widget& w) {
    void* p = field.at(w);
    switch (field.form) {
    case Form::String: return *static_cast<std::string*>(p);
    case Form::Bool: return *static_cast<bool*>(p);
    case Form::Int: return *static_cast<int*>(p);
    case Form::Float: return Json::storedNumber(*static_cast<float*>(p));
    case Form::Vec2: return floats(&static_cast<glm::vec2*>(p)->x, 2);
    case Form::Colour: case Form::Box: return floats(&static_cast<glm::vec4*>(p)->x, 4);
    case Form::Enum: {
        const int v = *static_cast<int*>(p);
        return v >= 0 && v < static_cast<int>(field.names->size()) ? (*field.names)[v] : "?";
    }
    case Form::FloatList: {
        const auto& list = *static_cast<std::vector<float>*>(p);
        return floats(list.data(), static_cast<int>(list.size()));
    }
    case Form::StringList: return *static_cast<std::vector<std::string>*>(p);
    }
    return nullptr;
}

float toFloat(const json& v) {
    return Json::toFloat(v.get<double>());
}

int toInt(const json& v) {
    if (v.is_number_integer()) {
        const std::int64_t i = v.get<std::int64_t>();
        return static_cast<int>(std::clamp<std::int64_t>(i, INT32_MIN, INT32_MAX));
    }
    if (v.is_number_unsigned()) {
        return static_cast<int>(std::min<std::uint64_t>(v.get<std::uint64_t>(), INT32_MAX));
    }
    const double d = std::round(v.get<double>());
    return std::isnan(d) ? 0 : static_cast<int>(std::clamp(d, double(INT32_MIN), double(INT32_MAX)));
}

std::string compactText(const json& v) {
    return v.is_string() ? v.get<std::string>() : v.dump(-1, ' ', false, json::error_handler_t::replace);
}

void readColour(const json& v, glm::vec4& out) {
    if (!v.is_array()) return;
    for (std::size_t i = 0; i < 4 && i < v.size(); ++i) {
        if (v[i].is_number()) out[static_cast<int>(i)] = toFloat(v[i]);
    }
    if (v.size() == 3) out.a = 1.0f;
}

void readValue(const Field& field, const json& v, Widget& w) {
    void* p = field.at(w);
    switch (field.form) {
    case Form::String:
        if (v.is_string() || v.is_number()) *static_cast<std::string*>(p) = compactText(v);
        break;
    case Form::Bool:
        if (v.is_boolean()) *static_cast<bool*>(p) = v.get<bool>();
        else if (v.is_number()) *static_cast<bool*>(p) = v.get<double>() != 0.0;
        break;
    case Form::Int:
        if (v.is_number()) *static_cast<int*>(p) = toInt(v);
        break;
    case Form::Float:
        if (v.is_number()) *static_cast<float*>(p) = toFloat(v);
        break;
    case Form::Vec2: {
        auto& out = *static_cast<glm::vec2*>(p);
        if (v.is_number()) out = glm::vec2(toFloat(v));
        else if (v.is_array() && v.size() >= 2 && v[0].is_number() && v[1].is_number()) out = {toFloat(v[0]), toFloat(v[1])};
        break;
    }
    case Form::Colour: readColour(v, *static_cast<glm::vec4*>(p)); break;
    case Form::Box: {
        auto& out = *static_cast<glm::vec4*>(p);
        if (v.is_number()) {
            out = glm::vec4(toFloat(v));
        } else if (v.is_array() && v.size() >= 4 && v[0].is_number() && v[1].is_number() && v[2].is_number() &&
                   v[3].is_number()) {
            out = {toFloat(v[0]), toFloat(v[1]), toFloat(v[2]), toFloat(v[3])};
        }
        break;
    }
    case Form::Enum:
        if (v.is_string()) {
            const std::string name = v.get<std::string>();
            for (std::size_t i = 0; i < field.names->size(); ++i) {
                if (name == (*field.names)[i]) *static_cast<int*>(p) = static_cast<int>(i);
            }
        }
        break;
    case Form::FloatList:
        if (v.is_array()) {
            auto& list = *static_cast<std::vector<float>*>(p);
            list.clear();
            for (const json& e : v) list.push_back(e.is_number() ? toFloat(e) : 0.0f);
        }
        break;
    case Form::StringList:
        if (v.is_array()) {
            auto& list = *static_cast<std::vector<std::string>*>(p);
            list.clear();
            for (const json& e : v) list.push_back(compactText(e));
        }
        break;
    }
}

void readFields(const std::vector<Field>& fields, const json& object, Widget& w) {
    for (const Field& field : fields) {
        auto found = object.find(field.key);
        if (found != object.end()) readValue(field, *found, w);
    }
}

json writeFields(const std::vector<Field>& fields, Widget& w) {
    json object = json::object();
    for (const Field& field : fields) object[field.key] = writeValue(field, w);
    return object;
}

// The members of `w` that differ from `r`, objects compared member by member.
json difference(const json& w, const json& r) {
    json out = json::object();
    for (auto it = w.begin(); it != w.end(); ++it) {
        auto ref = r.find(it.key());
        if (ref == r.end()) {
            out[it.key()] = it.value();
        } else if (it->is_object() && ref->is_object()) {
            json inner = difference(*it, *ref);
            if (!inner.empty()) out[it.key()] = std::move(inner);
        } else if (*it != *ref) {
            out[it.key()] = it.value();
        }
    }
    return out;
}

template <typename Names> int enumIndex(const json& v, const Names& names, int fallback) {
    if (!v.is_string()) return fallback;
    const std::string text = v.get<std::string>();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (text == names[i]) return static_cast<int>(i);
    }
    return fallback;
}

const std::vector<const char*>& easingNames() {
    static const std::vector<const char*> names = [] {
        std::vector<const char*> list;
        for (int i = 0; i < EasingCount; ++i) list.push_back(easingName(i));
        return list;
    }();
    return names;
}

const std::vector<const char*>& propertyNames() {
    static const std::vector<const char*> names = [] {
        std::vector<const char*> list;
        for (int i = 0; i < PropertyCount; ++i) list.push_back(propertyName(i));
        return list;
    }();
    return names;
}

// A present value that is not a string raises the JSON library's type error, as the format asks.
std::string requiredString(const json& object, const char* key, const char* fallback) {
    auto found = object.find(key);
    return found == object.end() ? std::string(fallback) : found->get<std::string>();
}

Animation readAnimation(const json& object) {
    Animation a;
    a.name = requiredString(object, "name", "Animation");
    if (auto it = object.find("length"); it != object.end() && it->is_number()) a.length = toFloat(*it);
    if (auto it = object.find("event"); it != object.end() && (it->is_string() || it->is_number())) {
        a.event = compactText(*it);
    }
    auto tracks = object.find("tracks");
    if (tracks == object.end() || !tracks->is_array()) return a;
    for (const json& t : *tracks) {
        if (!t.is_object()) continue;
        Track track;
        if (auto it = t.find("widget"); it != t.end() && (it->is_string() || it->is_number())) track.widget = compactText(*it);
        track.property = enumIndex(json(requiredString(t, "property", "Opacity")), propertyNames(), Opacity);
        if (auto keys = t.find("keys"); keys != t.end() && keys->is_array()) {
            for (const json& k : *keys) {
                if (!k.is_object()) continue;
                Keyframe key;
                if (auto it = k.find("time"); it != k.end() && it->is_number()) key.time = toFloat(*it);
                if (auto it = k.find("value"); it != k.end()) {
                    if (it->is_number()) {
                        key.value.x = toFloat(*it);
                    } else if (it->is_array()) {
                        for (std::size_t i = 0; i < 4 && i < it->size(); ++i) {
                            if ((*it)[i].is_number()) key.value[static_cast<int>(i)] = toFloat((*it)[i]);
                        }
                    }
                }
                key.easing = enumIndex(json(requiredString(k, "easing", "Linear")), easingNames(), Linear);
                if (auto it = k.find("bezier"); it != k.end()) readColour(*it, key.bezier);
                track.keys.push_back(key);
            }
        }
        a.tracks.push_back(std::move(track));
    }
    a.sortKeys();
    return a;
}

json writeAnimation(const Animation& a) {
    json object{{"name", a.name}, {"length", Json::storedNumber(a.length)}};
    if (!a.event.empty()) object["event"] = a.event;
    json tracks = json::array();
    for (const Track& t : a.tracks) {
        json keys = json::array();
        const int components = propertyComponents(t.property);
        for (const Keyframe& k : t.keys) {
            json key{{"time", Json::storedNumber(k.time)}};
            key["value"] = components == 1 ? json(Json::storedNumber(k.value.x)) : floats(&k.value.x, components);
            if (k.easing != Linear) key["easing"] = easingName(k.easing);
            if (k.easing == Bezier) key["bezier"] = floats(&k.bezier.x, 4);
            keys.push_back(std::move(key));
        }
        tracks.push_back({{"widget", t.widget}, {"property", propertyName(t.property)}, {"keys", std::move(keys)}});
    }
    object["tracks"] = std::move(tracks);
    return object;
}

} // namespace

void writeBrush(json& object, const char* key, const Brush& brush) {
    object[key] = json{{"color", floats(&brush.color.x, 4)},
                       {"image", brush.image},
                       {"slice", floats(&brush.slice.x, 4)},
                       {"radius", Json::storedNumber(brush.radius)},
                       {"borderColor", floats(&brush.borderColor.x, 4)},
                       {"borderWidth", Json::storedNumber(brush.borderWidth)}};
}

void readBrush(const json& object, const char* key, Brush& brush) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_object()) return;
    const json& b = *found;
    if (auto it = b.find("color"); it != b.end()) readColour(*it, brush.color);
    if (auto it = b.find("image"); it != b.end() && (it->is_string() || it->is_number())) brush.image = compactText(*it);
    if (auto it = b.find("slice"); it != b.end()) {
        Widget scratch;
        scratch.padding = brush.slice;
        readValue(Field{"slice", Form::Box, [](Widget& w) -> void* { return &w.padding; }}, *it, scratch);
        brush.slice = scratch.padding;
    }
    if (auto it = b.find("radius"); it != b.end() && it->is_number()) brush.radius = toFloat(*it);
    if (auto it = b.find("borderColor"); it != b.end()) readColour(*it, brush.borderColor);
    if (auto it = b.find("borderWidth"); it != b.end() && it->is_number()) brush.borderWidth = toFloat(*it);
}

void writeProperties(json& object, const Widget& constWidget) {
    Widget& w = const_cast<Widget&>(constWidget); // the field table reads through non-const accessors
    for (const Field& field : widgetFields()) object[field.key] = writeValue(field, w);
    object["transform"] = writeFields(transformFields(), w);
    object["slot"] = writeFields(slotFields(), w);
    for (const BrushField& brush : kBrushes) writeBrush(object, brush.key, w.*brush.member);
    json bindings = json::object();
    for (const auto& [key, expression] : w.bindings) bindings[key] = expression;
    object["bindings"] = std::move(bindings);
}

void readProperties(const json& object, Widget& w) {
    if (!object.is_object()) return;
    readFields(widgetFields(), object, w);
    if (auto it = object.find("transform"); it != object.end() && it->is_object()) readFields(transformFields(), *it, w);
    if (auto it = object.find("slot"); it != object.end() && it->is_object()) readFields(slotFields(), *it, w);
    for (const BrushField& brush : kBrushes) readBrush(object, brush.key, w.*brush.member);
    if (auto it = object.find("bindings"); it != object.end() && it->is_object()) {
        w.bindings.clear();
        for (auto member = it->begin(); member != it->end(); ++member) {
            if (member->is_string() && !member->get<std::string>().empty()) {
                w.bindings[member.key()] = member->get<std::string>();
            }
        }
    }
}

std::unique_ptr<Widget> Tree::makeWidget(int kind, const std::string& style) const {
    std::unique_ptr<Widget> widget = defaultWidget(kind);
    widget->font = theme.font;
    const json& styles = *theme.styles;
    if (styles.is_object()) {
        if (auto it = styles.find(kindName(kind)); it != styles.end() && it->is_object()) readProperties(*it, *widget);
        if (!style.empty()) {
            if (auto it = styles.find(style); it != styles.end() && it->is_object()) readProperties(*it, *widget);
        }
    }
    widget->style = style;
    widget->name.clear();
    return widget;
}

json Tree::writeWidget(const Widget& widget) const {
    json node = json::object();
    // Explicit stack of (widget, node to fill): deep trees write without recursion.
    std::vector<std::pair<const Widget*, json*>> stack{{&widget, &node}};
    while (!stack.empty()) {
        auto [w, out] = stack.back();
        stack.pop_back();
        std::unique_ptr<Widget> reference = makeWidget(w->kind, w->style);
        json mine = json::object(), theirs = json::object();
        writeProperties(mine, *w);
        writeProperties(theirs, *reference);
        *out = difference(mine, theirs);
        (*out)["type"] = kindName(w->kind);
        if (!w->style.empty()) (*out)["style"] = w->style;
        if (!w->children.empty() && w->kind != UserWidget) {
            json& children = (*out)["children"] = json::array();
            for (const auto& child : w->children) {
                if (!child->generated) children.push_back(json::object());
            }
            std::size_t slot = 0;
            for (const auto& child : w->children) {
                if (!child->generated) stack.push_back({child.get(), &children[slot++]});
            }
        }
    }
    return node;
}

std::unique_ptr<Widget> Tree::readWidget(const json& node, int depth) const {
    int kind = 0;
    if (!node.is_object()) return nullptr;
    auto type = node.find("type");
    if (type == node.end() || !type->is_string() || !kindFromName(type->get<std::string>(), kind)) return nullptr;
    if (depth >= kMaxDepth) {
        if (!depthWarned_) {
            depthWarned_ = true;
            Log::print(1, "LogUI", "%s: widgets nested deeper than %d levels are not read", name.c_str(), kMaxDepth);
        }
        return nullptr;
    }
    auto style = node.find("style");
    std::unique_ptr<Widget> widget = makeWidget(kind, style != node.end() && style->is_string() ? style->get<std::string>() : "");
    readProperties(node, *widget);
    auto children = node.find("children");
    if (children == node.end() || !children->is_array()) return widget;
    const int capacity = childCapacity(kind);
    for (const json& element : *children) {
        if (capacity == 0 || (capacity == 1 && !widget->children.empty())) break;
        if (std::unique_ptr<Widget> child = readWidget(element, depth + 1)) widget->insertChild(std::move(child), -1);
    }
    return widget;
}

json Tree::getProperty(const Widget& widget, const std::string& key) const {
    json all = json::object();
    writeProperties(all, widget);
    auto found = all.find(key);
    return found == all.end() ? json() : *found;
}

bool Tree::setProperty(Widget& widget, const std::string& key, const json& value) const {
    json all = json::object();
    writeProperties(all, widget);
    if (all.find(key) == all.end()) return false;
    readProperties(json{{key, value}}, widget);
    return true;
}

json Tree::toJson() const {
    json document{{"type", "KelmorUI"}, {"version", 1}};
    document["designSize"] = floats(&designSize.x, 2);
    if (!themePath.empty()) document["theme"] = themePath;
    json points = json::array();
    for (const glm::vec2& p : curve) points.push_back(floats(&p.x, 2));
    document["scale"] = {{"rule", kRuleNames[std::clamp(rule, 0, 5)]},
                         {"curve", std::move(points)},
                         {"userScale", Json::storedNumber(userScale)}};
    document["showCursor"] = showCursor;
    document["modal"] = modal;
    document["root"] = root ? writeWidget(*root) : json::object();
    json list = json::array();
    for (const Animation& a : animations) list.push_back(writeAnimation(a));
    document["animations"] = std::move(list);
    return document;
}

bool Tree::read(const json& document, std::string* error) {
    auto failWith = [error](const char* text) {
        if (error != nullptr) *error = text;
        return false;
    };
    if (!document.is_object() || requiredString(document, "type", "") != "KelmorUI" ||
        document.find("root") == document.end()) {
        return failWith("not a Kelmor Engine widget file");
    }
    reset();
    Widget scratch;
    auto readVec2 = [&scratch](const json& v, glm::vec2& out) {
        scratch.size = out;
        readValue(Field{"", Form::Vec2, [](Widget& w) -> void* { return &w.size; }}, v, scratch);
        out = scratch.size;
    };
    if (auto it = document.find("designSize"); it != document.end()) readVec2(*it, designSize);
    auto themeValue = document.find("theme");
    themePath = themeValue != document.end() && themeValue->is_string() ? themeValue->get<std::string>() : "";
    theme = Theme();
    if (!themePath.empty()) {
        std::string themeError;
        if (!theme.load(themePath, &themeError)) {
            theme = Theme();
            Log::print(1, "LogUI", "%s: its theme could not be read (%s): the built-in look is used", name.c_str(),
                       themeError.c_str());
        }
    }
    if (auto s = document.find("scale"); s != document.end() && s->is_object()) {
        if (auto r = s->find("rule"); r != s->end() && r->is_string()) rule = enumIndex(*r, kRuleNames, ShortestSide);
        if (auto c = s->find("curve"); c != s->end() && c->is_array() && !c->empty()) {
            curve.clear();
            for (const json& point : *c) {
                glm::vec2 p(0.0f);
                readVec2(point, p);
                curve.push_back(p);
            }
            std::stable_sort(curve.begin(), curve.end(), [](glm::vec2 a, glm::vec2 b) { return a.x < b.x; });
        }
        if (auto u = s->find("userScale"); u != s->end() && u->is_number()) userScale = toFloat(*u);
    }
    for (auto [key, flag] : {std::pair<const char*, bool*>{"showCursor", &showCursor}, {"modal", &modal}}) {
        auto it = document.find(key);
        if (it == document.end()) continue;
        if (it->is_boolean()) *flag = it->get<bool>();
        else if (it->is_number()) *flag = it->get<double>() != 0.0;
    }
    depthWarned_ = false;
    std::unique_ptr<Widget> newRoot = readWidget(document.at("root"));
    if (!newRoot) return failWith("the root widget has no known type");
    if (newRoot->name.empty()) newRoot->name = "Root";
    root = std::move(newRoot);
    root->parent = nullptr;
    fillsLeft_ = kMaxFills;
    fillWarned_ = false;
    expandUserWidgets(*root, 0);
    nextId = 1;
    assignIds(*root);
    if (auto list = document.find("animations"); list != document.end() && list->is_array()) {
        for (const json& a : *list) {
            if (a.is_object()) animations.push_back(readAnimation(a));
        }
    }
    return true;
}

void Tree::setTheme(const Theme& newTheme, const std::string& path) {
    std::vector<std::uint64_t> ids;
    forEach([&ids](Widget& w) { ids.push_back(w.id); });
    const json node = root ? writeWidget(*root) : json();
    theme = newTheme;
    themePath = path;
    std::unique_ptr<Widget> rebuilt = root ? readWidget(node) : nullptr;
    if (!rebuilt) return;
    // Generated widgets are not written; expand user widgets again so that the tree keeps its shape.
    fillsLeft_ = kMaxFills;
    fillWarned_ = false;
    expandUserWidgets(*rebuilt, 0);
    root = std::move(rebuilt);
    root->parent = nullptr;
    std::size_t k = 0;
    std::vector<Widget*> stack{root.get()};
    while (!stack.empty()) {
        Widget* w = stack.back();
        stack.pop_back();
        w->id = k < ids.size() ? ids[k] : nextId++;
        ++k;
        for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
            (*it)->parent = w;
            stack.push_back(it->get());
        }
    }
}

// ---- themes --------------------------------------------------------------------------------------------------------

Theme::Theme() : styles(std::make_unique<json>(json::object())) {}
Theme::Theme(const Theme& other) : font(other.font), styles(std::make_unique<json>(*other.styles)) {}
Theme& Theme::operator=(const Theme& other) {
    font = other.font;
    *styles = *other.styles;
    return *this;
}
Theme::~Theme() = default;

void Theme::read(const json& document) {
    font.clear();
    *styles = json::object();
    if (!document.is_object()) return;
    if (auto it = document.find("font"); it != document.end() && it->is_string()) font = it->get<std::string>();
    if (auto it = document.find("styles"); it != document.end() && it->is_object()) *styles = *it;
}

json Theme::toJson() const {
    return json{{"type", "KelmorUITheme"}, {"version", 1}, {"font", font}, {"styles", *styles}};
}

std::vector<std::string> Theme::styleNames() const {
    std::vector<std::string> names;
    if (styles->is_object()) {
        for (auto it = styles->begin(); it != styles->end(); ++it) names.push_back(it.key());
    }
    return names;
}

} // namespace UI
