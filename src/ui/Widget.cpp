// Widgets: the kind table, the small queries every UI part uses, and the designer defaults each kind starts from.
//
// The defaults are part of the widget-file format: the writer leaves out every property equal to a widget made
// from them (under the tree's theme), so changing a value here changes how existing files read.

#include "ui/Widget.h"

#include "files/loc/Loc.h"
#include "ui/Fonts.h"
#include "ui/Tree.h"

#include <glm/mat2x2.hpp>

#include <algorithm>
#include <cmath>

namespace UI {
namespace {

struct KindInfo {
    const char* name;
    const char* display;
    int capacity; // -1 any, 1, 0
    bool focus;
    bool interactive;
};

constexpr KindInfo kKinds[KindCount] = {
    {"Canvas", "Canvas Panel", -1, false, false},
    {"HorizontalBox", "Horizontal Box", -1, false, false},
    {"VerticalBox", "Vertical Box", -1, false, false},
    {"Grid", "Grid Panel", -1, false, false},
    {"Overlay", "Overlay", -1, false, false},
    {"ScrollBox", "Scroll Box", -1, false, true},
    {"SizeBox", "Size Box", 1, false, false},
    {"Border", "Border", 1, false, true},
    {"Spacer", "Spacer", 0, false, false},
    {"Text", "Text", 0, false, false},
    {"Image", "Image", 0, false, true},
    {"Button", "Button", 1, true, true},
    {"ProgressBar", "Progress Bar", 0, false, false},
    {"Slider", "Slider", 0, true, true},
    {"CheckBox", "Check Box", 0, true, true},
    {"TextInput", "Text Input", 0, true, true},
    {"ListView", "List View", 0, true, true},
    {"KeySelector", "Input Key Selector", 0, true, true},
    {"ComboBox", "Combo Box", 0, true, true},
    {"WidgetSwitcher", "Widget Switcher", -1, false, false},
    {"WrapBox", "Wrap Box", -1, false, false},
    {"ScaleBox", "Scale Box", 1, false, false},
    {"SpinBox", "Spin Box", 0, true, true},
    {"Throbber", "Throbber", 0, false, false},
    {"SafeZone", "Safe Zone", 1, false, false},
    {"ExpandableArea", "Expandable Area", 1, true, true},
    {"RichText", "Rich Text", 0, false, false},
    {"UserWidget", "User Widget", 0, false, false},
};

constexpr const char* kEventNames[EventKindCount] = {
    "clicked",        "pressed",           "released",     "hovered",    "unhovered",
    "value_changed",  "text_changed",      "text_committed", "selection_changed",
    "focus_gained",   "focus_lost",        "animation_finished", "key_selected",
};

bool inTable(int kind) {
    return kind >= 0 && kind < KindCount;
}

Brush brushOf(glm::vec4 color, float radius = 0.0f, glm::vec4 border = glm::vec4(0.0f), float borderWidth = 0.0f) {
    Brush brush;
    brush.color = color;
    brush.radius = radius;
    brush.borderColor = border;
    brush.borderWidth = borderWidth;
    return brush;
}

void setOffsets(Widget& w, float width, float height) {
    w.offsets = {0.0f, 0.0f, width, height};
}

// Button and KeySelector share their look.
void applyButtonLook(Widget& w) {
    w.fontSize = 22.0f;
    w.textAlign = AlignHCenter;
    w.padding = {16.0f, 8.0f, 16.0f, 8.0f};
    w.brush = brushOf({0.08f, 0.09f, 0.11f, 0.9f}, 8.0f, {1.0f, 1.0f, 1.0f, 0.27f}, 1.5f);
    w.hovered = w.brush;
    w.hovered.color = {0.0f, 0.44f, 0.88f, 0.95f};
    w.hovered.borderColor = {1.0f, 1.0f, 1.0f, 0.62f};
    w.pressed = w.brush;
    w.pressed.color = {0.0f, 0.32f, 0.68f, 1.0f};
    w.pressed.borderColor = {1.0f, 1.0f, 1.0f, 0.62f};
    w.disabled = w.brush;
    w.disabled.color = {0.2f, 0.2f, 0.21f, 0.6f};
    w.disabled.borderColor = {1.0f, 1.0f, 1.0f, 0.1f};
}

// The dark input field of TextInput, ComboBox and SpinBox, with a blue hovered border.
void applyFieldLook(Widget& w, glm::vec4 color, float borderAlpha) {
    w.brush = brushOf(color, 6.0f, {1.0f, 1.0f, 1.0f, borderAlpha}, 1.0f);
    w.hovered = w.brush;
    w.hovered.borderColor = {0.0f, 0.44f, 0.88f, 1.0f};
}

void applyKindDefaults(Widget& w) {
    switch (w.kind) {
    case Canvas: case Grid: case Overlay: case SizeBox: case WidgetSwitcher: case WrapBox: case ScaleBox:
    case SafeZone:
        setOffsets(w, 400, 300);
        break;
    case HorizontalBox: case VerticalBox:
        setOffsets(w, 400, 300);
        w.autoSize = true;
        break;
    case ScrollBox:
        setOffsets(w, 320, 240);
        w.fillBrush = brushOf({1.0f, 1.0f, 1.0f, 0.35f}, 3.0f);
        break;
    case Border:
        setOffsets(w, 320, 200);
        w.brush = brushOf({0.06f, 0.07f, 0.09f, 0.85f}, 10.0f);
        w.padding = glm::vec4(12.0f);
        break;
    case Spacer:
        setOffsets(w, 16, 16);
        w.size = {16.0f, 16.0f};
        break;
    case Text:
        w.text = "Text";
        w.autoSize = true;
        w.textVAlign = AlignTop;
        break;
    case Image:
        setOffsets(w, 128, 128);
        w.brush.color = glm::vec4(1.0f);
        break;
    case Button:
        w.text = "Button";
        setOffsets(w, 220, 52);
        applyButtonLook(w);
        break;
    case ProgressBar:
        setOffsets(w, 240, 20);
        w.size = {240.0f, 20.0f};
        w.value = 0.5f;
        w.brush = brushOf({0.0f, 0.0f, 0.0f, 0.6f}, 6.0f, {1.0f, 1.0f, 1.0f, 0.24f}, 1.0f);
        w.fillBrush = brushOf({1.0f, 0.78f, 0.25f, 1.0f}, 6.0f);
        break;
    case Slider:
        setOffsets(w, 240, 24);
        w.size = {240.0f, 24.0f};
        w.value = 0.5f;
        w.orientation = Horizontal;
        w.brush = brushOf({1.0f, 1.0f, 1.0f, 0.25f}, 3.0f);
        w.fillBrush = brushOf({0.0f, 0.44f, 0.88f, 1.0f}, 3.0f);
        w.handle.radius = 10.0f;
        break;
    case CheckBox:
        w.text = "Check Box";
        w.autoSize = true;
        w.fontSize = 20.0f;
        w.size = {24.0f, 24.0f};
        w.brush = brushOf({0.08f, 0.09f, 0.11f, 0.9f}, 5.0f, {1.0f, 1.0f, 1.0f, 0.4f}, 1.5f);
        w.fillBrush = brushOf({0.0f, 0.44f, 0.88f, 1.0f}, 3.0f);
        break;
    case TextInput:
        w.placeholder = "Type here";
        setOffsets(w, 260, 40);
        w.size = {260.0f, 0.0f};
        w.fontSize = 20.0f;
        w.padding = {10.0f, 6.0f, 10.0f, 6.0f};
        applyFieldLook(w, {0.04f, 0.04f, 0.05f, 0.9f}, 0.3f);
        w.hovered.borderWidth = 2.0f;
        break;
    case ListView:
        setOffsets(w, 260, 180);
        w.size = {260.0f, 180.0f};
        w.fontSize = 20.0f;
        w.padding = {10.0f, 0.0f, 10.0f, 0.0f};
        w.brush = brushOf({0.04f, 0.04f, 0.05f, 0.8f}, 6.0f);
        w.hovered.color = {1.0f, 1.0f, 1.0f, 0.08f};
        w.pressed.color = {0.0f, 0.44f, 0.88f, 0.9f};
        w.fillBrush = brushOf({1.0f, 1.0f, 1.0f, 0.35f}, 3.0f);
        break;
    case KeySelector:
        w.text = "Space";
        w.placeholder = "Press a key...";
        setOffsets(w, 200, 52);
        applyButtonLook(w);
        w.pressed.color = {0.75f, 0.45f, 0.05f, 1.0f};
        break;
    case ComboBox:
        w.items = {"Option 1", "Option 2", "Option 3"};
        w.selected = 0;
        setOffsets(w, 240, 40);
        w.size = {240.0f, 40.0f};
        w.fontSize = 20.0f;
        w.itemHeight = 34.0f;
        w.padding = {12.0f, 6.0f, 12.0f, 6.0f};
        applyFieldLook(w, {0.08f, 0.09f, 0.11f, 0.9f}, 0.3f);
        w.pressed.color = {0.0f, 0.44f, 0.88f, 0.9f};
        w.fillBrush = brushOf({0.05f, 0.06f, 0.08f, 0.97f}, 6.0f, {1.0f, 1.0f, 1.0f, 0.25f}, 1.0f);
        break;
    case SpinBox:
        setOffsets(w, 160, 40);
        w.size = {160.0f, 40.0f};
        w.fontSize = 20.0f;
        w.textAlign = AlignHCenter;
        w.maxValue = 100.0f;
        w.step = 1.0f;
        w.padding = {10.0f, 6.0f, 10.0f, 6.0f};
        applyFieldLook(w, {0.04f, 0.04f, 0.05f, 0.9f}, 0.3f);
        w.fillBrush = brushOf({0.0f, 0.44f, 0.88f, 0.35f}, 6.0f);
        break;
    case Throbber:
        setOffsets(w, 48, 48);
        w.size = {48.0f, 48.0f};
        w.columns = 8;
        break;
    case ExpandableArea:
        w.text = "Section";
        setOffsets(w, 320, 200);
        w.autoSize = true;
        w.fontSize = 20.0f;
        w.checked = true;
        w.padding = {12.0f, 6.0f, 12.0f, 6.0f};
        w.brush = brushOf({0.08f, 0.09f, 0.11f, 0.9f}, 6.0f);
        w.hovered = brushOf({0.0f, 0.44f, 0.88f, 0.55f}, 6.0f);
        break;
    case RichText:
        w.text = "Rich <c=#ffcc33>Text</>";
        w.autoSize = true;
        w.textVAlign = AlignTop;
        break;
    case UserWidget:
        setOffsets(w, 300, 120);
        break;
    default:
        break;
    }
}

} // namespace

const char* kindName(int kind) {
    return inTable(kind) ? kKinds[kind].name : "?";
}

const char* kindDisplayName(int kind) {
    return inTable(kind) ? kKinds[kind].display : "?";
}

bool kindFromName(const std::string& name, int& kind) {
    for (int i = 0; i < KindCount; ++i) {
        if (name == kKinds[i].name) {
            kind = i;
            return true;
        }
    }
    return false;
}

int childCapacity(int kind) {
    return inTable(kind) ? kKinds[kind].capacity : 0;
}

bool acceptsChildren(int kind) {
    return childCapacity(kind) != 0;
}

bool isFocusKind(int kind) {
    return inTable(kind) && kKinds[kind].focus;
}

bool isInteractiveKind(int kind) {
    return inTable(kind) && kKinds[kind].interactive;
}

const char* eventName(int kind) {
    return kind >= 0 && kind < EventKindCount ? kEventNames[kind] : "";
}

std::unique_ptr<Widget> defaultWidget(int kind) {
    auto widget = std::make_unique<Widget>();
    widget->kind = kind;
    applyKindDefaults(*widget);
    return widget;
}

std::string baseName(const std::string& name) {
    const std::size_t underscore = name.rfind('_');
    if (underscore == std::string::npos || underscore + 1 >= name.size()) {
        return name;
    }
    for (std::size_t i = underscore + 1; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') {
            return name;
        }
    }
    return name.substr(0, underscore);
}

