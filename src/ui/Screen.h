#pragma once
/// The set of widget trees the game shows: one entry per tree with a stacking order and a shown flag, kept sorted
/// by order (later entries lie above and get the input first), and the events the trees raised, waiting for the
/// script handlers. The screen owns its trees. Main thread only.

#include "ui/Tree.h"

#include <memory>
#include <vector>

namespace UI {

class Screen {
  public:
    struct Entry {
        int id = 0;
        std::unique_ptr<Tree> tree;
        int order = 0;
        bool shown = false;
    };

    std::vector<Entry> entries; ///< sorted by order, stable
    std::vector<WidgetEvent> events;
    int nextId = 1;
    glm::vec2 size{0.0f}; ///< pixels, of the last update with a positive viewport

    Tree* find(int treeId) const;
    void setVisible(int treeId, bool shown);
    bool isVisible(int treeId) const;
    std::vector<WidgetEvent> takeEvents();
    bool pointerOver() const;
    bool wantsText() const;
    bool wantsCursor() const;
    bool hasModal() const;

    int add(std::unique_ptr<Tree> tree, int order);
    void setOrder(int treeId, int order);
    void remove(int treeId);
    void clear();

    void update(const Input& input, glm::vec2 viewport, float dt);
};

} // namespace UI
