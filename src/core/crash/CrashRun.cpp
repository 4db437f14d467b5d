// The crash-report run: folder, marker, previous run, pruning.
//
// Every run of the client leaves a marker file "<Name>-<pid>.running" in the
// report folder while it lives and deletes it with its clean-exit mark. A
// marker found at start therefore belongs to a run that is still alive (another
// client sharing the folder) or to one that died; the process id and the start
// time in the marker tell the two apart, since process ids are reused: a
// process with that id that started clearly after the marker was written is a
// stranger. Of the dead runs the newest is reported once, with its report when
// it left one, and all their markers go.
//
// The run's report is only named at start (the marker carries the name); the
// file appears only if the run crashes or hangs. Reports are listed newest
// first by name, since a name begins with the compact UTC time stamp; pruning
// keeps the newest ones and never deletes the report just found for the
// previous run.
//
// Nothing here stops the program on a file-system error: every creation,
// deletion and write ignores its error.

#include "core/crash/Crash.h"
#include "core/crash/CrashState.h"
#include "core/Log.h"
#include "platform/Processes.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace Crash {
namespace {

constexpr size_t kReportTextLimit = 262144;
constexpr int kReportsKept = 10;
constexpr const char* kNoReportText =
    "No crash report was written: the program was ended from outside (the Task Manager, the power, a driver "
    "that ended it), or it stopped answering and was closed.";

std::string gReportFolder;
std::string gMarkerPath;
PreviousRun gPreviousRun;

std::string safeNameOf(std::string_view name) {
    std::string safe(name);
    for (char& c : safe)
        if (!isalnum(static_cast<unsigned char>(c)))
            c = '-';
    return safe.empty() ? std::string("Program") : safe;
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string utf8(const fs::path& path) {
    auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

fs::path pathOf(const std::string& text) {
    return fs::path(text);
}

struct Marker {
    fs::path path;
    long pid = 0;
    std::string started;
    std::string report;
    int64_t epoch = 0;
};

// The process id of a marker file name, or -1 when it is not one of Name's markers.
long markerPid(const std::string& file, const std::string& name) {
    static constexpr std::string_view kSuffix = ".running";
    if (file.size() <= name.size() + 9 || !startsWith(file, name + "-") || !endsWith(file, kSuffix))
        return -1;
    std::string_view digits =
        std::string_view(file).substr(name.size() + 1, file.size() - name.size() - 1 - kSuffix.size());
    if (digits.empty() || digits.size() > 9)
        return -1;
    long pid = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return -1;
        pid = pid * 10 + (c - '0');
    }
    return pid;
}

void readMarker(Marker& marker) {
    std::ifstream in(marker.path);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (startsWith(line, "started="))
            marker.started = line.substr(8);
        else if (startsWith(line, "report="))
            marker.report = line.substr(7);
        else if (startsWith(line, "epoch="))
            marker.epoch = std::strtoll(line.c_str() + 6, nullptr, 10);
    }
}

bool isAlive(const Marker& marker, long ownPid, int64_t ownEpoch) {
    if (marker.pid == ownPid)
        return marker.epoch >= ownEpoch - 2;
    if (marker.pid <= 0)
        return false;
    Platform::ProcessStatus status = Platform::queryProcess(marker.pid);
    if (status.state == Platform::ProcessStatus::Ended || status.state == Platform::ProcessStatus::Missing)
        return false;
    int64_t created = 1;
    if (status.state == Platform::ProcessStatus::Running && status.startSeconds != 0)
        created = status.startSeconds;
    return marker.epoch == 0 || marker.epoch + 5 >= created;
}

bool isNonEmptyFile(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error) && fs::file_size(path, error) != 0 && !error;
}

// Where the user folder comes from (set once at start-up).
std::string (*&userFolderSource())() {
    static std::string (*source)() = nullptr;
    return source;
}

void removeQuietly(const fs::path& path) {
    std::error_code error;
    fs::remove(path, error);
}

} // namespace

void setUserFolder(std::string (*userFolder)()) {
    userFolderSource() = userFolder;
}

std::string pickReportFolder(const std::string& first, const std::string& second) {
    std::string (*userFolder)() = userFolderSource();
    std::string userLogs = userFolder ? utf8(pathOf(userFolder()) / "Logs") : std::string();
    std::string testName = ".write-test-" + std::to_string(Platform::currentProcessId());
    const std::string* candidates[] = {&first, &second, &userLogs};
    for (const std::string* candidate : candidates) {
        if (candidate->empty())
            continue;
        std::error_code error;
        fs::create_directories(pathOf(*candidate), error);
        fs::path testPath = pathOf(*candidate) / testName;
        bool good = false;
        {
            std::ofstream out(testPath, std::ios::binary | std::ios::trunc);
            out << 'x';
            out.flush();
            good = bool(out);
        }
        removeQuietly(testPath);
        if (good)
            return *candidate;
    }
    return first.empty() ? userLogs : first;
}

