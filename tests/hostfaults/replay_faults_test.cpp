// The headless runner when its standard streams are not what a run expects:
// standard output a pipe nobody reads or a device that is full when the
// report is written, and a key script on standard input with NUL bytes,
// bytes above 127, a line far longer than the editor takes and no final
// line end. Each run ends through the program's own end, exit status 0,
// with the log written. Then input without end, and outputs that cannot be
// written or whose run is cut short: the runner refuses the one and never
// leaves a cut file under the name of the other.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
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

// --- input without bounds -------------------------------------------------------------

constexpr std::size_t largest_script = std::size_t{64} << 20;

// Past 64 MiB a script is refused with one line, before the program runs
// and in memory that stays within a small multiple of the limit, however
// long the input goes on.
TEST(ReplayHostFaults, AScriptPastTheLongestIsRefusedInBoundedMemory) {
    const std::string folder = scratch + "/too-long";
    std::filesystem::create_directories(folder);
    const std::string long_file = folder + "/long.keys";
    {
        std::ofstream(long_file, std::ios::binary).close();
        std::filesystem::resize_file(long_file, largest_script + 1);
    }
    struct Case {
        std::string_view name;
        std::vector<std::string> arguments;
        std::string named;
    };
    const Case cases[] = {
        {"a file one byte past the limit",
         {replay, "--keys", long_file, "--log", folder + "/log"},
         long_file},
        {"/dev/zero on standard input",
         {"/bin/sh", "-c", "exec \"$0\" --log \"$1\" < /dev/zero", replay, folder + "/log"},
         "on standard input"},
    };
    for (const Case& c : cases) {
        ProcessRun run;
        run.arguments = c.arguments;
        const ProcessResult result = run_process(run, folder);
        EXPECT_TRUE(result.exited) << c.name << ": killed by signal " << result.killed_by;
        EXPECT_EQ(result.status, 2) << c.name;
        EXPECT_EQ(result.err,
                  "talwern-replay: key script " + c.named + ": longer than 64 MiB, the longest script read\n")
            << c.name;
        EXPECT_EQ(result.out, "") << c.name << ": the program ran";
        EXPECT_FALSE(std::filesystem::exists(folder + "/log")) << c.name;
#if !defined(__SANITIZE_THREAD__)
        // ThreadSanitizer shadows every byte the runner touches several times
        // over, so its peak says nothing of the runner's own.
        EXPECT_LT(result.peak_kib, static_cast<long>(3 * largest_script / 1024)) << c.name;
#endif
    }
}

// --- outputs whole or not at all ---------------------------------------------------------

