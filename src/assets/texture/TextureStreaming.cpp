// Texture streaming.
//
// The model: a texture's chain lives in memory for the texture's whole life;
// the card holds a suffix of it, from the resident level down. Requests give
// each texture a wanted on-screen size, held over two 30-frame windows so a
// texture shrinks only after it has been drawn smaller for 30 to 60 frames.
// Once a frame, update turns wanted sizes into target levels (the smallest
// level still as wide as the wanted size; the 7 smallest levels for a texture
// idle for 120 frames; never fewer than the 6 smallest), trims the targets
// to the budget by dropping a level at a time from the texture with the most
// texels per requested screen pixel, and then moves textures toward their
// targets: drops first (largest saving first), then grows (most needed
// first), within the upload allowance. The first chain of a frame goes ahead
// whatever its size, so a large texture can never starve.
//
// A change of resident level re-specifies the texture from its new top level
// down. A top level too large for the allowance is specified empty and
// hidden behind GL_TEXTURE_BASE_LEVEL 1, then filled in bands of rows (one
// block row for compressed levels) over the following frames; the texture
// samples from the level below until its last row is in.
//
// The resident-bytes total is kept current by every upload, drop, forget and
// purge, and never goes below zero.

#include "assets/texture/TextureStreaming.h"

#include <glad/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <queue>
#include <unordered_map>
#include <vector>

namespace TextureStreaming {

namespace {

constexpr uint32_t PurgeInterval = 256; // frames
constexpr uint32_t IdleFrames = 120; // frames since the last request
constexpr uint32_t WindowFrames = 30; // frames of one request window
constexpr int FloorLevels = 6; // smallest levels a texture always keeps
constexpr int IdleLevels = 7; // smallest levels an idle texture keeps
constexpr uint64_t MiB = uint64_t(1) << 20;

struct State {
    std::unordered_map<uint32_t, StreamedTexture> records;
    Stats stats;
    uint32_t frame = 1;
    bool settled = false;
    uint64_t countAtSettling = 0;
};

State& state() {
    static State instance;
    return instance;
}

void subtractResident(uint64_t bytes) {
    uint64_t& resident = state().stats.residentBytes;
    resident = bytes > resident ? 0 : resident - bytes;
}

int floorLevel(const StreamedTexture& record) {
    return std::max(int(record.levels.size()) - FloorLevels, 0);
}

uint64_t levelBytes(const StreamedTexture& record, int level) {
    if (level < 0 || level >= int(record.levels.size()))
        return 0;
    return record.levels[size_t(level)].data.size();
}

int levelWidth(const StreamedTexture& record, int level) {
    if (record.levels.empty())
        return 0;
    return record.levels[size_t(std::clamp(level, 0, int(record.levels.size()) - 1))].width;
}

StreamedTexture* find(uint32_t texture) {
    auto found = state().records.find(texture);
    return found == state().records.end() ? nullptr : &found->second;
}

/// Re-specifies a texture from `level` without deferring and keeps the total.
void moveTo(uint32_t texture, StreamedTexture& record, int level, bool deferTop) {
    subtractResident(bytesFrom(record, record.residentLevel));
    uploadChain(texture, record, level, deferTop);
    state().stats.residentBytes += bytesFrom(record, record.residentLevel);
}

} // namespace

uint64_t bytesFrom(const StreamedTexture& record, int level) {
    uint64_t bytes = 0;
    for (int i = std::max(level, 0); i < int(record.levels.size()); ++i)
        bytes += record.levels[size_t(i)].data.size();
    return bytes;
}

void uploadChain(uint32_t texture, StreamedTexture& record, int first, bool deferTop) {
    const int count = int(record.levels.size());
    if (count == 0)
        return;
    const int top = std::clamp(first, 0, count - 1);
    const bool defer = deferTop && top + 1 < count;
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int i = top; i < count; ++i) {
        const TextureLevel& level = record.levels[size_t(i)];
        const void* data = defer && i == top ? nullptr : level.data.data();
        if (record.compressed)
            glCompressedTexImage2D(GL_TEXTURE_2D, i - top, record.internalFormat, level.width, level.height, 0,
                                   GLsizei(level.data.size()), data);
        else
            glTexImage2D(GL_TEXTURE_2D, i - top, GLint(record.internalFormat), level.width, level.height, 0, GL_RGBA,
                         GL_UNSIGNED_BYTE, data);
    }
    record.rowInFlight = defer ? 0 : -1;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, defer ? 1 : 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, count - top - 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, GLuint(previous));
    record.residentLevel = top;
}

