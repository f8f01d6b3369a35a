// The program's notices as the headless host hands them to a listener:
// each with the parameters it carries, in the order the program gives
// them, and nothing the run writes changed by listening.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "backends/headless/headless_host.hpp"

namespace talwern {
namespace {

std::string shown(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

std::string activity_name(Activity activity) {
    switch (activity) {
        case Activity::Prompt: return "prompt";
        case Activity::ValueEditor: return "value editor";
        case Activity::Sweep: return "sweep";
        case Activity::HelpPage: return "help page";
        case Activity::KeyPrompt: return "key prompt";
    }
    return "?";
}

// Every notice, one line each.
class NoticeLog final : public ProgramNotices {
public:
    std::vector<std::string> lines;

    void waiting_at_prompt(const PromptParameters& v) override {
        lines.push_back("waiting at the prompt: " + shown(v.xlow) + " " + shown(v.xhigh) + " " +
                        shown(v.ylow) + " " + shown(v.yhigh) + " " + std::to_string(v.npts) + " " +
                        std::to_string(v.from) + " " + std::to_string(v.to));
    }
    void entered(Activity activity) override { lines.push_back("entered " + activity_name(activity)); }
    void left(Activity activity) override { lines.push_back("left " + activity_name(activity)); }
    void ended(EndKind kind, int fault_number) override {
        ProgramOutcome outcome;
        outcome.kind = kind;
        if (kind == EndKind::Fault) outcome.fault = static_cast<FaultNumber>(fault_number);
        lines.push_back("ended: " + end_line(outcome) + " (" + std::to_string(fault_number) + ")");
    }
};

ReplayResult replayed(std::string_view script, bool console, ProgramNotices& listener) {
    ReplayOptions options;
    options.script = parse_key_script(script);
    options.console = console;
    return run_replay(
        std::move(options), [](std::string_view) {}, listener);
}

// The session edits xlow to -1.5 and npts to 20, sweeps and stops the
// sweep with a key after 100 of its 20 x 75 polls, opens the help page
// and leaves it with a key, then answers npts with 0.4, which is stored as
// 0: the next status refresh divides by it (fault 11). At the console the
// key prompt follows, and ends at once as the script has run out.
TEST(HeadlessNotices, EachNoticeWithWhatItCarries) {
    const std::string_view script = "xlow\n-1.5\nnpts\n20\ngo\n{polls 100}x{idle}help\n{wait} npts\n0.4\n";
    const std::vector<std::string> expected{
        "waiting at the prompt: -2 0.25 -4 4 150 50 75",
        "left prompt",
        "entered value editor",
        "left value editor",
        "waiting at the prompt: -1.5 0.25 -4 4 150 50 75",
        "left prompt",
        "entered value editor",
        "left value editor",
        "waiting at the prompt: -1.5 0.25 -4 4 20 50 75",
        "left prompt",
        "entered sweep",
        "left sweep",
        "waiting at the prompt: -1.5 0.25 -4 4 20 50 75",
        "left prompt",
        "entered help page",
        "left help page",
        "waiting at the prompt: -1.5 0.25 -4 4 20 50 75",
        "left prompt",
        "entered value editor",
        "left value editor",
        "ended: fault 11 (11)",
        "entered key prompt",
        "left key prompt",
    };
    NoticeLog notices;
    const ReplayResult result = replayed(script, true, notices);
    EXPECT_EQ(notices.lines, expected);
    ASSERT_TRUE(result.outcome.has_value());
    EXPECT_EQ(end_line(*result.outcome), "fault 11");

    // Listening changes nothing the run leaves behind.
    const ReplayResult unheard = replayed(script, true, ProgramNotices::none());
    EXPECT_EQ(unheard.log, result.log);
    EXPECT_EQ(unheard.exit_status, result.exit_status);
    EXPECT_EQ(text_lines(unheard.screen), text_lines(result.screen));
    EXPECT_EQ(pbm_image(unheard.screen), pbm_image(result.screen));
}

// Each end, with its kind and fault number, last of all the notices where
// no key prompt follows it.
TEST(HeadlessNotices, HowTheRunEnded) {
    struct EndCase {
        std::string_view script;
        std::string_view last;
    };
    const EndCase cases[] = {
        {"stop\n", "ended: stop (0)"},          {"{Ctrl-C}", "ended: break (0)"},
        {"go{Ctrl-Break}", "ended: break (0)"}, {"npts\n", "ended: fault 62 (62)"},
        {"go\n", "ended: end-of-input (0)"},    {"ylow\n1e400\n", "ended: fault 6 (6)"},
    };
    for (const EndCase& c : cases) {
        NoticeLog notices;
        (void)replayed(c.script, false, notices);
        ASSERT_FALSE(notices.lines.empty()) << c.script;
        EXPECT_EQ(notices.lines.back(), c.last) << c.script;
        std::size_t ends = 0;
        for (const std::string& line : notices.lines) ends += line.starts_with("ended: ") ? 1 : 0;
        EXPECT_EQ(ends, 1u) << c.script;
    }
}

}  // namespace
}  // namespace talwern