// The files in a folder, by name.
std::set<std::string> files_in(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

void write_file(const std::string& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A picture that no run draws: one pixel, lit.
constexpr std::string_view old_picture = "P4\n1 1\n\x80";

// The default diagram, 720 x 348 pixels, as its PBM: the header and 90
// bytes a row.
bool is_whole_diagram(const std::string& picture) {
    const std::string header = "P4\n720 348\n";
    return picture.starts_with(header) && picture.size() == header.size() + 348 * 90;
}

// An output that cannot be completed leaves what its name held before, and
// says which file and why; the run's other outputs are written.
TEST(ReplayHostFaults, AnOutputThatCannotBeWrittenIsNamedWithItsReason) {
    struct Case {
        std::string_view name;
        std::string_view folder;
        std::vector<std::string> before;  // ahead of talwern-replay's own arguments
        std::string_view reason;
        bool old_picture_kept;  // false: the name leads to a device, which keeps nothing
    };
    const Case cases[] = {
        {"a link to /dev/full", "dev-full", {}, "No space left on device", false},
        {"a file past the process's size limit",
         "size-limit",
         {"/usr/bin/prlimit", "--fsize=8192"},
         "File too large",
         true},
    };
    for (const Case& c : cases) {
        const std::string folder = scratch + "/" + std::string(c.folder);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        const std::string picture = folder + "/shot.pbm";
        if (c.old_picture_kept) {
            write_file(picture, old_picture);
        } else {
            std::filesystem::create_symlink("/dev/full", picture);
        }
        ProcessRun run;
        run.arguments = c.before;
        run.arguments.insert(run.arguments.end(), {replay, "--screen", picture, "--log", folder + "/log"});
        run.input = "go\n{idle}";
        const std::set<std::string> before = files_in(folder);
        const ProcessResult result = run_process(run, folder + "-streams");

        EXPECT_TRUE(result.exited) << c.name << ": killed by signal " << result.killed_by;
        EXPECT_EQ(result.status, 4) << c.name;
        EXPECT_EQ(result.err, "talwern-replay: cannot write " + picture + ": " + std::string(c.reason) + "\n")
            << c.name;
        EXPECT_TRUE(read_file(folder + "/log").ends_with("end fault 62\n")) << c.name;
        std::set<std::string> after = before;
        after.insert("log");
        EXPECT_EQ(files_in(folder), after) << c.name << ": a temporary file was left";
        if (c.old_picture_kept) {
            EXPECT_EQ(read_file(picture), old_picture) << c.name;
        }
    }
}

// A full disk, as a file system of 16 KiB of its own: the picture (31 KiB)
// does not fit, and the name keeps the old one. It needs a mount of its own
// in a namespace of its own, which not every machine grants.
TEST(ReplayHostFaults, AFullDiskKeepsTheOldPicture) {
    ProcessRun probe;
    probe.arguments = {"/usr/bin/unshare", "-rm", "/bin/sh", "-c", "mount -t tmpfs -o size=16k none /tmp"};
    if (const ProcessResult granted = run_process(probe, scratch + "/full-probe");
        !granted.exited || granted.status != 0)
        GTEST_SKIP() << "no mount namespace here: " << granted.err;

    const std::string folder = scratch + "/full-disk";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "/disk");
    write_file(folder + "/old.pbm", old_picture);
    ProcessRun run;
    run.arguments = {
        "/usr/bin/unshare",
        "-rm",
        "/bin/sh",
        "-c",
        "mount -t tmpfs -o size=16k none \"$2/disk\" && cp \"$2/old.pbm\" \"$2/disk/shot.pbm\" && "
        "\"$1\" --screen \"$2/disk/shot.pbm\" 2> \"$2/err\"; echo $? > \"$2/status\"; "
        "ls -A \"$2/disk\" > \"$2/listing\"; cp \"$2/disk/shot.pbm\" \"$2/after.pbm\"",
        "sh",
        replay,
        folder};
    run.input = "go\n{idle}";
    const ProcessResult result = run_process(run, folder + "-streams");
    ASSERT_TRUE(result.exited && result.status == 0) << result.err;
    EXPECT_EQ(read_file(folder + "/status"), "4\n");
    EXPECT_EQ(read_file(folder + "/err"),
              "talwern-replay: cannot write " + folder + "/disk/shot.pbm: No space left on device\n");
    EXPECT_EQ(read_file(folder + "/listing"), "shot.pbm\n") << "a temporary file was left";
    EXPECT_EQ(read_file(folder + "/after.pbm"), old_picture);
}

// A run cut short by SIGTERM leaves the picture that was there; a run that
// ends puts the whole new one in its place.
TEST(ReplayHostFaults, ARunCutShortLeavesTheOldPicture) {
    const std::string folder = scratch + "/cut-short";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string picture = folder + "/shot.pbm";
    write_file(picture, old_picture);
    // Thirty sweeps of the largest size: many seconds on any machine.
    std::string long_run = "xhigh\n-1.8\nnpts\n32767\nto\n32767\n";
    for (int sweep = 0; sweep < 30; ++sweep) long_run += "go\n{idle}";

    ProcessRun cut;
    cut.arguments = {replay, "--screen", picture, "--text", folder + "/text"};
    cut.input = long_run;
    cut.signal = Signal{SIGTERM, std::chrono::milliseconds(300)};
    const ProcessResult cut_short = run_process(cut, folder + "-streams");
    EXPECT_EQ(cut_short.killed_by, SIGTERM) << "exited with " << cut_short.status;
    EXPECT_EQ(files_in(folder), std::set<std::string>{"shot.pbm"}) << "a temporary file was left";
    EXPECT_EQ(read_file(picture), old_picture);

    ProcessRun whole;
    whole.arguments = {replay, "--screen", picture};
    whole.input = "go\n{idle}";
    const ProcessResult ended = run_process(whole, folder + "-streams");
    EXPECT_TRUE(ended.exited && ended.status == 0) << ended.err;
    EXPECT_TRUE(is_whole_diagram(read_file(picture)));
    EXPECT_EQ(files_in(folder), std::set<std::string>{"shot.pbm"});

    // A name that is a link keeps its link: the file it leads to is replaced.
    write_file(picture, old_picture);
    std::filesystem::create_symlink("shot.pbm", folder + "/link.pbm");
    whole.arguments = {replay, "--screen", folder + "/link.pbm"};
    const ProcessResult through_link = run_process(whole, folder + "-streams");
    EXPECT_TRUE(through_link.exited && through_link.status == 0) << through_link.err;
    EXPECT_TRUE(std::filesystem::is_symlink(folder + "/link.pbm"));
    EXPECT_TRUE(is_whole_diagram(read_file(picture)));
    EXPECT_EQ(files_in(folder), (std::set<std::string>{"link.pbm", "shot.pbm"}));
}

}  // namespace
}  // namespace talwern::hostfaults