uint64_t uploadTopRows(uint32_t texture, StreamedTexture& record, uint64_t allowance) {
    if (record.rowInFlight < 0 || record.residentLevel < 0 || record.residentLevel >= int(record.levels.size()))
        return 0;
    const TextureLevel& level = record.levels[size_t(record.residentLevel)];
    const int bandHeight = record.compressed ? 4 : 1;
    const int bands = (level.height + bandHeight - 1) / bandHeight;
    if (bands <= 0) {
        record.rowInFlight = -1;
        return 0;
    }
    const uint64_t bandBytes = level.data.size() / uint64_t(bands);
    const int doneBands = record.rowInFlight / bandHeight;
    int64_t count = int64_t(std::max<uint64_t>(allowance / std::max<uint64_t>(bandBytes, 1), 1));
    count = std::min<int64_t>(count, bands - doneBands);
    if (count <= 0) {
        record.rowInFlight = -1;
        return 0;
    }
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const int y = bandHeight * doneBands;
    const int rows = int(std::min<int64_t>(int64_t(bandHeight) * count, level.height - y));
    const uint8_t* source = level.data.data() + uint64_t(doneBands) * bandBytes;
    const uint64_t sent = uint64_t(count) * bandBytes;
    if (record.compressed)
        glCompressedTexSubImage2D(GL_TEXTURE_2D, 0, 0, y, level.width, rows, record.internalFormat, GLsizei(sent),
                                  source);
    else
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y, level.width, rows, GL_RGBA, GL_UNSIGNED_BYTE, source);
    record.rowInFlight = y + rows;
    if (record.rowInFlight >= level.height) {
        record.rowInFlight = -1;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, GLuint(previous));
    return sent;
}

void request(uint32_t texture, float size) {
    if (texture == 0 || !(size > 0.0f))
        return;
    StreamedTexture* record = find(texture);
    if (!record)
        return;
    const uint32_t frame = state().frame;
    const uint32_t elapsed = frame - record->windowStart;
    if (elapsed < WindowFrames) {
        record->currentWindowMax = std::max(record->currentWindowMax, size);
        record->wantedSize = std::max(record->currentWindowMax, record->previousWindowMax);
    } else if (elapsed < 2 * WindowFrames) {
        record->previousWindowMax = record->currentWindowMax;
        record->windowStart = frame;
        record->currentWindowMax = size;
        record->wantedSize = std::max(size, record->previousWindowMax);
    } else {
        record->previousWindowMax = 0.0f;
        record->windowStart = frame;
        record->currentWindowMax = size;
        record->wantedSize = size;
    }
    record->lastRequestFrame = frame;
    record->requested = true;
}

void forget(uint32_t texture) {
    auto found = state().records.find(texture);
    if (found == state().records.end())
        return;
    subtractResident(bytesFrom(found->second, found->second.residentLevel));
    state().records.erase(found);
}

int residentLevel(uint32_t texture) {
    const StreamedTexture* record = find(texture);
    return record ? record->residentLevel : -1;
}

size_t levelCount(uint32_t texture) {
    const StreamedTexture* record = find(texture);
    return record ? record->levels.size() : 0;
}

