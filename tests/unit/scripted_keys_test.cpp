// The keyboard of a scripted run: when the script's pauses let the keys
// after them through, on the virtual clock, in polls one at a time or in
// batches, where the program waits, and when a run is stuck.
#include "host_common/key_script/scripted_keys.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "host_common/key_script/script.hpp"
#include "host_common/key_script/virtual_clock.hpp"

namespace talwern {
namespace {

// --- pause semantics -----------------------------------------------------------------

// A keyboard on its script, with the two ways the program reads keys.
struct ScriptedRun {
    VirtualClock clock;
    ScriptedKeys keys;
    explicit ScriptedRun(std::string_view script, std::uint64_t stuck_after = ScriptedKeys::stuck_polls)
        : keys(parse_key_script(script), clock, stuck_after) {}

    KeyRead poll() { return keys.take_key(Wait::No); }
    KeyRead wait() { return keys.take_key(Wait::Yes); }

    // Polls until something is found, as a sweep does: how many found nothing.
    std::uint64_t polls_until_found(KeyRead& found, std::uint64_t limit = 10'000'000) {
        std::uint64_t empty = 0;
        for (found = poll(); found.status == KeyStatus::None && empty < limit; found = poll()) ++empty;
        return empty;
    }

    // A line read as the line editor makes it: waiting reads up to Enter.
    // The text, or "<ended>" when the input ran out first.
    std::string read_line() {
        std::string line;
        for (;;) {
            const KeyRead read = wait();
            if (read.status == KeyStatus::Ended) return line + "<ended>";
            if (read.key.character == 13) return line;
            line.push_back(static_cast<char>(read.key.character));
        }
    }
};

TEST(ScriptedKeysTypeAhead, KeysWithoutPausesAreWaitingFromTheStart) {
    ScriptedRun run("ab");
    EXPECT_TRUE(run.keys.key_waiting());
    EXPECT_EQ(run.poll().key, (PcKey{'a', 30}));
    EXPECT_EQ(run.wait().key, (PcKey{'b', 48}));
    EXPECT_TRUE(run.keys.run_out());
    EXPECT_FALSE(run.keys.key_waiting());
    EXPECT_EQ(run.poll().status, KeyStatus::Ended);
    EXPECT_EQ(run.wait().status, KeyStatus::Ended);
}

TEST(ScriptedKeysTypeAhead, EmptyScriptHasRunOutAtOnce) {
    ScriptedRun run("");
    EXPECT_TRUE(run.keys.run_out());
    EXPECT_EQ(run.poll().status, KeyStatus::Ended);
    EXPECT_EQ(run.wait().status, KeyStatus::Ended);
}

TEST(ScriptedKeysTypeAhead, DiscardDropsOnlyTheKeysTypedSoFar) {
    ScriptedRun run("ab{idle}c");
    run.keys.discard_keys();
    EXPECT_FALSE(run.keys.key_waiting());
    EXPECT_EQ(run.poll().status, KeyStatus::None);
    EXPECT_EQ(run.wait().key, (PcKey{'c', 46}));
    EXPECT_EQ(run.wait().status, KeyStatus::Ended);
}

TEST(ScriptedKeysPolls, KeysComeAtThePollAfterTheNthEmptyOne) {
    ScriptedRun run("a{polls 3}b");
    EXPECT_EQ(run.poll().key, (PcKey{'a', 30}));
    KeyRead found;
    EXPECT_EQ(run.polls_until_found(found), 3u);
    EXPECT_EQ(found.key, (PcKey{'b', 48}));
    EXPECT_EQ(run.poll().status, KeyStatus::Ended);
}

TEST(ScriptedKeysPolls, CountingStartsWhenTheKeysBeforeThePauseAreTaken) {
    // The polls that take a and b are no empty polls; only the ones after b count.
    ScriptedRun run("ab{polls 2}c");
    KeyRead found;
    EXPECT_EQ(run.polls_until_found(found), 0u);
    EXPECT_EQ(run.polls_until_found(found), 0u);
    EXPECT_EQ(run.polls_until_found(found), 2u);
    EXPECT_EQ(found.key, (PcKey{'c', 46}));
}

TEST(ScriptedKeysPolls, DiscardingTheKeysStartsTheCount) {
    ScriptedRun run("ab{polls 1}c");
    run.keys.discard_keys();
    EXPECT_EQ(run.poll().status, KeyStatus::None);
    EXPECT_EQ(run.poll().key, (PcKey{'c', 46}));
}

TEST(ScriptedKeysPolls, ZeroPollsPassesAtOnce) {
    ScriptedRun run("a{polls 0}b");
    EXPECT_EQ(run.poll().key.character, 'a');
    EXPECT_TRUE(run.keys.key_waiting());
    EXPECT_EQ(run.poll().key.character, 'b');
}

TEST(ScriptedKeysPolls, PauseWithNothingAfterItStillHasToPass) {
    ScriptedRun run("a{polls 2}");
    EXPECT_EQ(run.poll().key.character, 'a');
    EXPECT_FALSE(run.keys.run_out());
    EXPECT_EQ(run.poll().status, KeyStatus::None);
    EXPECT_EQ(run.poll().status, KeyStatus::None);
    EXPECT_EQ(run.poll().status, KeyStatus::Ended);
}

TEST(ScriptedKeysPolls, WaitingReadCannotPassAPollsPause) {
    ScriptedRun run("go\n{polls 5}x");
    bool hook_called = false;
    run.keys.on_stuck([&] { hook_called = true; });
    EXPECT_EQ(run.read_line(), "go");
    EXPECT_THROW((void)run.wait(), StuckRun);
    EXPECT_TRUE(hook_called);
}

TEST(ScriptedKeysIdle, OnlyAWaitingReadWithNothingWaitingPassesIt) {
    ScriptedRun run("a{idle}b");
    EXPECT_EQ(run.wait().key.character, 'a');
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(run.poll().status, KeyStatus::None) << i;
    EXPECT_FALSE(run.keys.key_waiting());
    EXPECT_EQ(run.wait().key.character, 'b');
}

TEST(ScriptedKeysIdle, OneWaitingReadPassesPausesInARow) {
    ScriptedRun run("{idle}{idle}x");
    EXPECT_EQ(run.wait().key.character, 'x');
}

TEST(ScriptedKeysIdle, ScriptEndingInIdleRunsOutAtTheNextWait) {
    ScriptedRun run("{idle}");
    EXPECT_EQ(run.poll().status, KeyStatus::None);
    EXPECT_EQ(run.wait().status, KeyStatus::Ended);
    EXPECT_TRUE(run.keys.run_out());
}

// One tick is 65536 / 1193182 s = 54925.40 microseconds of virtual time,
// and every poll moves the clock on by one microsecond.
TEST(ScriptedKeysTicks, PollsMoveTheClockUntilTheTickHasPassed) {
    ScriptedRun run("a{ticks 1}b");
    run.clock.key_prompt_pause();  // time before the pause starts does not count
    EXPECT_EQ(run.poll().key.character, 'a');
    KeyRead found;
    EXPECT_EQ(run.polls_until_found(found), 54925u);
    EXPECT_EQ(found.key.character, 'b');
}

TEST(ScriptedKeysTicks, WaitingReadJumpsTheClockToThePausesEnd) {
    ScriptedRun run("a{ticks 2}b");
    EXPECT_EQ(run.wait().key.character, 'a');
    const std::int64_t start = run.clock.now_ns();
    EXPECT_EQ(run.wait().key.character, 'b');
    // Two ticks: 109850802.3 ns, the first whole nanosecond after them.
    EXPECT_EQ(run.clock.now_ns() - start, 109'850'803);
}

TEST(ScriptedKeysTicks, TimeSpentWaitingForTheBeeperCounts) {
    ScriptedRun run("{ticks 1}x");
    while (run.clock.now_ns() < 60'000'000) run.clock.wait_for_player();
    EXPECT_TRUE(run.keys.key_waiting());
    EXPECT_EQ(run.poll().key.character, 'x');
}

TEST(ScriptedKeysTicks, PausesInARowCountOneAfterTheOther) {
    // The polls pause starts counting when the ticks pause has passed, and a
    // waiting read jumps the ticks pause but cannot pass the polls one.
    ScriptedRun run("{ticks 1}{polls 2}x");
    EXPECT_THROW((void)run.wait(), StuckRun);
}

// --- stuck runs -------------------------------------------------------------------------

TEST(ScriptedKeysStuck, TooManyEmptyPollsInARowStopTheRun) {
    ScriptedRun run("a{idle}b", 10);
    EXPECT_EQ(run.poll().key.character, 'a');
    for (int i = 1; i < 10; ++i) ASSERT_EQ(run.poll().status, KeyStatus::None) << i;
    try {
        (void)run.poll();
        ADD_FAILURE() << "the 10th empty poll did not stop the run";
    } catch (const StuckRun& stuck) {
        const std::string message = stuck.what();
        EXPECT_NE(message.find("{idle} at byte 1"), std::string::npos) << message;
    }
}

TEST(ScriptedKeysStuck, PausesThatPassStartANewRow) {
    ScriptedRun run("{polls 6}{polls 6}x", 8);
    KeyRead found;
    EXPECT_EQ(run.polls_until_found(found), 12u);
    EXPECT_EQ(found.key.character, 'x');
}

TEST(ScriptedKeysStuck, WaitingReadsBreakTheRow) {
    ScriptedRun run("a{idle}b{polls 5}c", 8);
    EXPECT_EQ(run.wait().key.character, 'a');
    for (int i = 0; i < 7; ++i) ASSERT_EQ(run.poll().status, KeyStatus::None) << i;
    EXPECT_EQ(run.wait().key.character, 'b');
    KeyRead found;
    EXPECT_EQ(run.polls_until_found(found), 5u);
    EXPECT_EQ(found.key.character, 'c');
}

// --- polls in batches ---------------------------------------------------------------

// What a run of polls meets, poll by poll: the keys found, with the poll
// that found each, the end of the input, or the stop of a stuck run.
struct PollFound {
    std::uint64_t poll = 0;
    KeyStatus status = KeyStatus::None;
    PcKey key{};
    friend bool operator==(const PollFound&, const PollFound&) = default;
};
struct PollLog {
    std::vector<PollFound> found;
    std::uint64_t polls = 0;
    std::int64_t clock_ns = 0;
    bool stuck = false;
    friend bool operator==(const PollLog&, const PollLog&) = default;
};

// Polls `count` times, or until the input ends, one poll at a time or in
// batches of up to `batch` as a sweep makes them: empty polls in one go,
// the poll where a batch ends short on its own.
PollLog poll_through(std::string_view script, std::uint64_t count, std::uint64_t batch,
                     std::uint64_t stuck_after = ScriptedKeys::stuck_polls) {
    ScriptedRun run(script, stuck_after);
    PollLog log;
    try {
        while (log.polls < count) {
            if (batch > 1) {
                log.polls += run.keys.take_empty_polls(std::min(batch, count - log.polls));
                if (log.polls == count) break;
            }
            ++log.polls;
            const KeyRead read = run.poll();
            if (read.status == KeyStatus::None) continue;
            log.found.push_back({log.polls, read.status, read.key});
            if (read.status == KeyStatus::Ended) break;
        }
    } catch (const StuckRun&) {
        log.stuck = true;
    }
    log.clock_ns = run.clock.now_ns();
    return log;
}

TEST(ScriptedKeysBatches, BatchesFindWhatSinglePollsFind) {
    // Each pause kind, pauses in a row, a key right at a batch's end, and
    // runs that end stuck (here after 150000 polls in a row) or run out.
    const std::string_view scripts[] = {
        "a{polls 3}b{polls 100}c",
        "{polls 7}{polls 7}x{polls 0}y",
        "a{ticks 1}b{ticks 2}c",
        "{ticks 1}{polls 40}x",
        "a{idle}b",
        "{polls 30}x{idle}",
        "{polls 64}x{polls 63}y{polls 65}z",
    };
    for (std::string_view script : scripts) {
        const PollLog single = poll_through(script, 400'000, 1, 150'000);
        for (std::uint64_t batch : {2u, 7u, 64u, 1000u, 1'000'000u}) {
            const PollLog batched = poll_through(script, 400'000, batch, 150'000);
            EXPECT_EQ(batched.found.size(), single.found.size()) << script << ", batches of " << batch;
            EXPECT_TRUE(batched == single) << script << ", batches of " << batch << ": " << batched.polls
                                           << " polls against " << single.polls;
        }
    }
}

TEST(ScriptedKeysBatches, NoBatchWhileAKeyWaitsOrAfterTheEnd) {
    ScriptedRun run("ab{idle}");
    EXPECT_EQ(run.keys.take_empty_polls(10), 0u);
    EXPECT_EQ(run.poll().key.character, 'a');
    EXPECT_EQ(run.poll().key.character, 'b');
    EXPECT_EQ(run.keys.take_empty_polls(10), 10u);
    EXPECT_EQ(run.clock.now_ns(), 12 * VirtualClock::poll_ns) << "each poll of a batch is a microsecond";
    EXPECT_EQ(run.wait().status, KeyStatus::Ended);
    EXPECT_EQ(run.keys.take_empty_polls(10), 0u);
}

TEST(ScriptedKeysStuck, TheLimitIs2To32PollsInARow) {
    // The largest sweep, 32768 columns of 32767 polls, stays below it.
    ScriptedRun run("a{idle}b");
    EXPECT_EQ(run.poll().key.character, 'a');
    EXPECT_EQ(run.keys.take_empty_polls(32768ULL * 32767), 32768ULL * 32767);
    EXPECT_EQ(run.keys.take_empty_polls(1ULL << 40), (1ULL << 32) - 1 - 32768ULL * 32767);
    EXPECT_EQ(run.keys.take_empty_polls(1), 0u) << "the next poll is the one that stops the run";
    try {
        (void)run.poll();
        ADD_FAILURE() << "the 2^32nd empty poll in a row did not stop the run";
    } catch (const StuckRun& stuck) {
        const std::string message = stuck.what();
        EXPECT_NE(message.find("4294967296 key polls in a row"), std::string::npos) << message;
    }
    EXPECT_EQ(run.clock.now_ns(), static_cast<std::int64_t>((1ULL << 32) + 1) * VirtualClock::poll_ns);
}

// --- where the program waits ------------------------------------------------------------

// {idle} is the line editor's wait alone; {wait} is any wait: the line
// editor's, the key prompt's, and the help page's polls for its key.
TEST(ScriptedKeysWaits, WaitPassesEveryWaitIdleOnlyTheLineEditors) {
    {
        ScriptedRun run("stop\n{wait}x");
        EXPECT_EQ(run.read_line(), "stop");
        run.keys.key_prompt_shown(true);
        EXPECT_EQ(run.wait().key.character, 'x') << "the key prompt's wait passes {wait}";
    }
    {
        ScriptedRun run("stop\n{idle}x");
        EXPECT_EQ(run.read_line(), "stop");
        run.keys.key_prompt_shown(true);
        try {
            (void)run.wait();
            ADD_FAILURE() << "{idle} let the key prompt's wait through";
        } catch (const StuckRun& stuck) {
            const std::string message = stuck.what();
            EXPECT_NE(message.find("key prompt while {idle} at byte 5"), std::string::npos) << message;
        }
    }
    {
        ScriptedRun run("a{wait}b{wait}c");
        EXPECT_EQ(run.wait().key.character, 'a');
        EXPECT_EQ(run.wait().key.character, 'b') << "the line editor's wait passes {wait} too";
        run.keys.polls_wait_for_key(true);
        EXPECT_EQ(run.poll().key.character, 'c') << "so does the help page's first poll";
    }
    {
        // A sweep's polls are no wait: {wait} holds through them.
        ScriptedRun run("{wait}x");
        for (int i = 0; i < 1000; ++i) ASSERT_EQ(run.poll().status, KeyStatus::None) << i;
        EXPECT_EQ(run.wait().key.character, 'x');
    }
}

// The help page polls and does nothing else until a key comes, so the
// polls that can only find nothing are made in one go: a pause that passes
// there lets its key through at the same poll, on the same clock, as polls
// one at a time would, and one that never passes ends the run at once.
TEST(ScriptedKeysWaits, TheHelpPagesPollsAreMadeInBulk) {
    struct BulkCase {
        std::string_view script;
        std::uint64_t empty_polls;  // before the poll that finds the key
    };
    // One tick is 54925.40 microseconds: its end is reached by the 54926th
    // poll after it began, so 54925 of them find nothing.
    const BulkCase cases[] = {
        {"{polls 70000}x", 70000}, {"{ticks 1}x", 54925}, {"{ticks 3}{polls 2}x", 164778}};
    for (const BulkCase& c : cases) {
        ScriptedRun run(c.script);
        run.keys.polls_wait_for_key(true);
        const KeyRead read = run.poll();
        EXPECT_EQ(read.key.character, 'x') << c.script;
        EXPECT_EQ(run.clock.now_ns(), static_cast<std::int64_t>(c.empty_polls + 1) * VirtualClock::poll_ns)
            << c.script;
    }
    for (const std::string_view script : {"{idle}x", "{ticks 4294967295}x"}) {
        ScriptedRun run(script);
        run.keys.polls_wait_for_key(true);
        EXPECT_THROW((void)run.poll(), StuckRun) << script;
        EXPECT_EQ(run.clock.now_ns(),
                  static_cast<std::int64_t>(ScriptedKeys::stuck_polls) * VirtualClock::poll_ns)
            << script << ": the 2^32nd poll in a row is the one that stops the run";
    }
}

// --- a tiny program on the scripted keyboard ----------------------------------------------

// The runner's own example: a sweep stopped after 500 polls, then the stop
// command read after the pause has let it through.
TEST(ScriptedKeysJourney, SweepStoppedByAKeyThenACommand) {
    ScriptedRun run("go\n{polls 500}x{idle}stop\n");
    EXPECT_EQ(run.read_line(), "go");
    KeyRead found;
    EXPECT_EQ(run.polls_until_found(found), 500u);
    EXPECT_EQ(found.key.character, 'x');
    EXPECT_EQ(run.read_line(), "stop");
    EXPECT_EQ(run.read_line(), "<ended>");
}

TEST(ScriptedKeysJourney, TypedAheadKeysReachTheNextLine) {
    ScriptedRun run("go\nxnpts\n");
    EXPECT_EQ(run.read_line(), "go");
    KeyRead found;
    EXPECT_EQ(run.polls_until_found(found), 0u);
    EXPECT_EQ(found.key.character, 'x');
    EXPECT_EQ(run.read_line(), "npts");
    EXPECT_EQ(run.poll().status, KeyStatus::Ended);
}

}  // namespace
}  // namespace talwern
