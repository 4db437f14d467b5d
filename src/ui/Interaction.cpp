// Hit testing, focus and navigation, and the events they raise.
//
// Hit tests work on the geometry layout left on each widget: a point in tree units is mapped into the widget's own
// space through the inverse of its world transform; children are tried from the top down (a Canvas by zOrder).
// Focus moves in visiting order (Next, Previous, wrapping) or towards a direction, choosing the candidate with the
// lowest 3 x across + along inside a cone of about 63 degrees.

#include "ui/Tree.h"

#include <algorithm>
#include <cmath>

namespace UI {
namespace {

bool inside(const Rect& r, glm::vec2 p) {
    return p.x >= r.x && p.x < r.x + r.w && p.y >= r.y && p.y < r.y + r.h;
}

glm::vec2 centreOf(const Widget& w) {
    const glm::vec3 p = w.worldTransform * glm::vec3(w.rect.x + w.rect.w / 2.0f, w.rect.y + w.rect.h / 2.0f, 1.0f);
    return {p.x, p.y};
}

bool focusCandidate(const Widget& w) {
    return w.canTakeFocus() && !w.outOfReach();
}

} // namespace

std::vector<Widget*> hitTestChildren(Widget& widget) {
    std::vector<Widget*> list;
    if (widget.kind == WidgetSwitcher) {
        if (!widget.children.empty()) {
            const int index = std::clamp(widget.selected, 0, static_cast<int>(widget.children.size()) - 1);
            list.push_back(widget.children[index].get());
        }
        return list;
    }
    if (widget.kind == ExpandableArea && !widget.checked) return list;
    for (const auto& child : widget.children) list.push_back(child.get());
    if (widget.kind == Canvas) {
        std::stable_sort(list.begin(), list.end(), [](const Widget* a, const Widget* b) { return a->zOrder < b->zOrder; });
    }
    return list;
}

Widget* hitTest(Widget& widget, glm::vec2 point, bool anyWidget) {
    if (widget.visibility == Hidden || widget.visibility == Collapsed) return nullptr;
    if (!anyWidget && widget.visibility == HitTestInvisible) return nullptr;
    const bool within = inside(widget.rect, widget.toLocal(point));
    if (!within && (widget.clip || widget.kind == ScrollBox || widget.kind == TextInput || widget.kind == ListView)) {
        return nullptr;
    }
    const std::vector<Widget*> children = hitTestChildren(widget);
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (Widget* hit = hitTest(**it, point, anyWidget)) return hit;
    }
    if (!within) return nullptr;
    if (widget.clipped && !inside(widget.clipRect, point)) return nullptr;
    if (anyWidget) return &widget;
    return widget.visibility != SelfHitTestInvisible && isInteractiveKind(widget.kind) ? &widget : nullptr;
}

Widget* Tree::widgetAt(const Input& input) const {
    return root ? hitTest(*root, input.pointer / scale, true) : nullptr;
}

Widget* Tree::interactiveWidgetAt(glm::vec2 pixels) const {
    return root ? hitTest(*root, pixels / scale, false) : nullptr;
}

void Tree::pushEvent(int kind, const Widget* widget, float value, const std::string& text) {
    WidgetEvent event;
    event.kind = kind;
    event.widgetId = widget != nullptr ? widget->id : 0;
    event.widgetName = widget != nullptr ? widget->name : std::string();
    event.value = value;
    event.text = text;
    events.push_back(std::move(event));
}

void Tree::setFocus(Widget* widget) {
    const std::uint64_t newId = widget != nullptr && focusCandidate(*widget) ? widget->id : 0;
    if (newId == focusedId) return;
    if (Widget* old = byId(focusedId)) {
        if (old->kind == TextInput) pushEvent(TextCommitted, old, 0.0f, old->text);
        pushEvent(FocusLost, old, 0.0f, "");
    }
    focusedId = newId;
    if (newId != 0) {
        if (widget->kind == TextInput) widget->caret = static_cast<int>(widget->text.size());
        pushEvent(FocusGained, widget, 0.0f, "");
    }
}

bool Tree::navigate(Nav direction) {
    navigating = true;
    std::vector<Widget*> candidates;
    forEach([&candidates](Widget& w) {
        if (focusCandidate(w)) candidates.push_back(&w);
    });
    if (candidates.empty()) return false;
    Widget* focused = byId(focusedId);
    auto current = std::find(candidates.begin(), candidates.end(), focused);
    if (current == candidates.end()) {
        const bool last = direction == Nav::Left || direction == Nav::Up || direction == Nav::Previous;
        setFocus(last ? candidates.back() : candidates.front());
        return true;
    }
    const std::size_t n = candidates.size();
    const std::size_t i = static_cast<std::size_t>(current - candidates.begin());
    if (direction == Nav::Next || direction == Nav::Previous) {
        setFocus(candidates[direction == Nav::Next ? (i + 1) % n : (i + n - 1) % n]);
        return n > 1;
    }
    const glm::vec2 d = direction == Nav::Left ? glm::vec2(-1, 0)
                        : direction == Nav::Right ? glm::vec2(1, 0)
                        : direction == Nav::Up ? glm::vec2(0, -1)
                                               : glm::vec2(0, 1);
    const glm::vec2 from = centreOf(*focused);
    Widget* best = nullptr;
    float bestScore = 0.0f;
    for (Widget* candidate : candidates) {
        if (candidate == focused) continue;
        const glm::vec2 o = centreOf(*candidate) - from;
        const float along = o.x * d.x + o.y * d.y;
        const float across = std::fabs(o.x * d.y - o.y * d.x);
        if (along < 1.0f || across > 2.0f * along) continue;
        const float score = 3.0f * across + along;
        if (best == nullptr || score < bestScore) {
            best = candidate;
            bestScore = score;
        }
    }
    if (best == nullptr) return false;
    setFocus(best);
    return true;
}

void Tree::chooseItem(Widget& widget, int index) {
    if (index >= 0 && index < static_cast<int>(widget.items.size()) && widget.selected != index) {
        widget.selected = index;
        pushEvent(SelectionChanged, &widget, static_cast<float>(index), widget.items[index]);
    } else if (index >= 0 && index < static_cast<int>(widget.items.size())) {
        widget.selected = index;
    }
    widget.popupOpen = false;
    popupId = 0;
}

void Tree::keySelected(Widget& widget, const std::string& keyName) {
    widget.listening = false;
    float value = 0.0f;
    if (!keyName.empty()) {
        widget.text = keyName;
        value = 1.0f;
    }
    pushEvent(KeySelected, &widget, value, keyName);
}

} // namespace UI
