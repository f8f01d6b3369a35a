// A soak run: a thousand and more sessions of a user who knows the program,
// made up from a seeded generator and each run through talwern-replay as a
// separate process. A session edits the parameters with sensible values
// (typed in the many ways the number syntax and the line editor allow),
// sweeps to the end or stops the sweep with a key, looks at the help page,
// clears the plot, mistypes a command, and ends: mostly with the stop
// command, otherwise with a break, with the input running out at the prompt
// or during a sweep, or with the fault that the values typed must give.
//
// What each session must leave is worked out by the generator as it writes
// the keys: the exit status, the event log line by line, the report on
// standard output, and (when nothing was written over them) the three
// status lines with the values it typed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "../report_text.hpp"

extern char** environ;

namespace {

using talwern::testing::located;
using talwern::testing::masked;

constexpr int session_count = TALWERN_SOAK_SESSIONS;
constexpr std::uint64_t first_seed = 1;
constexpr int workers = 4;
constexpr int failures_shown = 10;

// The command words, as a user would find them in the program's guide.
constexpr std::array<std::string_view, 4> xlow_words{"xl", "xlo", "xlow", "xmin"};
constexpr std::array<std::string_view, 4> xhigh_words{"xh", "xhi", "xhigh", "xmax"};
constexpr std::array<std::string_view, 4> ylow_words{"yl", "ylo", "ylow", "ymin"};
constexpr std::array<std::string_view, 4> yhigh_words{"yh", "yhi", "yhigh", "ymax"};
constexpr std::array<std::string_view, 5> npts_words{"n", "num", "npt", "npts", "number"};
constexpr std::array<std::string_view, 2> from_words{"from", "first"};
constexpr std::array<std::string_view, 3> to_words{"to", "until", "last"};
constexpr std::array<std::string_view, 7> run_words{"go",    "start", "begin",  "plot",
                                                    "graph", "run",   "execute"};
constexpr std::array<std::string_view, 4> stop_words{"end", "quit", "finish", "stop"};
constexpr std::array<std::string_view, 3> clear_words{"clear", "cls", "new"};
constexpr std::array<std::string_view, 2> help_words{"help", "?"};
constexpr std::array<std::string_view, 7> unknown_words{"foo", "xlow2", "x low", "gogo", "hlep", "stopp", ""};

// A sweep ended by a key, and one that ran to its end: 60 and 70 Hz, one
// tick each, which is 22 periods and a half again.
constexpr std::string_view stopped_tone = "tone 60 33";
constexpr std::string_view complete_tone = "tone 70 33";

struct Parameters {
    double xlow = -2.0, xhigh = 0.25, ylow = -4.0, yhigh = 4.0;
    int npts = 150, from = 50, to = 75;
};

// What a session must leave behind.
struct Expected {
    std::vector<std::string> log;      // up to the end, without the optional "silence"
    bool tone_may_sound = false;       // so the tail may silence it
    std::string end;                   // the log's last line
    std::string report;                // on standard output, "XXXX:XXXX" for the address
    std::optional<Parameters> status;  // the status lines, when they still stand
};

struct Session {
    std::string keys;
    bool console = false;
    Expected expected;
};

std::string fixed6(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%9.6f", value);
    return text;
}

std::string padded(int value, int width) {
    char text[32];
    std::snprintf(text, sizeof text, "%*d", width, value);
    return text;
}

// The three status lines as the masks lay them out, for values of a few
// binary places (so that six decimals show them exactly) and of less than
// 10 in magnitude, and integers of up to three digits.
std::array<std::string, 3> status_lines(const Parameters& p) {
    return {"Xlow=" + fixed6(p.xlow) + ",   Xhigh=" + fixed6(p.xhigh),
            "Ylow=" + fixed6(p.ylow) + ",   Yhigh=" + fixed6(p.yhigh),
            "  npts=" + padded(p.npts, 7) + "    from=" + padded(p.from, 4) + " to=" + padded(p.to, 3)};
}

class SessionWriter {
public:
    explicit SessionWriter(std::uint64_t seed) : random_(seed) {}

