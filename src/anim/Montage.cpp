// Montage assets and their playback.
//
// The timeline of a montage is its segments laid end to end; its length
// depends on the clips of the model that plays it. Sections are points on
// that timeline; each reaches to the next later section start or the end.
// A tick advances the playhead section by section (at most 16 passes, so
// cycles of tiny sections cannot stall a frame), reporting the notifies it
// passes, following each finished section to its successor (the playback's
// override, the section's `next`, or the section after it in time), and
// decides the blend-out: at the end of the last section, or earlier when the
// time left at the current speed fits inside the blend-out time. Events of
// one tick come in a fixed order: started, ends of windows closed by a jump,
// the notifies of each pass, blending out, then the final ends and ended.

#include "anim/Montage.h"

#include "anim/AnimFileRead.h"

#include "anim/AnimJson.h"
#include "assets/model/Model.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace Anim {

using json = nlohmann::json;

// ---- Blend curves ---------------------------------------------------------------------------

BlendCurve blendCurveFromName(const std::string& name) {
    if (name == "linear")
        return BlendCurve::Linear;
    if (name == "ease_in")
        return BlendCurve::EaseIn;
    if (name == "ease_out")
        return BlendCurve::EaseOut;
    if (name == "ease_in_out")
        return BlendCurve::EaseInOut;
    return BlendCurve::Smooth;
}

const char* blendCurveName(int32_t curve) {
    switch (curve) {
    case 1:
        return "smooth";
    case 2:
        return "ease_in";
    case 3:
        return "ease_out";
    case 4:
        return "ease_in_out";
    default:
        return "linear";
    }
}

float blendCurveValue(int32_t curve, float t) {
    if (t < 0.0f)
        return 0.0f;
    if (t > 1.0f)
        return 1.0f;
    switch (curve) {
    case 1:
        return t * t * (3.0f - 2.0f * t);
    case 2:
        return t * t;
    case 3:
        return 1.0f - (1.0f - t) * (1.0f - t);
    case 4: {
        if (t < 0.5f)
            return 4.0f * t * t * t;
        float u = 2.0f - 2.0f * t;
        return 1.0f - u * u * u / 2.0f;
    }
    default:
        return t;
    }
}

// ---- Asset -----------------------------------------------------------------------------------

bool Montage::fromJson(const json& j, std::string* error) {
    if (!j.is_object() || !j.contains("segments")) {
        if (error)
            *error = "a montage needs a \"segments\" list";
        return false;
    }
    *this = Montage();
    name = j.value("name", std::string());
    slot = j.value("slot", std::string("DefaultSlot"));
    segmentsFromJson(j["segments"], segments);
    auto list = j.find("sections");
    if (list != j.end() && list->is_array()) {
        for (const json& element : *list) {
            Section s;
            s.name = element.value("name", std::string());
            s.start = floatKey(element, "start", 0.0f);
            s.next = element.value("next", std::string());
            sections.push_back(std::move(s));
        }
        std::stable_sort(sections.begin(), sections.end(),
                         [](const Section& a, const Section& b) { return a.start < b.start; });
    }
    blendIn = floatKey(j, "blendIn", 0.25f);
    blendOut = floatKey(j, "blendOut", 0.25f);
    blendCurve = int32_t(blendCurveFromName(j.value("blendCurve", std::string("smooth"))));
    rate = floatKey(j, "rate", 1.0f);
    if (j.contains("notifies"))
        notifiesFromJson(j["notifies"], notifies);
    if (j.contains("curves"))
        curvesFromJson(j["curves"], curves);
    auto m = j.find("mask");
    if (m != j.end() && m->is_object()) {
        mask.bone = m->value("bone", std::string());
        mask.depth = jsonInt32(*m, "depth", 0);
    }
    return true;
}

json Montage::toJson() const {
    json j = json::object();
    j["type"] = "montage";
    j["name"] = name;
    j["slot"] = slot;
    j["segments"] = segmentsToJson(segments);
    json list = json::array();
    for (const Section& s : sections) {
        json o{{"name", s.name}, {"start", double(s.start)}};
        if (!s.next.empty())
            o["next"] = s.next;
        list.push_back(std::move(o));
    }
    j["sections"] = std::move(list);
    j["blendIn"] = double(blendIn);
    j["blendOut"] = double(blendOut);
    j["blendCurve"] = blendCurveName(blendCurve);
    j["rate"] = double(rate);
    j["notifies"] = notifiesToJson(notifies);
    if (!curves.empty())
        j["curves"] = curvesToJson(curves);
    if (!mask.bone.empty())
        j["mask"] = json{{"bone", mask.bone}, {"depth", mask.depth}};
    return j;
}