PreviousRun start(std::string_view applicationName, const std::string& folder, int keep) {
    gPreviousRun = PreviousRun();
    std::error_code error;
    fs::path folderPath = pathOf(folder);
    fs::create_directories(folderPath, error);

    std::string name = safeNameOf(applicationName);
    long pid = Platform::currentProcessId();
    int64_t epoch = int64_t(time(nullptr));

    // Earlier runs' markers.
    std::vector<Marker> dead;
    for (fs::directory_iterator it(folderPath, error), end; !error && it != end; it.increment(error)) {
        Marker marker;
        marker.path = it->path();
        marker.pid = markerPid(it->path().filename().string(), name);
        if (marker.pid < 0)
            continue;
        readMarker(marker);
        if (!isAlive(marker, pid, epoch))
            dead.push_back(std::move(marker));
    }
    for (const Marker& marker : dead)
        removeQuietly(marker.path);

    // The newest dead run is the previous one.
    if (!dead.empty()) {
        const Marker* newest = &dead.front();
        for (const Marker& marker : dead)
            if (marker.epoch > newest->epoch)
                newest = &marker;
        gPreviousRun.crashed = true;
        gPreviousRun.started = newest->started;
        fs::path candidate;
        if (!newest->report.empty())
            candidate = folderPath / pathOf(newest->report).filename();
        if (!candidate.empty() && isNonEmptyFile(candidate)) {
            gPreviousRun.hasReport = true;
            gPreviousRun.reportPath = utf8(candidate);
            gPreviousRun.reportText = readFilePrefix(gPreviousRun.reportPath, kReportTextLimit);
        } else {
            gPreviousRun.reportText = kNoReportText;
        }
    }

    // Pruning.
    std::vector<std::string> reports = listReports(folder);
    size_t kept = size_t(std::max(keep, 1));
    for (size_t i = kept; i < reports.size(); ++i)
        if (reports[i] != gPreviousRun.reportPath)
            removeQuietly(pathOf(reports[i]));

    // This run's report name and marker.
    char started[32], compact[32];
    State::formatTime(epoch, started, false);
    State::formatTime(epoch, compact, true);
    std::string reportName = std::string("Crash-") + compact + "-" + name + ".txt";
    if (fs::exists(folderPath / reportName, error))
        reportName = std::string("Crash-") + compact + "-" + name + "-" + std::to_string(pid) + ".txt";

    gReportFolder = folder;
    gMarkerPath = utf8(folderPath / (name + "-" + std::to_string(pid) + ".running"));
    {
        std::ofstream marker(pathOf(gMarkerPath), std::ios::binary | std::ios::trunc);
        marker << "program=" << applicationName << "\n"
               << "started=" << started << "\n"
               << "epoch=" << epoch << "\n"
               << "report=" << reportName << "\n";
    }

    installHandlers(applicationName, std::string());
    State::setReportPath(utf8(folderPath / reportName));

    if (!State::mainThread.valid)
        State::mainThread = Platform::makeSampledThread();
    if (!State::running.exchange(true))
        std::thread(&watchHangs).detach();
    return gPreviousRun;
}

void install(std::string_view applicationName, const std::string& first, const std::string& second) {
    std::string folder = pickReportFolder(first, second);
    PreviousRun previous = start(applicationName, folder, kReportsKept);
    std::string name(applicationName);
    Log::print(0, "LogInit", "Crash reports of %s go to %s", name.c_str(), folder.c_str());
    if (!previous.crashed)
        return;
    if (previous.hasReport)
        Log::print(1, "LogInit", "The previous session (started %s UTC) closed unexpectedly. Its crash report: %s",
                   previous.started.c_str(), previous.reportPath.c_str());
    else
        Log::print(1, "LogInit", "The previous session (started %s UTC) closed unexpectedly and left no crash report",
                   previous.started.c_str());
}

void stop() {
    State::running.store(false);
    if (gMarkerPath.empty())
        return;
    removeQuietly(pathOf(gMarkerPath));
    gMarkerPath.clear();
}

void markCleanExit() noexcept {
    try {
        stop();
    } catch (...) {
    }
}

const PreviousRun& previousRun() {
    return gPreviousRun;
}

std::string reportFolder() {
    return gReportFolder;
}

std::string currentReport() {
    std::string path = State::reportPath;
    std::error_code error;
    return !path.empty() && fs::exists(pathOf(path), error) ? path : std::string();
}

std::string latestReport() {
    if (gReportFolder.empty())
        return {};
    std::vector<std::string> reports = listReports(gReportFolder);
    return reports.empty() ? std::string() : reports.front();
}

std::vector<std::string> listReports(const std::string& folder) {
    std::vector<std::string> reports;
    std::error_code error;
    for (fs::directory_iterator it(pathOf(folder), error), end; !error && it != end; it.increment(error)) {
        std::string file = it->path().filename().string();
        if (file.size() <= 10 || !startsWith(file, "Crash-") || !endsWith(file, ".txt"))
            continue;
        if (isNonEmptyFile(it->path()))
            reports.push_back(utf8(it->path()));
    }
    std::sort(reports.begin(), reports.end(), [](const std::string& a, const std::string& b) {
        return fs::path(a).filename().string() > fs::path(b).filename().string();
    });
    return reports;
}

std::string readFilePrefix(const std::string& path, size_t limit) {
    std::ifstream in(pathOf(path), std::ios::binary);
    if (!in)
        return {};
    std::string text(limit, '\0');
    in.read(text.data(), std::streamsize(limit));
    text.resize(size_t(in.gcount()));
    std::replace(text.begin(), text.end(), '\0', ' ');
    return text;
}

} // namespace Crash
