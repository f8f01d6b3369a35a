// The key queue typing a script the way the user types: its keys come
// before any typed meanwhile, its pauses pass where the program reads as
// the runner's do, and once it has run out the typed keys follow.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backends/sdl/key_queue.hpp"
#include "host_common/key_script/script.hpp"

namespace talwern {
namespace {

// Each test fills one KeyQueue with typed keys and parsed scripts, then reads it back, mostly
// through this helper, which joins the characters taken into one string. A read that gives no key
// ends the string early with its status number in angle brackets, so a missing key shows in the
// comparison. Reads consume the queue, so the order of the checks within a test matters.
std::string taken_text(KeyQueue& keys, Wait wait, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        const KeyRead read = keys.take_key(wait);
        if (read.status != KeyStatus::Key)
            return text + "<" + std::to_string(static_cast<int>(read.status)) + ">";
        text += static_cast<char>(read.key.character);
    }
    return text;
}

TEST(WindowPlayedKeys, TheScriptGoesFirstAndItsPausesPassAsTheRunnersDo) {
    const ProgramClock clock;
    KeyQueue keys(KeyQueue::Discard::DropsKeys);
    keys.push({'u', 22});
    keys.play(parse_key_script("ab{idle}c{polls 3}d"), clock);
    EXPECT_TRUE(keys.playing());
    EXPECT_EQ(taken_text(keys, Wait::No, 2), "ab");
    EXPECT_EQ(keys.take_key(Wait::No).status, KeyStatus::None) << "{idle} holds c from a poll";
    EXPECT_FALSE(keys.key_waiting()) << "the typed key waits behind the script";
    EXPECT_EQ(taken_text(keys, Wait::Yes, 1), "c") << "a read that waits passes {idle}";
    // Ten polls are offered but only three come back empty; the next would yield d, which stays
    // for the read below.
    EXPECT_EQ(keys.take_empty_polls(10), 3u) << "the polls before the one that passes {polls 3}";
    EXPECT_EQ(taken_text(keys, Wait::No, 1), "d");
    EXPECT_FALSE(keys.playing());
    EXPECT_EQ(taken_text(keys, Wait::No, 1), "u") << "then the typed keys";
}

TEST(WindowPlayedKeys, AScriptGivenWhileOnePlaysFollowsIt) {
    const ProgramClock clock;
    KeyQueue keys(KeyQueue::Discard::DropsKeys);
    // This script ends in a pause that y must still wait behind, hence the waiting reads below.
    keys.play(parse_key_script("x{idle}"), clock);
    keys.play(parse_key_script("y"), clock);
    EXPECT_EQ(taken_text(keys, Wait::Yes, 2), "xy");
    EXPECT_FALSE(keys.playing());
}

TEST(WindowPlayedKeys, PollsThatAReadWaitingWouldNeverPassGiveTheScriptUp) {
    const ProgramClock clock;
    KeyQueue keys(KeyQueue::Discard::DropsKeys);
    // Typed beforehand so that the waiting read has a key to return once the script, z included,
    // is dropped.
    keys.push({'u', 22});
    keys.play(parse_key_script("{polls 5}z"), clock);
    EXPECT_EQ(taken_text(keys, Wait::Yes, 1), "u");
    EXPECT_TRUE(keys.take_given_up());
    EXPECT_FALSE(keys.take_given_up()) << "said once";
    EXPECT_FALSE(keys.playing());
}

// At the key prompt an {idle} can never pass, as its read is not the line
// editor's: talwern-replay stops such a run as stuck, and the window gives
// the script up and takes the user's key. A {wait} passes there.
TEST(WindowPlayedKeys, AtTheKeyPromptAnIdleGivesTheScriptUpAndAWaitPasses) {
    struct Case {
        const char* script;
        char taken;
        bool given_up;
    };
    for (const Case c : {Case{"{idle}z", 'u', true}, Case{"{wait}z", 'z', false}}) {
        const ProgramClock clock;
        KeyQueue keys(KeyQueue::Discard::DropsKeys);
        keys.push({'u', 22});
        keys.play(parse_key_script(c.script), clock);
        keys.key_prompt_shown(true);
        EXPECT_EQ(taken_text(keys, Wait::Yes, 1), std::string(1, c.taken)) << c.script;
        EXPECT_EQ(keys.take_given_up(), c.given_up) << c.script;
    }
}

TEST(WindowPlayedKeys, ADiscardDropsTheKeysReadyAndTheRestFollowTheirPause) {
    const ProgramClock clock;
    KeyQueue keys(KeyQueue::Discard::DropsKeys);
    keys.play(parse_key_script("gone{idle}kept"), clock);
    // Only "gone", ahead of {idle}, counts as ready; the first waiting read then passes the pause
    // to reach "kept".
    keys.discard_keys();
    EXPECT_EQ(taken_text(keys, Wait::Yes, 4), "kept");
}

}  // namespace
}  // namespace talwern
