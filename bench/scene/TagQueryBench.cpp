// Matching a parsed tag query ("Enemy & !State.Dead") against 1,000,000 tag lists, beside a hand-written loop
// that makes the same two tests with strncasecmp, in one run. Both count the lists that match; the counts must
// agree. The lists hold one to four tags drawn from a pool of the tags actors carry in a match.

#include "scene/gameplay/data/Tags.h"

#include <benchmark/benchmark.h>

#include <strings.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr int kLists = 1000000;

const std::vector<GameFramework::TagList>& tagLists() {
    static const std::vector<GameFramework::TagList> lists = [] {
        const char* pool[] = {
            "Enemy",        "Enemy.Bot",      "enemy.boss",   "Player", "State.Dead",    "State.Dead.Falling",
            "State.Deadly", "Status.Burning", "Weapon.Rifle", "Ally",   "State.Stunned", "Team.Red"};
        std::vector<GameFramework::TagList> made(kLists);
        std::uint32_t word = 2463534242u;
        auto next = [&word] {
            word ^= word << 13;
            word ^= word >> 17;
            word ^= word << 5;
            return word;
        };
        for (GameFramework::TagList& list : made) {
            const std::uint32_t count = 1 + next() % 4;
            for (std::uint32_t i = 0; i < count; ++i) {
                list.emplace_back(pool[next() % std::size(pool)]);
            }
        }
        return made;
    }();
    return lists;
}

/// The hand-written test of one pattern: a tag that starts with it (ASCII case ignored) and ends there or at a
/// '.'.
bool holds(const GameFramework::TagList& list, const char* pattern, std::size_t length) {
    for (const std::string& tag : list) {
        if (tag.size() >= length && strncasecmp(tag.c_str(), pattern, length) == 0 &&
            (tag.size() == length || tag[length] == '.')) {
            return true;
        }
    }
    return false;
}

std::int64_t handWrittenCount() {
    std::int64_t count = 0;
    for (const GameFramework::TagList& list : tagLists()) {
        count += holds(list, "Enemy", 5) && !holds(list, "State.Dead", 10);
    }
    return count;
}

void QueryMatches(benchmark::State& state) {
    GameFramework::Tags::Query query;
    if (!query.parse("Enemy & !State.Dead")) {
        state.SkipWithError("the query does not parse");
        return;
    }
    const std::vector<GameFramework::TagList>& lists = tagLists();
    const std::int64_t expected = handWrittenCount();
    for (auto _ : state) {
        std::int64_t count = 0;
        for (const GameFramework::TagList& list : lists) {
            count += query.matches(list);
        }
        benchmark::DoNotOptimize(count);
        if (count != expected) {
            state.SkipWithError("the query and the hand-written loop disagree");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kLists);
}

void HandWrittenLoop(benchmark::State& state) {
    tagLists();
    for (auto _ : state) {
        benchmark::DoNotOptimize(handWrittenCount());
    }
    state.SetItemsProcessed(state.iterations() * kLists);
}

} // namespace

BENCHMARK(QueryMatches)->Unit(benchmark::kMillisecond);
BENCHMARK(HandWrittenLoop)->Unit(benchmark::kMillisecond);
