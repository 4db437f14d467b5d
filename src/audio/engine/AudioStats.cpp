#include "audio/engine/AudioStats.h"

#include "audio/assets/AudioCatalogues.h"
#include "audio/engine/AudioState.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Audio {

namespace {

float toDb(float linear) {
    return 20 * std::log10(std::max(linear, 1e-9f));
}

void visitChildren(const std::vector<Submix>& submixes, int32_t parent, std::vector<int32_t>& order) {
    for (int32_t i = 0; i < static_cast<int32_t>(submixes.size()); ++i) {
        if (submixes[static_cast<size_t>(i)].parentIndex != parent || i == parent)
            continue;
        if (std::find(order.begin(), order.end(), i) != order.end())
            continue;
        order.push_back(i);
        visitChildren(submixes, i, order);
    }
}

} // namespace

std::string statsText() {
    State& s = state();
    Stats stats;
    {
        std::lock_guard lock(s.mutex);
        stats = s.stats;
    }
    std::string preset, zone;
    {
        std::lock_guard lock(s.mutex);
        preset = s.reverb.preset;
        zone = s.reverb.zoneKey;
    }
    const std::string reverb = zone.empty() ? std::string("none") : preset + " (" + zone + ")";
    char text[512];
    std::snprintf(text, sizeof text,
                  "Audio: %d voices (%d real, %d virtual, %d channels)\nMix CPU %.1f%%   peak %.1f dBFS\nStolen %d, "
                  "refused %d   reverb: %s",
                  stats.realVoices + stats.virtualVoices, stats.realVoices, stats.virtualVoices, stats.channelLimit,
                  static_cast<double>(stats.cpuPercent), static_cast<double>(stats.peakDb), stats.voicesStolen,
                  stats.voicesRefused, reverb.c_str());
    return text;
}

std::vector<SubmixRow> submixList() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    const Mixer& m = s.mixer;
    std::vector<int32_t> order;
    if (m.master >= 0) {
        order.push_back(m.master);
        visitChildren(m.submixes, m.master, order);
    }
    visitChildren(m.submixes, -1, order);
    std::vector<SubmixRow> rows;
    for (int32_t index : order) {
        const Submix& submix = m.submixes[static_cast<size_t>(index)];
        SubmixRow row;
        row.name = submix.entry.name;
        if (submix.parentIndex >= 0)
            row.parent = m.submixes[static_cast<size_t>(submix.parentIndex)].entry.name;
        row.depth = submix.depth;
        row.peakHoldDb = toDb(submix.peakHold);
        row.rmsDb = toDb(submix.smoothedRms);
        for (const SubmixEffect& effect : submix.effects) {
            row.meter = std::max(row.meter, effect.meter);
            const EffectDesc* desc = findEffectDesc(effect.entry.type);
            if (!desc)
                continue;
            if (!row.effects.empty())
                row.effects += ", ";
            row.effects += desc->displayName;
            if (effect.entry.bypass)
                row.effects += " (off)";
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<VoiceRow> voiceList() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    const Mixer& m = s.mixer;
    std::vector<VoiceRow> rows;
    for (const auto& voice : s.voices) {
        const Voice& v = *voice;
        if (v.finished)
            continue;
        VoiceRow row;
        row.id = v.id;
        row.name = v.name;
        row.kind = voiceKindName(v.kind);
        row.soundClass = v.classIndex >= 0 && v.classIndex < static_cast<int32_t>(m.classes.size())
                             ? m.classes[static_cast<size_t>(v.classIndex)].entry.name
                             : v.className;
        if (v.busIndex >= 0 && v.busIndex < static_cast<int32_t>(m.submixes.size()))
            row.submix = m.submixes[static_cast<size_t>(v.busIndex)].entry.name;
        row.attenuation = v.positional ? v.attenuationName : "2D";
        row.source = v.source ? v.source->describe() : std::string();
        row.positional = v.positional;
        row.isVirtual = v.wasVirtual;
        row.occluded = v.occlusionTarget > 0.5f;
        row.x = v.position[0];
        row.y = v.position[1];
        row.z = v.position[2];
        if (v.positional) {
            const float dx = v.position[0] - s.listenerPosition[0], dy = v.position[1] - s.listenerPosition[1],
                        dz = v.position[2] - s.listenerPosition[2];
            row.distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        }
        row.levelDb = toDb(v.loudness);
        row.occlusion = v.occlusion;
        row.send = v.lastSend;
        row.cutoff = v.lowPassOn ? v.lowPassCutoff : 20000.0f;
        row.innerRadius = v.attenuation.innerRadius;
        row.range = v.attenuation.attenuate ? v.attenuation.innerRadius + v.attenuation.falloffDistance : 0.0f;
        row.priority = v.priority;
        row.secondsPlayed = static_cast<float>(v.secondsPlayed);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string ambientSummary() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    std::string text;
    int others = 0;
    bool listed = false;
    char item[128];
    for (const auto& voice : s.voices) {
        const Voice& v = *voice;
        if (v.finished)
            continue;
        if (v.kind != VoiceKind::AmbientSound) {
            ++others;
            continue;
        }
        std::snprintf(item, sizeof item, "%s%s %.2f", listed ? ", " : "", v.name.c_str(),
                      static_cast<double>(std::max(v.lastLeft, v.lastRight)));
        text += item;
        listed = true;
    }
    std::snprintf(item, sizeof item, "%s+%d one-shots", listed ? " " : "", others);
    return text + item;
}

} // namespace Audio
