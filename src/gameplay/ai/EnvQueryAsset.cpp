// The environment query asset: the ".keqs" file read into `AI::EQS::Query` with its exact messages, written
// back with defaults dropped, cached by path, and the vocabulary of test kinds, purposes and the two orders a
// run relies on (tests cheapest first, items valid and best first).
//
// Generators and tests keep their whole JSON entries as `params`: the keys this reader does not model (a
// generator's radius, a test's "to") are read from there by the run and written back unchanged. Texts this
// reader takes ("name", "mode", a generator's "type" and "around", a test's "type", "purpose", "curve", "tag"
// and "function") are checked to be texts first, so a document of the wrong shape fails with a message
// instead of a type error.

#include "gameplay/ai/EnvQuery.h"
#include "gameplay/ai/FileStamps.h"

#include "core/Files.h"
#include "core/JsonFile.h"
#include "core/JsonNumbers.h"
#include "core/JsonParse.h"
#include "core/Log.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>

namespace AI::EQS {
namespace {

using json = nlohmann::json;

const std::vector<std::string> kModes{"best", "random_top_5", "random_top_25", "all"};
const std::vector<std::string> kGenerators{"grid", "ring", "actors", "nav_points", "cover_points", "points"};
const std::vector<std::string> kTests{"distance", "dot",  "trace", "path_length",
                                      "reachable", "tag", "lua",   "random"};
const std::vector<std::string> kPurposes{"score", "filter", "both"};
const std::vector<std::string> kCurves{"linear", "inverse", "square", "sqrt", "constant"};

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) {
        text += (text.empty() ? "" : ", ") + word;
    }
    return text;
}

bool oneOf(const std::vector<std::string>& words, const std::string& word) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

bool fail(std::string* error, const std::string& message) {
    if (error) {
        *error = message;
    }
    return false;
}

/// A text key with its default; false when present and not text.
bool textOf(const json& object, const char* key, std::string& out, const char* fallback) {
    const auto it = object.find(key);
    if (it == object.end()) {
        out = fallback;
        return true;
    }
    if (!it->is_string()) {
        return false;
    }
    out = it->get<std::string>();
    return true;
}

/// An entry's "type" with its default: text, and one of `words`.
bool readKind(const json& entry, const std::string& what, const char* fallback, const std::vector<std::string>& words,
              std::string& out, std::string* error) {
    if (!textOf(entry, "type", out, fallback)) {
        return fail(error, what + ": \"type\" must be text");
    }
    if (!oneOf(words, out)) {
        return fail(error, "unknown " + what + " \"" + out + "\" (" + joined(words) + ")");
    }
    return true;
}

bool parseGenerator(const json& entry, std::vector<Generator>& generators, std::string* error) {
    if (!entry.is_object()) {
        return fail(error, "a generator must be an object");
    }
    Generator generator;
    if (!readKind(entry, "generator", "grid", kGenerators, generator.type, error)) {
        return false;
    }
    if (!textOf(entry, "around", generator.around, "querier")) {
        return fail(error, "generator " + generator.type + ": \"around\" must be text");
    }
    for (const char* key : {"radius", "halfSize", "spacing", "inner", "count", "rings"}) {
        if (const auto it = entry.find(key); it != entry.end() && !it->is_number()) {
            return fail(error, "generator " + generator.type + ": \"" + key + "\" must be a number");
        }
    }
    if (generator.type == "points") {
        const auto points = entry.find("points");
        if (points == entry.end() || !points->is_array()) {
            return fail(error, "generator points: \"points\" must be a list of [x, y, z]");
        }
    }
    generator.params = entry;
    generators.push_back(std::move(generator));
    return true;
}

