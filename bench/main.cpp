// talwern_bench: runs every benchmark and prints one short table of the
// figures that matter, the ratio of the sweep to its limit among them, all
// from this one run. `--details` also prints Google Benchmark's own report;
// the usual --benchmark_* options work as ever.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

// Keeps, for each benchmark, its one run, or of its repetitions the
// fastest where that is reported, else their median.
class Collector : public benchmark::BenchmarkReporter {
public:
    // `details` may be null, which leaves only the short table. It is not owned here, so the
    // reporter passed in must outlive the collector.
    explicit Collector(benchmark::BenchmarkReporter* details) : details_(details) {}

    // Returning false would make the library run no benchmark at all, so without a details
    // reporter the answer is true.
    bool ReportContext(const Context& context) override {
        return details_ == nullptr || details_->ReportContext(context);
    }
    // The key is the registered name and its arguments alone, such as "sweep/soft/2" or
    // "limit/1/0". The library's own suffixes for iterations and real time are left out, so
    // print_table can look a figure up without knowing how its benchmark was timed.
    void ReportRuns(const std::vector<Run>& runs) override {
        if (details_ != nullptr) details_->ReportRuns(runs);
        for (const Run& run : runs) {
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
            if (run.error_occurred) {
                // A failed run is kept out of `runs_`, so its rows read "not measured" and the
                // message is printed below the tables.
                errors_[name] = run.error_message;
            } else if (run.run_type == Run::RT_Aggregate ? run.aggregate_name == "min"
                                                         : run.repetitions <= 1) {
                // Assignment lets the minimum replace a median stored earlier. Single runs out of
                // several repetitions match neither branch and are dropped.
                runs_[name] = run;
            } else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                // emplace does nothing when the name is already there, so a median never displaces
                // a minimum, whichever of the two is reported first.
                runs_.emplace(name, run);
            }
        }
    }
    void Finalize() override {
        if (details_ != nullptr) details_->Finalize();
    }

    // The pointer leads into the map itself and stays valid while its entry is there; null means
    // that the benchmark did not run or failed.
    [[nodiscard]] const Run* find(const std::string& name) const {
        const auto found = runs_.find(name);
        return found == runs_.end() ? nullptr : &found->second;
    }
    [[nodiscard]] const std::map<std::string, std::string>& errors() const { return errors_; }

private:
    benchmark::BenchmarkReporter* details_;
    std::map<std::string, Run> runs_;
    std::map<std::string, std::string> errors_;
};

// The adjusted time is per iteration but in the run's own unit, so the unit's multiplier is
// divided out again: 2 ms gives 2 / 1e3 = 0.002 s.
double seconds_per_iteration(const benchmark::BenchmarkReporter::Run& run) {
    return run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
}

// A missing run and a missing counter both come back empty, so the result of find() can be passed
// in unchecked.
std::optional<double> counter(const benchmark::BenchmarkReporter::Run* run, const char* name) {
    if (run == nullptr) return std::nullopt;
    const auto found = run->counters.find(name);
    if (found == run->counters.end()) return std::nullopt;
    return found->second.value;
}

// The widths are minimums: a longer text pushes its row out of line but is not cut.
void row(const char* what, const std::string& value, const char* target) {
    std::printf("| %-56s | %14s | %-10s |\n", what, value.c_str(), target);
}

// The pattern must hold exactly one conversion for a double, since nothing checks it against the
// value.
std::string format(const char* pattern, std::optional<double> value) {
    if (!value) return "not measured";
    char text[64];
    std::snprintf(text, sizeof text, pattern, *value);
    return text;
}

