// Fuzzes environment query files (".keqs"): the input is the whole text of a file. What reads is written and
// read back to the same document, then run against an environment whose every callback answers, once at once
// and once in slices with the same seed, which must agree.

#include "core/JsonParse.h"
#include "gameplay/ai/EnvQuery.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace {

AI::EQS::Environment environment() {
    AI::EQS::Environment env;
    env.querierPosition = glm::vec3(1, 0, 2);
    env.querier = entt::entity(3);
    env.context = [](const std::string& name, AI::EQS::Context& out) {
        if (name.empty() || name.size() > 8) {
            return false;
        }
        for (std::size_t i = 0; i < name.size(); ++i) {
            out.positions.push_back(glm::vec3(float(name[i] % 17), 0, float(i)));
        }
        return true;
    };
    env.trace = [](const glm::vec3& a, const glm::vec3& b) { return a.x + b.z > 3.0f; };
    env.pathLength = [](const glm::vec3& a, const glm::vec3& b, float& length) {
        length = std::fabs(a.x - b.x) + std::fabs(a.z - b.z);
        return length < 20.0f;
    };
    env.project = [](const glm::vec3& point, float reach, glm::vec3& out) {
        out = point + glm::vec3(0, reach, 0);
        return int(point.x) % 3 != 0;
    };
    env.navPoints = [](const glm::vec3& centre, float, int count, std::vector<glm::vec3>& out) {
        for (int i = 0; i < count && i < 100; ++i) {
            out.push_back(centre + glm::vec3(float(i), 0, 0));
        }
    };
    env.actors = [](const std::string&, const glm::vec3& centre, float, std::vector<AI::EQS::Item>& out) {
        for (std::uint32_t i = 0; i < 6; ++i) {
            AI::EQS::Item item;
            item.position = centre + glm::vec3(0, 0, float(i));
            item.entity = entt::entity(i);
            out.push_back(item);
        }
    };
    env.coverPoints = [](const glm::vec3& centre, float, std::vector<AI::EQS::Item>& out) {
        out.resize(out.size() + 5000);
        out.back().position = centre;
    };
    env.hasTag = [](entt::entity entity, const std::string& tag) { return tag.size() == (std::uint32_t(entity) & 7); };
    env.luaTest = [](const std::string&, const AI::EQS::Item& item, float& value) {
        value = item.position.x > 4.0f ? std::numeric_limits<float>::infinity() : item.position.z;
        return item.position.y >= 0.0f;
    };
    return env;
}

bool same(const AI::EQS::Result& a, const AI::EQS::Result& b) {
    if (a.items.size() != b.items.size() || a.bestIndex != b.bestIndex || a.found != b.found) {
        return false;
    }
    for (std::size_t i = 0; i < a.items.size(); ++i) {
        if (a.items[i].position != b.items[i].position || a.items[i].alive != b.items[i].alive ||
            !(a.items[i].score == b.items[i].score)) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    nlohmann::json document;
    std::string error;
    if (!Json::parse(text, document, error)) {
        return 0;
    }
    auto query = std::make_shared<AI::EQS::Query>();
    if (!query->parse(document, &error)) {
        if (error.empty()) {
            std::abort();
        }
        return 0;
    }
    const nlohmann::json written = query->toJson();
    AI::EQS::Query again;
    if (!again.parse(written, &error) || again.toJson() != written) {
        std::abort();
    }
    const AI::EQS::Result once = AI::EQS::runQuery(query, environment(), 12345);
    AI::EQS::Runner runner(query, environment(), 12345);
    for (int i = 0; i < 100000 && !runner.step(0.001); ++i) {
    }
    if (!runner.finished) {
        runner.step(0.0);
    }
    for (const AI::EQS::Item& item : once.items) {
        if (std::isnan(item.score) || item.score < 0.0f || item.score > 1.0f) {
            std::abort();
        }
    }
    if (once.items.size() > AI::EQS::kMaxItems || !same(once, runner.result())) {
        std::abort();
    }
    return 0;
}
