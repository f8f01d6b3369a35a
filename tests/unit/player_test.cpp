// The player of a key script that every host drives: the host's clock and
// events in, the keys that may be typed now out.
#include "host_common/key_script/player.hpp"

#include <gtest/gtest.h>

#include "host_common/key_script/script.hpp"

namespace talwern {
namespace {

// The host's clock and events in, the keys that may be typed out.
TEST(ScriptPlayer, WhatMayBeTypedNow) {
    ScriptPlayer player(parse_key_script("ab{ticks 1}c{polls 2}{idle}d"), 1'000);
    EXPECT_EQ(player.keys_ready(), 2u);
    EXPECT_EQ(player.front(), (PcKey{'a', 30}));
    player.key_taken(1'000);
    player.key_taken(2'000);
    ASSERT_NE(player.holding(), nullptr);
    EXPECT_EQ(player.holding()->kind, PauseKind::Ticks);
    // One tick is 65536 / 1193182 s, 54925401.15 ns: it ends at the first
    // whole nanosecond after.
    EXPECT_EQ(player.ticks_end_ns(), 2'000 + 54'925'402) << "counted from the last key taken";
    EXPECT_EQ(player.keys_ready(), 0u);
    EXPECT_FALSE(player.settle(54'927'401));
    EXPECT_TRUE(player.settle(54'927'402));
    EXPECT_EQ(player.keys_ready(), 1u);
    EXPECT_EQ(player.front().character, 'c');
    player.key_taken(60'000'000);
    EXPECT_EQ(player.quiet_polls(60'000'000, 1'000), 2u);
    player.polls_made(1);
    EXPECT_FALSE(player.settle(60'001'000));
    player.polls_made(1);
    EXPECT_TRUE(player.settle(60'002'000)) << "{polls 2} has passed";
    EXPECT_EQ(player.holding()->kind, PauseKind::Idle);
    EXPECT_FALSE(player.waited(WaitPlace::Elsewhere, 60'003'000));
    EXPECT_TRUE(player.waited(WaitPlace::LineEditor, 60'003'000));
    EXPECT_EQ(player.front().character, 'd');
    player.keys_discarded(60'004'000);
    EXPECT_TRUE(player.run_out());
    EXPECT_EQ(player.holding(), nullptr);
}

}  // namespace
}  // namespace talwern
