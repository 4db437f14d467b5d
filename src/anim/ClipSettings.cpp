// Clip settings files: read, written and looked up by clip name.

#include "anim/ClipSettings.h"

#include "anim/AnimFileRead.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace Anim {

using json = nlohmann::json;

const char* rootLockName(int32_t lock) {
    return lock == 1 ? "ref_pose" : lock == 2 ? "zero" : "first_frame";
}

int32_t parseRootLock(const std::string& text) {
    return text == "ref_pose" ? 1 : text == "zero" ? 2 : 0;
}

bool ClipSettingsFile::fromJson(const json& j, std::string* error) {
    clips.clear();
    if (!j.is_object() || !j.contains("clips") || !j["clips"].is_array()) {
        if (error)
            *error = "no \"clips\" list";
        return false;
    }
    for (const json& element : j["clips"]) {
        ClipSettings entry;
        entry.clip = element.value("clip", std::string());
        entry.loop = element.value("loop", true);
        entry.rate = floatKey(element, "rate", 1.0f);
        if (element.contains("notifies"))
            notifiesFromJson(element["notifies"], entry.notifies);
        if (element.contains("curves"))
            curvesFromJson(element["curves"], entry.curves);
        auto root = element.find("rootMotion");
        if (root != element.end() && root->is_object()) {
            entry.rootMotion.enabled = root->value("enabled", true);
            entry.rootMotion.bone = root->value("bone", std::string());
            entry.rootMotion.rotation = root->value("rotation", true);
            entry.rootMotion.vertical = root->value("vertical", false);
            entry.rootMotion.lock = parseRootLock(root->value("lock", std::string("first_frame")));
        }
        auto markers = element.find("markers");
        if (markers != element.end() && markers->is_array()) {
            for (const json& m : *markers) {
                if (!m.is_object())
                    continue;
                entry.markers.push_back({m.value("name", std::string()), floatKey(m, "time", 0.0f)});
            }
            std::stable_sort(entry.markers.begin(), entry.markers.end(),
                             [](const ClipMarker& a, const ClipMarker& b) { return a.time < b.time; });
        }
        clips.push_back(std::move(entry));
    }
    return true;
}

json ClipSettingsFile::toJson() const {
    json list = json::array();
    for (const ClipSettings& c : clips) {
        json o = json::object();
        o["clip"] = c.clip;
        o["curves"] = curvesToJson(c.curves);
        o["loop"] = c.loop;
        if (!c.markers.empty()) {
            json markers = json::array();
            for (const ClipMarker& m : c.markers)
                markers.push_back(json{{"name", m.name}, {"time", double(m.time)}});
            o["markers"] = std::move(markers);
        }
        o["notifies"] = notifiesToJson(c.notifies);
        o["rate"] = double(c.rate);
        const RootMotionSettings& r = c.rootMotion;
        if (r.enabled || !r.bone.empty())
            o["rootMotion"] = json{{"bone", r.bone},
                                   {"enabled", r.enabled},
                                   {"lock", rootLockName(r.lock)},
                                   {"rotation", r.rotation},
                                   {"vertical", r.vertical}};
        list.push_back(std::move(o));
    }
    return json{{"clips", std::move(list)}, {"type", "clip_settings"}};
}

ClipSettings& ClipSettingsFile::entryFor(const std::string& clip) {
    for (ClipSettings& c : clips)
        if (c.clip == clip)
            return c;
    ClipSettings entry;
    entry.clip = clip;
    clips.push_back(std::move(entry));
    return clips.back();
}

const ClipSettings* findByName(const ClipSettingsFile& file, const std::string& clip) {
    return findByName(file.clips, clip);
}

const ClipSettings* findByName(const std::vector<ClipSettings>& clips, const std::string& clip) {
    for (const ClipSettings& c : clips)
        if (c.clip == clip)
            return &c;
    return nullptr;
}

ClipSettings* findByName(ClipSettingsFile& file, const std::string& clip) {
    for (ClipSettings& c : file.clips)
        if (c.clip == clip)
            return &c;
    return nullptr;
}

} // namespace Anim
