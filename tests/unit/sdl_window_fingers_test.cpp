// Two fingers followed over the window: where their gesture begins, what
// it says as they move, and where it ends.
#include <gtest/gtest.h>

#include "backends/sdl/window_fingers.hpp"

namespace talwern {
namespace {

TEST(TwoFingers, TheMiddleAndTheSpreadFromTheSecondTouch) {
    TwoFingers fingers;
    EXPECT_FALSE(fingers.down(7, {100, 200}));
    EXPECT_FALSE(fingers.moved(7, {110, 200})) << "one finger makes no gesture";
    EXPECT_TRUE(fingers.down(9, {150, 200}));
    EXPECT_TRUE(fingers.active());
    // 40 apart around (130, 200); then 80 apart around (130, 200).
    std::optional<TwoFingers::Moved> moved = fingers.moved(9, {170, 200});
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(moved->from, (WindowPoint{130, 200}));
    EXPECT_EQ(moved->now, (WindowPoint{140, 200}));
    EXPECT_DOUBLE_EQ(moved->spread, 1.5);
    moved = fingers.moved(7, {90, 200});
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(moved->now, (WindowPoint{130, 200}));
    EXPECT_DOUBLE_EQ(moved->spread, 2);
    // Both dragged 30 down, their spread kept.
    fingers.moved(7, {90, 230});
    moved = fingers.moved(9, {170, 230});
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(moved->from, (WindowPoint{130, 200}));
    EXPECT_EQ(moved->now, (WindowPoint{130, 230}));
    EXPECT_DOUBLE_EQ(moved->spread, 2);
}

TEST(TwoFingers, AThirdFingerIsNotFollowedAndEitherLiftEnds) {
    TwoFingers fingers;
    fingers.down(1, {0, 0});
    fingers.down(2, {30, 40});
    EXPECT_FALSE(fingers.down(3, {5, 5}));
    EXPECT_FALSE(fingers.moved(3, {6, 6}));
    EXPECT_FALSE(fingers.up(3)) << "the third finger ends nothing";
    EXPECT_TRUE(fingers.up(1));
    EXPECT_FALSE(fingers.active());
    EXPECT_FALSE(fingers.moved(2, {60, 80})) << "one finger left makes no gesture";
    EXPECT_FALSE(fingers.up(2));
    // Two that touch at one point: no spread to compare with.
    fingers.down(4, {10, 10});
    fingers.down(5, {10, 10});
    const std::optional<TwoFingers::Moved> moved = fingers.moved(5, {20, 10});
    ASSERT_TRUE(moved.has_value());
    EXPECT_DOUBLE_EQ(moved->spread, 1);
}

}  // namespace
}  // namespace talwern
