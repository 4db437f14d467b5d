// The environment query manager: a queue of runs worked off in order within a per-frame budget.

#include "gameplay/ai/EnvQueryManager.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

namespace AI::EQS {
namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string requestName(const Query* query) {
    if (!query) {
        return "?";
    }
    if (!query->name.empty()) {
        return query->name;
    }
    return std::filesystem::path(query->path).stem().string();
}

} // namespace

std::int32_t Manager::request(std::shared_ptr<Query> query, Environment environment,
                              std::function<void(const Result&)> onDone) {
    const std::int32_t id = nextId;
    nextId = nextId == INT32_MAX ? 1 : nextId + 1;
    const std::string name = requestName(query.get());
    const std::uint32_t seed = std::uint32_t(id) * 2654435761u;
    pending.push_back({id, std::make_unique<Runner>(std::move(query), std::move(environment), seed), std::move(onDone),
                       name});
    return id;
}

double Manager::tick(double budgetMilliseconds) {
    const Clock::time_point start = Clock::now();
    while (!pending.empty()) {
        double remaining = 0.0;
        if (budgetMilliseconds > 0.0) {
            remaining = budgetMilliseconds - millisecondsSince(start);
            if (remaining <= 0.0) {
                break;
            }
        }
        if (!pending.front().run->step(remaining)) {
            break;
        }
        Request done = std::move(pending.front());
        pending.erase(pending.begin());
        Result result = done.run->takeResult();
        const auto alive = std::count_if(result.items.begin(), result.items.end(), [](const Item& item) {
            return item.alive;
        });
        history.push_back({done.name, std::int32_t(result.items.size()), std::int32_t(alive), result.steps,
                           result.milliseconds, result.found});
        if (history.size() > kMaxHistory) {
            history.erase(history.begin());
        }
        ++finishedCount;
        finished.push_back({done.id, result});
        if (finished.size() > kMaxFinished) {
            finished.erase(finished.begin());
        }
        if (done.onDone) {
            done.onDone(result);
        }
    }
    lastTickMilliseconds = millisecondsSince(start);
    return lastTickMilliseconds;
}

bool Manager::isPending(std::int32_t id) const {
    return std::any_of(pending.begin(), pending.end(), [&](const Request& request) { return request.id == id; });
}

bool Manager::takeResult(std::int32_t id, Result& result) {
    const auto it = std::find_if(finished.begin(), finished.end(),
                                 [&](const FinishedRequest& request) { return request.id == id; });
    if (it == finished.end()) {
        return false;
    }
    result = std::move(it->result);
    finished.erase(it);
    return true;
}

const Result* Manager::findResult(std::int32_t id) const {
    const auto it = std::find_if(finished.begin(), finished.end(),
                                 [&](const FinishedRequest& request) { return request.id == id; });
    return it == finished.end() ? nullptr : &it->result;
}

void Manager::cancel(std::int32_t id) {
    pending.erase(std::remove_if(pending.begin(), pending.end(), [&](const Request& request) { return request.id == id; }),
                  pending.end());
    finished.erase(std::remove_if(finished.begin(), finished.end(),
                                  [&](const FinishedRequest& request) { return request.id == id; }),
                   finished.end());
}

void Manager::clear() {
    pending.clear();
    finished.clear();
    history.clear();
}

} // namespace AI::EQS
