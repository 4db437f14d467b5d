// What scripts and tools ask of the streamer: streaming sources, cell queries, counters and the status text.

#include "world/StreamerState.h"

#include <cstdio>

namespace World {
namespace {

template <typename... Args> std::string formatted(const char* format, Args... args) {
    const int size = std::snprintf(nullptr, 0, format, args...);
    std::string text(size > 0 ? std::size_t(size) : 0, '\0');
    std::snprintf(text.data(), text.size() + 1, format, args...);
    return text;
}

} // namespace

void ActorSet::takeOut(std::size_t entry, std::vector<entt::entity>& out) {
    if (entry < made.size() && made[entry] != entt::null) {
        out.push_back(made[entry]);
        made[entry] = entt::null;
    }
}

void ActorSet::clear() {
    entries.clear();
    owned.clear();
    made.clear();
    nextEntry = 0;
}

void Streamer::addStreamingSource(const std::string& name, const glm::vec3& position, float radius) {
    impl_->sources[name] = StreamingSource{position, radius};
}

void Streamer::removeStreamingSource(const std::string& name) {
    impl_->sources.erase(name);
}

const PartitionState& Streamer::settings() const {
    return impl_->settings;
}

CellState Streamer::cellState(CellKey key) const {
    const auto found = impl_->cells.find(key);
    return found != impl_->cells.end() ? found->second.state : CellState::unloaded;
}

bool Streamer::areaLoaded(const glm::vec3& point, float radius) const {
    if (!impl_->partitioned) {
        return true;
    }
    for (const auto& [key, cell] : impl_->cells) {
        if (cell.state != CellState::loaded &&
            distanceToCell(point.x, point.y, point.z, key, impl_->settings.cellSize) <= radius) {
            return false;
        }
    }
    return true;
}

std::vector<std::pair<CellKey, CellState>> Streamer::cellList() const {
    std::vector<std::pair<CellKey, CellState>> list;
    for (const auto& [key, cell] : impl_->cells) {
        list.emplace_back(key, cell.state);
    }
    return list;
}

bool Streamer::hlodShown(CellKey key) const {
    const auto found = impl_->cells.find(key);
    return found != impl_->cells.end() && found->second.hlodActor != entt::null;
}

std::vector<entt::entity> Streamer::cellActors(CellKey key) const {
    std::vector<entt::entity> actors;
    const auto found = impl_->cells.find(key);
    if (found != impl_->cells.end()) {
        for (const entt::entity actor : found->second.actorSet.made) {
            if (actor != entt::null) {
                actors.push_back(actor);
            }
        }
    }
    return actors;
}

const Streamer::Stats& Streamer::stats() const {
    return impl_->stats;
}

std::vector<std::string> Streamer::dataLayerNames() const {
    std::vector<std::string> names;
    for (const auto& [name, on] : impl_->dataLayers) {
        names.push_back(name);
    }
    return names;
}

std::string Streamer::statusText() const {
    const Impl& s = *impl_;
    if (!s.active) {
        return "World streaming: off (the level is not partitioned and has no data layers)";
    }
    const Stats& t = s.stats;
    const PartitionState& c = s.settings;
    std::string text = formatted(
        "World Partition: %d cells, %d loaded, %d loading, %d reading | cell %.0f m, loading range %.0f m (+%.0f m "
        "before unloading)\nStreamed actors: %d in the level | made this frame %d (most %d, budget %d / %.1f ms) | "
        "taken away %d | made %lld, taken %lld in all\nCells loaded %d times, unloaded %d times, %d read on the worker "
        "(%d reads cancelled, %d thrown away) | HLOD proxies shown: %d | streaming %.2f ms this frame (worst %.2f ms)",
        t.cells, t.loaded, t.loading, t.reading, double(c.cellSize), double(c.loadingRange), double(c.unloadMargin),
        t.streamedActors, t.madeThisFrame, t.mostMadeInAFrame, c.actorsPerFrame, double(c.msPerFrame), t.takenThisFrame,
        static_cast<long long>(t.madeTotal), static_cast<long long>(t.takenTotal), t.cellLoads, t.cellUnloads,
        t.workerReads, s.readsCancelled, s.resultsDropped, t.hlodsShown, double(t.msThisFrame), double(t.msWorst));
    if (!s.dataLayers.empty()) {
        text += "\nData layers:";
        for (const auto& [name, on] : s.dataLayers) {
            text += " " + name + (on ? " (on)" : " (off)");
        }
    }
    if (!s.sources.empty()) {
        text += "\nStreaming sources: " + std::to_string(s.sources.size());
    }
    return text;
}

} // namespace World