    Session write() {
        session_.console = chance(20);
        session_.expected.log.emplace_back("mode graphics");
        const int actions = pick(1, 10);
        for (int i = 0; i < actions; ++i) action();
        ending();
        return std::move(session_);
    }

private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    bool chance(int percent) { return pick(1, 100) <= percent; }
    template <std::size_t N>
    std::string_view one_of(const std::array<std::string_view, N>& words) {
        return words[static_cast<std::size_t>(pick(0, static_cast<int>(N) - 1))];
    }

    void log(std::string_view line) { session_.expected.log.emplace_back(line); }
    void type(std::string_view keys) { session_.keys += keys; }

    // A command word as typed: any case, blanks around it, and now and then
    // a slip that the line editor mends.
    void command(std::string_view word) {
        std::string typed(pick(0, 2), ' ');
        for (char c : word)
            typed += chance(30) && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        typed.append(static_cast<std::size_t>(pick(0, 2)), ' ');
        switch (pick(0, 9)) {
            case 0:  // a wrong letter rubbed out
                type(typed + "q{Backspace}\n");
                break;
            case 1:  // the first letter forgotten and put in front
                if (typed.size() > 1) {
                    type(typed.substr(1) + "{Home}{Ins}" + typed.substr(0, 1) + "\n");
                } else {
                    type(typed + "\n");
                }
                break;
            case 2:  // a key with no use here: the editor beeps
                type(typed + "{Up}\n");
                log("bell");
                break;
            case 3:  // the cursor wanders and comes back
                type(typed + "{Left}{Home}{End}\n");
                break;
            default: type(typed + "\n"); break;
        }
    }

    // An answer in one of the forms the number reader takes for the same value.
    void answer(double value, bool integer) {
        // A line with two items is refused, and the answer typed again.
        if (chance(10)) type("1,2\n");
        // Answers that keep the value: nothing, no number, a zero.
        if (chance(10)) {
            type(std::array<std::string_view, 3>{"\n", "abc\n", "0\n"}[static_cast<std::size_t>(pick(0, 2))]);
            return;
        }
        char text[64];
        if (integer) {
            const int n = static_cast<int>(value);
            switch (pick(0, 4)) {
                case 0: std::snprintf(text, sizeof text, "&H%X", n); break;
                case 1: std::snprintf(text, sizeof text, "%d.2", n); break;
                case 2: std::snprintf(text, sizeof text, "%de0", n); break;
                case 3: std::snprintf(text, sizeof text, "%d%%", n); break;
                default: std::snprintf(text, sizeof text, "%d", n); break;
            }
        } else {
            switch (pick(0, 4)) {
                case 0: std::snprintf(text, sizeof text, "%.0fe-6", value * 1e6); break;
                case 1: std::snprintf(text, sizeof text, "%.0fD-6", value * 1e6); break;
                case 2: std::snprintf(text, sizeof text, "\"%.6f\"", value); break;
                case 3: std::snprintf(text, sizeof text, "  %.6f#  ", value); break;
                default: std::snprintf(text, sizeof text, "%.6f", value); break;
            }
        }
        type(text);
        type("\n");
    }

    // A multiple of 1/64 from low to high.
    double sixty_fourths(double low, double high) {
        return pick(static_cast<int>(low * 64), static_cast<int>(high * 64)) / 64.0;
    }

    // The typed answer replaces the value unless it was one that keeps it;
    // `answer` decides, so the value is only taken from what was typed.
    void edit_bound(std::string_view word, double& value, double low, double high) {
        command(word);
        const double wanted = sixty_fourths(low, high);
        const std::size_t before = session_.keys.size();
        answer(wanted, false);
        if (!kept(before) && wanted != 0) value = wanted;
    }

    void edit_integer(std::string_view word, int& value, int low, int high) {
        command(word);
        const int wanted = pick(low, high);
        const std::size_t before = session_.keys.size();
        answer(wanted, true);
        if (!kept(before)) value = wanted;
    }

