#pragma once
/// What the benchmarks that measure ours beside a peer share.
///
/// `Reporter` prints Google Benchmark's usual table and then the ratios a program names (ours over the peer's).
/// Each benchmark's figure is its real time per iteration, or a counter: taken from the median aggregate when
/// the run repeats (so the ratios also come out under --benchmark_report_aggregates_only, where single runs are
/// never reported), else from the single run. A ratio whose side did not run (filtered out, or failed) prints as
/// "not measured", never as a number.
///
/// `ScratchFolder` is a folder of the program's own in the temporary folder, removed with everything in it by
/// its destructor. Keep it in a function-local static and make the files inside it after it exists: statics are
/// destroyed in the reverse order of their construction, so the folder goes after everything built on it.
///
/// Header-only; used by the benchmark programs alone, on the main thread.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace BenchRatios {

/// One ratio to print: the figure of `ours` over that of `theirs`.
struct Ratio {
    std::string label; ///< what is compared, as printed
    std::string ours; ///< benchmark name: the function (or registered) name, then "/<args>" when it has any
    std::string theirs;
    std::string counter; ///< empty: real time per iteration; else the value of this counter
};

class Reporter : public benchmark::ConsoleReporter {
public:
    explicit Reporter(std::vector<Ratio> ratios) : ratios_(std::move(ratios)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) {
                continue;
            }
            if (run.run_type == Run::RT_Iteration) {
                keep(single_, run);
            } else if (run.aggregate_name == "median") {
                keep(median_, run);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        if (ratios_.empty()) {
            return;
        }
        std::printf("\nRatios (ours / peer; below 1 is faster or smaller):\n");
        for (const Ratio& ratio : ratios_) {
            const double ours = figure(ratio.ours, ratio.counter), theirs = figure(ratio.theirs, ratio.counter);
            if (ours < 0 || theirs <= 0) {
                std::printf("  %-48s not measured\n", ratio.label.c_str());
            } else {
                std::printf("  %-48s %.3f\n", ratio.label.c_str(), ours / theirs);
            }
        }
        std::fflush(stdout);
    }

    /// The figure of benchmark `name` (real seconds per iteration, or `counter`'s value); -1 when it has none.
    double figure(const std::string& name, const std::string& counter = {}) const {
        for (const auto* table : {&median_, &single_}) {
            const auto found = table->find(name);
            if (found == table->end()) {
                continue;
            }
            if (counter.empty()) {
                return found->second.seconds;
            }
            const auto value = found->second.counters.find(counter);
            return value == found->second.counters.end() ? -1.0 : value->second;
        }
        return -1.0;
    }

private:
    struct Figures {
        double seconds = 0;
        std::map<std::string, double> counters;
    };

    static void keep(std::map<std::string, Figures>& table, const Run& run) {
        const std::string& args = run.run_name.args;
        Figures& figures = table[run.run_name.function_name + (args.empty() ? "" : "/" + args)];
        figures.seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        for (const auto& [name, counter] : run.counters) {
            figures.counters[name] = counter.value;
        }
    }

    std::vector<Ratio> ratios_;
    std::map<std::string, Figures> single_, median_;
};

/// Initializes the library with the command line, runs the benchmarks through a `Reporter` of `ratios` and
/// shuts down: the whole main of a program that compares.
inline int runWithRatios(int argc, char** argv, std::vector<Ratio> ratios) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    Reporter reporter(std::move(ratios));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

class ScratchFolder {
public:
    /// Makes "<temporary folder>/<stem>-<process id>", empty.
    explicit ScratchFolder(const std::string& stem)
        : path_(std::filesystem::temp_directory_path() / (stem + "-" + std::to_string(::getpid()))) {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace BenchRatios
