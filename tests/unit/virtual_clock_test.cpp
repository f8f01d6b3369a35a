// The virtual clock of a scripted run: polls, the player's waits and the
// key prompt's pause.
#include "host_common/key_script/virtual_clock.hpp"

#include <gtest/gtest.h>

namespace talwern {
namespace {

TEST(VirtualClockTime, PollsPlayerWaitsAndThePromptPause) {
    VirtualClock clock;
    clock.count_poll();
    EXPECT_EQ(clock.now_ns(), 1'000);
    // A player period is 2048 / 1193182 s = 1716418.79 ns.
    clock.wait_for_player();
    EXPECT_EQ(clock.now_ns(), 1'716'419);
    clock.wait_for_player();
    EXPECT_EQ(clock.now_ns(), 3'432'838);
    clock.key_prompt_pause();
    EXPECT_EQ(clock.now_ns(), 203'432'838);
    clock.advance_to(1'000);
    EXPECT_EQ(clock.now_ns(), 203'432'838);
}

}  // namespace
}  // namespace talwern
