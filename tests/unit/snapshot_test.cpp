// The screen as a headless run leaves it, and the files it is written to:
// the plane as PBM, the text rows, the text mode's cells in glyphs.
#include "backends/headless/snapshot.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/screen/private/test_hooks.hpp"
#include "services/screen/screen.hpp"
#include "test_support.hpp"

namespace talwern {
namespace {

using testing::FakeDisplay;

TEST(ReplayOutputs, PbmHeaderAndBitPacking) {
    ScreenSnapshot snapshot;
    snapshot.mode = ScreenMode::GraphicsHerc;
    // A default snapshot is a text screen 350 rows high, so mode, height and pixels are all set by
    // hand to a graphics plane. `lit` holds one element per pixel, row after row, so (x, y) is at
    // y * 720 + x.
    snapshot.picture.height = Screen::height;
    snapshot.picture.lit.assign(720 * 348, 0);
    const auto light = [&](int x, int y) { snapshot.picture.lit[static_cast<std::size_t>(y * 720 + x)] = 1; };
    // The pixels sit where packing can slip: both ends of the first byte, the inside of the
    // second, the end of a row, a second row, and the very last pixel.
    light(0, 0);
    light(7, 0);
    light(9, 0);
    light(719, 0);
    light(3, 1);
    light(719, 347);

    const std::string image = pbm_image(snapshot);
    const std::string header = "P4\n720 348\n";
    // Eight pixels go to a byte, so a row takes 720 / 8 = 90 bytes. The size is asserted because
    // `byte` below indexes the image by it.
    ASSERT_EQ(image.size(), header.size() + 348 * 90);
    EXPECT_EQ(image.substr(0, header.size()), header);
    const auto byte = [&](int y, int index) {
        return static_cast<unsigned char>(image[header.size() + static_cast<std::size_t>(y * 90 + index)]);
    };
    // The leftmost pixel is the high bit: x = 0 gives 0x80 and x = 7 gives 0x01, together 0x81. In
    // the same way x = 9 is bit 0x40 of byte 1, and x = 719 = 89 * 8 + 7 is the low bit of byte
    // 89.
    EXPECT_EQ(byte(0, 0), 0x81);
    EXPECT_EQ(byte(0, 1), 0x40);
    EXPECT_EQ(byte(0, 89), 0x01);
    EXPECT_EQ(byte(1, 0), 0x10);
    EXPECT_EQ(byte(347, 89), 0x01);
    // Counting the bits of the whole image shows that no pixel beyond the six was set in bytes not
    // looked at above.
    std::size_t set_bits = 0;
    for (std::size_t i = header.size(); i < image.size(); ++i)
        set_bits += static_cast<std::size_t>(__builtin_popcount(static_cast<unsigned char>(image[i])));
    EXPECT_EQ(set_bits, 6u);
}

TEST(ReplayOutputs, TextFileIsTwentyFiveRowsOfEightyBytes) {
    ScreenSnapshot snapshot;
    snapshot.rows[0].replace(0, 5, "hello");
    // A control code in the last cell must come out as its own byte, neither dropped nor replaced,
    // or the row would lose its 80 columns.
    snapshot.rows[24].back() = '\x01';
    const std::string text = text_lines(snapshot);
    ASSERT_EQ(text.size(), 25u * 81u);
    for (int row = 0; row < 25; ++row) EXPECT_EQ(text[static_cast<std::size_t>(row * 81 + 80)], '\n') << row;
    EXPECT_EQ(text.substr(0, 81), "hello" + std::string(75, ' ') + "\n");
    EXPECT_EQ(text.substr(24 * 81, 81), std::string(79, ' ') + "\x01\n");
}

TEST(ReplayOutputs, SnapshotOfTheTextModeIsTheCellsInGlyphs) {
    FakeDisplay display;
    auto screen = std::make_unique<Screen>(display);
    // Rows and columns count from 1 here, so the text lands in rows[1] after two blanks.
    screen->locate(2, 3);
    screen->print_text("Hi", LineEnd::No);
    const ScreenSnapshot snapshot = take_snapshot(*screen);
    EXPECT_EQ(snapshot.mode, ScreenMode::Text80);
    ASSERT_EQ(snapshot.picture.height, 350);
    EXPECT_EQ(snapshot.rows[1], "  Hi" + std::string(76, ' '));
    std::size_t lit = 0;
    // A cell is 720 / 80 = 9 pixels wide and 350 / 25 = 14 high, which puts row 2 at y 14 to 27
    // and columns 3 and 4 at x 18 to 35.
    for (int y = 0; y < 350; ++y) {
        for (int x = 0; x < 720; ++x) {
            EXPECT_EQ(snapshot.pixel(x, y), screen->shown_pixel(ScreenMode::Text80, x, y)) << x << "," << y;
            if (snapshot.pixel(x, y)) {
                ++lit;
                // Only the two written cells, row 2 columns 3 and 4, show anything.
                EXPECT_TRUE(y >= 14 && y < 28 && x >= 18 && x < 36) << x << "," << y;
            }
        }
    }
    // Two blank pictures would also agree pixel by pixel, so some pixel has to be lit.
    EXPECT_GT(lit, 0u);
}

TEST(ReplayOutputs, SnapshotOfTheGraphicsModeIsThePlane) {
    FakeDisplay display;
    auto screen = std::make_unique<Screen>(display);
    screen->set_mode(ScreenMode::GraphicsHerc);
    // With x and y this different, a snapshot that swapped them would fail the last check, though
    // its count would still be 1.
    ScreenTestHooks::set_pixel(*screen, 100, 300);
    const ScreenSnapshot snapshot = take_snapshot(*screen);
    EXPECT_EQ(snapshot.mode, ScreenMode::GraphicsHerc);
    ASSERT_EQ(snapshot.picture.height, 348);
    std::size_t lit = 0;
    for (int y = 0; y < 348; ++y)
        for (int x = 0; x < 720; ++x) lit += snapshot.pixel(x, y) ? 1 : 0;
    EXPECT_EQ(lit, 1u);
    EXPECT_TRUE(snapshot.pixel(100, 300));
}

TEST(ReplayOutputs, BlankSnapshotIsTheUntouchedTextScreen) {
    const ScreenSnapshot snapshot;
    EXPECT_EQ(snapshot.mode, ScreenMode::Text80);
    EXPECT_EQ(snapshot.picture.height, 350);
    std::string blank_text;
    for (int row = 0; row < 25; ++row) blank_text += std::string(80, ' ') + "\n";
    EXPECT_EQ(text_lines(snapshot), blank_text);
    for (const std::uint8_t lit : snapshot.picture.lit) ASSERT_EQ(lit, 0);
}

}  // namespace
}  // namespace talwern