    // Whether the answer typed since `from` is one of those that keep the value.
    [[nodiscard]] bool kept(std::size_t from) const {
        std::string_view typed = std::string_view(session_.keys).substr(from);
        if (typed.starts_with("1,2\n")) typed.remove_prefix(4);
        return typed == "\n" || typed == "abc\n" || typed == "0\n";
    }

    void sweep() {
        Parameters& p = parameters_;
        command(one_of(run_words));
        switch (pick(0, 2)) {
            case 0:  // typed ahead: the first poll takes the key
                type("x");
                log(stopped_tone);
                break;
            case 1: {
                // A key after some polls, well before the sweep's npts x to of them.
                const int polls = pick(0, p.npts * p.to - 1);
                type("{polls " + std::to_string(polls) + "}x");
                log(stopped_tone);
                break;
            }
            default:
                type("{idle}");
                log(complete_tone);
                break;
        }
        session_.expected.tone_may_sound = true;
    }

    void help() {
        command(one_of(help_words));
        switch (pick(0, 2)) {
            case 0: type("k"); break;
            case 1: type("{polls " + std::to_string(pick(1, 5000)) + "}k"); break;
            default: type("{ticks " + std::to_string(pick(1, 2)) + "}k"); break;
        }
        log("mode text");
        log("mode graphics");
    }

    void action() {
        Parameters& p = parameters_;
        const int roll = pick(1, 100);
        if (roll <= 8) {
            edit_bound(one_of(xlow_words), p.xlow, -2.0, p.xhigh - 0.25);
        } else if (roll <= 16) {
            edit_bound(one_of(xhigh_words), p.xhigh, p.xlow + 0.25, 0.25);
        } else if (roll <= 21) {
            edit_bound(one_of(ylow_words), p.ylow, -4.0, p.yhigh - 0.25);
        } else if (roll <= 26) {
            edit_bound(one_of(yhigh_words), p.yhigh, p.ylow + 0.25, 4.0);
        } else if (roll <= 33) {
            edit_integer(one_of(npts_words), p.npts, 1, 200);
        } else if (roll <= 40) {
            edit_integer(one_of(from_words), p.from, 1, 80);
        } else if (roll <= 47) {
            edit_integer(one_of(to_words), p.to, 1, 100);
        } else if (roll <= 77) {
            sweep();
        } else if (roll <= 86) {
            help();
        } else if (roll <= 91) {
            command(one_of(clear_words));
        } else {
            command(one_of(unknown_words));
        }
    }

    void ending() {
        const bool console = session_.console;
        const int roll = pick(1, 100);
        if (roll <= 75) {
            command(one_of(stop_words));
            finish("stop", console ? "" : "\r\n" + located("STOP"), true);
        } else if (roll <= 81) {
            type(chance(50) ? "{Ctrl-C}" : "go{Ctrl-Break}");
            finish("break", console ? "" : "*Break*", true);
        } else if (roll <= 86) {
            finish("fault 62", console ? "" : located("Input past end of file"), true);
        } else if (roll <= 91) {
            // The first poll of the sweep finds the input ended.
            command(one_of(run_words));
            finish("end-of-input", "", true);
        } else {
            switch (pick(0, 2)) {
                case 0:
                    command(one_of(npts_words));
                    type("0.4\n");  // stored as 0: the step divides by zero
                    finish("fault 11", console ? "" : located("Division by zero"), false);
                    break;
                case 1:
                    command(one_of(npts_words));
                    type("40000\n");  // past 16 bits
                    finish("fault 6", console ? "" : located("Overflow"), false);
                    break;
                default: {
                    command(one_of(xhigh_words));
                    char text[32];
                    std::snprintf(text, sizeof text, "%.6f\n", parameters_.xlow);
                    type(text);  // a window with equal edges
                    finish("fault 5", console ? "" : located("Illegal function call"), false);
                    break;
                }
            }
        }
    }

    void finish(std::string_view end, std::string report, bool status_stands) {
        Expected& e = session_.expected;
        e.end = "end " + std::string(end);
        e.report = std::move(report);
        if (status_stands && !session_.console) e.status = parameters_;
    }

