// The record of a self-testing level's results. Logging happens after the mutex is released, so a log sink that
// reads the record cannot deadlock.

#include "script/TestRun.h"

#include "core/Log.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <fstream>
#include <mutex>

namespace TestRun {

namespace {

struct Record {
    std::mutex mutex;
    std::vector<Check> checks;
    nlohmann::json values; ///< null until the first report or reset
    bool quitRequested = false;
    bool quitTaken = false;
    std::vector<std::string> screenshots;
};

Record& record() {
    static Record instance;
    return instance;
}

} // namespace

bool check(bool ok, const std::string& what, const std::string& where) {
    {
        Record& r = record();
        std::lock_guard<std::mutex> lock(r.mutex);
        if (r.checks.size() < kMaxChecks) {
            r.checks.push_back({ok, what, where});
        }
    }
    if (ok) {
        Log::print(0, "LogTest", "Check passed: %s", what.c_str());
    } else {
        Log::print(2, "LogTest", "Check FAILED: %s%s%s", what.c_str(), where.empty() ? "" : " - ", where.c_str());
    }
    return ok;
}

void report(const std::string& key, const nlohmann::json& value) {
    Record& r = record();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (r.values.is_null()) {
        r.values = nlohmann::json::object();
    }
    r.values[key] = value;
}

void requestQuit() {
    Record& r = record();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.quitRequested = true;
    r.quitTaken = false;
}

bool takeQuitRequest() {
    Record& r = record();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (r.quitRequested && !r.quitTaken) {
        r.quitTaken = true;
        return true;
    }
    return false;
}

bool quitRequested() {
    Record& r = record();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.quitRequested;
}

std::string screenshotFileName(const std::string& name) {
    std::string safe;
    for (const char c : name) {
        const bool kept = std::isalnum(static_cast<unsigned char>(c)) != 0 && static_cast<unsigned char>(c) < 128;
        safe += kept || c == '_' || c == '-' || c == '.' ? c : '_';
    }
    safe.erase(0, safe.find_first_not_of('.') == std::string::npos ? safe.size() : safe.find_first_not_of('.'));
    if (safe.empty()) {
        safe = "screenshot";
    }
    safe.resize(std::min<std::size_t>(safe.size(), 96));
    std::string tail = safe.size() >= 4 ? safe.substr(safe.size() - 4) : safe;
    for (char& c : tail) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (tail != ".png") {
        safe += ".png";
    }
    return safe;
}

void requestScreenshot(const std::string& name) {
    const std::string file = screenshotFileName(name);
    Record& r = record();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (r.screenshots.size() < kMaxScreenshots) {
        r.screenshots.push_back(file);
    }
}

std::vector<std::string> takeScreenshots() {
    Record& r = record();
    std::lock_guard<std::mutex> lock(r.mutex);
    std::vector<std::string> taken;
    taken.swap(r.screenshots);
    return taken;
}

void reset() {
    Record& r = record();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.checks.clear();
    r.values = nlohmann::json::object();
    r.quitRequested = false;
    r.quitTaken = false;
}

nlohmann::json reportJson() {
    Record& r = record();
    std::lock_guard<std::mutex> lock(r.mutex);
    nlohmann::json checks = nlohmann::json::array();
    std::int64_t passed = 0;
    for (const Check& c : r.checks) {
        checks.push_back({{"ok", c.ok}, {"what", c.what}, {"where", c.where}});
        passed += c.ok ? 1 : 0;
    }
    nlohmann::json out = nlohmann::json::object();
    out["checks"] = std::move(checks);
    out["passed"] = passed;
    out["failed"] = static_cast<std::int64_t>(r.checks.size()) - passed;
    out["values"] = r.values;
    out["quit"] = r.quitRequested;
    return out;
}

bool writeReport(const std::string& path) {
    const std::string text =
        reportJson().dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) {
        return false;
    }
    file << text;
    file.close();
    return !file.fail();
}

} // namespace TestRun
