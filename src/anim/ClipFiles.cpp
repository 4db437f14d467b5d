// Clip files.
//
// A clip file stores channels by bone and morph-target name, so the reader
// resolves names against the model it reads for and drops what that model
// lacks. Counts come from the file's own arrays and every index is checked
// against them before use, so a short "values" array is an error rather
// than a read past the end. Files are written compactly (one line) with the
// full double value of every float, which keeps them exact and fast to read.
//
// The record of clip files already added is keyed by (model address, path)
// but holds the model weakly: an entry counts only while its model lives, so
// a model reloaded at a freed address still receives its skeleton's clips.

#include "anim/ClipFiles.h"
#include "anim/AnimFileRead.h"

#include "anim/AnimJson.h"
#include "anim/ClipBake.h"
#include "assets/Assets.h"
#include "assets/model/Model.h"
#include "core/Files.h"
#include "core/JsonNumbers.h"
#include "core/Log.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>

namespace Anim {

using json = nlohmann::json;

namespace {

const char* pathName(uint32_t path) {
    switch (path) {
    case PathTranslation:
        return "translation";
    case PathScale:
        return "scale";
    default:
        return "rotation";
    }
}

float numberOr0(const json& value) {
    return value.is_number() ? Json::floatOf(value) : 0.0f;
}

void readTimes(const json& times, std::vector<float>& out) {
    for (const json& t : times)
        if (t.is_number())
            out.push_back(Json::floatOf(t));
}

// A morph channel, or false when it is to be skipped.
bool morphChannelFromJson(const ModelAsset& model, const json& element, AnimChannel& channel) {
    if (!element.is_object())
        return false;
    auto morphs = element.find("morphs"), times = element.find("times"), weights = element.find("weights");
    if (morphs == element.end() || times == element.end() || weights == element.end() || !morphs->is_array() ||
        !times->is_array() || !weights->is_array())
        return false;
    channel.node = -1;
    channel.path = PathWeights;
    readKey(element, "step", channel.step);
    readTimes(*times, channel.times);
    const size_t columns = morphs->size(), keys = channel.times.size();
    if (keys == 0 || columns == 0 || weights->size() / columns < keys)
        return false;
    std::vector<size_t> kept;
    for (size_t k = 0; k < columns; ++k) {
        const json& name = (*morphs)[k];
        const std::string text = name.is_string() ? name.get<std::string>() : std::string();
        auto found = std::find(model.morphTargetNames.begin(), model.morphTargetNames.end(), text);
        if (found == model.morphTargetNames.end())
            continue;
        channel.slots.push_back(int32_t(found - model.morphTargetNames.begin()));
        kept.push_back(k);
    }
    if (kept.empty())
        return false;
    channel.weights.reserve(keys * kept.size());
    for (size_t i = 0; i < keys; ++i)
        for (size_t k : kept)
            channel.weights.push_back(numberOr0((*weights)[i * columns + k]));
    return true;
}

struct HandledClip {
    std::weak_ptr<ModelAsset> model;
};

std::map<std::pair<const ModelAsset*, std::string>, HandledClip>& handledClips() {
    static std::map<std::pair<const ModelAsset*, std::string>, HandledClip> record;
    return record;
}

} // namespace

json compressionSettingsToJson(const ClipCompressionSettings& s) {
    return {{"rotationTolerance", double(s.rotationTolerance)},
            {"translationTolerance", double(s.translationTolerance)},
            {"scaleTolerance", double(s.scaleTolerance)},
            {"frameStrip", s.frameStrip},
            {"stripAboveKeys", s.stripAboveKeys}};
}

void compressionSettingsFromJson(ClipCompressionSettings& s, const json& value) {
    if (!value.is_object())
        return;
    readKey(value, "rotationTolerance", s.rotationTolerance);
    readKey(value, "translationTolerance", s.translationTolerance);
    readKey(value, "scaleTolerance", s.scaleTolerance);
    if (value.contains("frameStrip"))
        s.frameStrip = jsonToInt32(value["frameStrip"]);
    if (value.contains("stripAboveKeys"))
        s.stripAboveKeys = jsonToInt32(value["stripAboveKeys"]);
    s.frameStrip = std::max(s.frameStrip, 1);
    s.stripAboveKeys = std::max(s.stripAboveKeys, 0);
}

json clipToJson(const ModelAsset& model, const AnimClip& clip) {
    json channels = json::array();
    for (const AnimChannel& channel : clip.channels) {
        json c;
        if (channel.path == PathWeights) {
            json morphs = json::array();
            for (int32_t slot : channel.slots)
                morphs.push_back(slot >= 0 && size_t(slot) < model.morphTargetNames.size()
                                     ? model.morphTargetNames[size_t(slot)]
                                     : std::string());
            const size_t keys = channel.times.size(), columns = channel.slots.size();
            if (keys == 0 || columns == 0 || channel.weights.size() / columns < keys)
                continue;
            json weights = json::array();
            for (float w : channel.weights)
                weights.push_back(double(w));
            c = {{"path", "weights"}, {"morphs", std::move(morphs)}, {"weights", std::move(weights)}};
        } else if (channel.path <= PathScale) {
            if (channel.node < 0 || size_t(channel.node) >= model.nodes.size())
                continue;
            const int n = channel.path == PathRotation ? 4 : 3;
            json values = json::array();
            for (const glm::vec4& v : channel.values)
                for (int k = 0; k < n; ++k)
                    values.push_back(double(v[k]));
            c = {{"bone", model.nodes[size_t(channel.node)].name},
                 {"path", pathName(channel.path)},
                 {"values", std::move(values)}};
        } else {
            continue;
        }
        json times = json::array();
        for (float t : channel.times)
            times.push_back(double(t));
        c["times"] = std::move(times);
        if (channel.step)
            c["step"] = true;
        channels.push_back(std::move(c));
    }
    return {{"type", "clip"},
            {"name", clip.name},
            {"duration", double(clip.duration)},
            {"speed", double(clip.speed)},
            {"channels", std::move(channels)}};
}

bool clipFromJson(const ModelAsset& model, const json& value, AnimClip& clip, std::string* error) {
    if (!value.is_object() || !value.contains("channels") || !value["channels"].is_array()) {
        if (error)
            *error = "a clip needs a \"channels\" list";
        return false;
    }
    clip.name.clear();
    clip.channels.clear();
    clip.duration = 0.0f;
    clip.speed = 0.0f;
    readKey(value, "name", clip.name);
    readKey(value, "duration", clip.duration);
    readKey(value, "speed", clip.speed);
    for (const json& element : value["channels"]) {
        if (!element.is_object())
            (void)element.get<json::object_t>(); // raises the library's type error
        std::string path;
        readKey(element, "path", path);
        AnimChannel channel;
        if (path == "weights") {
            if (morphChannelFromJson(model, element, channel)) {
                clip.duration = std::max(clip.duration, channel.times.back());
                clip.channels.push_back(std::move(channel));
            }
            continue;
        }
        std::string bone;
        readKey(element, "bone", bone);
        channel.node = model.findNode(bone);
        if (channel.node < 0)
            continue;
        channel.path = path == "translation" ? PathTranslation : path == "scale" ? PathScale : PathRotation;
        readKey(element, "step", channel.step);
        auto times = element.find("times"), values = element.find("values");
        if (times == element.end() || values == element.end() || !times->is_array() || !values->is_array())
            continue;
        readTimes(*times, channel.times);
        const size_t n = channel.path == PathRotation ? 4 : 3, keys = channel.times.size();
        if (values->size() / n < keys) {
            if (error)
                *error = "a channel of " + bone + " has fewer values than keys";
            return false;
        }
        channel.values.resize(keys, glm::vec4(0.0f));
        for (size_t i = 0; i < keys; ++i)
            for (size_t k = 0; k < n; ++k)
                channel.values[i][int(k)] = numberOr0((*values)[i * n + k]);
        if (keys > 0)
            clip.duration = std::max(clip.duration, channel.times.back());
        clip.channels.push_back(std::move(channel));
    }
    return true;
}

bool readClipFile(const ModelAsset& model, const std::string& path, AnimClip& clip, std::string* error) {
    json j;
    if (!readJsonFile(path, j, error))
        return false;
    try {
        return clipFromJson(model, j, clip, error);
    } catch (const std::exception& e) { // the library's type errors, allocation failures
        if (error)
            *error = e.what();
        return false;
    }
}

bool writeClipFile(const ModelAsset& model, const AnimClip& clip, const std::string& path, std::string* error) {
    json document = clipToJson(model, clip);
    Json::storeFiniteNumbers(document);
    std::string text = document.dump(-1, ' ', false, json::error_handler_t::replace);
    text += '\n';
    return Files::writeSafely(path, text, error);
}

void SkeletonAsset::addClipFiles(const std::shared_ptr<ModelAsset>& model) const {
    if (!model)
        return;
    auto& record = handledClips();
    for (const std::string& path : clips) {
        auto key = std::make_pair(static_cast<const ModelAsset*>(model.get()), path);
        auto found = record.find(key);
        if (found != record.end()) {
            auto live = found->second.model.lock();
            if (live && live.get() == model.get())
                continue;
        }
        record[key] = {model};
        std::string resolved, error;
        AnimClip clip;
        if (Assets::resolveContained(path, resolved, &error) && readClipFile(*model, resolved, clip, &error))
            model->putClip(std::move(clip));
        else
            Log::print(1, "LogAsset", "Clip %s: %s", path.c_str(), error.c_str());
    }
}

void clearClipFileRecord() {
    handledClips().clear();
}

} // namespace Anim