uint64_t residentBytes(uint32_t texture) {
    const StreamedTexture* record = find(texture);
    return record ? bytesFrom(*record, record->residentLevel) : 0;
}

bool isCompressed(uint32_t texture) {
    const StreamedTexture* record = find(texture);
    return record && record->compressed;
}

const Stats& stats() {
    return state().stats;
}

std::string summary() {
    const Stats& s = state().stats;
    char budget[32] = "none";
    if (s.budgetBytes != 0)
        std::snprintf(budget, sizeof budget, "%llu MB", static_cast<unsigned long long>(s.budgetBytes / MiB));
    char text[400];
    std::snprintf(text, sizeof text,
                  "Textures: %d (%d BC1/BC3), %.1f MB on the card of %.1f MB whole, budget %s; %d hold fewer levels; "
                  "asked for %.1f MB; %d uploads, %.2f ms",
                  int(s.textures), s.compressed, double(s.residentBytes) / double(MiB),
                  double(s.wholeBytes) / double(MiB), budget, s.reduced, double(s.askedBytes) / double(MiB), s.uploads,
                  s.updateMilliseconds);
    return text;
}

void clear() {
    state().records.clear();
    state().stats = Stats{};
}

uint32_t frameNumber() {
    return state().frame;
}

void adopt(uint32_t texture, StreamedTexture record) {
    forget(texture);
    state().stats.residentBytes += bytesFrom(record, record.residentLevel);
    state().records[texture] = std::move(record);
}