bool parseTest(const json& entry, std::vector<Test>& tests, std::string* error) {
    if (!entry.is_object()) {
        return fail(error, "a test must be an object");
    }
    Test test;
    if (!readKind(entry, "test", "distance", kTests, test.type, error)) {
        return false;
    }
    const std::string context = "test " + test.type + ": ";
    std::string purpose;
    if (!textOf(entry, "purpose", purpose, "score")) {
        return fail(error, context + "\"purpose\" must be text");
    }
    if (!oneOf(kPurposes, purpose)) {
        return fail(error, context + "unknown purpose \"" + purpose + "\" (" + joined(kPurposes) + ")");
    }
    test.purpose = purpose == "filter" ? Purpose::Filter : purpose == "both" ? Purpose::Both : Purpose::Score;
    for (const char* key : {"weight", "min", "max"}) {
        if (const auto it = entry.find(key); it != entry.end() && !it->is_number()) {
            return fail(error, context + "\"" + key + "\" must be a number");
        }
    }
    if (const auto it = entry.find("weight"); it != entry.end()) {
        test.weight = Json::toFloat(it->get<double>());
    }
    if (!textOf(entry, "curve", test.curve, "linear")) {
        return fail(error, context + "\"curve\" must be text");
    }
    if (!oneOf(kCurves, test.curve)) {
        return fail(error, context + "unknown curve \"" + test.curve + "\" (" + joined(kCurves) + ")");
    }
    std::string required;
    if (test.type == "tag") {
        if (!textOf(entry, "tag", required, "")) {
            return fail(error, context + "\"tag\" must be text");
        }
        if (required.empty()) {
            return fail(error, "test tag needs a \"tag\"");
        }
    }
    if (test.type == "lua") {
        if (!textOf(entry, "function", required, "")) {
            return fail(error, context + "\"function\" must be text");
        }
        if (required.empty()) {
            return fail(error, "test lua needs a \"function\"");
        }
    }
    test.params = entry;
    tests.push_back(std::move(test));
    return true;
}


} // namespace

bool Query::parse(const json& document, std::string* error) {
    generators.clear();
    tests.clear();
    if (!document.is_object()) {
        return fail(error, "a query must be a JSON object");
    }
    if (const auto it = document.find("type"); it != document.end() && !(it->is_string() && *it == "EnvQuery")) {
        return fail(error, "\"type\" must be \"EnvQuery\"");
    }
    if (!textOf(document, "name", name, "")) {
        return fail(error, "\"name\" must be text");
    }
    if (!textOf(document, "mode", mode, "best")) {
        return fail(error, "\"mode\" must be text");
    }
    if (!oneOf(kModes, mode)) {
        return fail(error, "unknown mode \"" + mode + "\" (" + joined(kModes) + ")");
    }
    const auto list = document.find("generators");
    if (list == document.end() || !list->is_array() || list->empty()) {
        return fail(error, "a query needs \"generators\" (a list)");
    }
    for (const json& entry : *list) {
        if (!parseGenerator(entry, generators, error)) {
            return false;
        }
    }
    const auto testList = document.find("tests");
    if (testList == document.end()) {
        return true;
    }
    if (!testList->is_array()) {
        return fail(error, "\"tests\" must be a list");
    }
    for (const json& entry : *testList) {
        if (!parseTest(entry, tests, error)) {
            return false;
        }
    }
    return true;
}

json Query::toJson() const {
    json document = {{"type", "EnvQuery"}, {"version", 1}, {"mode", mode}};
    if (!name.empty()) {
        document["name"] = name;
    }
    json generatorList = json::array();
    for (const Generator& generator : generators) {
        json entry = generator.params.is_object() ? generator.params : json::object();
        entry["type"] = generator.type;
        if (generator.around == "querier") {
            entry.erase("around");
        } else {
            entry["around"] = generator.around;
        }
        generatorList.push_back(std::move(entry));
    }
    document["generators"] = std::move(generatorList);
    json testList = json::array();
    for (const Test& test : tests) {
        json entry = test.params.is_object() ? test.params : json::object();
        entry["type"] = test.type;
        if (test.purpose == Purpose::Score) {
            entry.erase("purpose");
        } else {
            entry["purpose"] = purposeName(int(test.purpose));
        }
        if (test.weight == 1.0f) {
            entry.erase("weight");
        } else {
            entry["weight"] = double(test.weight);
        }
        if (test.curve == "linear") {
            entry.erase("curve");
        } else {
            entry["curve"] = test.curve;
        }
        testList.push_back(std::move(entry));
    }
    document["tests"] = std::move(testList);
    return document;
}

bool Query::save(const std::string& file, std::string* error) const {
    return Json::writeFile(file, toJson(), error);
}

bool Query::load(const std::string& file, std::string* error) {
    json document;
    std::string message;
    if (!Json::readFile(file, document, message)) {
        return fail(error, message);
    }
    path = file;
    return parse(document, error);
}

std::shared_ptr<Query> query(const std::string& path) {
    struct Entry {
        std::shared_ptr<Query> query;
        Files::FileStamp stamp;
    };
    static std::map<std::string, Entry> cache;
    const Files::FileStamp stamp = Files::stamp(path);
    if (const auto it = cache.find(path); it != cache.end() && sameFileState(it->second.stamp, stamp)) {
        return it->second.query;
    }
    auto loaded = std::make_shared<Query>();
    std::string error;
    if (!loaded->load(path, &error)) {
        Log::print(2, "LogGame", "Environment query %s: %s", path.c_str(), error.c_str());
        loaded = nullptr;
    }
    cache[path] = Entry{loaded, stamp};
    return loaded;
}

