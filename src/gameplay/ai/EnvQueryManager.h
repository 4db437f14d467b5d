#pragma once
/// The per-world runner of environment queries: agents queue queries and get
/// a request id; the AI host ticks the manager once per frame with a budget
/// in milliseconds, which the manager spends on the queued runs one after
/// another, in request order (runs are never interleaved). Finished runs go
/// to their completion callbacks and stay collectable by id (the newest 256),
/// with a short history (the newest 32) for display.
///
/// Ids count 1, 2, 3, ... per manager and are never reused, not even after
/// `clear`. Main thread only; callbacks run inside `tick`.

#include "gameplay/ai/EnvQuery.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace AI::EQS {

class Manager {
public:
    static constexpr std::size_t kMaxFinished = 256;
    static constexpr std::size_t kMaxHistory = 32;

    struct Request {
        std::int32_t id = 0;
        std::unique_ptr<Runner> run;
        std::function<void(const Result&)> onDone;
        std::string name; ///< the query's name, else its file's stem; "?" without a query
    };

    struct FinishedRequest {
        std::int32_t id = 0;
        Result result;
    };

    struct HistoryEntry {
        std::string name;
        std::int32_t items = 0;
        std::int32_t alive = 0;
        std::int32_t steps = 0;
        double milliseconds = 0.0;
        bool found = false;
    };

    std::vector<Request> pending;
    std::vector<FinishedRequest> finished;
    std::vector<HistoryEntry> history;
    std::int32_t nextId = 1;
    std::int32_t finishedCount = 0;
    double lastTickMilliseconds = 0.0;

    /// Queues a run of the query (null allowed: it finishes with "no query"); returns its id.
    std::int32_t request(std::shared_ptr<Query> query, Environment environment,
                         std::function<void(const Result&)> onDone = {});
    /// Spends about `budgetMilliseconds` (zero or less: no limit) on the pending runs; returns the time taken.
    double tick(double budgetMilliseconds);

    bool isPending(std::int32_t id) const;
    /// Moves a finished result out into `result` and forgets it; false (and `result` untouched) when none.
    bool takeResult(std::int32_t id, Result& result);
    /// The finished result of the id, left in place; null when none. Valid until the manager changes.
    const Result* findResult(std::int32_t id) const;
    std::size_t pendingCount() const { return pending.size(); }
    /// Drops the id's pending runs (callbacks not called) and finished results.
    void cancel(std::int32_t id);
    /// Empties pending, finished and history; ids go on.
    void clear();
};

} // namespace AI::EQS