void print_table(const Collector& collected) {
    // `unit` is the printed unit's length in seconds: 0.005 s with 1e-3 gives 5 for a "%.2f ms"
    // pattern.
    const auto time_in = [&](const char* name, double unit) -> std::optional<double> {
        const auto* run = collected.find(name);
        if (run == nullptr) return std::nullopt;
        return seconds_per_iteration(*run) / unit;
    };
    const auto of = [&](const char* name, const char* figure) {
        return counter(collected.find(name), figure);
    };
    const auto millions = [](std::optional<double> value) {
        return value ? std::optional{*value / 1e6} : value;
    };
    const auto ratios = [&](const char* name) {
        const auto median = of(name, "ratio_median");
        const auto best = of(name, "ratio_best");
        if (!median || !best) return std::string("not measured");
        char text[64];
        std::snprintf(text, sizeof text, "%.1f / %.1f", *median, *best);
        return std::string(text);
    };
    // With a last argument of 0 the name does not tell how many cores were used, so the label
    // takes the number from the benchmark's own counter, or "?" when there is none.
    const auto cores = [&](const char* name) {
        const auto count = of(name, "cores");
        return count ? std::to_string(static_cast<int>(*count)) : std::string("?");
    };

    std::printf("| %-56s | %14s | %-10s |\n", "measure", "value", "target");
    // Each rule is two dashes wider than its column, for the blanks on either side: 56 + 2 = 58.
    std::printf("|%s|%s|%s|\n", std::string(58, '-').c_str(), std::string(16, '-').c_str(),
                std::string(12, '-').c_str());
    row("bare chain, heavy sweep's columns",
        format("%.1f M it/s", millions(of("sweep/heavy/0", "bare_per_second"))), "");
    const std::string all = "heavy sweep / bare chain, " + cores("sweep/heavy/0") + " cores (median / best)";
    row(all.c_str(), ratios("sweep/heavy/0"), ">= 8");
    row("heavy sweep / bare chain, 8 cores", ratios("sweep/heavy/8"), "30");
    row("heavy sweep / bare chain, 4 cores", ratios("sweep/heavy/4"), ">= 8");
    row("heavy sweep / bare chain, 2 cores", ratios("sweep/heavy/2"), ">= 3");
    const std::string largest =
        "largest sweep, talwern-replay, " + cores("replay/largest_sweep/0") + " cores, wall";
    row(largest.c_str(),
        format("%.3f s", of("replay/largest_sweep/0", "sweep_s_median")) + " / " +
            format("%.3f", of("replay/largest_sweep/0", "sweep_s_best")),
        "< 0.5 s");
    row("  the same / bare chain", ratios("replay/largest_sweep/0"), "");
    row("largest sweep, talwern-replay, 4 cores, wall",
        format("%.3f s", of("replay/largest_sweep/4", "sweep_s_median")) + " / " +
            format("%.3f", of("replay/largest_sweep/4", "sweep_s_best")),
        "< 0.5 s");
    row("  the same / bare chain", ratios("replay/largest_sweep/4"), "");
    row("peak memory: largest sweep", format("%.1f MiB", of("replay/largest_sweep/0", "peak_rss_mib")),
        "< 64 MiB");
    row("peak memory: heavy sweep", format("%.1f MiB", of("replay/heavy_sweep", "peak_rss_mib")), "the same");
    // The doubled backslash prints \n as two characters; a real line break would split the row.
    row("peak memory: talwern-replay 'go\\n{idle}'",
        format("%.1f MiB", of("replay/default_sweep", "peak_rss_mib")), "");
    // This benchmark hands the child's user and system time to the library as its iteration time,
    // so the figure is not wall time.
    row("talwern-replay 'go\\n{idle}', process time",
        format("%.2f ms", time_in("replay/default_sweep", 1e-3)), "< 10 ms");
    // `figure` is the stem of two counters: "soft_x87" reads soft_x87_median and soft_x87_best. If
    // either is absent, neither is shown.
    const auto pair = [&](const char* name, const char* figure) {
        const auto median = of(name, (std::string(figure) + "_median").c_str());
        const auto best = of(name, (std::string(figure) + "_best").c_str());
        if (!median || !best) return std::string("not measured");
        char text[64];
        std::snprintf(text, sizeof text, "%.2f / %.2f", *median, *best);
        return std::string(text);
    };
    row("iterate, x87 store / bare chain, time (median / best)", pair("iterate", "extended"), "");
    row("iterate, software type / bare chain, time", pair("iterate", "soft"), "<= 3");
    const std::string soft_all =
        "heavy sweep, software type / bare chain, " + cores("sweep/soft/0") + " cores";
    // The ratio is the chain's time over the sweep's, so 0.3 allows the sweep about 3.3 times the
    // chain's time.
    row(soft_all.c_str(), pair("sweep/soft/0", "soft"), ">= 0.3");
    row("  the same with the x87", pair("sweep/soft/0", "x87"), "");
    row("heavy sweep, software type / bare chain, 2 cores", pair("sweep/soft/2", "soft"), ">= 0.3");
    row("  the same with the x87", pair("sweep/soft/2", "x87"), "");
    row("poll_key, nothing typed, headless", format("%.2f ns", time_in("poll_key/headless", 1e-9)), "< 5 ns");
    row("poll_key, nothing typed, SDL key queue", format("%.2f ns", time_in("poll_key/sdl", 1e-9)), "< 5 ns");
    row("full redraw, start values", format("%.1f us", time_in("full_redraw", 1e-6)), "< 1 ms");

    // Each figure against its peer, measured side by side: the sweep on two
    // cores against one, the whole sweep against the OpenMP limit of its
    // computation, the software type against the x87.
    std::printf("\n| %-56s | %14s | %-10s |\n", "speed against its peer (median / best)", "ratio", "target");
    std::printf("|%s|%s|%s|\n", std::string(58, '-').c_str(), std::string(16, '-').c_str(),
                std::string(12, '-').c_str());
    row("heavy sweep, 2 cores / 1 core", pair("cores/heavy", "ratio"), ">= 1.7");
    // The order must match the array of sweeps in limit_bench.cpp, because the index is that
    // benchmark's first argument: "limit/1/2" is the largest sweep on two cores.
    const char* const kinds[] = {"heavy", "largest", "chaotic"};
    for (int kind = 0; kind < 3; ++kind) {
        // 0 stands for every core allowed, which is why it comes last.
        for (const int pinned : {1, 2, 0}) {
            const std::string name = "limit/" + std::to_string(kind) + "/" + std::to_string(pinned);
            const std::string what =
                std::string(kinds[kind]) + " sweep / OpenMP limit, " + cores(name.c_str()) + " cores";
            row(what.c_str(), pair(name.c_str(), "ratio"), ">= 0.85");
        }
    }
    const std::string soft_x87 = "heavy sweep, software type / x87, " + cores("sweep/soft/0") + " cores";
    // Here the x87's time is divided by the software type's: 0.4 means 2.5 times as long.
    row(soft_x87.c_str(), pair("sweep/soft/0", "soft_x87"), ">= 0.4");
    row("heavy sweep, software type / x87, 2 cores", pair("sweep/soft/2", "soft_x87"), ">= 0.4");
    for (const auto& [name, message] : collected.errors())
        std::printf("%s: %s\n", name.c_str(), message.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    bool details = false;
    std::vector<char*> arguments;
    for (int i = 0; i < argc; ++i) {
        // Taken out before the library parses the rest, which would otherwise reject it as
        // unrecognized.
        if (std::strcmp(argv[i], "--details") == 0) {
            details = true;
        } else {
            arguments.push_back(argv[i]);
        }
    }
    int count = static_cast<int>(arguments.size());
    // Initialize removes the options it knows and lowers `count`, so whatever is left beyond the
    // program's name is an error.
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) return 1;

    benchmark::ConsoleReporter console;
    Collector collected(details ? &console : nullptr);
    // Passing a reporter replaces the library's default console output, so its report appears only
    // when the collector forwards to `console`.
    benchmark::RunSpecifiedBenchmarks(&collected);
    benchmark::Shutdown();
    print_table(collected);
    // A skipped benchmark counts as an error too: on a single core "sweep/soft/2" is skipped, and
    // the status is 1 although the tables are printed.
    return collected.errors().empty() ? 0 : 1;
}
