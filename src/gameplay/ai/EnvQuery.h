#pragma once
/// Environment queries: questions an AI agent asks of the world ("where should
/// I stand?", "which actor do I go for?"). Generators make candidate items
/// around named contexts, tests filter and score them, and a mode picks the
/// answer. A query is an asset (".keqs" JSON files, cached by path); a run
/// (`AI::EQS::Runner`) evaluates one against an `AI::EQS::Environment`, the
/// record through which the game lends the world (positions, traces, paths,
/// actors), either at once (`runQuery`) or in time slices.
///
/// Main thread only; the cache and the runs keep no locks. Callbacks run
/// synchronously inside a run's `step`. The same query, environment and seed
/// give the same result.

#include "ecs/Entity.h"

#include <glm/vec3.hpp>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace AI::EQS {

/// What a test's result is used for.
enum class Purpose : std::uint8_t { Score = 0, Filter = 1, Both = 2 };

struct Generator {
    std::string type = "grid";       ///< grid, ring, actors, nav_points, cover_points, points
    std::string around = "querier";  ///< the context the generator works around
    nlohmann::json params = nlohmann::json::object(); ///< the whole entry as read
};

struct Test {
    std::string type = "distance"; ///< distance, dot, trace, path_length, reachable, tag, lua, random
    Purpose purpose = Purpose::Score;
    float weight = 1.0f;           ///< a negative weight prefers low values
    std::string curve = "linear";  ///< linear, inverse, square, sqrt, constant
    nlohmann::json params = nlohmann::json::object(); ///< the whole entry as read
};

/// An environment query asset.
class Query {
public:
    std::string path; ///< the file read by `load`; empty for a query made in memory
    std::string name;
    std::vector<Generator> generators;
    std::vector<Test> tests;
    std::string mode = "best"; ///< best, random_top_5, random_top_25, all

    /// Replaces the content from the document; false with the first problem's message in `error`.
    bool parse(const nlohmann::json& document, std::string* error = nullptr);
    nlohmann::json toJson() const;
    /// Writes `toJson` (indent 2, UTF-8, one final line feed) through Files::writeSafely.
    bool save(const std::string& file, std::string* error = nullptr) const;
    /// Reads the file, sets `path` and parses.
    bool load(const std::string& file, std::string* error = nullptr);
};

/// The cached query of a path (compared as given), read again when its file stamp changes; null when it cannot
/// be read (logged once per change of the file).
std::shared_ptr<Query> query(const std::string& path);
/// The document of the built-in example query.
nlohmann::json exampleQuery();

/// Cost class of a test kind (0 cheap .. 3 expensive); unknown kinds cost 3.
int testCost(const std::string& kind);
/// True for the kinds whose raw value reads as yes or no ("trace", "reachable", "tag").
bool isYesNoTest(const std::string& kind);
/// "score", "filter" or "both"; "score" for a value above 2.
const char* purposeName(int purpose);
/// The test indices stably sorted by the cost of each test's kind.
std::vector<std::int32_t> orderTests(std::vector<std::int32_t> indices, const Query& query);

/// One candidate of a run.
struct Item {
    glm::vec3 position{0.0f};
    entt::entity entity = entt::null; ///< the actor it stands for, when any
    float score = 0.0f;               ///< final score in [0, 1]
    bool alive = true;                ///< false once a filtering test rejected it
    std::int32_t filteredBy = -1;     ///< the rejecting test's index in the query
    std::vector<float> values;        ///< raw value per test (by query index); NaN where there was none;
                                      ///< filled when the run finishes
};

/// Valid items first, those by score, highest first; a stable sort.
void rankItems(std::vector<Item>& items);

/// What a context name stands for.
struct Context {
    std::vector<glm::vec3> positions;
    std::vector<entt::entity> entities;
    glm::vec3 forward{0.0f, 0.0f, 1.0f};
};

/// The querier and the world's answers; every callback may be empty.
struct Environment {
    glm::vec3 querierPosition{0.0f};
    glm::vec3 querierForward{0.0f, 0.0f, 1.0f};
    entt::entity querier = entt::null;

    std::function<bool(const std::string& name, Context& out)> context;
    std::function<bool(const glm::vec3& from, const glm::vec3& to)> trace;
    std::function<bool(const glm::vec3& from, const glm::vec3& to, float& length)> pathLength;
    std::function<bool(const glm::vec3& point, float reach, glm::vec3& out)> project;
    std::function<void(const glm::vec3& centre, float radius, int count, std::vector<glm::vec3>& out)> navPoints;
    std::function<void(const std::string& tag, const glm::vec3& centre, float radius, std::vector<Item>& out)>
        actors;
    std::function<void(const glm::vec3& centre, float radius, std::vector<Item>& out)> coverPoints;
    std::function<bool(entt::entity entity, const std::string& tag)> hasTag;
    std::function<bool(const std::string& function, const Item& item, float& value)> luaTest;
};

/// A finished run's answer.
struct Result {
    bool finished = false;
    bool found = false;
    std::vector<Item> items; ///< sorted, filtered ones included
    std::int32_t bestIndex = -1;
    glm::vec3 bestPosition{0.0f};
    entt::entity bestEntity = entt::null;
    float bestScore = 0.0f;
    double milliseconds = 0.0;
    std::int32_t steps = 0;
    std::string error;
};

/// Most items a run keeps.
constexpr std::size_t kMaxItems = 4096;

/// One run of a query: generation, then one phase per test (cheapest first), then scoring and the pick. The
/// run's answer so far is the Result it is made of.
class Runner : public Result {
public:
    Runner(std::shared_ptr<const Query> query, Environment environment, std::uint32_t seed);

    /// Advances the run within `budgetMilliseconds` (zero or less: no limit); returns `finished`.
    bool step(double budgetMilliseconds);
    Result result() const;

    std::vector<std::int32_t> testOrder;
    std::int32_t phase = 0;
    std::uint64_t cursor = 0;
    std::uint32_t seed = 1;

    bool resolveContext(const std::string& name, Context& out);
    void generate(const Generator& generator);
    /// Applies the test (the query's test number `index`) to the item at `item` in `items`.
    void evaluate(const Test& test, std::size_t item, std::int32_t index);
    void finish();
    /// The result with the items moved out (the runner keeps no items afterwards).
    Result takeResult();

private:
    struct CachedContext {
        std::string name;
        Context context;
    };
    /// A test's settings, read from its JSON and its contexts resolved once, at its first evaluation.
    struct PreparedTest;

    float draw();
    std::uint32_t nextState();
    void addItem(const glm::vec3& point, entt::entity entity, bool project, float reach);
    const PreparedTest& prepare(const Test& test, std::int32_t index);

    std::shared_ptr<const Query> query_;
    Environment environment_;
    std::vector<CachedContext> contextCache_;
    std::vector<std::shared_ptr<PreparedTest>> prepared_; ///< by test index; null until first evaluated
    /// Raw values while the run goes, item-major (item * tests + test); moved into the items when it finishes.
    std::vector<float> values_;
};

/// Runs the query to the end at once.
Result runQuery(std::shared_ptr<const Query> query, const Environment& environment, std::uint32_t seed);

} // namespace AI::EQS
