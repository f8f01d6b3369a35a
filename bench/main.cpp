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
    explicit Collector(benchmark::BenchmarkReporter* details) : details_(details) {}

    // Google Benchmark stops before running anything when this returns false, so without a details
    // reporter the answer is true.
    bool ReportContext(const Context& context) override {
        return details_ == nullptr || details_->ReportContext(context);
    }
    // The details reporter gets the batch untouched before it is sorted here. Individual runs of a
    // repeated benchmark match no branch below and are dropped; their aggregates stand for them.
    void ReportRuns(const std::vector<Run>& runs) override {
        if (details_ != nullptr) details_->ReportRuns(runs);
        for (const Run& run : runs) {
            // The key is the function name and its arguments, such as "limit/0/1". Settings like
            // the iteration count or real time are separate fields of the run's name and stay out
            // of it, so print_table can look up figures without knowing them.
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
            if (run.error_occurred) {
                // A failed run goes into errors_ instead of runs_, since its figures mean nothing;
                // a later error under the same name replaces the message.
                errors_[name] = run.error_message;
            } else if (run.run_type == Run::RT_Aggregate ? run.aggregate_name == "min"
                                                         : run.repetitions <= 1) {
                // Assignment, so that a minimum replaces a median stored earlier under the same
                // name.
                runs_[name] = run;
            } else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                // emplace leaves an entry that is already there, so a median never displaces a
                // minimum. With the assignment above, the result is the same in whichever order
                // the aggregates arrive.
                runs_.emplace(name, run);
            }
        }
    }
    void Finalize() override {
        if (details_ != nullptr) details_->Finalize();
    }

    // The pointer leads into runs_ and is null for a benchmark that was filtered out, failed or
    // never registered.
    [[nodiscard]] const Run* find(const std::string& name) const {
        const auto found = runs_.find(name);
        return found == runs_.end() ? nullptr : &found->second;
    }
    [[nodiscard]] const std::map<std::string, std::string>& errors() const { return errors_; }

private:
    // Not owned, and null when no details are wanted; it must outlive the collector.
    benchmark::BenchmarkReporter* details_;
    std::map<std::string, Run> runs_;
    std::map<std::string, std::string> errors_;
};

// The adjusted time is per iteration in the run's own unit, and the multiplier is that unit's
// count per second: 250 in milliseconds gives 250 / 1000 = 0.25 s.
double seconds_per_iteration(const benchmark::BenchmarkReporter::Run& run) {
    return run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
}

// Accepts the null that find returns, so a missing benchmark and a missing counter both end as an
// empty value.
std::optional<double> counter(const benchmark::BenchmarkReporter::Run* run, const char* name) {
    if (run == nullptr) return std::nullopt;
    const auto found = run->counters.find(name);
    if (found == run->counters.end()) return std::nullopt;
    return found->second.value;
}

// The machine's load average, as uptime gives it: how much else ran beside
// the figures.
std::string load_average() {
    // Where there is no /proc, as outside Linux, the figure becomes "unknown" and the benchmarks
    // still run.
    std::FILE* file = std::fopen("/proc/loadavg", "r");
    if (file == nullptr) return "unknown";
    double one = 0, five = 0, fifteen = 0;
    const int got = std::fscanf(file, "%lf %lf %lf", &one, &five, &fifteen);
    std::fclose(file);
    if (got != 3) return "unknown";
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", one, five, fifteen);
    return text;
}

void row(const char* what, const std::string& value, const char* target) {
    // The widths are minimums: a longer text pushes its row out of line but is not cut. The rules
    // in header are two dashes wider than these columns, for the blanks beside each text.
    std::printf("| %-56s | %14s | %-10s |\n", what, value.c_str(), target);
}

// The pattern must take exactly one double, as the compiler cannot check it here. An empty value
// prints as words, so a gap in the measurements never looks like a zero.
std::string format(const char* pattern, std::optional<double> value) {
    if (!value) return "not measured";
    char text[64];
    std::snprintf(text, sizeof text, pattern, *value);
    return text;
}

