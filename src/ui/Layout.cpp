// Layout of widget trees: a bottom-up measure pass gives every widget its desired size, a top-down arrange pass
// gives it its rectangle and composes its render transform, opacity and clip with its parent's.
//
// All values are 32-bit floats in layout units (viewport pixels divided by the tree's scale), never rounded, y
// pointing down. A wrapping Text and a WrapBox measure against the width of the previous arrangement, so a tree that
// holds one runs the pass twice. Grids take at most `kMaxTracks` tracks an axis: a cell beyond takes the last track.

#include "ui/Fonts.h"
#include "ui/Tree.h"

#include "files/media/Picture.h"

#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace UI {
namespace {

glm::vec4 gSafeZone{0.0f}; // the safe-zone insets of the tree being laid out, layout units

bool collapsed(const Widget& w) {
    return w.visibility == Collapsed;
}

glm::vec2 outerSize(const Widget& w) {
    return w.desiredSize + glm::vec2(w.slotPadding.x + w.slotPadding.z, w.slotPadding.y + w.slotPadding.w);
}

int visibleChildren(const Widget& w) {
    int n = 0;
    for (const auto& child : w.children) {
        n += collapsed(*child) ? 0 : 1;
    }
    return n;
}

glm::vec2 maxOuter(const Widget& w) {
    glm::vec2 size(0.0f);
    for (const auto& child : w.children) {
        if (!collapsed(*child)) {
            size = glm::max(size, outerSize(*child));
        }
    }
    return size;
}

float axisOrSize(float set, float content) {
    return set > 0.0f ? set : content;
}

glm::vec2 measureWrapBox(Widget& w) {
    if (visibleChildren(w) == 0) {
        return {w.size.x > 0.0f ? w.size.x : 0.0f, 0.0f};
    }
    const float wrapWidth = w.size.x > 0.0f ? w.size.x : (w.rect.w > 0.0f ? w.rect.w : 1e9f);
    float lw = 0.0f, lh = 0.0f, total = 0.0f, widest = 0.0f;
    for (const auto& child : w.children) {
        if (collapsed(*child)) continue;
        const glm::vec2 outer = outerSize(*child);
        if (lw > 0.0f && lw + outer.x > wrapWidth) {
            total += lh + w.spacing;
            lw = lh = 0.0f;
        }
        lh = std::max(lh, outer.y);
        lw = lw + outer.x + w.spacing;
        widest = std::max(widest, lw - w.spacing);
    }
    return {w.size.x > 0.0f ? w.size.x : widest, total + lh};
}

glm::vec2 measureOwn(Widget& w) {
    const int n = visibleChildren(w);
    const float gap = static_cast<float>(std::max(n - 1, 0)) * w.spacing;
    switch (w.kind) {
    case Canvas: case Spacer: case ProgressBar: case Slider: case Throbber:
        return w.size;
    case HorizontalBox: case VerticalBox: {
        glm::vec2 sum(0.0f), most(0.0f);
        for (const auto& child : w.children) {
            if (collapsed(*child)) continue;
            const glm::vec2 outer = outerSize(*child);
            sum += outer;
            most = glm::max(most, outer);
        }
        return w.kind == HorizontalBox ? glm::vec2(sum.x + gap, most.y) : glm::vec2(most.x, sum.y + gap);
    }
    case Grid: {
        const GridTracks tracks = gridTracks(w, {-1.0f, -1.0f});
        float width = 0.0f, height = 0.0f;
        for (float c : tracks.columns) width += c;
        for (float r : tracks.rows) height += r;
        if (tracks.columns.size() > 1) width += static_cast<float>(tracks.columns.size() - 1) * w.spacing;
        if (tracks.rows.size() > 1) height += static_cast<float>(tracks.rows.size() - 1) * w.spacing;
        return {width, height};
    }
    case Overlay: case WidgetSwitcher: case SafeZone: case UserWidget:
        return maxOuter(w);
    case SizeBox: {
        const glm::vec2 content = maxOuter(w);
        glm::vec2 size;
        for (int axis = 0; axis < 2; ++axis) {
            float v = axisOrSize(w.size[axis], content[axis]);
            v = std::max(v, w.minSize[axis]);
            if (w.maxSize[axis] > 0.0f && w.maxSize[axis] < v) v = w.maxSize[axis];
            size[axis] = v;
        }
        return size;
    }
    case Border:
        return maxOuter(w) + glm::vec2(w.padding.x + w.padding.z, w.padding.y + w.padding.w);
    case Button: {
        glm::vec2 content = maxOuter(w);
        if (!w.displayText().empty()) content = glm::max(content, w.measureText(0.0f));
        return content + glm::vec2(w.padding.x + w.padding.z, w.padding.y + w.padding.w);
    }
    case ScrollBox: {
        glm::vec2 sum(0.0f), most(0.0f);
        for (const auto& child : w.children) {
            if (collapsed(*child)) continue;
            sum += outerSize(*child);
            most = glm::max(most, outerSize(*child));
        }
        w.contentSize = w.orientation == Vertical ? glm::vec2(most.x, sum.y + gap) : glm::vec2(sum.x + gap, most.y);
        return {axisOrSize(w.size.x, w.contentSize.x), axisOrSize(w.size.y, w.contentSize.y)};
    }
    case Text: {
        const float wrapWidth = !w.wrap ? 0.0f : (w.size.x > 0.0f ? w.size.x : w.rect.w);
        const glm::vec2 measured = w.measureText(wrapWidth);
        return {w.wrap && w.size.x > 0.0f ? w.size.x : measured.x, measured.y};
    }
    case RichText:
        return measureRichText(w);
    case Image: {
        glm::ivec2 picture(0);
        if (w.size.x <= 0.0f || w.size.y <= 0.0f) {
            picture = pictureSize(w.brush.image);
            if (picture.x < 1) picture = {64, 64};
        }
        return {axisOrSize(w.size.x, static_cast<float>(picture.x)), axisOrSize(w.size.y, static_cast<float>(picture.y))};
    }
    case CheckBox: {
        if (w.displayText().empty()) return {w.size.x, std::max(0.0f, w.size.y)};
        const glm::vec2 text = w.measureText(0.0f);
        return {text.x + 8.0f + w.size.x, std::max(text.y, w.size.y)};
    }
    case TextInput: case ComboBox: case SpinBox:
        return {axisOrSize(w.size.x, 200.0f),
                axisOrSize(w.size.y, w.padding.y + w.padding.w + lineHeightFor(w.font, w.fontSize))};
    case ListView:
        w.contentSize = {0.0f, static_cast<float>(w.items.size()) * w.itemHeight};
        return {axisOrSize(w.size.x, 260.0f), axisOrSize(w.size.y, w.contentSize.y)};
    case WrapBox:
        return measureWrapBox(w);
    case ScaleBox: {
        glm::vec2 content(0.0f);
        for (const auto& child : w.children) {
            if (!collapsed(*child)) content = glm::max(content, child->desiredSize);
        }
        return {axisOrSize(w.size.x, content.x), axisOrSize(w.size.y, content.y)};
    }
    case ExpandableArea: {
        const float header = w.padding.y + w.padding.w + lineHeightFor(w.font, w.fontSize);
        glm::vec2 size(w.padding.x + w.padding.z + UI::measureText(w.font, w.fontSize, w.displayText(), 0.0f).x +
                           header,
                       header);
        if (w.checked) {
            for (const auto& child : w.children) {
                if (collapsed(*child)) continue;
                size.x = std::max(size.x, outerSize(*child).x);
                size.y += outerSize(*child).y;
            }
        }
        return size;
    }
    default:
        return {0.0f, 0.0f};
    }
}

glm::mat3 localTransform(const Widget& w) {
    if (w.translation == glm::vec2(0.0f) && w.scale == glm::vec2(1.0f) && w.angle == 0.0f) {
        return glm::mat3(1.0f);
    }
    const glm::vec2 pivot(w.rect.x + w.pivot.x * w.rect.w, w.rect.y + w.pivot.y * w.rect.h);
    const float radians = w.angle * 0.017453292f;
    const float c = std::cos(radians), s = std::sin(radians);
    const glm::vec2 first(w.scale.x * c, w.scale.x * s);
    const glm::vec2 second(-w.scale.y * s, w.scale.y * c);
    const glm::vec2 moved = pivot - (first * pivot.x + second * pivot.y) + w.translation;
    return glm::mat3(glm::vec3(first, 0.0f), glm::vec3(second, 0.0f), glm::vec3(moved, 1.0f));
}

} // namespace

