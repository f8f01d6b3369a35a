// The window's scaler: no lit pixel vanishes at any size, whole factors
// repeat each pixel exactly, only what changed is drawn again, and linear
// scaling rounds to the nearest shade.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "backends/sdl/scaler.hpp"
#include "backends/sdl/window_display.hpp"

namespace talwern {
namespace {

// --- the scaler ---------------------------------------------------------------------------------

// A plane of one-pixel lines: every fourth column, every third row, and
// the checkerboard of a 9 x 14 cell's worth of dots, the finest detail
// the screen has.
Plane fine_plane(int height) {
    Plane plane;
    plane.width = 720;
    plane.height = height;
    plane.lit.assign(static_cast<std::size_t>(720 * height), 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < 720; ++x) {
            const bool lit = x % 4 == 1 || y % 3 == 2 || (x < 9 && y < 14 && (x + y) % 2 == 0);
            plane.lit[static_cast<std::size_t>(y * 720 + x)] = lit ? 1 : 0;
        }
    }
    return plane;
}

// At every size, the window pixel nearest the middle of each lit screen
// pixel keeps at least a quarter of the lit brightness (no line
// vanishes), and a dark pixel's middle stays dark wherever no reduction
// had to merge it with a lit one.
TEST(WindowScaler, NoLitPixelVanishesAtAnySize) {
    struct Size {
        int width, height;
    };
    const Size sizes[] = {{960, 720},   {720, 348}, {480, 360}, {1000, 700}, {1440, 1044},
                          {1920, 1080}, {333, 250}, {100, 75},  {2560, 1440}};
    for (const int height : {348, 350}) {
        const Plane plane = fine_plane(height);
        for (const Size size : sizes) {
            for (const Scaling scaling : {Scaling::Integer, Scaling::Sharp}) {
                Scaler scaler;
                scaler.configure(size.width, size.height, height, scaling);
                EXPECT_EQ(scaler.take(plane), (OutputRect{0, 0, size.width, size.height}));
                const Placement& p = scaler.placement();
                for (int y = 0; y < height; ++y) {
                    for (int x = 0; x < 720; ++x) {
                        const int wx = p.target.x + static_cast<int>((x + 0.5) * p.target.w / 720);
                        const int wy = p.target.y + static_cast<int>((y + 0.5) * p.target.h / height);
                        const int shown = scaler.brightness(wx, wy);
                        if (plane.pixel(x, y)) {
                            ASSERT_GE(shown, 64)
                                << size.width << " x " << size.height << " at " << x << ", " << y;
                        } else if (p.reduce_x == 1 && p.reduce_y == 1 && !p.linear) {
                            ASSERT_EQ(shown, 0)
                                << size.width << " x " << size.height << " at " << x << ", " << y;
                        }
                    }
                }
            }
        }
    }
}

// With whole factors every screen pixel is a block of exactly sx x sy
// window pixels, each fully lit or dark: lines equally thick.
TEST(WindowScaler, WholeFactorsRepeatEachPixelExactly) {
    const Plane plane = fine_plane(348);
    Scaler scaler;
    scaler.configure(1920, 1080, 348, Scaling::Integer);
    (void)scaler.take(plane);
    const Placement& p = scaler.placement();
    ASSERT_EQ(p.target, (PictureRect{240, 18, 1440, 1044}));
    for (int wy = 0; wy < 1080; ++wy) {
        for (int wx = 0; wx < 1920; ++wx) {
            const bool inside = wx >= 240 && wx < 1680 && wy >= 18 && wy < 1062;
            const bool lit = inside && plane.pixel((wx - 240) / 2, (wy - 18) / 3);
            ASSERT_EQ(scaler.brightness(wx, wy), lit ? 256 : 0) << wx << ", " << wy;
        }
    }
}

// After the first frame only what changed is drawn again: one pixel lit
// gives a rectangle around its block (with the linear step's neighbours),
// and a frame like the last gives nothing.
TEST(WindowScaler, OnlyTheChangedPartIsDrawnAgain) {
    Plane plane = fine_plane(348);
    Scaler scaler;
    scaler.configure(960, 720, 348, Scaling::Sharp);
    EXPECT_EQ(scaler.take(plane), (OutputRect{0, 0, 960, 720}));
    EXPECT_TRUE(scaler.take(plane).empty());
    plane.lit[static_cast<std::size_t>(100 * 720 + 300)] = 1;
    const OutputRect rect = scaler.take(plane);
    // Pixel 300 spans window columns 400 to 401.33, row 100 rows 206.9 to 209;
    // the linear step reaches one window pixel further on each side.
    EXPECT_LE(rect.x0, 400);
    EXPECT_GE(rect.x1, 402);
    EXPECT_GE(rect.x0, 398);
    EXPECT_LE(rect.x1, 404);
    EXPECT_LE(rect.y0, 207);
    EXPECT_GE(rect.y1, 209);
    EXPECT_GE(rect.y0, 204);
    EXPECT_LE(rect.y1, 212);
    EXPECT_GE(scaler.brightness(400, 208), 128);
}

// A picture scaled linearly lights each window pixel by the share of the
// lit pixels around its centre, rounded to the nearest of the 256 shades.
// In a 960 x 720 window the picture is 720 x 348, its rows doubled (696)
// and then scaled linearly to 960 x 720. The centre of window pixel (1, 2)
// lies 0.625 of the way from column 0 to column 1 (1.5 x 720 / 960 - 0.5)
// and 0.9167 of the way from doubled row 1 (of picture row 0) to doubled
// row 2 (of picture row 1) (2.5 x 696 / 720 - 0.5 = 1.9167): with picture
// pixel (1, 1) alone lit it shows 0.625 x 0.9167 x 256 = 146.7, shade 147.
TEST(WindowScaler, LinearScalingRoundsToTheNearestShade) {
    Plane plane;
    plane.width = 720;
    plane.height = 348;
    plane.lit.assign(720 * 348, 0);
    plane.lit[720 + 1] = 1;
    Scaler scaler;
    scaler.configure(960, 720, 348, Scaling::Sharp);
    const Placement& p = scaler.placement();
    ASSERT_EQ(p.target, (PictureRect{0, 0, 960, 720}));
    ASSERT_TRUE(p.linear && p.prescale_x == 1 && p.prescale_y == 2 && p.reduce_x == 1 && p.reduce_y == 1);
    (void)scaler.take(plane);
    EXPECT_EQ(scaler.brightness(1, 2), 147);

    // A shade is the lit colour's share, rounded: half of 255 is 128.
    const Shades white = shades_of(palette_colours(Palette::White));
    EXPECT_EQ(white[128], 0xFF808080u);
    EXPECT_EQ(white[1], 0xFF010101u) << "255 / 256 rounds to 1";
    EXPECT_EQ(white[256], 0xFFFFFFFFu);
}

}  // namespace
}  // namespace talwern