void print_table(const Collector& collected) {
    // `unit` is the length of the wanted unit in seconds: with 1e-9, a time of 4e-9 s comes out as
    // 4.
    const auto time_in = [&](const char* name, double unit) -> std::optional<double> {
        const auto* run = collected.find(name);
        if (run == nullptr) return std::nullopt;
        return seconds_per_iteration(*run) / unit;
    };
    const auto of = [&](const char* name, const char* figure) {
        return counter(collected.find(name), figure);
    };
    // The count comes from the benchmark's own counter, not from the number in its name, where 0
    // is no count of cores.
    const auto cores = [&](const char* name) {
        const auto count = of(name, "cores");
        return count ? std::to_string(static_cast<int>(*count)) : std::string("?");
    };
    const auto on_cores = [&](const char* name) {
        const std::string count = cores(name);
        return count + (count == "1" ? " core" : " cores");
    };

    // Both counters must be there; half a pair counts as not measured.
    const auto pair = [&](const char* name, const char* figure) {
        const auto median = of(name, (std::string(figure) + "_median").c_str());
        const auto best = of(name, (std::string(figure) + "_best").c_str());
        if (!median || !best) return std::string("not measured");
        char text[64];
        std::snprintf(text, sizeof text, "%.2f / %.2f", *median, *best);
        return std::string(text);
    };
    const auto header = [](const char* first, const char* second) {
        std::printf("\n| %-56s | %14s | %-10s |\n", first, second, "target");
        std::printf("|%s|%s|%s|\n", std::string(58, '-').c_str(), std::string(16, '-').c_str(),
                    std::string(12, '-').c_str());
    };

    // The limit: the x87's iterate over N lanes on one core, and the fewest
    // lanes within 2% of the best.
    header("x87 limit, one core: the iterate over N lanes", "ns / iterate");
    std::optional<double> best;
    for (int lanes = 1; lanes <= 32; ++lanes) {
        const auto ns = of(("limit/lanes/" + std::to_string(lanes)).c_str(), "ns_per_iterate");
        if (ns && (!best || *ns < *best)) best = ns;
    }
    // Stays 0 when nothing was measured. Otherwise the lowest count within the margin wins, even
    // if a higher one is faster: with a best of 1.00 ns, 1.015 ns at 12 lanes is chosen over 1.00
    // ns at 16, as 1.015 <= 1.02.
    int knee = 0;
    for (int lanes = 1; lanes <= 32 && best; ++lanes) {
        const auto ns = of(("limit/lanes/" + std::to_string(lanes)).c_str(), "ns_per_iterate");
        if (ns && *ns <= *best * 1.02) {
            knee = lanes;
            break;
        }
    }
    // A selection for the table; the best and the knee above come from all counts from 1 to 32, so
    // the knee may be a count without a row here.
    for (const int lanes : {1, 2, 4, 8, 12, 13, 14, 16, 24, 32}) {
        const std::string name = "limit/lanes/" + std::to_string(lanes);
        const std::string what = std::to_string(lanes) + (lanes == 1 ? " lane" : " lanes");
        row(what.c_str(), format("%.3f", of(name.c_str(), "ns_per_iterate")), "");
    }
    row("fewest lanes within 2% of the best", knee > 0 ? std::to_string(knee) : "not measured", "");

    // The sweeps through talwern-replay against the limit on the same cores.
    header("sweep through talwern-replay (median / best)", "value");
    // The order is fixed: an entry's index is the first number in the names
    // "against/<kind>/<cores>", and kind 2 is the one without a target below.
    const char* const sweeps[] = {"chaotic-largest", "largest", "chaotic-2048"};
    for (int kind = 0; kind < 3; ++kind) {
        const std::string first = "against/" + std::to_string(kind) + "/1";
        const auto fewest = of(first.c_str(), "fewest_iterates");
        const std::string count = std::string(sweeps[kind]) + ", fewest iterates";
        row(count.c_str(), format("%.0f", fewest), "");
        for (const int pinned : {1, 2, 0}) {
            const std::string name = "against/" + std::to_string(kind) + "/" + std::to_string(pinned);
            const std::string where = std::string(sweeps[kind]) + ", " + on_cores(name.c_str());
            row((where + ", seconds").c_str(),
                format("%.3f", of(name.c_str(), "sweep_s_median")) + " / " +
                    format("%.3f", of(name.c_str(), "sweep_s_best")),
                "");
            // Targets are just printed beside the values; nothing compares the two, and a missed
            // one does not change the exit status.
            const char* target = kind == 2 ? "" : (pinned == 0 ? ">= 0.6" : ">= 0.8");
            row(("  the same, limit / sweep"), pair(name.c_str(), "ratio"), target);
        }
    }
    // Seconds per iterate that had to be computed, which makes sweeps of different lengths
    // comparable.
    const auto per_iterate = [&](const char* name) -> std::optional<double> {
        const auto seconds = of(name, "sweep_s_median");
        const auto fewest = of(name, "fewest_iterates");
        if (!seconds || !fewest) return std::nullopt;
        return *seconds / *fewest;
    };
    const auto quotient = [](std::optional<double> a, std::optional<double> b) -> std::optional<double> {
        if (!a || !b) return std::nullopt;
        return *a / *b;
    };
    row("to 2048 / to 32767, time per iterate, 1 core",
        format("%.3f", quotient(per_iterate("against/2/1"), per_iterate("against/0/1"))), "<= 1");
    // Speed is the inverse of time, so the one-core seconds go on top: 10 s against 5.2 s gives
    // 1.92.
    row("chaotic-largest, 2 cores / 1 core, speed",
        format("%.2f", quotient(of("against/0/1", "sweep_s_median"), of("against/0/2", "sweep_s_median"))),
        "");
    row("largest, 2 cores / 1 core, speed",
        format("%.2f", quotient(of("against/1/1", "sweep_s_median"), of("against/1/2", "sweep_s_median"))),
        "");
    row("chaotic-largest, software type / x87, 1 core, speed", pair("sweep/soft", "soft_x87"), ">= 0.6");
    row("peak memory: chaotic-largest", format("%.1f MiB", of("against/0/0", "peak_rss_mib")), "< 64 MiB");

    header("the rest", "value");
    row("peak memory: heavy sweep", format("%.1f MiB", of("replay/heavy_sweep", "peak_rss_mib")), "< 64 MiB");
    row("peak memory: talwern-replay 'go\\n{idle}'",
        format("%.1f MiB", of("replay/default_sweep", "peak_rss_mib")), "");
    row("talwern-replay 'go\\n{idle}', process time",
        format("%.2f ms", time_in("replay/default_sweep", 1e-3)), "< 10 ms");
    row("iterate, x87 store / bare chain, time (median / best)", pair("iterate", "extended"), "");
    row("iterate, software type / bare chain, time", pair("iterate", "soft"), "<= 3");
    row("poll_key, nothing typed, headless", format("%.2f ns", time_in("poll_key/headless", 1e-9)), "< 5 ns");
    row("poll_key, nothing typed, SDL key queue", format("%.2f ns", time_in("poll_key/sdl", 1e-9)), "< 5 ns");
    row("full redraw, start values", format("%.1f us", time_in("full_redraw", 1e-6)), "< 1 ms");
    // Failed benchmarks show as "not measured" in the table; their reasons follow it here.
    for (const auto& [name, message] : collected.errors())
        std::printf("%s: %s\n", name.c_str(), message.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    bool details = false;
    std::vector<char*> arguments;
    for (int i = 0; i < argc; ++i) {
        // Taken out before Google Benchmark sees the arguments, because it would report this
        // option as unrecognized and end the program.
        if (std::strcmp(argv[i], "--details") == 0) {
            details = true;
        } else {
            arguments.push_back(argv[i]);
        }
    }
    int count = static_cast<int>(arguments.size());
    // Initialize removes the options it knows and lowers `count`; whatever is left besides the
    // program's name is an error.
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) return 1;

    benchmark::ConsoleReporter console;
    // Declared after `console`, whose address it keeps. As the reporter given to the run it takes
    // the place of the usual console output, which appears only when passed on.
    Collector collected(details ? &console : nullptr);
    const std::string before = load_average();
    benchmark::RunSpecifiedBenchmarks(&collected);
    const std::string after = load_average();
    benchmark::Shutdown();
    std::printf("load average (1, 5, 15 minutes): %s before, %s after\n", before.c_str(), after.c_str());
    print_table(collected);
    // Status 1 means that a benchmark reported an error. One left out by a filter is no error and
    // leaves the status 0.
    return collected.errors().empty() ? 0 : 1;
}