Rect worldBounds(const Widget& w) {
    float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
    const float xs[2] = {w.rect.x, w.rect.x + w.rect.w};
    const float ys[2] = {w.rect.y, w.rect.y + w.rect.h};
    for (float x : xs) {
        for (float y : ys) {
            const glm::vec3 p = w.worldTransform * glm::vec3(x, y, 1.0f);
            minX = std::min(minX, p.x);
            minY = std::min(minY, p.y);
            maxX = std::max(maxX, p.x);
            maxY = std::max(maxY, p.y);
        }
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

namespace {

void placeInBox(Widget& w, const Rect& content) {
    const bool horizontal = w.kind == HorizontalBox;
    const int axis = horizontal ? 0 : 1;
    const int n = visibleChildren(w);
    float fixed = static_cast<float>(std::max(n - 1, 0)) * w.spacing;
    float fills = 0.0f;
    for (const auto& child : w.children) {
        if (collapsed(*child)) continue;
        fixed += horizontal ? child->slotPadding.x + child->slotPadding.z : child->slotPadding.y + child->slotPadding.w;
        if (child->fill > 0.0f) fills += child->fill;
        else fixed += child->desiredSize[axis];
    }
    const float free = std::max((horizontal ? content.w : content.h) - fixed, 0.0f);
    float cursor = horizontal ? content.x : content.y;
    for (const auto& child : w.children) {
        if (collapsed(*child)) continue;
        const float padding =
            horizontal ? child->slotPadding.x + child->slotPadding.z : child->slotPadding.y + child->slotPadding.w;
        float extent = outerSize(*child)[axis];
        int* align = horizontal ? &child->hAlign : &child->vAlign;
        const int keep = *align;
        if (child->fill > 0.0f) {
            extent = padding + child->fill * free / fills;
            *align = horizontal ? int(AlignHFill) : int(AlignVFill);
        }
        child->rect = horizontal ? placeInSlot(*child, {cursor, content.y, extent, content.h})
                                 : placeInSlot(*child, {content.x, cursor, content.w, extent});
        *align = keep;
        cursor += extent + w.spacing;
    }
}

void placeInGrid(Widget& w, const Rect& content) {
    const GridTracks tracks = gridTracks(w, {w.rect.w, w.rect.h});
    std::vector<float> xs{content.x}, ys{content.y};
    for (float c : tracks.columns) xs.push_back(xs.back() + c + w.spacing);
    for (float r : tracks.rows) ys.push_back(ys.back() + r + w.spacing);
    const int columns = static_cast<int>(tracks.columns.size());
    const int rows = static_cast<int>(tracks.rows.size());
    for (std::size_t i = 0; i < w.children.size(); ++i) {
        Widget& child = *w.children[i];
        if (collapsed(child)) continue;
        const glm::ivec4 cell = tracks.cells[i];
        const int c = std::min(cell.x, columns - 1), r = std::min(cell.y, rows - 1);
        const int c2 = std::min(cell.x + cell.z, columns), r2 = std::min(cell.y + cell.w, rows);
        const int ce = std::max(c2, c + 1), re = std::max(r2, r + 1);
        child.rect = placeInSlot(child, {xs[c], ys[r], xs[ce] - xs[c] - w.spacing, ys[re] - ys[r] - w.spacing});
    }
}

void placeChildren(Widget& w, const Rect& content) {
    switch (w.kind) {
    case Canvas:
        for (const auto& child : w.children) {
            if (collapsed(*child)) continue;
            Rect r = placeOnCanvas(*child, {w.rect.w, w.rect.h});
            child->rect = {r.x + w.rect.x, r.y + w.rect.y, r.w, r.h};
        }
        return;
    case HorizontalBox: case VerticalBox:
        placeInBox(w, content);
        return;
    case Grid:
        placeInGrid(w, content);
        return;
    case ScrollBox: {
        clampScroll(w);
        const bool vertical = w.orientation == Vertical;
        float cursor = vertical ? content.y - w.scrollOffset.y : content.x - w.scrollOffset.x;
        for (const auto& child : w.children) {
            if (collapsed(*child)) continue;
            const glm::vec2 outer = outerSize(*child);
            child->rect = vertical ? placeInSlot(*child, {content.x, cursor, content.w, outer.y})
                                   : placeInSlot(*child, {cursor, content.y, outer.x, content.h});
            cursor += (vertical ? outer.y : outer.x) + w.spacing;
        }
        return;
    }
    case ListView:
        clampScroll(w);
        return;
    case WrapBox: {
        float px = content.x, py = content.y, lh = 0.0f;
        for (const auto& child : w.children) {
            if (collapsed(*child)) continue;
            const glm::vec2 outer = outerSize(*child);
            if (px > content.x && px + outer.x > content.x + content.w + 0.5f) {
                py += lh + w.spacing;
                px = content.x;
                lh = 0.0f;
            }
            child->rect = placeInSlot(*child, {px, py, outer.x, outer.y});
            lh = std::max(lh, outer.y);
            px += outer.x + w.spacing;
        }
        return;
    }
    case ScaleBox:
        for (const auto& child : w.children) {
            if (collapsed(*child)) continue;
            const float dw = std::max(1.0f, child->desiredSize.x), dh = std::max(1.0f, child->desiredSize.y);
            const float sx = w.rect.w / dw, sy = w.rect.h / dh;
            w.contentScale = w.stretch == 0 ? 1.0f
                             : w.stretch == 2 ? std::max(sx, sy)
                             : w.stretch == 3 ? std::min({sx, sy, 1.0f})
                                              : std::min(sx, sy);
            child->rect = {w.rect.x + (w.rect.w - dw) * 0.5f, w.rect.y + (w.rect.h - dh) * 0.5f, dw, dh};
        }
        return;
    case SafeZone: {
        const Rect slot{content.x + gSafeZone.x, content.y + gSafeZone.y,
                        std::max(0.0f, content.w - gSafeZone.x - gSafeZone.z),
                        std::max(0.0f, content.h - gSafeZone.y - gSafeZone.w)};
        for (const auto& child : w.children) {
            if (!collapsed(*child)) child->rect = placeInSlot(*child, slot);
        }
        return;
    }
    case ExpandableArea: {
        const float header = w.padding.y + w.padding.w + lineHeightFor(w.font, w.fontSize);
        const Rect slot{content.x, content.y + header, content.w, std::max(0.0f, content.h - header)};
        for (const auto& child : w.children) {
            if (!collapsed(*child)) child->rect = placeInSlot(*child, slot);
        }
        return;
    }
    default:
        for (const auto& child : w.children) {
            if (!collapsed(*child)) child->rect = placeInSlot(*child, content);
        }
        return;
    }
}

} // namespace

void measureWidget(Widget& w) {
    for (const auto& child : w.children) {
        if (collapsed(*child)) {
            child->desiredSize = {0.0f, 0.0f};
        } else {
            measureWidget(*child);
        }
    }
    w.desiredSize = measureOwn(w);
}

Rect placeInSlot(const Widget& child, const Rect& slot) {
    const glm::vec4& pad = child.slotPadding;
    const float aw = std::max(0.0f, slot.w - pad.x - pad.z);
    const float ah = std::max(0.0f, slot.h - pad.y - pad.w);
    Rect r{slot.x + pad.x, slot.y + pad.y, aw, ah};
    if (child.hAlign != AlignHFill) {
        r.w = std::min(aw, child.desiredSize.x);
        r.x += child.hAlign == AlignHCenter ? (aw - r.w) * 0.5f : child.hAlign == AlignRight ? aw - r.w : 0.0f;
    }
    if (child.vAlign != AlignVFill) {
        r.h = std::min(ah, child.desiredSize.y);
        r.y += child.vAlign == AlignVCenter ? (ah - r.h) * 0.5f : child.vAlign == AlignBottom ? ah - r.h : 0.0f;
    }
    return r;
}

Rect placeOnCanvas(const Widget& child, glm::vec2 canvas) {
    float pos[2], extent[2];
    for (int axis = 0; axis < 2; ++axis) {
        const float left = child.anchorMin[axis] * canvas[axis] + child.offsets[axis];
        if (child.anchorMin[axis] != child.anchorMax[axis]) {
            pos[axis] = left;
            extent[axis] = std::max(0.0f, child.anchorMax[axis] * canvas[axis] - child.offsets[axis + 2] - left);
        } else {
            extent[axis] = child.autoSize ? child.desiredSize[axis] : child.offsets[axis + 2];
            pos[axis] = left - extent[axis] * child.alignment[axis];
        }
    }
    return {pos[0], pos[1], extent[0], extent[1]};
}

void arrangeWidget(Widget& w, const glm::mat3& parentTransform, float parentOpacity, bool clipping, const Rect& clip) {
    w.worldTransform = parentTransform * localTransform(w);
    w.worldOpacity = parentOpacity * std::clamp(w.opacity, 0.0f, 1.0f);
    w.clipRect = clip;
    w.clipped = clipping;
    Rect childClip = clip;
    bool childClipping = clipping;
    if (w.clip || w.kind == TextInput || w.kind == ListView || w.kind == ScrollBox) {
        childClip = clipping ? intersectRects(worldBounds(w), clip) : worldBounds(w);
        childClipping = true;
    }
    Rect content = w.rect;
    if (w.kind == Border || w.kind == Button) {
        content = {w.rect.x + w.padding.x, w.rect.y + w.padding.y, std::max(0.0f, w.rect.w - w.padding.x - w.padding.z),
                   std::max(0.0f, w.rect.h - w.padding.y - w.padding.w)};
    }
    if (w.kind != ScaleBox) {
        w.contentScale = 1.0f;
    }
    placeChildren(w, content);
    glm::mat3 childTransform = w.worldTransform;
    if (w.kind == ScaleBox && w.contentScale != 1.0f) {
        const glm::vec2 centre(w.rect.x + w.rect.w / 2.0f, w.rect.y + w.rect.h / 2.0f);
        glm::mat3 scaling(w.contentScale);
        scaling[2] = glm::vec3(centre * (1.0f - w.contentScale), 1.0f);
        childTransform = childTransform * scaling;
    }
    for (const auto& child : w.children) {
        if (collapsed(*child)) {
            child->rect = {w.rect.x, w.rect.y, 0.0f, 0.0f};
            continue;
        }
        arrangeWidget(*child, childTransform, w.worldOpacity, childClipping, childClip);
    }
}

GridTracks gridTracks(const Widget& grid, glm::vec2 available) {
    GridTracks tracks;
    tracks.cells.resize(grid.children.size(), glm::ivec4(-1, -1, 1, 1));
    int columns = 0, rows = 0, k = 0;
    for (std::size_t i = 0; i < grid.children.size(); ++i) {
        const Widget& child = *grid.children[i];
        if (collapsed(child)) continue;
        glm::ivec4 cell;
        if (grid.columns > 0) {
            cell = {k % grid.columns, k / grid.columns, 1, 1};
            ++k;
        } else {
            cell = {std::max(child.column, 0), std::max(child.row, 0), std::max(child.columnSpan, 1),
                    std::max(child.rowSpan, 1)};
        }
        cell = glm::min(cell, glm::ivec4(kMaxTracks - 1, kMaxTracks - 1, kMaxTracks, kMaxTracks));
        tracks.cells[i] = cell;
        columns = std::max(columns, cell.x + cell.z);
        rows = std::max(rows, cell.y + cell.w);
    }
    columns = std::max({columns, grid.columns, static_cast<int>(grid.columnFill.size())});
    rows = std::max(rows, static_cast<int>(grid.rowFill.size()));
    columns = std::min(columns, kMaxTracks);
    rows = std::min(rows, kMaxTracks);
    tracks.columns.assign(columns, 0.0f);
    tracks.rows.assign(rows, 0.0f);
    for (std::size_t i = 0; i < grid.children.size(); ++i) {
        const Widget& child = *grid.children[i];
        const glm::ivec4 cell = tracks.cells[i];
        if (collapsed(child)) continue;
        const glm::vec2 outer = outerSize(child);
        if (cell.z == 1 && cell.x < columns) tracks.columns[cell.x] = std::max(tracks.columns[cell.x], outer.x);
        if (cell.w == 1 && cell.y < rows) tracks.rows[cell.y] = std::max(tracks.rows[cell.y], outer.y);
    }
    auto distribute = [&grid](std::vector<float>& sizes, const std::vector<float>& weights, float space) {
        if (space < 0.0f || sizes.empty()) return;
        float fixed = static_cast<float>(sizes.size() - 1) * grid.spacing, sum = 0.0f;
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            const float f = i < weights.size() ? weights[i] : 0.0f;
            if (f > 0.0f) sum += f;
            else fixed += sizes[i];
        }
        if (sum <= 0.0f) return;
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            const float f = i < weights.size() ? weights[i] : 0.0f;
            if (f > 0.0f) sizes[i] = f * std::max(space - fixed, 0.0f) / sum;
        }
    };
    distribute(tracks.columns, grid.columnFill, available.x);
    distribute(tracks.rows, grid.rowFill, available.y);
    return tracks;
}

