#pragma once
/// One node of a widget tree: its kind, the properties a widget file stores, the links to its parent and children
/// and the run-time fields that layout and the per-frame update write.
///
/// A widget is owned by its parent (the root by its `UI::Tree`); the parent link is non-owning. Everything outside
/// the tree (hover, focus, playbacks, script handles) names a widget by its 64-bit id and looks it up on every use,
/// so a pointer to a widget is valid only until the tree changes. Main thread only.

#include <glm/mat3x3.hpp>
#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace UI {

/// Widget kinds: the index into the kind table.
enum Kind : int {
    Canvas,
    HorizontalBox,
    VerticalBox,
    Grid,
    Overlay,
    ScrollBox,
    SizeBox,
    Border,
    Spacer,
    Text,
    Image,
    Button,
    ProgressBar,
    Slider,
    CheckBox,
    TextInput,
    ListView,
    KeySelector,
    ComboBox,
    WidgetSwitcher,
    WrapBox,
    ScaleBox,
    SpinBox,
    Throbber,
    SafeZone,
    ExpandableArea,
    RichText,
    UserWidget,
    KindCount
};

enum Visibility : int { Visible, Hidden, Collapsed, HitTestInvisible, SelfHitTestInvisible };
enum HAlign : int { AlignLeft, AlignHCenter, AlignRight, AlignHFill };
enum VAlign : int { AlignTop, AlignVCenter, AlignBottom, AlignVFill };
enum FillDirection : int { LeftToRight, RightToLeft, BottomToTop, TopToBottom };
enum Orientation : int { Horizontal, Vertical };

/// The raised event kinds (`UI::eventName` gives the names).
enum EventKind : int {
    Clicked,
    Pressed,
    Released,
    Hovered,
    Unhovered,
    ValueChanged,
    TextChanged,
    TextCommitted,
    SelectionChanged,
    FocusGained,
    FocusLost,
    AnimationFinished,
    KeySelected,
    EventKindCount
};

const char* kindName(int kind);        ///< the "type" name, "?" outside the table
const char* kindDisplayName(int kind); ///< the designer's label, "?" outside the table
bool kindFromName(const std::string& name, int& kind);
int childCapacity(int kind); ///< -1 any, 1 or 0
bool acceptsChildren(int kind);
bool isFocusKind(int kind);
bool isInteractiveKind(int kind);
const char* eventName(int kind); ///< "" outside 0..12

/// An axis-aligned rectangle, layout units.
struct Rect {
    float x = 0.0f;
    float y = 0.0f;
    float w = 0.0f;
    float h = 0.0f;
};

/// The look of one surface.
struct Brush {
    glm::vec4 color{1.0f, 1.0f, 1.0f, 1.0f}; ///< RGBA 0..1
    std::string image;                       ///< picture file; empty for none
    glm::vec4 slice{0.0f};                   ///< nine-slice margins, picture pixels
    float radius = 0.0f;                     ///< corner radius, layout units
    glm::vec4 borderColor{0.0f};
    float borderWidth = 0.0f; ///< layout units
};