// ---- queries -------------------------------------------------------------------------------------------------------

Widget* Widget::find(const std::string& wanted) {
    // An explicit stack: trees built by scripts may be deeper than the call stack allows.
    std::vector<Widget*> stack{this};
    while (!stack.empty()) {
        Widget* w = stack.back();
        stack.pop_back();
        if (w->name == wanted) {
            return w;
        }
        for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
            stack.push_back(it->get());
        }
    }
    return nullptr;
}

int Widget::indexOfChild(const Widget* child) const {
    for (std::size_t i = 0; i < children.size(); ++i) {
        if (children[i].get() == child) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool Widget::isInside(const Widget* ancestor) const {
    for (const Widget* w = this; w != nullptr; w = w->parent) {
        if (w == ancestor) {
            return true;
        }
    }
    return false;
}

bool Widget::canTakeFocus() const {
    return focusable && enabled && isFocusKind(kind);
}

int Widget::level() const {
    int count = 0;
    for (const Widget* w = this; w != nullptr; w = w->parent) {
        ++count;
    }
    return count;
}

bool Widget::outOfReach() const {
    for (const Widget* w = this; w != nullptr; w = w->parent) {
        if (w->visibility == Hidden || w->visibility == Collapsed) {
            return true;
        }
    }
    return false;
}

Widget* Widget::scrollableAncestor(bool overflowing) {
    for (Widget* w = this; w != nullptr; w = w->parent) {
        if (w->kind != ScrollBox && w->kind != ListView) {
            continue;
        }
        if (!overflowing || w->contentSize.x > w->rect.w + 0.5f || w->contentSize.y > w->rect.h + 0.5f) {
            return w;
        }
    }
    return nullptr;
}

glm::vec2 Widget::toLocal(glm::vec2 point) const {
    const glm::mat2 linear(worldTransform);
    const float det = glm::determinant(linear);
    if (!(std::fabs(det) >= 1e-12f)) {
        return {1e30f, 1e30f};
    }
    const glm::vec2 origin(worldTransform[2]);
    return glm::inverse(linear) * (point - origin);
}

float Widget::snapValue(float x) const {
    const float lo = std::min(minValue, maxValue);
    const float hi = std::max(minValue, maxValue);
    float c = std::clamp(x, lo, hi);
    if (step > 0.0f) {
        c = minValue + std::round((c - minValue) / step) * step;
        c = std::clamp(c, lo, hi);
    }
    return c;
}

const std::string& Widget::displayText() {
    if (textKey.empty() || kind == TextInput) {
        return text;
    }
    const std::uint64_t stamp = Loc::stringTableCount();
    const std::string key = textKey + "\n" + text;
    if (stamp != translationStamp || key != translationKey) {
        translatedText = Loc::text(textKey, text);
        translationStamp = stamp;
        translationKey = key;
    }
    return translatedText;
}

Rect Widget::comboPopupRect() const {
    const float rows = static_cast<float>(std::min<std::size_t>(items.size(), 8));
    return {rect.x, rect.y + rect.h + 2.0f, rect.w, rows * itemHeight};
}

void Widget::setAnchors(glm::vec2 newMin, glm::vec2 newMax, glm::vec2 parentSize, bool keep) {
    const Rect current = placeOnCanvas(*this, parentSize);
    anchorMin = newMin;
    anchorMax = newMax;
    const float pos[2] = {current.x, current.y};
    const float extent[2] = {current.w, current.h};
    const float whole[2] = {parentSize.x, parentSize.y};
    for (int axis = 0; axis < 2; ++axis) {
        float& first = offsets[axis];
        float& second = offsets[axis + 2];
        const float lo = anchorMin[axis];
        const float hi = anchorMax[axis];
        if (keep) {
            if (lo != hi) {
                first = pos[axis] - lo * whole[axis];
                second = hi * whole[axis] - (pos[axis] + extent[axis]);
            } else {
                first = pos[axis] - lo * whole[axis] + alignment[axis] * extent[axis];
                second = extent[axis];
            }
        } else if (lo != hi) {
            first = 0.0f;
            second = 0.0f;
        } else {
            alignment[axis] = lo;
            first = 0.0f;
            second = extent[axis];
        }
    }
}

Widget* Widget::insertChild(std::unique_ptr<Widget> child, int index) {
    Widget* raw = child.get();
    raw->parent = this;
    if (index >= 0 && index <= static_cast<int>(children.size())) {
        children.insert(children.begin() + index, std::move(child));
    } else {
        children.push_back(std::move(child));
    }
    return raw;
}

std::unique_ptr<Widget> Widget::detachChild(Widget* child) {
    const int index = indexOfChild(child);
    if (index < 0) {
        return nullptr;
    }
    std::unique_ptr<Widget> owned = std::move(children[index]);
    children.erase(children.begin() + index);
    owned->parent = nullptr;
    return owned;
}

glm::vec2 Widget::measureText(float wrapWidth) {
    const std::string& shown = displayText();
    if (shown.empty()) {
        return {0.0f, lineHeightFor(font, fontSize)};
    }
    return UI::measureText(font, fontSize, shown, wrapWidth);
}

std::string Widget::shownText() const {
    if (!(password && kind == TextInput)) {
        return text;
    }
    std::string bullets;
    std::size_t position = 0;
    while (position < text.size()) {
        decodeUtf8(text, position);
        bullets += "\xE2\x80\xA2";
    }
    return bullets;
}

float Widget::caretX() const {
    if (caret < 0) {
        return 0.0f;
    }
    std::size_t characters = 0;
    for (std::size_t position = 0; position < text.size() && position < static_cast<std::size_t>(caret);) {
        decodeUtf8(text, position);
        ++characters;
    }
    const std::string shown = shownText();
    std::size_t position = 0;
    for (std::size_t i = 0; i < characters && position < shown.size(); ++i) {
        decodeUtf8(shown, position);
    }
    return UI::measureText(font, fontSize, shown.substr(0, position), 0.0f).x;
}

} // namespace UI
