#pragma once
/// A widget tree: one widget document with its settings (design size, theme, scale rule, cursor and modality), its
/// animations and the interaction state of the tree (hover, press, focus, open popup, tooltip), plus the frame's
/// input record and the raised events.
///
/// Everything here runs on the main thread. Widgets are referred to by id from outside the tree; a pointer that
/// `byId` or `find` returns is valid until the tree changes (add, remove, read, restyle).

#include "ui/Widget.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace UI {

// ---- animations ---------------------------------------------------------------------------------------------------

enum Easing : int {
    Linear,
    Step,
    EaseIn,
    EaseOut,
    EaseInOut,
    CubicIn,
    CubicOut,
    CubicInOut,
    BackOut,
    BounceOut,
    ElasticOut,
    Bezier,
    EasingCount
};

enum TrackProperty : int { Opacity, Translation, Scale, Angle, Color, BrushColor, Value, Position, Size, PropertyCount };

const char* easingName(int easing);     ///< "?" outside 0..11
const char* propertyName(int property); ///< "?" outside 0..8
int propertyComponents(int property);   ///< 1, 2 or 4; 1 outside the table

/// The easing curve at t (32-bit arithmetic); negative t gives 0, an unknown easing is Linear.
float ease(int easing, float t);
/// The cubic Bezier through (0, 0), (x1, y1), (x2, y2), (1, 1), as y of x.
float cubicBezier(float x1, float y1, float x2, float y2, float x);

struct Keyframe {
    float time = 0.0f; ///< seconds
    glm::vec4 value{0.0f};
    int easing = Linear; ///< the curve from this key to the next
    glm::vec4 bezier{0.42f, 0.0f, 0.58f, 1.0f};
};

struct Track {
    std::string widget; ///< name of the animated widget
    int property = Opacity;
    std::vector<Keyframe> keys; ///< sorted by time
    glm::vec4 sample(float time) const;
};

struct Animation {
    std::string name = "Animation";
    float length = 1.0f; ///< seconds
    std::vector<Track> tracks;
    std::string event; ///< the finished event's name when not empty
    float keysEnd() const;
    void sortKeys();
};

enum PlayMode : int { PlayForward, PlayReverse, PlayPingPong };

struct Playback {
    std::string animation;
    float time = 0.0f; ///< seconds into the animation
    float speed = 1.0f;
    int mode = PlayForward;
    int loops = 1; ///< 0 plays forever
    int count = 0;
    bool backward = false;
    std::uint64_t widgetId = 0; ///< 0 for the whole tree
};

// ---- events and input ---------------------------------------------------------------------------------------------

struct WidgetEvent {
    int treeId = 0;
    int kind = Clicked;
    std::uint64_t widgetId = 0;
    std::string widgetName;
    float value = 0.0f;
    std::string text;
};

/// One frame of pointer, key and text input.
struct Input {
    glm::vec2 pointer{-1.0f, -1.0f}; ///< pixels
    bool hasPointer = false;
    bool pointerDown = false;
    bool hoverSuppressed = false;
    float wheel = 0.0f; ///< steps this frame; positive towards the start
    bool left = false, right = false, up = false, down = false, next = false, previous = false;
    bool accept = false, back = false, backspace = false, deleteKey = false, home = false, end = false;
    bool commit = false;
    std::string text; ///< UTF-8 typed this frame
};

// ---- themes -------------------------------------------------------------------------------------------------------

/// A tree's look: a default font and named property blocks (by kind name or style name).
struct Theme {
    Theme();
    Theme(const Theme& other);
    Theme& operator=(const Theme& other);
    ~Theme();

    std::string font;
    std::unique_ptr<nlohmann::json> styles; ///< always an object after construction

    void read(const nlohmann::json& document);
    nlohmann::json toJson() const;
    bool load(const std::string& path, std::string* error = nullptr);
    bool save(const std::string& path, std::string* error = nullptr) const;
    std::vector<std::string> styleNames() const;
};

// ---- the tree -----------------------------------------------------------------------------------------------------

enum ScaleRule : int { ShortestSide, LongestSide, RuleHorizontal, RuleVertical, ScaleToFit, RuleNone };

class Tree {
  public:
    enum class Nav : int { Left, Right, Up, Down, Next, Previous };

    Tree();
    ~Tree();
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;

    std::string name; ///< the path it was loaded from, for messages
    glm::vec2 designSize{1920.0f, 1080.0f};
    std::string themePath;
    Theme theme;
    int rule = ShortestSide;
    std::vector<glm::vec2> curve;
    float userScale = 1.0f;
    bool showCursor = false;
    bool modal = false;
    std::unique_ptr<Widget> root;
    std::vector<Animation> animations;
    std::vector<WidgetEvent> events;
    glm::vec4 safeZone{0.0f}; ///< left, top, right, bottom, pixels
    float tooltipDelay = 0.5f;
    std::vector<Playback> playbacks;
    std::uint64_t nextId = 2;
    float scale = 1.0f;
    glm::vec2 size{0.0f}; ///< pixels
    std::uint64_t hoveredId = 0, pressedId = 0, focusedId = 0, popupId = 0, tooltipWidgetId = 0;
    float tooltipTime = 0.0f;
    std::string tooltipText;
    glm::vec2 tooltipPosition{0.0f};
    bool pointerWasDown = false;
    bool dragScrolling = false;
    bool navigating = false;
    glm::vec2 pressPoint{0.0f};
    glm::vec2 pressScroll{0.0f};