json exampleQuery() {
    return {
        {"type", "EnvQuery"},
        {"version", 1},
        {"mode", "best"},
        {"generators", json::array({{{"type", "ring"},
                                     {"radius", 10},
                                     {"inner", 3},
                                     {"rings", 3},
                                     {"count", 16},
                                     {"project", true}}})},
        {"tests", json::array({{{"type", "reachable"}, {"purpose", "filter"}},
                               {{"type", "distance"}, {"to", "querier"}, {"weight", -1.0}},
                               {{"type", "dot"}, {"a", "forward"}, {"weight", 0.5}}})},
    };
}

int testCost(const std::string& kind) {
    if (kind == "distance" || kind == "dot" || kind == "tag" || kind == "random") {
        return 0;
    }
    if (kind == "lua") {
        return 1;
    }
    if (kind == "trace") {
        return 2;
    }
    return 3;
}

bool isYesNoTest(const std::string& kind) {
    return kind == "trace" || kind == "reachable" || kind == "tag";
}

const char* purposeName(int purpose) {
    return purpose == 1 ? "filter" : purpose == 2 ? "both" : "score";
}

std::vector<std::int32_t> orderTests(std::vector<std::int32_t> indices, const Query& query) {
    auto cost = [&](std::int32_t index) {
        return index >= 0 && std::size_t(index) < query.tests.size() ? testCost(query.tests[std::size_t(index)].type)
                                                                       : 3;
    };
    std::stable_sort(indices.begin(), indices.end(),
                     [&](std::int32_t a, std::int32_t b) { return cost(a) < cost(b); });
    return indices;
}

namespace {

//  63        46 45                          13 12           0
//  +-----------+------------------------------+--------------+
//  |   zero    | alive (1) + ordered score (32) | 8191 - index |
//  +-----------+------------------------------+--------------+
constexpr std::uint64_t kIndexBits = 13;
constexpr std::uint64_t kIndexMask = (std::uint64_t(1) << kIndexBits) - 1;
static_assert(kIndexBits + 33 <= 64 && kIndexMask + 1 >= kMaxItems);

} // namespace

void rankItems(std::vector<Item>& items) {
    // One 64-bit key per item, compared as a whole: the alive flag above the score's bits turned into an
    // unsigned order (negative scores below positive ones; NaN gets a fixed place instead of breaking the
    // sort). The keys are sorted and the items then moved once into their places.
    struct Key {
        std::uint64_t rank;
        std::uint32_t index;
    };
    std::vector<Key> keys(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const float score = items[i].score == 0.0f ? 0.0f : items[i].score; // -0 ranks as 0
        std::uint32_t bits;
        std::memcpy(&bits, &score, sizeof bits);
        bits = (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
        keys[i] = {(std::uint64_t(items[i].alive) << 32) | bits, std::uint32_t(i)};
        if (!items[i].alive) {
            keys[i].rank = 0; // filtered items keep their order whatever their scores
        }
    }
    if (items.size() <= kIndexMask + 1) {
        // The generation order joins the key below the rank, so every key is distinct and a plain sort of
        // one integer per item gives the stable order.
        std::vector<std::uint64_t> packed(keys.size());
        for (std::size_t i = 0; i < keys.size(); ++i) {
            packed[i] = (keys[i].rank << kIndexBits) | (kIndexMask - keys[i].index);
        }
        std::sort(packed.begin(), packed.end(), std::greater<>());
        for (std::size_t i = 0; i < keys.size(); ++i) {
            keys[i].index = std::uint32_t(kIndexMask - (packed[i] & kIndexMask));
        }
    } else {
        std::stable_sort(keys.begin(), keys.end(), [](const Key& x, const Key& y) { return x.rank > y.rank; });
    }
    // Put each item in its place by following the permutation's cycles (no second list of items).
    std::vector<std::uint32_t> source(items.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        source[i] = keys[i].index; // the item that belongs at i
    }
    for (std::size_t start = 0; start < source.size(); ++start) {
        if (source[start] == start) {
            continue;
        }
        Item held = std::move(items[start]);
        std::size_t at = start;
        while (source[at] != start) {
            const std::size_t from = source[at];
            items[at] = std::move(items[from]);
            source[at] = std::uint32_t(at);
            at = from;
        }
        items[at] = std::move(held);
        source[at] = std::uint32_t(at);
    }
}

} // namespace AI::EQS
