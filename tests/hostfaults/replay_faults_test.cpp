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
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

#include "../report_text.hpp"
#include "process.hpp"

namespace talwern::hostfaults {
namespace {

using namespace std::chrono_literals;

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
    Child running(cut, folder + "-streams");
    ASSERT_TRUE(running.started()) << running.failure();
    // The run under way, its processor time counting: the old picture is
    // still there, the new one not yet written.
    const auto start = std::chrono::steady_clock::now();
    while (processor_ticks(running.pid()) == 0 && std::chrono::steady_clock::now() - start < 30s) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_GT(processor_ticks(running.pid()), 0)
        << "timed out after 30 s waiting for the long run to compute";
    running.signal(SIGTERM);
    const ProcessResult cut_short = running.wait(30s);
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

// --- names of streams and of files -------------------------------------------------------

// A run whose outputs are named through a shell line, with its standard
// streams as the line redirects them.
ProcessResult run_through_shell(const std::string& folder, const std::string& line, std::string_view keys) {
    ProcessRun run;
    run.arguments = {"/bin/sh", "-c", "cd \"$1\" || exit 9; " + line, "sh", folder, replay};
    run.input = keys;
    return run_process(run, folder + "-streams");
}

struct stat status_of(const std::string& path) {
    struct stat seen {};
    EXPECT_EQ(::stat(path.c_str(), &seen), 0) << path;
    return seen;
}

// "stop" logs three lines; its report on a redirected output is the STOP
// message after an empty line.
constexpr std::string_view stop_keys = "stop\n";
constexpr std::string_view stop_log = "mode graphics\nmode text\nend stop\n";
const std::string stop_report = "\r\n" + testing::located("STOP");

// The process's own streams given by name are written where they stand,
// appended to when they were opened to append, and never replaced.
TEST(ReplayOutputs, AStreamGivenByNameIsWrittenAsAStream) {
    const std::string folder = scratch + "/stream-names";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "/one/two");
    // From folder/one/two, as many ".." as it takes to reach the root.
    std::string up;
    for (const auto& part : std::filesystem::path(folder + "/one/two")) {
        if (part != "/") up += "../";
    }
    struct Case {
        std::string_view name;
        std::string line;
        bool report_there;  // standard output is the journal too
    };
    const Case cases[] = {
        {"--log /dev/stdout >> journal", "cd one/two && \"$2\" --log /dev/stdout >> ../../journal", true},
        {"--log /dev/fd/1 >> journal", "cd one/two && \"$2\" --log /dev/fd/1 >> ../../journal", true},
        {"--log ../../dev/stdout >> journal",
         "cd one/two && \"$2\" --log " + up + "dev/stdout >> ../../journal", true},
        {"--log /proc/self/fd/3 3>> journal", "\"$2\" --log /proc/self/fd/3 3>> journal", false},
    };
    for (const Case& c : cases) {
        write_file(folder + "/journal", "earlier lines\n");
        const ino_t before = status_of(folder + "/journal").st_ino;
        const ProcessResult result = run_through_shell(folder, c.line, stop_keys);
        EXPECT_TRUE(result.exited && result.status == 0) << c.name << ": " << result.err;
        EXPECT_EQ(testing::masked(read_file(folder + "/journal")),
                  "earlier lines\n" + (c.report_there ? stop_report : "") + std::string(stop_log))
            << c.name;
        EXPECT_EQ(status_of(folder + "/journal").st_ino, before) << c.name << ": the journal was replaced";
        EXPECT_EQ(files_in(folder), (std::set<std::string>{"journal", "one"})) << c.name;
    }

    // A FIFO is a stream as well: its reader gets the log.
    const std::string fifo = folder + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const ProcessResult through_fifo =
        run_through_shell(folder, "cat fifo > from-fifo & \"$2\" --log fifo; wait", stop_keys);
    EXPECT_TRUE(through_fifo.exited && through_fifo.status == 0) << through_fifo.err;
    EXPECT_EQ(read_file(folder + "/from-fifo"), stop_log);
}

// Every other name is a file, replaced whole: a new inode under the name
// (also under /dev/shm, which is no stream), the mode of the file it
// replaces, the umask's mode for a new one, and a name as long as a name
// may be.
TEST(ReplayOutputs, AFileIsReplacedWholeWithItsModeKept) {
    const std::string folder = scratch + "/whole-files";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);

    write_file(folder + "/kept", "old\n");
    ::chmod((folder + "/kept").c_str(), 0604);  // no umask gives it
    const ino_t kept_before = status_of(folder + "/kept").st_ino;
    const std::string longest(255, 'n');
    const ProcessResult result = run_through_shell(
        folder, "umask 027 && \"$2\" --log kept --text new --screen " + longest + ".pbm", stop_keys);
    EXPECT_EQ(result.status, 2) << "a .pbm name of 259 bytes: " << result.err;

