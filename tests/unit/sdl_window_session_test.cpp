// The window's hooks of the session relay: the keys it types go through the
// key queue, which says when the program has taken the last of them; the
// box and the lines wait for the main thread.
#include <gtest/gtest.h>

#include "backends/sdl/window_session.hpp"

namespace talwern {
namespace {

// The relay lets the next gesture act only once still_typing() turns false:
// if it stayed true after the program took the keys, every gesture after a
// session's first would do nothing.
TEST(WindowOutputs, StillTypingUntilTheProgramHasTakenTheLastKey) {
    KeyQueue keys(KeyQueue::Discard::DropsKeys);
    const ProgramClock clock;
    WindowOutputs outputs(keys, clock);
    EXPECT_FALSE(outputs.still_typing());
    outputs.type_keys(parse_key_script("go\n"));
    for (const std::uint8_t character : {'g', 'o', '\r'}) {
        EXPECT_TRUE(outputs.still_typing()) << "before " << int{character};
        const KeyRead read = keys.take_key(Wait::No);
        ASSERT_EQ(read.status, KeyStatus::Key);
        EXPECT_EQ(read.key.character, character);
    }
    EXPECT_EQ(keys.take_key(Wait::No).status, KeyStatus::None);
    EXPECT_FALSE(outputs.still_typing());
}

TEST(WindowOutputs, TheBoxStandsAndALineIsTakenOnce) {
    KeyQueue keys(KeyQueue::Discard::DropsKeys);
    const ProgramClock clock;
    WindowOutputs outputs(keys, clock);
    outputs.show_box(PixelBox{60, 10, 90, 40});
    EXPECT_EQ(outputs.box(), (PixelBox{60, 10, 90, 40}));
    EXPECT_EQ(outputs.box(), (PixelBox{60, 10, 90, 40}));
    outputs.show_box(std::nullopt);
    EXPECT_EQ(outputs.box(), std::nullopt);
    outputs.session_ended(EndKind::HostClosed, "");
    EXPECT_EQ(outputs.take_message(), std::nullopt) << "an end the host made says nothing";
    outputs.session_ended(EndKind::Stop, "The stop command ended the program normally");
    EXPECT_EQ(outputs.take_message(), "The stop command ended the program normally");
    EXPECT_EQ(outputs.take_message(), std::nullopt);
}

}  // namespace
}  // namespace talwern