float segmentLength(const ModelAsset& model, const Segment& segment) {
    int32_t index = model.findClip(segment.clip);
    if (index < 0)
        return 0.0f;
    float clipEnd = model.clips[size_t(index)].duration;
    if (segment.end >= 0.0f && segment.end < clipEnd)
        clipEnd = segment.end;
    return float(std::max(1, segment.loops)) * std::max(0.0f, clipEnd - segment.start) /
           std::max(0.001f, std::fabs(segment.rate));
}

float Montage::length(const ModelAsset& model) const {
    float total = 0.0f;
    for (const Segment& s : segments)
        total += segmentLength(model, s);
    return total;
}

int32_t Montage::sectionAt(float time) const {
    int32_t best = -1;
    for (size_t i = 0; i < sections.size(); ++i)
        if (sections[i].start <= time + 0.000001f && (best < 0 || sections[i].start >= sections[size_t(best)].start))
            best = int32_t(i);
    return best;
}

float Montage::sectionEnd(const ModelAsset& model, int32_t index) const {
    const float total = length(model);
    if (index < 0 || size_t(index) >= sections.size())
        return total;
    const float from = sections[size_t(index)].start + 0.000001f;
    float end = total;
    for (const Section& s : sections)
        if (s.start > from && s.start < end)
            end = s.start;
    return end;
}

int32_t Montage::findSection(const std::string& sectionName) const {
    for (size_t i = 0; i < sections.size(); ++i)
        if (sections[i].name == sectionName)
            return int32_t(i);
    return -1;
}

// ---- Playback --------------------------------------------------------------------------------

void MontagePlayback::start(std::shared_ptr<const Montage> played, float rate, const std::string& startSection) {
    montage = std::move(played);
    position = 0.0f;
    playRate = rate;
    weight = montage && montage->blendIn > 0.0f ? 0.0f : 1.0f;
    blendTime = 0.0f;
    blendingOut = finished = started = false;
    blendOutStartWeight = 1.0f;
    nextSectionOverrides.clear();
    activeNotifyStates.clear();
    playedRanges.clear();
    blendOutTime = -1.0f;
    jumped = wasBlendingOut = false;
    if (montage && !startSection.empty()) {
        int32_t i = montage->findSection(startSection);
        if (i >= 0)
            position = montage->sections[size_t(i)].start;
    }
}

void MontagePlayback::report(EventType type, const std::string& eventName, std::vector<Event>& events) const {
    events.push_back({int32_t(type), eventName, montage->name, weight});
}

void MontagePlayback::closeNotifyStates(std::vector<Event>& events) {
    for (const std::string& state : activeNotifyStates)
        report(EventType::End, state, events);
    activeNotifyStates.clear();
}

void MontagePlayback::collect(float from, float to, std::vector<Event>& events) {
    const size_t first = events.size();
    collectNotifies(montage->notifies, from, to, 0.0f, false, montage->name, weight, events);
    for (size_t i = first; i < events.size(); ++i) {
        if (events[i].type == int32_t(EventType::Begin)) {
            activeNotifyStates.push_back(events[i].name);
        } else if (events[i].type == int32_t(EventType::End)) {
            auto it = std::find(activeNotifyStates.begin(), activeNotifyStates.end(), events[i].name);
            if (it != activeNotifyStates.end())
                activeNotifyStates.erase(it);
        }
    }
}

bool MontagePlayback::followerOf(int32_t i, std::string& follower) const {
    if (i < 0)
        return false;
    const Section& s = montage->sections[size_t(i)];
    follower = s.next;
    auto it = nextSectionOverrides.find(s.name);
    if (it != nextSectionOverrides.end())
        follower = it->second;
    return !follower.empty();
}

