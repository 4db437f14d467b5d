// Widget animations: easing curves, track sampling, widget resolution and playback.
//
// A playback advances by speed x dt, walking forward, backward or to and fro across the animation's length; at most
// 64 steps a frame, so a huge dt cannot stall the frame. Every advance writes the sampled values into the widgets;
// values a playback wrote stay after it ends. All arithmetic is in 32-bit floats.

#include "ui/Tree.h"

#include <algorithm>
#include <cmath>

namespace UI {
namespace {

constexpr const char* kEasingNames[EasingCount] = {"Linear",    "Step",      "EaseIn",     "EaseOut",
                                                   "EaseInOut", "CubicIn",   "CubicOut",   "CubicInOut",
                                                   "BackOut",   "BounceOut", "ElasticOut", "Bezier"};
constexpr const char* kPropertyNames[PropertyCount] = {"Opacity", "Translation", "Scale",    "Angle", "Color",
                                                       "BrushColor", "Value",   "Position", "Size"};
constexpr int kPropertyComponents[PropertyCount] = {1, 2, 2, 1, 4, 4, 1, 2, 2};

float bezierAxis(float a, float b, float s) {
    const float u = 1.0f - s;
    return 3.0f * u * u * s * a + 3.0f * u * s * s * b + s * s * s;
}

float bezierSlope(float a, float b, float s) {
    const float u = 1.0f - s;
    return 3.0f * u * u * a + 6.0f * u * s * (b - a) + 3.0f * s * s * (1.0f - b);
}

void writeProperty(Widget& w, int property, const glm::vec4& v) {
    switch (property) {
    case Opacity: w.opacity = v.x; break;
    case Translation: w.translation = {v.x, v.y}; break;
    case Scale: w.scale = {v.x, v.y}; break;
    case Angle: w.angle = v.x; break;
    case Color: w.color = v; break;
    case BrushColor: w.brush.color = v; break;
    case Value: w.value = v.x; break;
    case Position: w.offsets.x = v.x; w.offsets.y = v.y; break;
    case Size: w.offsets.z = v.x; w.offsets.w = v.y; break;
    default: break;
    }
}

bool matches(const Playback& p, const std::string& name, const Widget* widget) {
    return p.animation == name && (widget == nullptr || p.widgetId == widget->id);
}

} // namespace

const char* easingName(int easing) {
    return easing >= 0 && easing < EasingCount ? kEasingNames[easing] : "?";
}

const char* propertyName(int property) {
    return property >= 0 && property < PropertyCount ? kPropertyNames[property] : "?";
}

int propertyComponents(int property) {
    return property >= 0 && property < PropertyCount ? kPropertyComponents[property] : 1;
}

float ease(int easing, float t) {
    if (t < 0.0f) return 0.0f;
    t = std::min(t, 1.0f);
    const float u = 1.0f - t;
    switch (easing) {
    case Step: return t >= 1.0f ? 1.0f : 0.0f;
    case EaseIn: return t * t;
    case EaseOut: return 1.0f - u * u;
    case EaseInOut: return t < 0.5f ? 2.0f * t * t : 1.0f - 2.0f * u * u;
    case CubicIn: return t * t * t;
    case CubicOut: return 1.0f - u * u * u;
    case CubicInOut: return t < 0.5f ? 4.0f * t * t * t : 1.0f - 4.0f * u * u * u;
    case BackOut: {
        const float s = t - 1.0f;
        return 1.0f + 2.70158f * s * s * s + 1.70158f * s * s;
    }
    case BounceOut:
        if (t < 0.36363637f) return 7.5625f * t * t;
        if (t < 0.72727275f) return 7.5625f * (t - 0.54545456f) * (t - 0.54545456f) + 0.75f;
        if (t < 0.90909094f) return 7.5625f * (t - 0.8181818f) * (t - 0.8181818f) + 0.9375f;
        return 7.5625f * (t - 0.95454544f) * (t - 0.95454544f) + 0.984375f;
    case ElasticOut:
        if (t == 0.0f) return 0.0f;
        if (t >= 1.0f) return 1.0f;
        return 1.0f + std::pow(2.0f, -10.0f * t) * std::sin((10.0f * t - 0.75f) * 2.0943952f);
    case Bezier: return cubicBezier(0.42f, 0.0f, 0.58f, 1.0f, t);
    default: return t;
    }
}

float cubicBezier(float x1, float y1, float x2, float y2, float x) {
    if (x <= 0.0f) return 0.0f;
    if (x >= 1.0f) return 1.0f;
    x1 = std::clamp(x1, 0.0f, 1.0f);
    x2 = std::clamp(x2, 0.0f, 1.0f);
    float s = x;
    for (int i = 0; i < 8; ++i) {
        const float slope = bezierSlope(x1, x2, s);
        if (std::fabs(slope) < 1e-6f) break;
        const float next = s - (bezierAxis(x1, x2, s) - x) / slope;
        if (next < 0.0f || next > 1.0f) break;
        s = next;
    }
    if (std::fabs(bezierAxis(x1, x2, s) - x) > 1e-4f) {
        float lo = 0.0f, hi = 1.0f;
        s = x;
        for (int i = 0; i < 40; ++i) {
            const float bx = bezierAxis(x1, x2, s);
            if (std::fabs(bx - x) < 1e-6f) break;
            if (x > bx) {
                lo = s;
                s = (s + hi) / 2.0f;
            } else {
                hi = s;
                s = (s + lo) / 2.0f;
            }
        }
    }
    return bezierAxis(y1, y2, s);
}

glm::vec4 Track::sample(float time) const {
    if (keys.empty()) return glm::vec4(0.0f);
    if (time <= keys.front().time) return keys.front().value;
    if (time >= keys.back().time) return keys.back().value;
    for (std::size_t i = 1; i < keys.size(); ++i) {
        if (time <= keys[i].time) {
            const Keyframe& a = keys[i - 1];
            const float gap = keys[i].time - a.time;
            const float f = gap > 1e-6f ? (time - a.time) / gap : 1.0f;
            const float e = a.easing == Bezier ? cubicBezier(a.bezier.x, a.bezier.y, a.bezier.z, a.bezier.w, f)
                                               : ease(a.easing, f);
            return a.value + (keys[i].value - a.value) * e;
        }
    }
    return keys.back().value;
}

float Animation::keysEnd() const {
    float end = 0.0f;
    for (const Track& track : tracks) {
        end = std::max(end, track.keys.empty() ? 0.0f : track.keys.back().time);
    }
    return end;
}

void Animation::sortKeys() {
    for (Track& track : tracks) {
        std::stable_sort(track.keys.begin(), track.keys.end(),
                         [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
    }
}

Widget* Tree::trackWidget(const Track& track, Widget* scope) const {
    if (scope != nullptr && byId(scope->id) == scope) {
        if (scope->name == track.widget) return scope;
        if (Widget* exact = scope->find(track.widget)) return exact;
        const std::string base = baseName(track.widget);
        std::vector<Widget*> stack{scope};
        while (!stack.empty()) {
            Widget* w = stack.back();
            stack.pop_back();
            if (baseName(w->name) == base) return w;
            for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) stack.push_back(it->get());
        }
        return nullptr;
    }
    return find(track.widget);
}

void Tree::applyAnimation(const Animation& animation, float time, Widget* scope) {
    for (const Track& track : animation.tracks) {
        if (track.keys.empty()) continue;
        if (Widget* w = trackWidget(track, scope)) writeProperty(*w, track.property, track.sample(time));
    }
}

const Animation* Tree::findAnimation(const std::string& animation) const {
    for (const Animation& a : animations) {
        if (a.name == animation) return &a;
    }
    return nullptr;
}

bool Tree::play(const std::string& animation, int mode, int loops, float speed, Widget* widget) {
    const Animation* found = findAnimation(animation);
    if (found == nullptr) return false;
    stop(animation, widget);
    Playback p;
    p.animation = animation;
    p.time = mode == PlayReverse ? std::max(1e-4f, found->length) : 0.0f;
    p.speed = speed > 0.0f ? speed : 1.0f;
    p.mode = mode;
    p.loops = std::max(0, loops);
    p.backward = mode == PlayReverse;
    p.widgetId = widget != nullptr ? widget->id : 0;
    playbacks.push_back(p);
    return true;
}

bool Tree::stop(const std::string& animation, Widget* widget) {
    const std::size_t before = playbacks.size();
    playbacks.erase(std::remove_if(playbacks.begin(), playbacks.end(),
                                   [&](const Playback& p) { return matches(p, animation, widget); }),
                    playbacks.end());
    return playbacks.size() != before;
}

bool Tree::isPlaying(const std::string& animation, Widget* widget) const {
    return std::any_of(playbacks.begin(), playbacks.end(),
                       [&](const Playback& p) { return matches(p, animation, widget); });
}

float Tree::animationTime(const std::string& animation) const {
    for (const Playback& p : playbacks) {
        if (p.animation == animation) return p.time;
    }
    return -1.0f;
}

void Tree::advanceAnimations(float dt) {
    if (playbacks.empty() || !(dt > 0.0f)) return;
    std::vector<std::pair<std::string, std::uint64_t>> ended;
    for (std::size_t i = 0; i < playbacks.size(); ++i) {
        Playback& p = playbacks[i];
        const Animation* animation = findAnimation(p.animation);
        if (animation == nullptr) {
            ended.emplace_back(p.animation, p.widgetId);
            continue;
        }
        const float length = std::max(1e-4f, animation->length);
        float f = p.speed * dt;
        bool finished = false;
        auto completeCycle = [&] {
            ++p.count;
            if (p.loops > 0 && p.count >= p.loops) {
                finished = true;
            } else {
                p.time = p.mode == PlayReverse ? length : 0.0f;
            }
        };
        for (int step = 0; step < 64 && f > 0.0f && !finished; ++step) {
            if (!p.backward) {
                if (f < length - p.time) {
                    p.time += f;
                    break;
                }
                f -= length - p.time;
                p.time = length;
                if (p.mode == PlayPingPong) p.backward = true;
                else completeCycle();
            } else {
                if (f < p.time) {
                    p.time -= f;
                    break;
                }
                f -= p.time;
                p.time = 0.0f;
                if (p.mode == PlayPingPong) {
                    p.backward = false;
                    ++p.count;
                    finished = p.loops > 0 && p.count >= p.loops;
                } else {
                    completeCycle();
                }
            }
        }
        Widget* scope = nullptr;
        if (p.widgetId != 0) {
            scope = byId(p.widgetId);
            finished = finished || scope == nullptr;
        }
        if (p.widgetId == 0 || scope != nullptr) {
            applyAnimation(*animation, p.time, scope);
        }
        if (finished) {
            ended.emplace_back(p.animation, p.widgetId);
            WidgetEvent event;
            event.kind = AnimationFinished;
            event.widgetName = animation->event.empty() ? animation->name : animation->event;
            event.text = animation->name;
            events.push_back(event);
        }
    }
    playbacks.erase(std::remove_if(playbacks.begin(), playbacks.end(),
                                   [&](const Playback& p) {
                                       return std::find(ended.begin(), ended.end(),
                                                        std::make_pair(p.animation, p.widgetId)) != ended.end();
                                   }),
                    playbacks.end());
}

} // namespace UI
