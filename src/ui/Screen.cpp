// The screen: entries of shown trees in stacking order, and the frame's routing of input among them.
//
// Entries are kept sorted by order with a stable sort, so among equal orders the one added (or re-ordered) later
// lies above. Each frame the trees are updated from the top down: a modal tree, or one with a hovered widget, takes
// the pointer from the trees below it, and only one tree takes the keys.

#include "ui/Screen.h"

#include <algorithm>

namespace UI {
namespace {

bool anyFocusable(const Tree& tree) {
    bool found = false;
    tree.forEach([&found](Widget& w) { found = found || (w.canTakeFocus() && !w.outOfReach()); });
    return found;
}

} // namespace

Tree* Screen::find(int treeId) const {
    for (const Entry& entry : entries) {
        if (entry.id == treeId) return entry.tree.get();
    }
    return nullptr;
}

void Screen::setVisible(int treeId, bool shown) {
    for (Entry& entry : entries) {
        if (entry.id == treeId) {
            entry.shown = shown;
            return;
        }
    }
}

bool Screen::isVisible(int treeId) const {
    for (const Entry& entry : entries) {
        if (entry.id == treeId) return entry.shown;
    }
    return false;
}

std::vector<WidgetEvent> Screen::takeEvents() {
    std::vector<WidgetEvent> taken;
    taken.swap(events);
    return taken;
}

bool Screen::pointerOver() const {
    return std::any_of(entries.begin(), entries.end(),
                       [](const Entry& e) { return e.shown && e.tree && e.tree->hoveredId != 0; });
}

bool Screen::wantsText() const {
    return std::any_of(entries.begin(), entries.end(),
                       [](const Entry& e) { return e.shown && e.tree && e.tree->wantsText(); });
}

bool Screen::wantsCursor() const {
    return std::any_of(entries.begin(), entries.end(),
                       [](const Entry& e) { return e.shown && e.tree && e.tree->showCursor; });
}

bool Screen::hasModal() const {
    return std::any_of(entries.begin(), entries.end(), [](const Entry& e) { return e.shown && e.tree && e.tree->modal; });
}

int Screen::add(std::unique_ptr<Tree> tree, int order) {
    const int id = nextId++;
    if (tree && tree->size == glm::vec2(0.0f)) {
        tree->layoutForViewport(size);
    }
    entries.push_back({id, std::move(tree), order, false});
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.order < b.order; });
    return id;
}

void Screen::setOrder(int treeId, int order) {
    for (Entry& entry : entries) {
        if (entry.id == treeId) {
            entry.order = order;
            break;
        }
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.order < b.order; });
}

void Screen::remove(int treeId) {
    entries.erase(std::remove_if(entries.begin(), entries.end(), [treeId](const Entry& e) { return e.id == treeId; }),
                  entries.end());
}

void Screen::clear() {
    entries.clear();
    events.clear();
}

void Screen::update(const Input& input, glm::vec2 viewport, float dt) {
    if (viewport.x > 0.0f && viewport.y > 0.0f) size = viewport;
    bool pointerTaken = false;
    bool keysTaken = false;
    for (std::size_t i = entries.size(); i-- > 0;) {
        if (i >= entries.size()) continue; // nothing here removes entries, but stay safe
        Entry& entry = entries[i];
        if (!entry.shown || !entry.tree) continue;
        Tree& tree = *entry.tree;
        Input copy = input;
        if (pointerTaken) {
            copy.hasPointer = false;
            copy.pointerDown = false;
            copy.wheel = 0.0f;
        }
        const bool takesKeys = !keysTaken && (tree.modal || tree.wantsText()) && anyFocusable(tree);
        if (!takesKeys) {
            Input keyless;
            keyless.pointer = copy.pointer;
            keyless.hasPointer = copy.hasPointer;
            keyless.pointerDown = copy.pointerDown;
            keyless.hoverSuppressed = copy.hoverSuppressed;
            keyless.wheel = copy.wheel;
            copy = keyless;
        }
        tree.update(copy, viewport, dt);
        if (!pointerTaken) pointerTaken = tree.hoveredId != 0 || tree.modal;
        if (takesKeys) keysTaken = true;
        for (WidgetEvent& event : tree.events) {
            event.treeId = entry.id;
            events.push_back(std::move(event));
        }
        tree.events.clear();
    }
}

} // namespace UI
