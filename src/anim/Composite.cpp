// Composites: reading, writing, duration and sampling; the current section
// of a montage playback.

#include "anim/Composite.h"

#include "assets/model/Model.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace Anim {

using json = nlohmann::json;

bool Composite::fromJson(const json& j, std::string* error) {
    if (!j.is_object() || !j.contains("segments")) {
        if (error)
            *error = "a composite needs a \"segments\" list";
        return false;
    }
    name = j.value("name", std::string());
    segmentsFromJson(j["segments"], segments);
    notifies.clear();
    curves.clear();
    if (j.contains("notifies"))
        notifiesFromJson(j["notifies"], notifies);
    if (j.contains("curves"))
        curvesFromJson(j["curves"], curves);
    return true;
}

json Composite::toJson() const {
    json j = json::object();
    j["type"] = "composite";
    j["name"] = name;
    j["segments"] = segmentsToJson(segments);
    if (!notifies.empty())
        j["notifies"] = notifiesToJson(notifies);
    if (!curves.empty())
        j["curves"] = curvesToJson(curves);
    return j;
}

float Composite::duration(const ModelAsset& model) const {
    float total = 0.0f;
    for (const Segment& s : segments)
        total += segmentLength(model, s);
    return total;
}

void Composite::sample(const ModelAsset& model, float time, Pose& pose) const {
    if (segments.empty())
        return;
    float a = 0.0f;
    size_t chosen = 0;
    float length = 0.0f;
    for (size_t i = 0; i < segments.size(); ++i) {
        length = segmentLength(model, segments[i]);
        chosen = i;
        if (i + 1 == segments.size() || time < a + length)
            break;
        a += length;
    }
    const Segment& s = segments[chosen];
    const int32_t clip = model.findClip(s.clip);
    if (clip < 0)
        return;
    float e = model.clips[size_t(clip)].duration;
    if (s.end >= 0.0f && s.end < e)
        e = s.end;
    const float g = std::max(0.0f, e - s.start);
    const float x = std::max(0.0f, time - a);
    float h = std::min(length, x) * std::max(0.001f, std::fabs(s.rate));
    if (g > 0.0f && s.loops > 1 && h < float(s.loops) * g)
        h = std::fmod(h, g);
    const float t = std::min(h, g);
    model.sampleClip(clip, s.rate < 0.0f ? e - t : s.start + t, pose, false);
}

std::string currentSectionName(const MontagePlayback& playback) {
    if (!playback.montage)
        return std::string();
    int32_t i = playback.montage->sectionAt(playback.position);
    return i >= 0 ? playback.montage->sections[size_t(i)].name : std::string();
}

} // namespace Anim
