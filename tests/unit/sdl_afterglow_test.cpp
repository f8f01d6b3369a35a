// The afterglow on the window: the shared fade's brightness through the
// window's scaler, so that a pixel turned dark is drawn dimmer a step at a
// time, only its own block is drawn again, and nothing once it is dark.
#include <gtest/gtest.h>

#include <vector>

#include "backends/sdl/scaler.hpp"
#include "host_common/picture/brightness.hpp"
#include "host_common/picture/ramp.hpp"

namespace talwern {
namespace {

TEST(WindowAfterglow, ADarkenedPixelFadesInItsBlock) {
    Plane plane{720, 348, std::vector<std::uint8_t>(720 * 348, 0)};
    const std::size_t pixel = 174 * 720 + 100;
    plane.lit[pixel] = 1;
    Brightness brightness(palette_persistence(Palette::Afterglow));
    Scaler scaler;
    // Blocks of 2 x 3 from the window's corner: the pixel is columns 200
    // and 201, rows 522 to 524.
    scaler.configure(1440, 1044, 348, Scaling::Integer);
    ASSERT_EQ(scaler.placement().target, (PictureRect{0, 0, 1440, 1044}));
    (void)scaler.take(brightness.take(plane, 0));
    EXPECT_EQ(scaler.brightness(201, 524), 256);

    plane.lit[pixel] = 0;
    const OutputRect block{200, 522, 202, 525};
    EXPECT_EQ(scaler.take(brightness.take(plane, 20)), block) << "a step on";
    EXPECT_EQ(scaler.brightness(200, 522), 160);
    EXPECT_TRUE(brightness.fading());
    // 160/256 of the afterglow's 0x99, 0xFF, 0x33, rounded: 96, 159, 32.
    EXPECT_EQ(shades_of(palette_colours(Palette::Afterglow))[160], 0xFF609F20u);

    EXPECT_EQ(scaler.take(brightness.take(plane, 59)), block) << "two steps on";
    EXPECT_EQ(scaler.brightness(201, 524), 100);
    EXPECT_EQ(scaler.take(brightness.take(plane, 239)), block) << "eleven steps on: dark";
    EXPECT_EQ(scaler.brightness(201, 524), 0);
    EXPECT_FALSE(brightness.fading());
    EXPECT_TRUE(scaler.take(brightness.take(plane, 400)).empty()) << "nothing left to draw";
}

}  // namespace
}  // namespace talwern
