// Segments, notifies, curves and the events that notifies become.
//
// The list readers follow the conventions of every animation file: keys by
// name with defaults, unknown keys ignored, nlohmann's type error for a value
// of the wrong JSON type, malformed list elements dropped where the format
// says so. The writers leave out members at their defaults where the format
// says so; objects list their keys in byte order by construction.
//
// Notify collection scans the cycles that a step touches (at most the last
// 65 when looping, plus the one before the step so that a window begun
// there can end inside it), gathers the crossings into a scratch list and
// sorts it stably by time in the direction of play. Cycle numbers are
// computed in double precision and saturated to 32 bits, so a tiny cycle
// length and a long clock cannot overflow.

#include "anim/AnimRecords.h"

#include "anim/AnimFileRead.h"

#include "anim/AnimJson.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Anim {

using json = nlohmann::json;

void segmentsFromJson(const json& value, std::vector<Segment>& out) {
    out.clear();
    if (!value.is_array())
        return;
    for (const json& element : value) {
        Segment s;
        if (element.is_string()) {
            s.clip = element.get<std::string>();
        } else {
            s.clip = element.value("clip", std::string());
            s.start = floatKey(element, "start", 0.0f);
            s.end = floatKey(element, "end", -1.0f);
            s.rate = floatKey(element, "rate", 1.0f);
            s.loops = std::max(1, jsonInt32(element, "loops", 1));
        }
        out.push_back(std::move(s));
    }
}

json segmentsToJson(const std::vector<Segment>& segments) {
    json list = json::array();
    for (const Segment& s : segments) {
        json o = json::object();
        o["clip"] = s.clip;
        if (s.start != 0.0f)
            o["start"] = double(s.start);
        if (s.end >= 0.0f)
            o["end"] = double(s.end);
        if (s.rate != 1.0f)
            o["rate"] = double(s.rate);
        if (s.loops != 1)
            o["loops"] = s.loops;
        list.push_back(std::move(o));
    }
    return list;
}

void notifiesFromJson(const json& value, std::vector<Notify>& out) {
    out.clear();
    if (!value.is_array())
        return;
    for (const json& element : value) {
        if (!element.is_object())
            continue;
        Notify n;
        n.name = element.value("name", std::string());
        n.time = floatKey(element, "time", 0.0f);
        n.duration = floatKey(element, "duration", 0.0f);
        out.push_back(std::move(n));
    }
}

json notifiesToJson(const std::vector<Notify>& notifies) {
    json list = json::array();
    for (const Notify& n : notifies) {
        json o = json::object();
        o["name"] = n.name;
        o["time"] = double(n.time);
        if (n.duration > 0.0f)
            o["duration"] = double(n.duration);
        list.push_back(std::move(o));
    }
    return list;
}

void curvesFromJson(const json& value, std::vector<Curve>& out) {
    out.clear();
    if (!value.is_array())
        return;
    for (const json& element : value) {
        if (!element.is_object())
            continue;
        Curve c;
        c.name = element.value("name", std::string());
        auto keys = element.find("keys");
        if (keys != element.end() && keys->is_array()) {
            for (const json& key : *keys) {
                if (!key.is_array() || key.size() < 2 || !key[0].is_number() || !key[1].is_number())
                    continue;
                c.times.push_back(Json::floatOf(key[0]));
                c.values.push_back(Json::floatOf(key[1]));
            }
        }
        out.push_back(std::move(c));
    }
}

json curvesToJson(const std::vector<Curve>& curves) {
    json list = json::array();
    for (const Curve& c : curves) {
        json keys = json::array();
        const size_t n = std::min(c.times.size(), c.values.size());
        for (size_t i = 0; i < n; ++i)
            keys.push_back(json::array({double(c.times[i]), double(c.values[i])}));
        list.push_back(json{{"keys", std::move(keys)}, {"name", c.name}});
    }
    return list;
}

float evaluateCurve(const Curve& curve, float t) {
    const size_t n = curve.times.size();
    if (n == 0 || curve.values.size() < n)
        return 0.0f;
    if (t <= curve.times[0])
        return curve.values[0];
    if (t >= curve.times[n - 1])
        return curve.values[n - 1];
    size_t k = size_t(std::upper_bound(curve.times.begin(), curve.times.end(), t) - curve.times.begin());
    if (k == 0)
        k = 1; // unsorted keys: the bisection may stop at the front
    if (k >= n)
        k = n - 1;
    float gap = curve.times[k] - curve.times[k - 1];
    if (gap <= 1e-6f)
        gap = 1e-6f;
    float u = (t - curve.times[k - 1]) / gap;
    return curve.values[k - 1] + (curve.values[k] - curve.values[k - 1]) * u;
}

// ---- Events ------------------------------------------------------------------------------

const char* eventTypeName(uint32_t type) {
    static const char* const names[] = {
        "notify",        "begin",         "end",       "montage_started", "montage_blending_out",
        "montage_ended", "state_entered", "state_left"};
    return type < 8 ? names[type] : "notify";
}

namespace {

int32_t saturatedFloor(double v) {
    if (std::isnan(v))
        return 0;
    double f = std::floor(v);
    if (f >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (f <= double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return int32_t(f);
}

struct Crossing {
    float time;
    EventType type;
    const Notify* notify;
};

} // namespace

void collectNotifies(const std::vector<Notify>& notifies, float from, float to, float length, bool loop,
                     const std::string& source, float weight, std::vector<Event>& events) {
    if (notifies.empty() || from == to)
        return;
    const bool forward = to > from;
    const float lo = std::min(from, to);
    const float hi = std::max(from, to);
    int64_t first = 0;
    int64_t last = 0;
    const bool cycles = loop && length > 0.0f;
    if (cycles) {
        first = int64_t(saturatedFloor(double(lo) / double(length))) - 1;
        last = saturatedFloor(double(hi) / double(length));
        if (last - first > 64)
            first = last - 64;
        if (last < first)
            return;
    }
    // Inside the window: half-open on the side where the step starts.
    auto inside = [&](float t) { return forward ? (lo < t && t <= hi) : (lo <= t && t < hi); };
    std::vector<Crossing> found;
    for (int64_t k = first; k <= last; ++k) {
        const float offset = cycles ? float(double(k) * double(length)) : 0.0f;
        for (const Notify& n : notifies) {
            const float start = n.time + offset;
            if (n.duration > 0.0f) {
                const float end = start + n.duration;
                const float beginAt = forward ? start : end;
                const float endAt = forward ? end : start;
                if (inside(beginAt))
                    found.push_back({beginAt, EventType::Begin, &n});
                if (inside(endAt))
                    found.push_back({endAt, EventType::End, &n});
            } else if (inside(start)) {
                found.push_back({start, EventType::Notify, &n});
            }
        }
    }
    if (found.empty())
        return;
    if (forward)
        std::stable_sort(found.begin(), found.end(),
                         [](const Crossing& a, const Crossing& b) { return a.time < b.time; });
    else
        std::stable_sort(found.begin(), found.end(),
                         [](const Crossing& a, const Crossing& b) { return a.time > b.time; });
    for (const Crossing& c : found)
        events.push_back({int32_t(c.type), c.notify->name, source, weight});
}

} // namespace Anim
