// Widget trees: identity, visiting order, adding, moving and removing widgets.
//
// A tree owns its root; each widget owns its children. Every widget of a tree has an id, unique in the tree and
// never given twice while the tree lives, and every widget added through `add` has a name unique in the tree.
// The visiting order is depth first, each widget before its children, children in list order; walks here use an
// explicit stack, and trees never grow deeper than `kMaxDepth` levels, so no walk can run out of stack.

#include "ui/Tree.h"

#include "core/Log.h"
#include "files/project/Projects.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

namespace UI {
namespace {

std::function<std::string(const std::string&)>& installedResolver() {
    static std::function<std::string(const std::string&)> resolver;
    return resolver;
}

// Levels below and including the widget (a leaf has depth 1).
int subtreeDepth(const Widget& widget) {
    int deepest = 0;
    std::vector<std::pair<const Widget*, int>> stack{{&widget, 1}};
    while (!stack.empty()) {
        auto [w, level] = stack.back();
        stack.pop_back();
        deepest = std::max(deepest, level);
        for (const auto& child : w->children) {
            stack.push_back({child.get(), level + 1});
        }
    }
    return deepest;
}

void collectNames(const Widget& widget, std::set<std::string>& names) {
    std::vector<const Widget*> stack{&widget};
    while (!stack.empty()) {
        const Widget* w = stack.back();
        stack.pop_back();
        names.insert(w->name);
        for (const auto& child : w->children) {
            stack.push_back(child.get());
        }
    }
}

std::string numberedName(const std::string& base, const std::set<std::string>& taken) {
    for (int n = 2;; ++n) {
        std::string candidate = base + "_" + std::to_string(n);
        if (taken.count(candidate) == 0) {
            return candidate;
        }
    }
}

} // namespace

std::string resolvePath(const std::string& path) {
    const auto& resolver = installedResolver();
    if (resolver) {
        return resolver(path);
    }
    // Paths come from widget files, themes and scripts: only files inside the project, an enabled plugin or the
    // engine (game) folder are read; anything else resolves to nothing and so cannot be read.
    std::string resolved;
    return Projects::resolveContained(path, resolved) ? resolved : std::string();
}

void setPathResolver(std::function<std::string(const std::string&)> resolver) {
    installedResolver() = std::move(resolver);
}

Tree::Tree() {
    reset();
}

Tree::~Tree() = default;

void Tree::reset() {
    root = defaultWidget(Canvas);
    root->name = "Root";
    root->id = 1;
    nextId = 2;
    animations.clear();
    playbacks.clear();
    events.clear();
    curve = {{480.0f, 0.444f}, {720.0f, 0.666f}, {1080.0f, 1.0f}, {8640.0f, 8.0f}};
    focusedId = 0;
    hoveredId = 0;
}

void Tree::forEach(const std::function<void(Widget&)>& visit) const {
    if (!root) {
        return;
    }
    std::vector<Widget*> stack{root.get()};
    while (!stack.empty()) {
        Widget* w = stack.back();
        stack.pop_back();
        visit(*w);
        for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
            stack.push_back(it->get());
        }
    }
}

Widget* Tree::byId(std::uint64_t id) const {
    if (id == 0 || !root) {
        return nullptr;
    }
    std::vector<Widget*> stack{root.get()};
    while (!stack.empty()) {
        Widget* w = stack.back();
        stack.pop_back();
        if (w->id == id) {
            return w;
        }
        for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
            stack.push_back(it->get());
        }
    }
    return nullptr;
}

Widget* Tree::find(const std::string& widgetName) const {
    return root ? root->find(widgetName) : nullptr;
}

void Tree::assignIds(Widget& widget) {
    std::vector<Widget*> stack{&widget};
    while (!stack.empty()) {
        Widget* w = stack.back();
        stack.pop_back();
        w->id = nextId++;
        for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
            (*it)->parent = w;
            stack.push_back(it->get());
        }
    }
}