    // ---- model ---------------------------------------------------------------------------------------------------
    void reset();
    Widget* byId(std::uint64_t id) const;
    Widget* find(const std::string& widgetName) const;
    void forEach(const std::function<void(Widget&)>& visit) const;
    void assignIds(Widget& widget);
    Widget* add(Widget* parent, std::unique_ptr<Widget>& widget, int index);
    bool move(Widget* widget, Widget* newParent, int index);
    bool remove(Widget* widget);
    bool wantsText() const;
    glm::vec2 pointerToLocal(const Widget& widget, const Input& input) const;
    void assignUniqueNames(Widget& widget);
    std::string uniqueName(const std::string& base) const;
    Widget* duplicate(Widget* widget);

    // ---- layout --------------------------------------------------------------------------------------------------
    void layout(glm::vec2 viewport, float layoutScale);
    float layoutScale(glm::vec2 viewport) const;
    void layoutForViewport(glm::vec2 viewport);

    // ---- animations ----------------------------------------------------------------------------------------------
    Widget* trackWidget(const Track& track, Widget* scope) const;
    void applyAnimation(const Animation& animation, float time, Widget* scope);
    bool play(const std::string& animation, int mode, int loops, float speed, Widget* widget);
    bool stop(const std::string& animation, Widget* widget);
    void stopAll() { playbacks.clear(); }
    bool isPlaying(const std::string& animation, Widget* widget) const;
    float animationTime(const std::string& animation) const;
    const Animation* findAnimation(const std::string& animation) const;
    void advanceAnimations(float dt);

    // ---- files and themes ----------------------------------------------------------------------------------------
    nlohmann::json toJson() const;
    bool read(const nlohmann::json& document, std::string* error = nullptr);
    nlohmann::json writeWidget(const Widget& widget) const;
    std::unique_ptr<Widget> readWidget(const nlohmann::json& node, int depth = 0) const;
    std::unique_ptr<Widget> makeWidget(int kind, const std::string& style) const;
    nlohmann::json getProperty(const Widget& widget, const std::string& key) const;
    bool setProperty(Widget& widget, const std::string& key, const nlohmann::json& value) const;
    void setTheme(const Theme& newTheme, const std::string& path);
    bool load(const std::string& path, std::string* error = nullptr);
    bool save(const std::string& path, std::string* error = nullptr) const;
    void expandUserWidgets(Widget& widget, int depth);
    std::vector<std::string> referencedFiles() const;

    // ---- interaction ---------------------------------------------------------------------------------------------
    void pushEvent(int kind, const Widget* widget, float value, const std::string& text);
    void setFocus(Widget* widget);
    bool navigate(Nav direction);
    void chooseItem(Widget& widget, int index);
    void keySelected(Widget& widget, const std::string& keyName);
    Widget* widgetAt(const Input& input) const;
    Widget* interactiveWidgetAt(glm::vec2 pixels) const;
    void placeCaret(Widget& widget, const Input& input);
    void update(const Input& input, glm::vec2 viewport, float dt);

  private:
    int fillsLeft_ = 0; ///< user-widget fills allowed in the running load
    bool fillWarned_ = false;
    mutable bool depthWarned_ = false; ///< the running read logged its nesting warning
    bool popupFrame(const Input& input, bool down, bool pressed, bool released, float dt);
    void dragPressed(Widget& pressed, glm::vec2 point, bool released);
    void clickReleased(Widget& widget, const Input& input);
    void applyWheel(Widget* hit, float wheel);
    void handleKeys(const Input& input);
    void editText(Widget& widget, const Input& input);
    void updateTooltip(const Input& input, bool down, float dt);
};

// ---- widget property JSON -----------------------------------------------------------------------------------------

void writeProperties(nlohmann::json& object, const Widget& widget);
void readProperties(const nlohmann::json& object, Widget& widget);
void writeBrush(nlohmann::json& object, const char* key, const Brush& brush);
void readBrush(const nlohmann::json& object, const char* key, Brush& brush);

// ---- hit testing --------------------------------------------------------------------------------------------------

Widget* hitTest(Widget& widget, glm::vec2 point, bool anyWidget);
std::vector<Widget*> hitTestChildren(Widget& widget);

// ---- layout helpers -----------------------------------------------------------------------------------------------

void measureWidget(Widget& widget);
void arrangeWidget(Widget& widget, const glm::mat3& parentTransform, float parentOpacity, bool clipping,
                   const Rect& clip);
Rect placeInSlot(const Widget& child, const Rect& slot);
Rect placeOnCanvas(const Widget& child, glm::vec2 canvasSize);
struct GridTracks {
    std::vector<float> columns; ///< widths
    std::vector<float> rows;    ///< heights
    std::vector<glm::ivec4> cells; ///< per child: column, row, column span, row span (-1 column for Collapsed)
};
GridTracks gridTracks(const Widget& grid, glm::vec2 available);
void clampScroll(Widget& widget);
Rect intersectRects(const Rect& a, const Rect& b);
/// The axis-aligned bounds, in tree layout units, of a widget's rectangle mapped through its world transform.
Rect worldBounds(const Widget& widget);
/// A picture's pixel size by its header, cached per path; (0, 0) when it cannot be read.
glm::ivec2 pictureSize(const std::string& path);

/// Most levels of nested widgets that reading, adding and moving accept (deeper nodes are not read).
constexpr int kMaxDepth = 256;
/// Most user-widget fills in one load.
constexpr int kMaxFills = 4096;
/// Most grid tracks on an axis.
constexpr int kMaxTracks = 4096;

// ---- paths --------------------------------------------------------------------------------------------------------

/// The file path for a UI file: the installed resolver, else `Projects::resolvePath`.
std::string resolvePath(const std::string& path);
void setPathResolver(std::function<std::string(const std::string&)> resolver);

} // namespace UI
