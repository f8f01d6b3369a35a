// The headless runner when its standard streams are not what a run expects:
// standard output a pipe nobody reads or a device that is full when the
// report is written, and a key script on standard input with NUL bytes,
// bytes above 127, a line far longer than the editor takes and no final
// line end. Each run ends through the program's own end, exit status 0,
// with the log written.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "process.hpp"

namespace talwern::hostfaults {
namespace {

const std::string replay = TALWERN_REPLAY;
const std::string scratch = TALWERN_HOSTFAULTS_WORK;

struct ReportCase {
    std::string_view name;
    std::string_view keys;
    std::string_view end;  // the log's last line
    bool writes_report;    // false: the end writes nothing to standard output
};

constexpr ReportCase report_cases[] = {
    {"stop", "stop\n", "end stop", true},
    {"fault", "npts\n0.4\n", "end fault 11", true},
    {"break", "go{Ctrl-C}", "end break", true},
    {"end-of-input", "go\n", "end end-of-input", false},
};

struct OutputCase {
    std::string_view name;
    Output output;
    std::string_view reason;
};

constexpr OutputCase output_cases[] = {
    {"closed-pipe", Output::ClosedPipe, "Broken pipe"},
    {"full-device", Output::FullDevice, "No space left on device"},
};

TEST(ReplayHostFaults, AReportThatStandardOutputCannotTakeIsLostAndSaidSo) {
    for (const OutputCase& output : output_cases) {
        for (const ReportCase& end : report_cases) {
            const std::string folder = scratch + "/" + std::string(output.name) + "-" + std::string(end.name);
            ProcessRun run;
            run.arguments = {replay, "--log", folder + "/log"};
            run.input = end.keys;
            run.output = output.output;
            const ProcessResult result = run_process(run, folder);
            const std::string what = std::string(output.name) + ", " + std::string(end.name);

            EXPECT_TRUE(result.exited) << what << ": killed by signal " << result.killed_by;
            EXPECT_EQ(result.status, 0) << what;
            const std::string log = read_file(folder + "/log");
            EXPECT_TRUE(log.ends_with(std::string(end.end) + "\n")) << what << ": log\n" << log;
            const std::string message =
                "talwern-replay: standard output took no report: " + std::string(output.reason) + "\n";
            // "go" and no more: the script runs out at the sweep's first poll.
            const std::string ran_out = end.writes_report
                                            ? ""
                                            : "talwern-replay: the key script ran out during a sweep, "
                                              "which ended the program there; end the script with "
                                              "{idle} to let the sweep finish\n";
            EXPECT_EQ(result.err, (end.writes_report ? message : "") + ran_out) << what;
        }
    }
}

TEST(ReplayHostFaults, StandardInputOfAnyBytes) {
    // A NUL types Ctrl-2, a key with no use in the line editor: one beep.
    // Then 10,002 characters typed ahead reach the editor in groups of 16:
    // fifteen groups make 240 characters, each of the next 610 would pass
    // 255 and is refused with a beep, and the last 2 fit. The 242 characters
    // are no command; "stop" then has no line end, and the line read finds
    // the input ended.
    std::string keys("\0\x80\xff", 3);
    keys += std::string(10'000, 'a');
    keys += "\nstop";
    std::string expected_log = "mode graphics\n";
    for (int beep = 0; beep < 1 + 610; ++beep) expected_log += "bell\n";
    expected_log += "mode text\nend fault 62\n";

    const std::string folder = scratch + "/stdin-bytes";
    ProcessRun run;
    run.arguments = {replay, "--log", folder + "/log"};
    run.input = keys;
    const ProcessResult result = run_process(run, folder);
    EXPECT_TRUE(result.exited) << "killed by signal " << result.killed_by;
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read_file(folder + "/log"), expected_log);
    EXPECT_TRUE(result.out.starts_with("\r\nInput past end of file in module TALWERN  at address "))
        << result.out;
    EXPECT_EQ(result.err, "");
}

}  // namespace
}  // namespace talwern::hostfaults
