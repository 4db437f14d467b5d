// The per-frame update of one tree: layout, the open popup, hover, press, drag and release, the wheel, the looks,
// keys and text editing for the focused widget, the tooltip and the animations, in that order.
//
// Widgets are named by id between frames, so one that a script removed is simply not found; its events are not
// raised. A popup that is open takes the whole frame: no hover, wheel, tooltip or other keys.

#include "core/JsonNumbers.h"
#include "ui/Fonts.h"
#include "ui/Tree.h"

#include <algorithm>
#include <cmath>

namespace UI {
namespace {

void changeValue(Tree& tree, Widget& w, float next) {
    next = w.snapValue(next);
    if (next != w.value) {
        w.value = next;
        tree.pushEvent(ValueChanged, &w, next, "");
    }
}

void toggle(Tree& tree, Widget& w) {
    w.checked = !w.checked;
    tree.pushEvent(ValueChanged, &w, w.checked ? 1.0f : 0.0f, "");
    tree.pushEvent(Clicked, &w, 0.0f, "");
}

void openPopup(Tree& tree, Widget& w) {
    if (w.items.empty()) return;
    w.popupOpen = true;
    w.highlighted = w.selected;
    tree.popupId = w.id;
    tree.pushEvent(Clicked, &w, 0.0f, "");
}

int listRow(const Tree& tree, const Widget& w, const Input& input) {
    return Json::saturated<int>(std::floor((tree.pointerToLocal(w, input).y + w.scrollOffset.y) / w.itemHeight));
}

float valueStep(const Widget& w, float fraction) {
    return w.step > 0.0f ? w.step : (w.maxValue - w.minValue) * fraction;
}

} // namespace

void Tree::placeCaret(Widget& w, const Input& input) {
    const float x = pointerToLocal(w, input).x - w.padding.x + w.textScroll;
    const std::string shown = w.shownText();
    const int handle = Fonts::handleFor(w.font);
    float sum = 0.0f;
    int index = 0;
    bool hasPrevious = false;
    std::uint32_t previous = 0;
    for (std::size_t p = 0; p < shown.size(); ++index) {
        const std::uint32_t c = decodeUtf8(shown, p);
        float width = Fonts::advance(handle, w.fontSize, c);
        if (hasPrevious) width += Fonts::kerning(handle, w.fontSize, previous, c);
        if (x < sum + width / 2.0f) {
            std::size_t byte = 0;
            for (int i = 0; i < index && byte < w.text.size(); ++i) decodeUtf8(w.text, byte);
            w.caret = static_cast<int>(byte);
            return;
        }
        sum += width;
        hasPrevious = true;
        previous = c;
    }
    w.caret = static_cast<int>(w.text.size());
}

bool Tree::popupFrame(const Input& input, bool down, bool pressed, bool released, float dt) {
    Widget* c = byId(popupId);
    if (c == nullptr || c->kind != ComboBox || !c->popupOpen) return false;
    if (c->outOfReach() || !c->enabled) {
        c->popupOpen = false;
        popupId = 0;
        return false;
    }
    const int n = static_cast<int>(c->items.size());
    const int rows = std::min(n, 8);
    const int extra = n > 8 ? n - 8 : 0;
    const Rect popup = c->comboPopupRect();
    const int first = std::clamp(c->selected - rows + 1, 0, extra);
    const glm::vec2 point = input.pointer / scale;
    const glm::vec2 p = c->toLocal(point);
    const bool inPopup = p.x >= popup.x && p.x < popup.x + popup.w && p.y >= popup.y && p.y < popup.y + popup.h;
    if (input.hasPointer) {
        if (inPopup) c->highlighted = first + Json::saturated<int>(std::floor((p.y - popup.y) / c->itemHeight));
        if (pressed) pressPoint = point;
        if (released) {
            const bool onBox = p.x >= c->rect.x && p.x < c->rect.x + c->rect.w && p.y >= c->rect.y &&
                               p.y < c->rect.y + c->rect.h;
            if (inPopup) {
                chooseItem(*c, c->highlighted);
            } else if (!(onBox && glm::length(point - pressPoint) <= 4.0f)) {
                c->popupOpen = false;
                popupId = 0;
            }
        }
    }
    if (c->popupOpen) {
        if (input.down) c->highlighted = std::min(n - 1, std::max(c->highlighted, c->selected) + 1);
        if (input.up) {
            c->highlighted = std::max(0, c->highlighted - 1);
            if (input.accept) chooseItem(*c, c->highlighted);
        } else if (input.accept) {
            chooseItem(*c, c->highlighted >= 0 ? c->highlighted : c->selected);
        }
        if (input.back) {
            c->popupOpen = false;
            popupId = 0;
        }
    }
    pointerWasDown = down;
    if (released) pressedId = 0;
    advanceAnimations(dt);
    return true;
}

void Tree::dragPressed(Widget& p, glm::vec2 point, bool /*released*/) {
    if (p.kind == SpinBox) {
        const float rate = p.step > 0.0f ? p.step * 0.125f : (p.maxValue - p.minValue) / 300.0f;
        changeValue(*this, p, p.dragStartValue + (p.toLocal(point).x - p.toLocal(pressPoint).x) * rate);
        return;
    }
    if (p.kind == Slider) {
        const glm::vec2 r = p.toLocal(point) - glm::vec2(p.rect.x, p.rect.y);
        const float w = p.rect.w, h = p.rect.h;
        const float t = p.orientation == Horizontal ? (r.x - h / 2.0f) / std::max(1.0f, w - h)
                                                    : ((h - r.y) - w / 2.0f) / std::max(1.0f, h - w);
        changeValue(*this, p, p.minValue + std::clamp(t, 0.0f, 1.0f) * (p.maxValue - p.minValue));
        return;
    }
    if (p.kind == TextInput) return;
    Widget* s = p.scrollableAncestor(true);
    if (!dragScrolling) {
        if (s == nullptr || glm::length(point - pressPoint) <= 8.0f) return;
        dragScrolling = true;
        pressScroll = s->scrollOffset;
    }
    if (s == nullptr) return;
    const glm::vec2 a = s->toLocal(pressPoint), b = s->toLocal(point);
    if (s->kind == ListView || s->orientation == Vertical) s->scrollOffset.y = pressScroll.y - (b.y - a.y);
    else s->scrollOffset.x = pressScroll.x - (b.x - a.x);
    clampScroll(*s);
}

void Tree::clickReleased(Widget& p, const Input& input) {
    switch (p.kind) {
    case Border: case Image: case Button:
        pushEvent(Clicked, &p, 0.0f, "");
        break;
    case CheckBox: case ExpandableArea:
        toggle(*this, p);
        break;
    case ListView:
        if (p.itemHeight > 0.0f) {
            const int row = listRow(*this, p, input);
            if (row >= 0 && row < static_cast<int>(p.items.size())) {
                p.selected = row;
                pushEvent(SelectionChanged, &p, static_cast<float>(row), p.items[row]);
                pushEvent(Clicked, &p, static_cast<float>(row), p.items[row]);
            }
        }
        break;
    case KeySelector:
        p.listening = true;
        pushEvent(Clicked, &p, 0.0f, "");
        break;
    case ComboBox:
        openPopup(*this, p);
        break;
    default:
        break;
    }
}

void Tree::applyWheel(Widget* hit, float wheel) {
    if (wheel == 0.0f || hit == nullptr) return;
    if (hit->kind == SpinBox && hit->enabled) {
        const float change = valueStep(*hit, 0.01f);
        changeValue(*this, *hit, hit->value + (wheel > 0.0f ? change : -change));
        return;
    }
    if (Widget* s = hit->scrollableAncestor(true)) {
        if (s->kind == ListView || s->orientation == Vertical) s->scrollOffset.y -= wheel * 48.0f;
        else s->scrollOffset.x -= wheel * 48.0f;
        clampScroll(*s);
    }
}

void Tree::editText(Widget& t, const Input& input) {
    const std::size_t before = t.text.size();
    const std::string original = t.text;
    std::size_t caret = static_cast<std::size_t>(std::clamp(t.caret, 0, static_cast<int>(t.text.size())));
    std::size_t length = 0;
    for (std::size_t p = 0; p < t.text.size(); ++length) decodeUtf8(t.text, p);
    for (std::size_t p = 0; p < input.text.size();) {
        const std::size_t start = p;
        const std::uint32_t c = decodeUtf8(input.text, p);
        if (c < 32 || c == 127) continue;
        if (t.maxLength > 0 && length >= static_cast<std::size_t>(t.maxLength)) break;
        t.text.insert(caret, input.text, start, p - start);
        caret += p - start;
        ++length;
    }
    if (input.backspace && caret > 0) {
        const std::size_t start = previousUtf8(t.text, caret);
        t.text.erase(start, caret - start);
        caret = start;
    }
    if (input.deleteKey && caret < t.text.size()) {
        std::size_t next = caret;
        decodeUtf8(t.text, next);
        t.text.erase(caret, next - caret);
    }
    if (input.left && caret > 0) {
        caret = previousUtf8(t.text, caret);
    } else if (input.right && caret < t.text.size()) {
        decodeUtf8(t.text, caret);
    }
    if (input.home) caret = 0;
    if (input.end) caret = t.text.size();
    t.caret = static_cast<int>(caret);
    if (t.text != original || t.text.size() != before) pushEvent(TextChanged, &t, 0.0f, t.text);
    if (input.commit) pushEvent(TextCommitted, &t, 0.0f, t.text);
    if (input.next) navigate(Nav::Next);
    else if (input.previous) navigate(Nav::Previous);
    else if (input.down) navigate(Nav::Down);
    else if (input.up) navigate(Nav::Up);
    else if (input.back) {
        focusedId = 0;
        pushEvent(FocusLost, &t, 0.0f, "");
    }
    if (focusedId == t.id) {
        const float width = std::max(1.0f, t.rect.w - t.padding.x - t.padding.z);
        const float c = t.caretX();
        float s = t.textScroll;
        if (c - s > width) s = c - width;
        if (c - s < 0.0f) s = c;
        t.textScroll = std::max(0.0f, s);
    }
}

void Tree::handleKeys(const Input& input) {
    Widget* f = byId(focusedId);
    bool navigateKeys = true;
    if (f != nullptr) {
        if (f->kind == KeySelector && f->listening) return;
        if (f->kind == TextInput) {
            editText(*f, input);
            return;
        }
        if (f->kind == Slider) {
            const bool horizontal = f->orientation == Horizontal;
            const bool increase = horizontal ? input.right : input.up;
            const bool decrease = horizontal ? input.left : input.down;
            if (increase || decrease) {
                const float change = valueStep(*f, 0.05f);
                changeValue(*this, *f, f->value + (increase ? change : -change));
                navigateKeys = false;
            }
        } else if (f->kind == SpinBox && (input.left || input.right)) {
            const float change = valueStep(*f, 0.05f);
            changeValue(*this, *f, f->value + (input.right ? change : -change));
            navigateKeys = false;
        } else if (f->kind == ListView && !f->items.empty() && (input.up || input.down)) {
            const int count = static_cast<int>(f->items.size());
            int index = f->selected;
            if (input.down && f->selected < count - 1) index = f->selected + 1;
            else if (!input.down && input.up && f->selected > 0) index = f->selected - 1;
            index = std::clamp(index, 0, count - 1);
            if (index != f->selected) {
                f->selected = index;
                const float top = static_cast<float>(index) * f->itemHeight;
                if (f->scrollOffset.y > top) f->scrollOffset.y = top;
                if (top + f->itemHeight > f->scrollOffset.y + f->rect.h) f->scrollOffset.y = top + f->itemHeight - f->rect.h;
                pushEvent(SelectionChanged, f, static_cast<float>(index), f->items[index]);
                navigateKeys = false;
            }
        }
    }
    if (navigateKeys) {
        if (input.next) navigate(Nav::Next);
        else if (input.previous) navigate(Nav::Previous);
        else if (input.left) navigate(Nav::Left);
        else if (input.right) navigate(Nav::Right);
        else if (input.up) navigate(Nav::Up);
        else if (input.down) navigate(Nav::Down);
    }
    if (!input.accept) return;
    f = byId(focusedId);
    if (f == nullptr) return;
    switch (f->kind) {
    case Button:
        pushEvent(Pressed, f, 0.0f, "");
        pushEvent(Released, f, 0.0f, "");
        pushEvent(Clicked, f, 0.0f, "");
        break;
    case CheckBox: case ExpandableArea:
        toggle(*this, *f);
        break;
    case ListView:
        if (f->selected >= 0 && f->selected < static_cast<int>(f->items.size())) {
            pushEvent(Clicked, f, static_cast<float>(f->selected), f->items[f->selected]);
        }
        break;
    case KeySelector:
        f->listening = true;
        pushEvent(Clicked, f, 0.0f, "");
        break;
    case ComboBox:
        openPopup(*this, *f);
        break;
    default:
        break;
    }
}

void Tree::updateTooltip(const Input& input, bool down, float dt) {
    Widget* start = byId(hoveredId);
    if (start == nullptr && navigating) start = byId(focusedId);
    Widget* t = start;
    while (t != nullptr && t->tooltip.empty()) t = t->parent;
    if (t == nullptr && input.hasPointer && !down) {
        t = widgetAt(input);
        while (t != nullptr && t->tooltip.empty()) t = t->parent;
    }
    tooltipText.clear();
    if (t == nullptr) {
        if (tooltipWidgetId != 0) {
            tooltipWidgetId = 0;
            tooltipTime = 0.0f;
        } else {
            tooltipTime += dt;
        }
        return;
    }
    if (t->id == tooltipWidgetId) {
        tooltipTime += dt;
    } else {
        tooltipWidgetId = t->id;
        tooltipTime = 0.0f;
    }
    if (tooltipTime >= tooltipDelay && !down) {
        tooltipText = t->tooltip;
        tooltipPosition = (hoveredId != 0 || input.hasPointer) ? input.pointer
                                                               : glm::vec2(t->rect.x, t->rect.y + t->rect.h) * scale;
    }
}

void Tree::update(const Input& input, glm::vec2 viewport, float dt) {
    layoutForViewport(viewport);
    if (!root) return;
    const glm::vec2 point = input.pointer / scale;
    const bool down = input.hasPointer && input.pointerDown;
    const bool pressed = down && !pointerWasDown;
    const bool released = !down && pointerWasDown;
    if (popupFrame(input, down, pressed, released, dt)) return;

    Widget* h = nullptr;
    if (input.hasPointer && (!input.hoverSuppressed || down || pointerWasDown)) h = hitTest(*root, point, false);
    if (pressedId != 0 && byId(pressedId) == nullptr) pressedId = 0;
    const std::uint64_t hitId = h != nullptr ? h->id : 0;
    if (hitId != hoveredId) {
        if (Widget* old = byId(hoveredId)) pushEvent(Unhovered, old, 0.0f, "");
        if (h != nullptr && h->enabled) pushEvent(Hovered, h, 0.0f, "");
        hoveredId = hitId;
    }
    if (pressed) {
        pressedId = hitId;
        pressPoint = point;
        dragScrolling = false;
        navigating = false;
        if (h != nullptr) {
            if (Widget* s = h->scrollableAncestor(false)) pressScroll = s->scrollOffset;
        }
        setFocus(h != nullptr && h->canTakeFocus() ? h : nullptr);
        if (h != nullptr) {
            if (h->kind == SpinBox) h->dragStartValue = h->value;
            if (h->enabled) {
                pushEvent(Pressed, h, 0.0f, "");
                if (h->kind == TextInput) placeCaret(*h, input);
            }
        }
    }
    Widget* p = byId(pressedId);
    if (down && p != nullptr && p->enabled) dragPressed(*p, point, false);
    if (released) {
        if (p != nullptr && p->enabled) {
            pushEvent(Released, p, 0.0f, "");
            if (p == h && !dragScrolling) clickReleased(*p, input);
        }
        pressedId = 0;
        dragScrolling = false;
    }
    pointerWasDown = down;
    applyWheel(h, input.wheel);
    forEach([this](Widget& w) {
        if (!(w.kind == ComboBox && w.popupOpen)) w.highlighted = -1;
        w.isHovered = false;
        w.isPressed = false;
    });
    if (h != nullptr) {
        h->isHovered = h->enabled && (pressedId == 0 || pressedId == h->id);
        h->isPressed = pressedId == h->id && h->enabled;
        if (h->kind == ListView && h->enabled && h->itemHeight > 0.0f) {
            const int row = listRow(*this, *h, input);
            h->highlighted = row >= 0 && row < static_cast<int>(h->items.size()) ? row : -1;
        }
    }
    Widget* focused = byId(focusedId);
    if (focused != nullptr && (!focused->canTakeFocus() || focused->outOfReach())) setFocus(nullptr);
    forEach([this](Widget& w) {
        if (w.id != focusedId) w.listening = false;
    });
    handleKeys(input);
    updateTooltip(input, down, dt);
    advanceAnimations(dt);
}

} // namespace UI