void MontagePlayback::tick(const ModelAsset& model, float dt, std::vector<Event>& events) {
    playedRanges.clear();
    if (!montage || finished)
        return;
    const Montage& m = *montage;
    const float total = m.length(model);
    bool fromStart = false;
    if (!started) {
        started = true;
        report(EventType::MontageStarted, m.name, events);
        fromStart = true;
    }
    if (jumped) {
        jumped = false;
        closeNotifyStates(events);
        fromStart = true;
    }
    float remaining = playRate * dt * m.rate;
    bool reachedEnd = false;
    bool zeroTarget = false;
    bool stopped = false; // the advance stopped inside a section or at the end
    int pass = 0;
    for (; pass < 16 && remaining > 0.0f; ++pass) {
        const int32_t i = m.sectionAt(position);
        const float sEnd = m.sectionEnd(model, i);
        float step = sEnd - position;
        const float from = fromStart ? position - 0.00001f : position;
        if (step < 0.0f) {
            step = 0.0f;
            if (fromStart)
                collect(from, position, events);
        } else if (step < remaining) {
            collect(from, position + step, events);
        } else {
            step = remaining;
            collect(from, position + remaining, events);
        }
        if (step > 0.0f)
            playedRanges.push_back({position, position + step});
        position += step;
        remaining -= step;
        if (position < sEnd - 0.000001f) {
            stopped = true;
            break;
        }
        std::string follower;
        if (!followerOf(i, follower)) {
            if (sEnd >= total - 0.000001f) {
                reachedEnd = stopped = true;
                break;
            }
            fromStart = false;
            continue;
        }
        const int32_t j = m.findSection(follower);
        if (j < 0) {
            reachedEnd = stopped = true;
            break;
        }
        closeNotifyStates(events);
        position = m.sections[size_t(j)].start;
        if (m.sectionEnd(model, j) - position <= 0.000001f) {
            reachedEnd = zeroTarget = stopped = true;
            break;
        }
        fromStart = true;
    }
    // Trailing notifies: a montage started or jumped with no time left still
    // reports what lies at its position.
    if (((!stopped && fromStart) || zeroTarget) && remaining <= 0.0f)
        collect(position - 0.00001f, position, events);

    const float outTime = blendOutTime >= 0.0f ? blendOutTime : m.blendOut;
    if (!blendingOut) {
        const int32_t i = m.sectionAt(position);
        std::string follower;
        const bool hasFollower = followerOf(i, follower);
        const float sEnd = m.sectionEnd(model, i);
        const bool last = sEnd >= total - 0.000001f && (!hasFollower || m.findSection(follower) < 0);
        const float speed = std::max(0.001f, std::fabs(playRate * m.rate));
        if (reachedEnd || (last && (total - position) / speed <= outTime)) {
            blendingOut = true;
            blendTime = 0.0f;
            blendOutStartWeight = weight;
            report(EventType::MontageBlendingOut, m.name, events);
        }
    } else if (!wasBlendingOut) {
        report(EventType::MontageBlendingOut, m.name, events);
    }
    blendTime += dt;
    wasBlendingOut = blendingOut;
    if (!blendingOut) {
        weight = m.blendIn > 0.0f ? blendCurveValue(m.blendCurve, blendTime / m.blendIn) : 1.0f;
        return;
    }
    if (outTime > 0.0f) {
        weight = (1.0f - blendCurveValue(m.blendCurve, blendTime / outTime)) * blendOutStartWeight;
        if (blendTime / outTime < 1.0f)
            return;
    }
    weight = 0.0f;
    finished = true;
    closeNotifyStates(events);
    report(EventType::MontageEnded, m.name, events);
}

void MontagePlayback::blendOut(float time) {
    if (!montage || finished || blendingOut)
        return;
    blendingOut = true;
    blendTime = 0.0f;
    blendOutStartWeight = weight;
    blendOutTime = time;
}

bool MontagePlayback::jumpToSection(const std::string& section) {
    if (!montage)
        return false;
    int32_t i = montage->findSection(section);
    if (i < 0)
        return false;
    position = montage->sections[size_t(i)].start;
    jumped = true;
    return true;
}

void MontagePlayback::setNextSection(const std::string& section, const std::string& next) {
    nextSectionOverrides[section] = next;
}

} // namespace Anim