void Tree::assignUniqueNames(Widget& widget) {
    std::set<std::string> taken;
    if (root) {
        collectNames(*root, taken);
    }
    std::vector<Widget*> stack{&widget};
    while (!stack.empty()) {
        Widget* w = stack.back();
        stack.pop_back();
        const std::string wanted = w->name.empty() ? kindName(w->kind) : w->name;
        w->name = taken.count(wanted) == 0 ? wanted : numberedName(baseName(wanted), taken);
        taken.insert(w->name);
        for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
            stack.push_back(it->get());
        }
    }
}

std::string Tree::uniqueName(const std::string& base) const {
    std::string wanted = base.empty() ? "Widget" : base;
    if (!root || root->find(wanted) == nullptr) {
        return wanted;
    }
    std::set<std::string> taken;
    collectNames(*root, taken);
    return numberedName(baseName(wanted), taken);
}

Widget* Tree::add(Widget* parent, std::unique_ptr<Widget>& widget, int index) {
    if (!widget || !root) {
        return nullptr;
    }
    if (parent == nullptr) {
        parent = root.get();
    }
    const int capacity = childCapacity(parent->kind);
    if (parent->kind < 0 || parent->kind >= KindCount || capacity == 0 ||
        (capacity == 1 && !parent->children.empty())) {
        return nullptr;
    }
    if (parent->level() + subtreeDepth(*widget) > kMaxDepth) {
        return nullptr;
    }
    assignUniqueNames(*widget);
    Widget* added = parent->insertChild(std::move(widget), index);
    assignIds(*added);
    return added;
}

bool Tree::move(Widget* widget, Widget* newParent, int index) {
    if (widget == nullptr || newParent == nullptr || widget == root.get() || widget->parent == nullptr ||
        newParent->isInside(widget)) {
        return false;
    }
    const int capacity = childCapacity(newParent->kind);
    if (capacity == 0 || (newParent != widget->parent && capacity == 1 && !newParent->children.empty())) {
        return false;
    }
    if (newParent->level() + subtreeDepth(*widget) > kMaxDepth) {
        return false;
    }
    Widget* oldParent = widget->parent;
    if (newParent != oldParent) {
        newParent->insertChild(oldParent->detachChild(widget), index);
        return true;
    }
    const int n = static_cast<int>(oldParent->children.size());
    const int current = oldParent->indexOfChild(widget);
    int target = (index < 0 || index > n) ? n : index;
    if (current < target) {
        --target;
    }
    oldParent->insertChild(oldParent->detachChild(widget), target);
    return true;
}

bool Tree::remove(Widget* widget) {
    if (widget == nullptr || !root || widget == root.get() || widget->parent == nullptr) {
        return false;
    }
    for (std::uint64_t* id : {&focusedId, &hoveredId, &pressedId}) {
        Widget* held = byId(*id);
        if (held != nullptr && held->isInside(widget)) {
            *id = 0;
        }
    }
    widget->parent->detachChild(widget);
    return true;
}

bool Tree::wantsText() const {
    const Widget* focused = byId(focusedId);
    return focused != nullptr && (focused->kind == TextInput || (focused->kind == KeySelector && focused->listening));
}

glm::vec2 Tree::pointerToLocal(const Widget& widget, const Input& input) const {
    const glm::vec2 local = widget.toLocal(input.pointer / scale);
    return local - glm::vec2(widget.rect.x, widget.rect.y);
}

Widget* Tree::duplicate(Widget* widget) {
    if (widget == nullptr || widget == root.get() || widget->parent == nullptr ||
        childCapacity(widget->parent->kind) == 1 || childCapacity(widget->parent->kind) == 0) {
        return nullptr;
    }
    std::unique_ptr<Widget> copy = readWidget(writeWidget(*widget));
    if (!copy) {
        return nullptr;
    }
    Widget* parent = widget->parent;
    return add(parent, copy, parent->indexOfChild(widget) + 1);
}

} // namespace UI