void update(bool enabled, int budgetMiB, int allowanceMiB) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    State& s = state();
    s.frame += 1;
    auto finish = [&] {
        s.stats.updateMilliseconds = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    if (!enabled && s.settled && s.records.size() == s.countAtSettling) {
        s.stats.uploads = 0;
        finish();
        return;
    }

    if (s.frame % PurgeInterval == 0 && !s.records.empty()) {
        for (auto it = s.records.begin(); it != s.records.end();) {
            if (!glIsTexture(it->first)) {
                subtractResident(bytesFrom(it->second, it->second.residentLevel));
                it = s.records.erase(it);
            } else {
                ++it;
            }
        }
    }

    const uint64_t budget = enabled && budgetMiB > 0 ? uint64_t(budgetMiB) * MiB : 0;
    s.stats.budgetBytes = budget;
    s.stats.uploads = 0;

    if (!s.records.empty()) {
        // Targets.
        uint64_t wanted = 0;
        for (auto& [name, record] : s.records) {
            const int count = int(record.levels.size());
            int candidate = 0;
            if (!enabled) {
                candidate = 0;
            } else if (record.requested && s.frame - record.lastRequestFrame > IdleFrames) {
                candidate = std::max(count - IdleLevels, 0);
            } else if (record.requested) {
                const float width = float(levelWidth(record, 0));
                const float ratio = record.wantedSize >= 1.0f ? width / record.wantedSize : width;
                candidate = int(std::floor(std::log2(std::max(ratio, 1.0f))));
            } else {
                candidate = record.residentLevel;
            }
            record.targetLevel = candidate < 0 ? 0 : std::min(candidate, floorLevel(record));
            wanted += bytesFrom(record, record.targetLevel);
        }
        s.stats.askedBytes = wanted;

        // Fit to the budget: the most over-detailed texture loses a level first.
        if (budget != 0 && budget < wanted) {
            struct Entry {
                float priority;
                uint64_t bytes;
                StreamedTexture* record;
                bool operator<(const Entry& other) const {
                    return priority != other.priority ? priority < other.priority : bytes < other.bytes;
                }
            };
            auto entryOf = [](StreamedTexture& record) {
                float priority = float(levelWidth(record, record.targetLevel));
                if (record.requested && record.wantedSize >= 1.0f)
                    priority /= record.wantedSize;
                return Entry{priority, levelBytes(record, record.targetLevel), &record};
            };
            std::priority_queue<Entry> heap;
            for (auto& [name, record] : s.records) {
                if (record.targetLevel < floorLevel(record))
                    heap.push(entryOf(record));
            }
            while (wanted > budget && !heap.empty()) {
                StreamedTexture& record = *heap.top().record;
                heap.pop();
                wanted -= levelBytes(record, record.targetLevel);
                record.targetLevel += 1;
                if (record.targetLevel < floorLevel(record))
                    heap.push(entryOf(record));
            }
        }

        const uint64_t allowance = uint64_t(std::max(allowanceMiB, 1)) * MiB;
        uint64_t sent = 0;

        for (auto& [name, record] : s.records) {
            if (sent >= allowance)
                break;
            if (record.rowInFlight >= 0) {
                sent += uploadTopRows(name, record, allowance - sent);
                s.stats.uploads += 1;
            }
        }

        struct Move {
            double key; // bytes freed (drops) or urgency (grows)
            uint32_t name;
        };
        std::vector<Move> drops;
        std::vector<Move> grows;
        for (auto& [name, record] : s.records) {
            if (record.targetLevel > record.residentLevel) {
                drops.push_back(
                    {double(bytesFrom(record, record.residentLevel) - bytesFrom(record, record.targetLevel)), name});
            } else if (record.targetLevel < record.residentLevel) {
                const double urgency =
                    record.requested
                        ? double(record.wantedSize) / double(std::max(levelWidth(record, record.residentLevel), 1))
                        : 1.0;
                grows.push_back({urgency, name});
            }
        }
        auto byKeyDescending = [](const Move& a, const Move& b) { return a.key > b.key; };
        std::stable_sort(drops.begin(), drops.end(), byKeyDescending);
        std::stable_sort(grows.begin(), grows.end(), byKeyDescending);

        for (const Move& drop : drops) {
            StreamedTexture& record = s.records[drop.name];
            const uint64_t chain = bytesFrom(record, record.targetLevel);
            if (sent != 0 && sent + chain > allowance)
                continue;
            moveTo(drop.name, record, record.targetLevel, false);
            sent += chain;
            s.stats.uploads += 1;
        }

        for (const Move& grow : grows) {
            StreamedTexture& record = s.records[grow.name];
            const int resident = record.residentLevel;
            int level = record.targetLevel;
            while (level < resident - 1 && sent + bytesFrom(record, level) > allowance)
                ++level;
            if (record.rowInFlight >= 0)
                continue;
            const uint64_t chain = bytesFrom(record, level);
            if (sent != 0 && sent + chain > allowance)
                continue;
            const bool defer = chain > allowance && level + 1 < int(record.levels.size());
            moveTo(grow.name, record, level, defer);
            s.stats.uploads += 1;
            if (defer) {
                sent += bytesFrom(record, level + 1);
                sent += uploadTopRows(grow.name, record, sent >= allowance ? 0 : allowance - sent);
            } else {
                sent += chain;
            }
        }
    }

    Stats& stats = s.stats;
    stats.textures = uint32_t(s.records.size());
    stats.compressed = 0;
    stats.reduced = 0;
    stats.wholeBytes = 0;
    stats.floorBytes = 0;
    for (const auto& [name, record] : s.records) {
        stats.compressed += record.compressed ? 1 : 0;
        stats.reduced += record.residentLevel > 0 ? 1 : 0;
        stats.wholeBytes += bytesFrom(record, 0);
        stats.floorBytes += bytesFrom(record, floorLevel(record));
    }
    stats.allLevelBytes = stats.wholeBytes;
    // A top level still arriving in rows is not settled: the rows must keep
    // coming on the following frames.
    bool rowsInFlight = false;
    for (const auto& [name, record] : s.records)
        rowsInFlight = rowsInFlight || record.rowInFlight >= 0;
    s.settled = !enabled && stats.reduced == 0 && !rowsInFlight;
    s.countAtSettling = s.records.size();
    finish();
}

} // namespace TextureStreaming