void clampScroll(Widget& w) {
    for (int axis = 0; axis < 2; ++axis) {
        const float extent = axis == 0 ? w.rect.w : w.rect.h;
        float& offset = w.scrollOffset[axis];
        offset = offset < 0.0f ? 0.0f : std::min(offset, std::max(0.0f, w.contentSize[axis] - extent));
    }
}

Rect intersectRects(const Rect& a, const Rect& b) {
    const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const float x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

glm::ivec2 pictureSize(const std::string& path) {
    static std::map<std::string, glm::ivec2> cache;
    if (path.empty()) return {0, 0};
    auto found = cache.find(path);
    if (found != cache.end()) return found->second;
    const std::string file = resolvePath(path);
    int width = 0, height = 0, channels = 0;
    if (!stbi_info(file.c_str(), &width, &height, &channels)) {
        unsigned char* pixels = Picture::load(file, &width, &height, 4);
        if (pixels == nullptr) return {0, 0};
        Picture::free(pixels);
    }
    if (width <= 0) return {width, height};
    cache[path] = {width, height};
    return {width, height};
}

float Tree::layoutScale(glm::vec2 viewport) const {
    float m = 0.0f, s = 1.0f;
    switch (rule) {
    case ShortestSide: m = std::min(viewport.x, viewport.y); break;
    case LongestSide: m = std::max(viewport.x, viewport.y); break;
    case RuleHorizontal: m = viewport.x; break;
    case RuleVertical: m = viewport.y; break;
    default: break;
    }
    if (rule == ScaleToFit) {
        const float byHeight = designSize.y > 1.0f ? viewport.y / designSize.y : viewport.y;
        const float byWidth = designSize.x > 1.0f ? viewport.x / designSize.x : viewport.x;
        s = std::min(byHeight, byWidth);
    } else if (rule == RuleNone) {
        s = 1.0f;
    } else if (curve.empty()) {
        s = m / 1080.0f;
    } else if (m <= curve.front().x) {
        s = curve.front().y;
    } else if (m >= curve.back().x) {
        s = curve.back().y;
    } else {
        for (std::size_t i = 0; i + 1 < curve.size(); ++i) {
            if (m <= curve[i + 1].x) {
                const float t = (m - curve[i].x) / std::max(curve[i + 1].x - curve[i].x, 0.000001f);
                s = t * curve[i + 1].y + (1.0f - t) * curve[i].y;
                break;
            }
        }
    }
    const float result = userScale * s;
    return result > 0.01f ? result : 0.01f;
}

void Tree::layout(glm::vec2 viewport, float layoutScale) {
    size = viewport;
    scale = layoutScale > 0.01f ? layoutScale : 0.01f;
    if (!root) return;
    bool secondPass = false;
    forEach([&secondPass](Widget& w) { secondPass = secondPass || (w.kind == Text && w.wrap) || w.kind == WrapBox; });
    for (int pass = 0; pass < (secondPass ? 2 : 1); ++pass) {
        gSafeZone = safeZone / scale;
        measureWidget(*root);
        root->rect = {0.0f, 0.0f, size.x / scale, size.y / scale};
        arrangeWidget(*root, glm::mat3(1.0f), 1.0f, false, Rect{});
    }
}

void Tree::layoutForViewport(glm::vec2 viewport) {
    layout(viewport, layoutScale(viewport));
}

} // namespace UI
