#pragma once
/// The results of a level that tests itself: the checks its scripts made, the values they reported, the pictures
/// they asked for and their request to end the run. A host of automated runs reads them (takes the quit request
/// and the picture names, writes the report); scripts fill them through Engine.check, Engine.report,
/// Engine.screenshot and Engine.quit.
///
/// One process-wide record behind one mutex: every operation may be called from any thread.

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <vector>

namespace TestRun {

/// One check.
struct Check {
    bool ok = false;
    std::string what; ///< what the check tested
    std::string where; ///< source and line of the check, or empty
};

inline constexpr std::size_t kMaxChecks = 10000;
inline constexpr std::size_t kMaxScreenshots = 64;

/// Records a check (the first 10,000 are kept; later ones are only logged) and logs it; returns ok.
bool check(bool ok, const std::string& what, const std::string& where);
/// Sets a report value (replacing an earlier one of the key).
void report(const std::string& key, const nlohmann::json& value);
void requestQuit();
/// True exactly once per quit request.
bool takeQuitRequest();
bool quitRequested();
/// Asks for a picture under the safe file name of `name` (at most 64 pending).
void requestScreenshot(const std::string& name);
/// A file name of letters, digits, '_', '-' and '.', without leading dots, at most 96 characters before ".png".
std::string screenshotFileName(const std::string& name);
/// The pending picture names, oldest first; none are pending afterwards.
std::vector<std::string> takeScreenshots();
/// Empties the checks, sets the values to an empty object and clears the quit request; pending pictures stay.
void reset();
/// The report: checks, failed, passed, quit, values.
nlohmann::json reportJson();
/// Writes the report as indented JSON text and a newline (text that is not UTF-8 written with replacement
/// characters); false only when the file cannot be written.
bool writeReport(const std::string& path);

} // namespace TestRun