    const std::string name = longest.substr(0, 251) + ".pbm";
    const ProcessResult ran =
        run_through_shell(folder, "umask 027 && \"$2\" --log kept --text new --screen " + name, stop_keys);
    ASSERT_TRUE(ran.exited && ran.status == 0) << ran.err;
    EXPECT_EQ(read_file(folder + "/kept"), stop_log);
    EXPECT_NE(status_of(folder + "/kept").st_ino, kept_before) << "written into, not replaced";
    EXPECT_EQ(status_of(folder + "/kept").st_mode & 07777, 0604u) << "the replaced file's mode";
    EXPECT_EQ(status_of(folder + "/new").st_mode & 07777, 0640u) << "a new file's mode under umask 027";
    EXPECT_TRUE(read_file(folder + "/" + name).starts_with("P4\n720 348\n"));
    EXPECT_EQ(files_in(folder), (std::set<std::string>{"kept", "new", name}));

    const std::string shared = "/dev/shm/talwern-replay-whole-" + std::to_string(::getpid());
    write_file(shared, "old\n");
    const ino_t shared_before = status_of(shared).st_ino;
    const ProcessResult in_shm = run_through_shell(folder, "\"$2\" --log " + shared, stop_keys);
    EXPECT_TRUE(in_shm.exited && in_shm.status == 0) << in_shm.err;
    EXPECT_EQ(read_file(shared), stop_log);
    EXPECT_NE(status_of(shared).st_ino, shared_before) << "a file under /dev/shm written into as a stream";
    std::filesystem::remove(shared);
}

// A link planted in a shared sticky folder by another user is not followed
// into the file it leads to; the user's own link there is.
TEST(ReplayOutputs, ALinkOfAnotherUserInASharedFolderIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can make a link that another user owns";
    const std::string folder = scratch + "/shared-folder";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    ASSERT_EQ(::chmod(folder.c_str(), 01777), 0);
    write_file(folder + "/victim", "the victim's own\n");
    std::filesystem::create_symlink("victim", folder + "/planted");
    std::filesystem::create_symlink("victim", folder + "/own");
    constexpr uid_t stranger = 54321;
    ASSERT_EQ(::lchown((folder + "/planted").c_str(), stranger, stranger), 0);

    const ProcessResult refused = run_through_shell(folder, "\"$2\" --log planted", stop_keys);
    EXPECT_TRUE(refused.exited && refused.status == 2);
    EXPECT_EQ(refused.err,
              "talwern-replay: cannot write planted: a link of another user in a shared folder, "
              "not followed\n");
    EXPECT_EQ(read_file(folder + "/victim"), "the victim's own\n");

    const ProcessResult followed = run_through_shell(folder, "\"$2\" --log own", stop_keys);
    EXPECT_TRUE(followed.exited && followed.status == 0) << followed.err;
    EXPECT_EQ(read_file(folder + "/victim"), stop_log);
    EXPECT_TRUE(std::filesystem::is_symlink(folder + "/own"));
}

// The new bytes reach the disk before the name moves to them: in a trace
// of the runner's calls, the temporary file's fsync comes before its
// rename.
TEST(ReplayOutputs, TheBytesReachTheDiskBeforeTheRename) {
    if (!std::filesystem::exists("/usr/bin/strace"))
        GTEST_SKIP() << "no strace (scripts/install-deps has it)";
    const std::string folder = scratch + "/synced";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const ProcessResult traced = run_through_shell(
        folder,
        // LeakSanitizer cannot run under a tracer: the sanitized build
        // leaves it out of this one run.
        "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" /usr/bin/strace -o trace "
        "-e trace=openat,fsync,fdatasync,rename,renameat,renameat2 \"$2\" --log out",
        stop_keys);
    ASSERT_TRUE(traced.exited && traced.status == 0) << traced.err;
    ASSERT_EQ(read_file(folder + "/out"), stop_log);
    // openat(AT_FDCWD, "/…/.out.XXXXXX", …) = FD, then fsync(FD), then
    // rename("/…/.out.XXXXXX", "/…/out").
    std::istringstream trace(read_file(folder + "/trace"));
    std::string line, descriptor;
    bool synced = false, renamed = false, synced_first = false;
    while (std::getline(trace, line)) {
        if (line.starts_with("openat(") && line.find("/.out.") != std::string::npos)
            descriptor = line.substr(line.rfind("= ") + 2);
        if (!descriptor.empty() && (line.starts_with("fsync(" + descriptor + ")") ||
                                    line.starts_with("fdatasync(" + descriptor + ")")))
            synced = true;
        if (line.starts_with("rename") && line.find("/.out.") != std::string::npos) {
            renamed = true;
            synced_first = synced;
        }
    }
    EXPECT_TRUE(renamed) << read_file(folder + "/trace");
    EXPECT_TRUE(synced_first) << "the rename came before the fsync:\n" << read_file(folder + "/trace");
}

}  // namespace
}  // namespace talwern::hostfaults