    std::mt19937_64 random_;
    Session session_;
    Parameters parameters_;
};

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// Runs talwern-replay; its exit status, or -1 when it did not exit.
int run_replay(const std::filesystem::path& folder, bool console) {
    const std::string replay = TALWERN_REPLAY;
    const std::string keys = (folder / "keys").string();
    const std::string log = (folder / "log").string();
    const std::string text = (folder / "text").string();
    std::vector<std::string> arguments{replay, "--keys", keys, "--log", log, "--text", text};
    if (console) arguments.emplace_back("--console");
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, (folder / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, (folder / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, replay.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// What is wrong with the session's run; empty when nothing is.
std::string check_session(const Session& session, const std::filesystem::path& folder) {
    std::string wrong;
    const int status = run_replay(folder, session.console);
    if (status != 0)
        wrong += "exit status " + std::to_string(status) + ": " + read_file(folder / "stderr") + "\n";

    const Expected& e = session.expected;
    std::vector<std::string> log = lines_of(read_file(folder / "log"));
    std::vector<std::string> expected = e.log;
    // The tail silences a tone that still sounds, before the display goes
    // back to the text mode.
    if (e.tone_may_sound && log.size() >= 3 && log[log.size() - 3] == "silence")
        expected.emplace_back("silence");
    expected.emplace_back("mode text");
    expected.push_back(e.end);
    if (log != expected) {
        wrong += "log:\n";
        for (const std::string& line : log) wrong += "  " + line + "\n";
        wrong += "expected:\n";
        for (const std::string& line : expected) wrong += "  " + line + "\n";
    }

    const std::string report = masked(read_file(folder / "stdout"));
    if (report != e.report) wrong += "standard output \"" + report + "\", expected \"" + e.report + "\"\n";

    const std::string text = read_file(folder / "text");
    if (session.console && e.end == "end stop") {
        if (text.find("STOP in module TALWERN  at address ") == std::string::npos ||
            text.find("Hit any key to return to system") == std::string::npos)
            wrong += "the stop report and the key prompt are not on the screen\n";
    }
    if (e.status) {
        const std::array<std::string, 3> lines = status_lines(*e.status);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::size_t row_start = (20 + i) * 81 + 3;  // row 21 + i, column 4
            const std::string shown = text.size() >= row_start + lines[i].size()
                                          ? text.substr(row_start, lines[i].size())
                                          : std::string("(no such row)");
            if (shown != lines[i]) {
                wrong += "status row " + std::to_string(21 + i) + " \"" + shown + "\", expected \"" +
                         lines[i] + "\"\n";
            }
        }
    }
    return wrong;
}

TEST(Soak, RandomSessionsEndCleanly) {
    const std::filesystem::path work = std::filesystem::path(TALWERN_SOAK_WORK);
    std::filesystem::remove_all(work);
    std::filesystem::create_directories(work);

    std::atomic<int> next{0};
    std::atomic<int> clean{0};
    std::mutex failures_lock;
    std::vector<std::string> failures;
    const auto worker = [&] {
        for (int i = next++; i < session_count; i = next++) {
            const std::uint64_t seed = first_seed + static_cast<std::uint64_t>(i);
            const Session session = SessionWriter(seed).write();
            const std::filesystem::path folder = work / ("session-" + std::to_string(seed));
            std::filesystem::create_directories(folder);
            std::ofstream(folder / "keys", std::ios::binary) << session.keys;
            const std::string wrong = check_session(session, folder);
            if (wrong.empty()) {
                ++clean;
                std::filesystem::remove_all(folder);
                continue;
            }
            const std::lock_guard lock(failures_lock);
            failures.push_back("session " + std::to_string(seed) + (session.console ? " (console)" : "") +
                               " in " + folder.string() + ":\n" + wrong);
        }
    };
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w) threads.emplace_back(worker);
    for (std::thread& thread : threads) thread.join();

    EXPECT_EQ(clean.load(), session_count);
    for (std::size_t i = 0; i < failures.size() && i < failures_shown; ++i) ADD_FAILURE() << failures[i];
    std::printf("soak: %d sessions run, %d ended as they must\n", session_count, clean.load());
}

}  // namespace
