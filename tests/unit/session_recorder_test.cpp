// The recorder of a session: which pause it writes before a key, that each
// pause it holds goes with the key it was for, and that a file cut by a
// full disk still holds whole pieces that replay up to the cut.
#include "host_common/key_script/session_recorder.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host_common/key_script/script.hpp"
#include "host_common/key_script/scripted_keys.hpp"
#include "host_common/key_script/virtual_clock.hpp"

namespace talwern {
namespace {

class TextRecorder final : public SessionRecorder {
public:
    std::string text;

private:
    void write(std::string_view piece) override { text += piece; }
};

PcKey key(char c) { return key_of_byte(static_cast<std::uint8_t>(c)); }

// Each key of `line` taken by a waiting read after the line editor found
// none waiting, as when a user types it key by key.
void typed_key_by_key(SessionRecorder& recorder, std::string_view line) {
    for (const char c : line) {
        recorder.found_none_waiting();
        recorder.key_taken(key(c), Wait::Yes, 0);
    }
}

struct RecorderCase {
    std::string_view name;
    std::function<void(SessionRecorder&)> session;
    std::string script;
};

TEST(SessionRecorder, APauseOnlyWhereTheReplayNeedsOne) {
    const std::string long_line(255, 'q');
    const RecorderCase cases[] = {
        {"a line typed key by key is the line",
         [](SessionRecorder& r) {
             r.waiting_at_prompt({});
             typed_key_by_key(r, "go\r");
         },
         "go\n"},
        {"a key that stopped a sweep, then the prompt's wait after more polls",
         [](SessionRecorder& r) {
             r.key_taken(key('x'), Wait::No, 40);
             r.waiting(7);
             r.key_taken(key('s'), Wait::Yes, 7);
         },
         "{polls 40}x{idle}s"},
        {"a wait that repeats writes one {idle}",
         [](SessionRecorder& r) {
             r.waiting(3);
             r.waiting(3);
             r.waiting(3);
             r.key_taken(key('a'), Wait::Yes, 3);
         },
         "{idle}a"},
        {"the {idle} written at a wait is the last key's alone",
         [](SessionRecorder& r) {
             r.waiting(3);
             r.key_taken(key('a'), Wait::Yes, 3);
             r.key_taken(key('x'), Wait::No, 5);
             r.waiting(0);
             r.key_taken(key('b'), Wait::Yes, 0);
         },
         "{idle}a{polls 5}xb"},
        {"a discard holds the next key alone",
         [](SessionRecorder& r) {
             r.discarded();
             r.key_taken(key('a'), Wait::No, 0);
             r.key_taken(key('b'), Wait::No, 0);
         },
         "{polls 0}ab"},
        {"the key prompt's wait is {wait}, and the line editor's {idle} again after it",
         [](SessionRecorder& r) {
             r.entered(Activity::KeyPrompt);
             r.discarded();
             r.waiting(0);
             r.key_taken(key(' '), Wait::Yes, 0);
             r.left(Activity::KeyPrompt);
             r.waiting(2);
             r.key_taken(key('a'), Wait::Yes, 2);
         },
         "{wait} {idle}a"},
        {"past the longest line each key waited for keeps its {idle}, and the next line starts afresh",
         [&long_line](SessionRecorder& r) {
             r.waiting_at_prompt({});
             typed_key_by_key(r, long_line + "ab\r");
             r.entered(Activity::ValueEditor);
             typed_key_by_key(r, "-1.5\r");
         },
         long_line + "{idle}a{idle}b{idle}\n-1.5\n"},
        {"a Tab counts as the eight blanks it may give",
         [](SessionRecorder& r) {
             r.waiting_at_prompt({});
             typed_key_by_key(r, std::string(247, 'q') + "\t\t");
         },
         std::string(247, 'q') + "{Tab}{idle}{Tab}"},
        {"past the longest line a key typed ahead needs no pause, the one waited for does",
         [&long_line](SessionRecorder& r) {
             r.waiting_at_prompt({});
             for (const char c : long_line + "ab") r.key_taken(key(c), Wait::Yes, 0);
             r.found_none_waiting();
             r.key_taken(key('c'), Wait::Yes, 0);
             r.key_taken(key('d'), Wait::Yes, 0);
             r.key_taken(key('\r'), Wait::Yes, 0);
         },
         long_line + "ab{idle}cd\n"},
        {"the window closed during a sweep",
         [](SessionRecorder& r) {
             r.key_taken(key('\r'), Wait::Yes, 0);
             r.closed(1234);
             r.closed(1234);
         },
         "\n{polls 1234}"},
        {"the window closed at a wait that has its {idle}, or before any poll",
         [](SessionRecorder& r) {
             r.waiting(9);
             r.closed(9);
             r.key_taken(key('a'), Wait::Yes, 9);
             r.closed(0);
         },
         "{idle}a"},
    };
    for (const RecorderCase& c : cases) {
        TextRecorder recorder;
        c.session(recorder);
        EXPECT_EQ(recorder.text, c.script) << c.name;
    }
}

TEST(SessionRecorder, TheReplayHintGivesTheOptionsOfTheSession) {
    EXPECT_EQ(replay_hint("s.keys", true, true),
              "the session is recorded in s.keys; replay it with: talwern-replay --keys s.keys --console");
    EXPECT_EQ(replay_hint("rec/s-1.keys", false, false),
              "the session is recorded in rec/s-1.keys; replay it with: talwern-replay --keys rec/s-1.keys "
              "--no-graphics");
    EXPECT_EQ(replay_hint("my 'best' run", false, true),
              "the session is recorded in my 'best' run; replay it with: talwern-replay --keys "
              "'my '\\''best'\\'' run'");
}

// The recording of a session of sweeps each stopped by a key, into a file
// that may grow to `limit` bytes only, as on a disk that fills: written by
// a process of its own, which the limit binds.
std::string record_with_size_limit(const std::string& path, rlim_t limit, int sweeps) {
    std::remove(path.c_str());
    const pid_t child = fork();
    if (child == 0) {
        const rlimit size{limit, limit};
        setrlimit(RLIMIT_FSIZE, &size);
        signal(SIGXFSZ, SIG_IGN);
        std::freopen("/dev/null", "w", stderr);
        std::string error;
        FileRecorder recorder(path, error);
        for (int sweep = 0; sweep < sweeps; ++sweep) recorder.key_taken(key('x'), Wait::No, 12);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the recording process failed";
    std::string text;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        for (std::size_t got = 0; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
            text.append(buffer, got);
        std::fclose(file);
    }
    return text;
}

// Each piece "{polls 12}x" is 11 bytes. Where the disk fills in the middle
// of one, the part of it that went in is taken back: the file holds the
// whole pieces before, and replays them, each key at its poll.
TEST(SessionRecorder, ARecordingCutByAFullDiskEndsAfterAWholePiece) {
    const std::string path = ::testing::TempDir() + "/talwern-cut-recording.keys";
    constexpr std::size_t piece = 11;
    for (const rlim_t limit : {rlim_t{0}, rlim_t{5}, rlim_t{99}, rlim_t{100}, rlim_t{104}, rlim_t{4096}}) {
        const std::string recorded = record_with_size_limit(path, limit, 1000);
        const std::size_t whole = static_cast<std::size_t>(limit) / piece;
        std::string expected;
        for (std::size_t i = 0; i < whole; ++i) expected += "{polls 12}x";
        ASSERT_EQ(recorded, expected) << "a limit of " << limit << " bytes";

        VirtualClock clock;
        ScriptedKeys replayed(parse_key_script(recorded), clock);
        std::size_t keys = 0;
        for (std::uint64_t empty = 0;;) {
            const KeyRead read = replayed.take_key(Wait::No);
            if (read.status == KeyStatus::Ended) break;
            if (read.status == KeyStatus::None) {
                ++empty;
                continue;
            }
            EXPECT_EQ(empty, 12u) << "key " << keys;
            EXPECT_EQ(read.key.character, 'x');
            empty = 0;
            ++keys;
        }
        EXPECT_EQ(keys, whole) << "a limit of " << limit << " bytes";
    }
}

// The file is written as the session goes, so that a window closed or a
// process ended by a signal loses nothing: every piece is in the file as
// soon as the program has taken its key.
TEST(SessionRecorder, EachKeyIsInTheFileAtOnce) {
    const std::string path = ::testing::TempDir() + "/talwern-recording.keys";
    std::string error;
    FileRecorder recorder(path, error);
    ASSERT_TRUE(recorder.is_open()) << error;
    const auto file_text = [&] {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        std::string text;
        char buffer[256];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
        std::fclose(file);
        return text;
    };
    recorder.waiting(5);
    EXPECT_EQ(file_text(), "{idle}");
    recorder.key_taken({'{', 26}, Wait::Yes, 5);
    recorder.key_taken({0, 59}, Wait::No, 12);
    EXPECT_EQ(file_text(), "{idle}{{{polls 12}{F1}");

    std::string no_error;
    FileRecorder nowhere(::testing::TempDir() + "/no-such-folder/x.keys", no_error);
    EXPECT_FALSE(nowhere.is_open());
    EXPECT_NE(no_error.find("cannot write "), std::string::npos) << no_error;
}

}  // namespace
}  // namespace talwern
