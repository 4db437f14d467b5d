// Running an environment query.
//
// A run goes through phases: phase 0 runs the generators one by one; phase k (1 .. T) applies the k-th test of
// the cost order to every item still alive; then `finish` scores, sorts and picks. `cursor` is the position
// inside the current phase, so `step` may stop between any two generators or test evaluations when its time
// budget runs out and go on from there on the next call; the clock is read after each generator and after
// every fourth evaluation, and the finishing pass always runs whole. Because the work is done in the same order
// whatever the budget, a run in slices gives the same result as one run at once.
//
// The world comes only through the environment's callbacks; an empty callback or a context that does not
// resolve makes a generator add nothing and a test give no value. Each context name is asked of the
// environment at most once per run. Settings are read from the entries' JSON at run time; a value of the wrong
// JSON type counts as absent. Random draws (the "random" test, the random pick modes) come from one xorshift32
// state seeded per run, so the seed fixes the outcome.

#include "gameplay/ai/EnvQuery.h"

#include "core/JsonNumbers.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace AI::EQS {
namespace {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr float kTwoPi = 6.28318530717958647692f;

const json& objectOf(const json& params) {
    static const json empty = json::object();
    return params.is_object() ? params : empty;
}

bool hasNumber(const json& params, const char* key) {
    const json& object = objectOf(params);
    const auto it = object.find(key);
    return it != object.end() && it->is_number();
}

double numberOr(const json& params, const char* key, double fallback) {
    const json& object = objectOf(params);
    const auto it = object.find(key);
    return it != object.end() && it->is_number() ? it->get<double>() : fallback;
}

float floatOr(const json& params, const char* key, float fallback) {
    return hasNumber(params, key) ? Json::toFloat(numberOr(params, key, 0.0)) : fallback;
}

/// An integer setting: the number clamped in double to [lowest, highest], then cut toward zero.
int clampedInt(const json& params, const char* key, int fallback, int lowest, int highest) {
    const double value = numberOr(params, key, double(fallback));
    return int(std::trunc(std::clamp(std::isnan(value) ? double(fallback) : value, double(lowest), double(highest))));
}

std::string textOr(const json& params, const char* key, const std::string& fallback) {
    const json& object = objectOf(params);
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : fallback;
}

bool boolOr(const json& params, const char* key, bool fallback) {
    const json& object = objectOf(params);
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

float cosine(glm::vec3 a, glm::vec3 b) {
    const float la = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    const float lb = std::sqrt(b.x * b.x + b.y * b.y + b.z * b.z);
    if (la <= 1e-5f || lb <= 1e-5f) {
        return 0.0f;
    }
    return (a.x * b.x + a.y * b.y + a.z * b.z) / (la * lb);
}

float distance3(const glm::vec3& a, const glm::vec3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

double elapsedMilliseconds(Clock::time_point since) {
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

} // namespace

Runner::Runner(std::shared_ptr<const Query> query, Environment environment, std::uint32_t seedValue)
    : seed(seedValue | 1u), query_(std::move(query)), environment_(std::move(environment)) {
    if (!query_) {
        finished = true;
        error = "no query";
        return;
    }
    std::vector<std::int32_t> indices(query_->tests.size());
    for (std::size_t i = 0; i < indices.size(); ++i) {
        indices[i] = std::int32_t(i);
    }
    testOrder = orderTests(std::move(indices), *query_);
    prepared_.resize(query_->tests.size());
}

std::uint32_t Runner::nextState() {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    return seed;
}

float Runner::draw() {
    return float(nextState() >> 8) * (1.0f / 16777216.0f);
}

bool Runner::resolveContext(const std::string& name, Context& out) {
    if (name.empty() || name == "querier") {
        out.positions = {environment_.querierPosition};
        out.entities = {environment_.querier};
        out.forward = environment_.querierForward;
        return true;
    }
    for (const CachedContext& cached : contextCache_) {
        if (cached.name == name) {
            out = cached.context;
            return !out.positions.empty();
        }
    }
    Context resolved;
    if (!environment_.context || !environment_.context(name, resolved) || resolved.positions.empty()) {
        resolved = Context{};
    }
    contextCache_.push_back({name, resolved});
    out = std::move(resolved);
    return !out.positions.empty();
}

void Runner::addItem(const glm::vec3& point, entt::entity entity, bool project, float reach) {
    Item item;
    item.position = point;
    item.entity = entity;
    if (project && !environment_.project(point, reach, item.position)) {
        return;
    }
    items.push_back(std::move(item));
}

void Runner::generate(const Generator& generator) {
    Context context;
    if (!resolveContext(generator.around, context)) {
        return;
    }
    const json& params = generator.params;
    const std::string& type = generator.type;
    const bool project = boolOr(params, "project", false) && bool(environment_.project);
    const float reach = hasNumber(params, "spacing") ? std::max(floatOr(params, "spacing", 2.0f), 1.0f) : 2.0f;
    for (std::size_t p = 0; p < context.positions.size(); ++p) {
        if (items.size() >= kMaxItems) {
            break;
        }
        const glm::vec3 centre = context.positions[p];
        if (type == "grid") {
            const float spacing = std::max(floatOr(params, "spacing", 2.0f), 0.25f);
            const float half = hasNumber(params, "halfSize") ? std::max(floatOr(params, "halfSize", 10.0f), 0.5f) : 10.0f;
            const int n = int(std::min(std::floor(half / spacing), 64.0f));
            items.reserve(std::min(kMaxItems, items.size() + std::size_t(2 * n + 1) * std::size_t(2 * n + 1)));
            // Items past the cap would be dropped after the generator: stop making them.
            for (int j = -n; j <= n && items.size() < kMaxItems; ++j) {
                for (int i = -n; i <= n && items.size() < kMaxItems; ++i) {
                    addItem(glm::vec3(centre.x + float(i) * spacing, centre.y, centre.z + float(j) * spacing),
                            entt::null, project, reach);
                }
            }
        } else if (type == "ring") {
            const float radius = std::max(floatOr(params, "radius", 8.0f), 0.1f);
            const float inner = hasNumber(params, "inner") ? std::clamp(floatOr(params, "inner", 0.0f), 0.0f, radius)
                                                           : radius;
            const int rings = clampedInt(params, "rings", 1, 1, 32);
            const int count = clampedInt(params, "count", 16, 1, 512);
            for (int k = 0; k < rings && items.size() < kMaxItems; ++k) {
                const float r = rings == 1 ? radius : inner + (radius - inner) * float(k) / float(rings - 1);
                const float offset = k % 2 == 1 ? 0.5f : 0.0f;
                for (int i = 0; i < count && items.size() < kMaxItems; ++i) {
                    const float angle = (float(i) + offset) * kTwoPi / float(count);
                    addItem(glm::vec3(centre.x + r * std::sin(angle), centre.y, centre.z + r * std::cos(angle)),
                            entt::null, project, reach);
                }
            }
        } else if (type == "actors") {
            if (!environment_.actors) {
                break;
            }
            std::vector<Item> found;
            environment_.actors(textOr(params, "tag", ""), centre, floatOr(params, "radius", 30.0f), found);
            for (const Item& actor : found) {
                if (environment_.querier != entt::null &&
                    entt::to_integral(actor.entity) == entt::to_integral(environment_.querier)) {
                    continue;
                }
                addItem(actor.position, actor.entity, project, reach);
            }
        } else if (type == "nav_points") {
            if (!environment_.navPoints) {
                break;
            }
            std::vector<glm::vec3> points;
            environment_.navPoints(centre, floatOr(params, "radius", 15.0f), clampedInt(params, "count", 64, 1, 2048),
                                   points);
            for (const glm::vec3& point : points) {
                addItem(point, entt::null, false, 0.0f);
            }
        } else if (type == "cover_points") {
            if (!environment_.coverPoints) {
                break;
            }
            std::vector<Item> found;
            environment_.coverPoints(centre, floatOr(params, "radius", 25.0f), found);
            items.insert(items.end(), found.begin(), found.end());
        } else if (type == "points") {
            const json& object = objectOf(params);
            const auto list = object.find("points");
            if (list != object.end() && list->is_array()) {
                for (const json& point : *list) {
                    if (point.is_array() && point.size() == 3 && point[0].is_number() && point[1].is_number() &&
                        point[2].is_number()) {
                        addItem(glm::vec3(Json::toFloat(point[0].get<double>()), Json::toFloat(point[1].get<double>()),
                                          Json::toFloat(point[2].get<double>())),
                                entt::null, project, reach);
                    }
                }
            }
            break; // once, not per position
        }
    }
    if (items.size() > kMaxItems) {
        items.resize(kMaxItems);
    }
}

struct Runner::PreparedTest {
    enum Kind { Distance, Dot, Trace, PathLength, Reachable, Tag, Lua, Random, Unknown };
    Kind kind = Unknown;
    bool resolved = false; ///< the test's context resolved (and, for "dot", its "to:" context)
    Context context;
    glm::vec3 axis{0.0f};  ///< "dot": the direction compared against
    bool flat = true;      ///< "dot": y components zeroed
    int distanceMode = 0;  ///< 0 3-D, 1 "2d", 2 "height"
    glm::vec3 raise{0.0f}, itemRaise{0.0f}; ///< "trace": heights above the positions
    std::string text;      ///< "tag": the tag; "lua": the function
    bool yesNo = false;    ///< the value reads as yes or no
    bool want = true;
    bool hasMin = false, hasMax = false;
    double min = 0.0, max = 0.0;
};

const Runner::PreparedTest& Runner::prepare(const Test& test, std::int32_t index) {
    std::shared_ptr<PreparedTest>& slot = prepared_[std::size_t(index)];
    if (slot) {
        return *slot;
    }
    slot = std::make_shared<PreparedTest>();
    PreparedTest& p = *slot;
    const json& params = test.params;
    const std::string& type = test.type;
    p.yesNo = isYesNoTest(type);
    p.want = boolOr(params, "want", true);
    p.hasMin = hasNumber(params, "min");
    p.hasMax = hasNumber(params, "max");
    p.min = numberOr(params, "min", 0.0);
    p.max = numberOr(params, "max", 0.0);
    // Contexts resolve here in the order a first evaluation would ask for them, each name once per run.
    if (type == "distance") {
        p.kind = PreparedTest::Distance;
        p.resolved = resolveContext(textOr(params, "to", "querier"), p.context);
        const std::string mode = textOr(params, "mode", "3d");
        p.distanceMode = mode == "2d" ? 1 : mode == "height" ? 2 : 0;
    } else if (type == "dot") {
        p.kind = PreparedTest::Dot;
        p.resolved = resolveContext(textOr(params, "from", "querier"), p.context);
        if (p.resolved) {
            p.axis = p.context.forward;
            const std::string along = textOr(params, "a", "forward");
            if (along.compare(0, 3, "to:") == 0) {
                Context target;
                p.resolved = resolveContext(along.substr(3), target);
                if (p.resolved) {
                    p.axis = target.positions.front() - p.context.positions.front();
                }
            }
            p.flat = boolOr(params, "2d", true);
            if (p.flat) {
                p.axis.y = 0.0f;
            }
        }
    } else if (type == "trace") {
        p.kind = PreparedTest::Trace;
        p.resolved = environment_.trace && resolveContext(textOr(params, "from", "querier"), p.context);
        p.raise = glm::vec3(0.0f, floatOr(params, "height", 1.6f), 0.0f);
        p.itemRaise = glm::vec3(0.0f, floatOr(params, "itemHeight", 1.0f), 0.0f);
    } else if (type == "path_length" || type == "reachable") {
        p.kind = type == "reachable" ? PreparedTest::Reachable : PreparedTest::PathLength;
        p.resolved = environment_.pathLength && resolveContext(textOr(params, "from", "querier"), p.context);
    } else if (type == "tag") {
        p.kind = PreparedTest::Tag;
        p.text = textOr(params, "tag", "");
    } else if (type == "lua") {
        p.kind = PreparedTest::Lua;
        p.text = textOr(params, "function", "");
    } else if (type == "random") {
        p.kind = PreparedTest::Random;
    }
    return p;
}

void Runner::evaluate(const Test& test, std::size_t itemIndex, std::int32_t index) {
    const PreparedTest& p = prepare(test, index);
    Item& item = items[itemIndex];
    bool hasValue = false;
    float value = 0.0f;
    switch (p.kind) {
    case PreparedTest::Distance:
        if (p.resolved) {
            hasValue = true;
            value = std::numeric_limits<float>::max();
            for (const glm::vec3& at : p.context.positions) {
                float d;
                if (p.distanceMode == 1) {
                    const float dx = item.position.x - at.x, dz = item.position.z - at.z;
                    d = std::sqrt(dx * dx + dz * dz);
                } else if (p.distanceMode == 2) {
                    d = item.position.y - at.y;
                } else {
                    d = distance3(item.position, at);
                }
                value = std::min(value, d);
            }
        }
        break;
    case PreparedTest::Dot:
        if (p.resolved) {
            glm::vec3 b = item.position - p.context.positions.front();
            if (p.flat) {
                b.y = 0.0f;
            }
            hasValue = true;
            value = cosine(p.axis, b);
        }
        break;
    case PreparedTest::Trace:
        if (p.resolved) {
            hasValue = true;
            const glm::vec3 to = item.position + p.itemRaise;
            for (const glm::vec3& at : p.context.positions) {
                if (environment_.trace(at + p.raise, to)) {
                    value = 1.0f;
                    break;
                }
            }
        }
        break;
    case PreparedTest::PathLength: {
        float length = 0.0f;
        if (p.resolved && environment_.pathLength(p.context.positions.front(), item.position, length)) {
            hasValue = true;
            value = length;
        }
        break;
    }
    case PreparedTest::Reachable:
        if (p.resolved) {
            float length = 0.0f;
            hasValue = true;
            value = environment_.pathLength(p.context.positions.front(), item.position, length) ? 1.0f : 0.0f;
        }
        break;
    case PreparedTest::Tag:
        hasValue = true;
        value = item.entity != entt::null && environment_.hasTag && environment_.hasTag(item.entity, p.text) ? 1.0f
                                                                                                            : 0.0f;
        break;
    case PreparedTest::Lua: {
        float result = 0.0f;
        if (environment_.luaTest && environment_.luaTest(p.text, item, result)) {
            hasValue = true;
            value = result;
        }
        break;
    }
    case PreparedTest::Random:
        hasValue = true;
        value = draw();
        break;
    case PreparedTest::Unknown:
        break;
    }
    values_[itemIndex * query_->tests.size() + std::size_t(index)] =
        hasValue ? value : std::numeric_limits<float>::quiet_NaN();
    if (test.purpose == Purpose::Score) {
        return;
    }
    bool keep = hasValue;
    if (keep && p.yesNo) {
        keep = (value > 0.5f) == p.want;
    } else if (keep) {
        keep = !(p.hasMin && p.min > double(value)) && !(p.hasMax && double(value) > p.max);
    }
    if (!keep) {
        item.alive = false;
        item.filteredBy = index;
    }
}

void Runner::finish() {
    const std::size_t testCount = query_->tests.size();
    values_.resize(items.size() * testCount, 0.0f);
    auto valueOf = [&](std::size_t item, std::int32_t index) { return values_[item * testCount + std::size_t(index)]; };
    std::vector<double> totals(items.size(), 0.0);
    for (const std::int32_t index : testOrder) {
        const Test& test = query_->tests[std::size_t(index)];
        if (test.purpose == Purpose::Filter || test.weight == 0.0f) {
            continue;
        }
        float lo = std::numeric_limits<float>::max(), hi = -std::numeric_limits<float>::max();
        for (std::size_t i = 0; i < items.size(); ++i) {
            const float v = valueOf(i, index);
            if (items[i].alive && !std::isnan(v)) {
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
        }
        lo = floatOr(test.params, "clampMin", lo);
        hi = floatOr(test.params, "clampMax", hi);
        const bool yesNo = isYesNoTest(test.type);
        const bool want = boolOr(test.params, "want", true);
        enum { Linear, Inverse, Square, Root, Constant } curve = Linear;
        if (test.curve == "inverse") {
            curve = Inverse;
        } else if (test.curve == "square") {
            curve = Square;
        } else if (test.curve == "sqrt") {
            curve = Root;
        } else if (test.curve == "constant") {
            curve = Constant;
        }
        for (std::size_t i = 0; i < items.size(); ++i) {
            const float v = valueOf(i, index);
            if (!items[i].alive || std::isnan(v)) {
                continue;
            }
            double g;
            if (yesNo) {
                g = (v > 0.5f) == want ? 1.0 : 0.0;
            } else if (lo >= hi) {
                g = 1.0;
            } else {
                g = (double(v) - double(lo)) / (double(hi) - double(lo));
                g = std::isnan(g) ? 0.0 : std::clamp(g, 0.0, 1.0);
            }
            switch (curve) {
            case Inverse:
                g = 1.0 - g;
                break;
            case Square:
                g = g * g;
                break;
            case Root:
                g = std::sqrt(g);
                break;
            case Constant:
                g = g > 0.0 ? 1.0 : 0.0;
                break;
            case Linear:
                break;
            }
            totals[i] += test.weight >= 0.0f ? double(test.weight) * g : double(-test.weight) * (1.0 - g);
        }
    }
    double lo = std::numeric_limits<double>::max(), hi = -std::numeric_limits<double>::max();
    std::size_t alive = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].alive) {
            lo = std::min(lo, totals[i]);
            hi = std::max(hi, totals[i]);
            ++alive;
        }
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        items[i].score = !items[i].alive ? 0.0f : lo < hi ? float((totals[i] - lo) / (hi - lo)) : 1.0f;
        items[i].values.assign(values_.begin() + std::ptrdiff_t(i * testCount),
                               values_.begin() + std::ptrdiff_t((i + 1) * testCount));
    }
    std::vector<float>().swap(values_);
    rankItems(items);
    found = alive > 0;
    if (found) {
        std::size_t pick = 0;
        const std::string& mode = query_->mode;
        if (mode == "random_top_5" || mode == "random_top_25") {
            const float fraction = mode == "random_top_5" ? 0.05f : 0.25f;
            const auto k = std::max<std::uint32_t>(1u, std::uint32_t(std::ceil(float(alive) * fraction)));
            pick = nextState() % k;
        }
        bestIndex = std::int32_t(pick);
        bestPosition = items[pick].position;
        bestEntity = items[pick].entity;
        bestScore = items[pick].score;
    }
    finished = true;
}

bool Runner::step(double budgetMilliseconds) {
    if (finished) {
        return true;
    }
    ++steps;
    const Clock::time_point start = Clock::now();
    const bool limited = budgetMilliseconds > 0.0;
    const auto phases = std::int32_t(testOrder.size()) + 1;
    std::uint64_t work = 0;
    bool outOfTime = false;
    while (!outOfTime && phase < phases) {
        if (phase == 0) {
            if (cursor >= query_->generators.size()) {
                phase = 1;
                cursor = 0;
                continue;
            }
            generate(query_->generators[std::size_t(cursor++)]);
            if (cursor >= query_->generators.size()) {
                values_.assign(items.size() * query_->tests.size(), 0.0f); // the items are final now
            }
            ++work;
            outOfTime = limited && elapsedMilliseconds(start) >= budgetMilliseconds;
            continue;
        }
        if (cursor >= items.size()) {
            ++phase;
            cursor = 0;
            continue;
        }
        const auto item = std::size_t(cursor++);
        if (!items[item].alive) {
            continue;
        }
        const std::int32_t index = testOrder[std::size_t(phase - 1)];
        evaluate(query_->tests[std::size_t(index)], item, index);
        ++work;
        outOfTime = limited && work % 4 == 0 && elapsedMilliseconds(start) >= budgetMilliseconds;
    }
    if (phase >= phases) {
        finish();
    }
    milliseconds += elapsedMilliseconds(start);
    return finished;
}

Result Runner::result() const {
    return static_cast<const Result&>(*this);
}

Result Runner::takeResult() {
    Result result = std::move(static_cast<Result&>(*this));
    items.clear();
    return result;
}

Result runQuery(std::shared_ptr<const Query> query, const Environment& environment, std::uint32_t seed) {
    Runner runner(std::move(query), environment, seed);
    runner.step(0.0);
    return runner.takeResult();
}

} // namespace AI::EQS