struct Widget {
    // ---- stored properties (widget-file keys) -----------------------------------------------------------------
    int kind = Canvas;
    std::string name;
    std::string style;
    int visibility = Visible;
    bool enabled = true;
    bool clip = false;
    float opacity = 1.0f;
    glm::vec2 translation{0.0f};
    glm::vec2 scale{1.0f};
    glm::vec2 pivot{0.5f};
    float angle = 0.0f; ///< degrees
    glm::vec2 anchorMin{0.0f};
    glm::vec2 anchorMax{0.0f};
    glm::vec4 offsets{0.0f, 0.0f, 100.0f, 40.0f}; ///< left, top, right, bottom
    glm::vec2 alignment{0.0f};
    bool autoSize = false;
    int zOrder = 0;
    glm::vec4 slotPadding{0.0f};
    int hAlign = AlignHFill;
    int vAlign = AlignVFill;
    float fill = 0.0f;
    int row = 0;
    int column = 0;
    int rowSpan = 1;
    int columnSpan = 1;
    std::string text;
    std::string textKey;
    std::string placeholder;
    std::string font;
    float fontSize = 24.0f;
    glm::vec4 color{1.0f};
    int textAlign = AlignLeft;
    int textVAlign = AlignVCenter;
    bool wrap = false;
    glm::vec4 shadowColor{0.0f};
    glm::vec2 shadowOffset{0.0f};
    Brush brush{{1.0f, 1.0f, 1.0f, 0.0f}};
    Brush hovered;
    Brush pressed;
    Brush disabled;
    Brush fillBrush;
    Brush handle;
    float value = 0.0f;
    float minValue = 0.0f;
    float maxValue = 1.0f;
    float step = 0.0f;
    bool checked = false;
    bool password = false;
    int maxLength = 0;
    int fillDirection = LeftToRight;
    int orientation = Vertical;
    std::vector<std::string> items;
    int selected = -1;
    float itemHeight = 36.0f;
    glm::vec2 size{0.0f};
    glm::vec2 minSize{0.0f};
    glm::vec2 maxSize{0.0f};
    glm::vec4 padding{0.0f}; ///< left, top, right, bottom
    float spacing = 0.0f;
    int columns = 0;
    std::vector<float> columnFill;
    std::vector<float> rowFill;
    bool focusable = true;
    std::string inputAction;
    int inputSlot = 0;
    std::map<std::string, std::string> bindings; ///< property key to Lua expression
    std::string tooltip;
    std::string source;
    int stretch = 1;

    // ---- links -------------------------------------------------------------------------------------------------
    std::vector<std::unique_ptr<Widget>> children;
    Widget* parent = nullptr;
    std::uint64_t id = 0; ///< 0 while in no tree

    // ---- run-time fields (never stored) ------------------------------------------------------------------------
    glm::vec2 desiredSize{0.0f};
    Rect rect;
    glm::mat3 worldTransform{1.0f};
    float worldOpacity = 1.0f;
    Rect clipRect;
    bool clipped = false;
    glm::vec2 contentSize{0.0f};
    glm::vec2 scrollOffset{0.0f};
    float contentScale = 1.0f;
    bool isHovered = false;
    bool isPressed = false;
    int highlighted = -1;
    int caret = 0; ///< byte position in `text`
    bool listening = false;
    float textScroll = 0.0f;
    bool popupOpen = false;
    bool generated = false;
    float dragStartValue = 0.0f;
    std::string translatedText;
    std::uint64_t translationStamp = ~std::uint64_t(0);
    std::string translationKey;

    // ---- queries -----------------------------------------------------------------------------------------------
    Widget* find(const std::string& name);
    int indexOfChild(const Widget* child) const;
    bool isInside(const Widget* ancestor) const;
    bool canTakeFocus() const;
    /// The nearest ScrollBox or ListView at or above; with `overflowing`, the nearest whose content exceeds it.
    Widget* scrollableAncestor(bool overflowing);
    glm::vec2 toLocal(glm::vec2 point) const;
    float snapValue(float x) const;
    const std::string& displayText();
    Rect comboPopupRect() const;
    void setAnchors(glm::vec2 newMin, glm::vec2 newMax, glm::vec2 parentSize, bool keep);
    Widget* insertChild(std::unique_ptr<Widget> child, int index);
    /// Takes the child out of the children (the caller owns it); null when it is not a child.
    std::unique_ptr<Widget> detachChild(Widget* child);
    /// Width and height of the displayed text at the widget's font and size.
    glm::vec2 measureText(float wrapWidth);
    std::string shownText() const; ///< `text`, or bullets for a password TextInput
    float caretX() const;
    /// Levels from the root down to this widget (the root is at level 1).
    int level() const;
    /// Whether it or an ancestor is Hidden or Collapsed.
    bool outOfReach() const;
};

/// A new widget with the common defaults and then its kind's designer defaults.
std::unique_ptr<Widget> defaultWidget(int kind);

/// The name without a trailing "_" + digits suffix.
std::string baseName(const std::string& name);

} // namespace UI
