// The stages every host shows the screen through: the ramp of a palette's
// colours, the brightness with and without a phosphor's persistence, the
// redraw policy, and the names of the palettes as the messages give them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host_common/picture/brightness.hpp"
#include "host_common/picture/palette.hpp"
#include "host_common/picture/ramp.hpp"
#include "host_common/picture/redraw.hpp"

namespace talwern {
namespace {

// The ramp's ends are the palette's two colours; in between, each channel
// is the nearest to its share: amber's 0xB0 (176) green at half is 88,
// its 255 red 127.5, which rounds up.
TEST(PaletteRamp, EndsAndMiddleInBothByteOrders) {
    const PaletteColours amber = palette_colours(Palette::Amber);
    const Shades window = shades_of(amber, argb8888);
    const Shades page = shades_of(amber, rgba_bytes);
    EXPECT_EQ(window[0], 0xFF000000u);
    EXPECT_EQ(window[256], 0xFFFFB000u);
    EXPECT_EQ(window[128], 0xFF805800u);
    // The canvas's bytes are red, green, blue, alpha: a little-endian word.
    EXPECT_EQ(page[256], 0xFF00B0FFu);
    EXPECT_EQ(page[128], 0xFF005880u);
    // A dark colour of its own is where the ramp starts.
    const PaletteColours grey_on_blue{{0xFF, 0xFF, 0xFF}, {0x00, 0x00, 0x80}};
    EXPECT_EQ(colour_at(grey_on_blue, 0), (Rgb{0, 0, 0x80}));
    EXPECT_EQ(colour_at(grey_on_blue, 64), (Rgb{64, 64, 0xA0}));  // 255/4 and 128 + 127/4, rounded
    EXPECT_EQ(colour_at(grey_on_blue, 256), (Rgb{0xFF, 0xFF, 0xFF}));
}

Plane one_row(std::string_view pixels) {
    Plane plane{static_cast<int>(pixels.size()), 1, {}};
    for (const char c : pixels) plane.lit.push_back(c == '1' ? 1 : 0);
    return plane;
}

std::vector<int> levels_in(const Levels& levels) { return {levels.level.begin(), levels.level.end()}; }

TEST(Brightness, WithoutPersistenceLitIsFullAndDarkIsNone) {
    Brightness brightness;
    EXPECT_EQ(levels_in(brightness.take(one_row("101"), 0)), (std::vector<int>{256, 0, 256}));
    EXPECT_EQ(levels_in(brightness.take(one_row("010"), 5)), (std::vector<int>{0, 256, 0}));
    EXPECT_FALSE(brightness.fading());
}

// Halved every 20 ms: 256, 128, 64 ... 1, then dark on the ninth step.
// The fade follows the clock, whatever frames were taken in between.
TEST(Brightness, APixelLeftDarkFadesByTheClock) {
    Brightness brightness(Persistence{20, 128});
    (void)brightness.take(one_row("11"), 100);  // both last lit in step 5
    struct Moment {
        std::int64_t ms;
        std::vector<int> levels;
        bool fading;
    };
    const Moment moments[] = {
        {119, {256, 256}, true},                          // dark, but in the same step: not dimmer yet
        {120, {128, 256}, true}, {179, {32, 256}, true},  // one step after, three
        {279, {1, 256}, true},   {280, {0, 256}, false},  // eight steps: 1; nine: dark
    };
    for (const auto& [ms, levels, fading] : moments) {
        EXPECT_EQ(levels_in(brightness.take(one_row("01"), ms)), levels) << ms;
        EXPECT_EQ(brightness.fading(), fading) << ms;
    }
    // Lit again, a pixel is full at once; the other, dark only now, is a
    // step into its fade 20 ms on.
    EXPECT_EQ(levels_in(brightness.take(one_row("10"), 300)), (std::vector<int>{256, 128}));
    // A new phosphor forgets every glow.
    brightness.set_persistence(Persistence{20, 128});
    EXPECT_EQ(levels_in(brightness.take(one_row("00"), 301)), (std::vector<int>{0, 0}));
    EXPECT_FALSE(brightness.fading());
}

// The afterglow keeps 160/256 a step, rounded down: eleven steps to dark.
TEST(Brightness, TheAfterglowsFade) {
    const Brightness afterglow(palette_persistence(Palette::Afterglow));
    const int by_hand[] = {256, 160, 100, 62, 38, 23, 14, 8, 5, 3, 1, 0, 0};
    for (int steps = 0; steps < static_cast<int>(std::size(by_hand)); ++steps)
        EXPECT_EQ(afterglow.faded(steps), by_hand[steps]) << steps;
    EXPECT_EQ(palette_persistence(Palette::Afterglow).step_ms, 20);
}

// Levels of 0 and 256 alone give the plane's pixels back.
TEST(Brightness, LevelsOfAPlane) {
    const Levels levels = levels_of(one_row("0110"));
    EXPECT_EQ(levels.width, 4);
    EXPECT_EQ(levels_in(levels), (std::vector<int>{0, 256, 256, 0}));
}

TEST(RedrawPolicy, DueOnAChangeABlinkAFadeStepOrWhenStale) {
    RedrawPolicy policy;
    const ScreenState graphics{7, 1, false}, text{7, 1, true};
    EXPECT_TRUE(policy.due(graphics, 0)) << "nothing drawn yet";
    policy.drawn(graphics, 0, false);
    EXPECT_FALSE(policy.due(graphics, 5000)) << "the graphics mode has no cursor";
    EXPECT_TRUE(policy.due({8, 1, false}, 1)) << "a change";
    EXPECT_TRUE(policy.due({7, 2, false}, 1)) << "another screen";
    EXPECT_FALSE(policy.wait_ms(5000).has_value()) << "idle: no frame asked for";
    policy.stale();
    EXPECT_TRUE(policy.due(graphics, 1));

    // The cursor: on from 0 to 159 ms, off from 160 to 319, on again at 320.
    policy.drawn(text, 100, false);
    EXPECT_FALSE(policy.due(text, 159));
    EXPECT_TRUE(policy.due(text, 160));
    EXPECT_FALSE(policy.due(text, 320)) << "on again, as drawn";
    EXPECT_EQ(policy.wait_ms(100), 60);
    EXPECT_TRUE(cursor_on_at(0) && cursor_on_at(159) && !cursor_on_at(160) && cursor_on_at(320));

    // A fade: a frame each step while pixels fade, none once it is over.
    policy.set_persistence(Persistence{20, 128});
    policy.drawn(graphics, 105, true);
    EXPECT_FALSE(policy.due(graphics, 119));
    EXPECT_TRUE(policy.due(graphics, 120));
    EXPECT_EQ(policy.wait_ms(105), 15);
    policy.drawn(graphics, 120, false);
    EXPECT_FALSE(policy.due(graphics, 500));
    EXPECT_FALSE(policy.wait_ms(500).has_value());
    // Without persistence a fade never asks for frames.
    policy.set_persistence({});
    policy.drawn(graphics, 0, true);
    EXPECT_FALSE(policy.due(graphics, 40));
}

TEST(Palettes, NamesAsUsageAndSentence) {
    std::string bar, sentence;
    for (const PaletteEntry& entry : palettes) {
        bar += (bar.empty() ? "" : "|") + std::string(entry.name);
    }
    EXPECT_EQ(palette_names("|"), bar);
    const std::string all = palette_names(", ", " or ");
    const std::string last(palettes.back().name);
    EXPECT_TRUE(all.ends_with(" or " + last)) << all;
    EXPECT_EQ(all.find(" or "), all.size() - last.size() - 4) << all;
    EXPECT_EQ(std::count(all.begin(), all.end(), ','), static_cast<long>(palettes.size()) - 2) << all;
}

}  // namespace
}  // namespace talwern
