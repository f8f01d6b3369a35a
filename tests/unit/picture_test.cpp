// The screen as a picture: palettes, the whole-factor scale, the 4:3 stretch
// and the plot's crop on small planes worked out by hand, then the PNG
// writer's checksums against their published check values and, where zlib
// and libpng are at hand, its files decoded by them.
#include "host_common/picture/picture.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "host_common/picture/png.hpp"
#include "test_support.hpp"

#ifdef TALWERN_TEST_WITH_LIBPNG
#include <png.h>
#include <zlib.h>
#endif

namespace talwern {
namespace {

// A plane from rows of '1' and '0'.
Plane plane_from(std::initializer_list<std::string_view> rows) {
    Plane plane;
    plane.height = static_cast<int>(rows.size());
    // The first row sets the width for the whole plane, so the list needs at least one row and
    // rows of equal length. Pixels go in row by row from the top, with pixel (x, y) at y * width +
    // x.
    plane.width = static_cast<int>(rows.begin()->size());
    for (const std::string_view row : rows)
        for (const char c : row) plane.lit.push_back(c == '1' ? 1 : 0);
    return plane;
}

// Turns a plane back into the text plane_from takes, so that a failed comparison prints both
// pictures as rows of digits.
std::vector<std::string> rows_of(const Plane& plane) {
    std::vector<std::string> rows;
    for (int y = 0; y < plane.height; ++y) {
        std::string row;
        for (int x = 0; x < plane.width; ++x) row += plane.pixel(x, y) ? '1' : '0';
        rows.push_back(row);
    }
    return rows;
}

using Rows = std::vector<std::string>;

struct PaletteCase {
    std::string_view name;
    Palette palette;
    Rgb lit;
    bool glows;
};
constexpr PaletteCase palette_cases[] = {
    {"amber", Palette::Amber, {0xFF, 0xB0, 0x00}, false},
    {"green", Palette::Green, {0x33, 0xFF, 0x33}, false},
    {"white", Palette::White, {0xFF, 0xFF, 0xFF}, false},
    {"afterglow", Palette::Afterglow, {0x99, 0xFF, 0x33}, true},
};

TEST(Palettes, NamesColoursAndTheCycle) {
    // A palette added to the program needs a row in palette_cases too, or the test stops here.
    ASSERT_EQ(std::size(palette_cases), palettes.size());
    for (const auto& [name, palette, lit, glows] : palette_cases) {
        EXPECT_EQ(palette_named(name), palette) << name;
        EXPECT_EQ(palette_name(palette), name);
        EXPECT_EQ(palette_colours(palette).lit, lit) << name;
        EXPECT_EQ(palette_colours(palette).dark, (Rgb{0, 0, 0})) << name;
        EXPECT_EQ(palette_persistence(palette).glows(), glows) << name;
        // A picture of any palette is its two colours alone, never a glow.
        const Image image = render(plane_from({"10"}), palette);
        EXPECT_EQ(image.at(0, 0), lit) << name;
        EXPECT_EQ(image.at(1, 0), (Rgb{0, 0, 0})) << name;
    }
    // Names match exactly: a capital, a trailing blank or an empty text finds no palette.
    for (const std::string_view unknown : {"Amber", "red", "", "amber "})
        EXPECT_FALSE(palette_named(unknown).has_value()) << unknown;
    EXPECT_EQ(next_palette(Palette::Amber), Palette::Green);
    EXPECT_EQ(next_palette(Palette::Green), Palette::White);
    EXPECT_EQ(next_palette(Palette::White), Palette::Afterglow);
    EXPECT_EQ(next_palette(Palette::Afterglow), Palette::Amber);
    // Alpha is the top byte and full, followed by red, green and blue.
    EXPECT_EQ(argb({0xFF, 0xB0, 0x00}), 0xFFFFB000u);
}

TEST(Framing, ScaleRepeatsEachPixelInASquare) {
    const Plane plane = plane_from({"100", "011"});
    EXPECT_EQ(rows_of(framed(plane, {.scale = 2})), (Rows{"110000", "110000", "001111", "001111"}));
    // A default framing gives the plane back as it is.
    EXPECT_EQ(rows_of(framed(plane, {})), (Rows{"100", "011"}));
}

TEST(Framing, AspectStretchesRowsToThreeQuartersOfTheWidth) {
    // 4 x 2 becomes 4 x 3: output rows centred at 0.5, 1.5, 2.5 of 3 fall
    // on source rows 0.33, 1.0 and 1.67, so rows 0, 1, 1.
    EXPECT_EQ(rows_of(framed(plane_from({"1000", "0110"}), {.aspect = true})),
              (Rows{"1000", "0110", "0110"}));
    // 8 x 3 becomes 8 x 6, every row twice; with scale 2, 16 x 12.
    const Plane stretched =
        framed(plane_from({"10000000", "01000000", "00100000"}), {.scale = 2, .aspect = true});
    ASSERT_EQ(stretched.width, 16);
    ASSERT_EQ(stretched.height, 12);
    // Each source row fills four output rows, two from the stretch times two from the scale.
    // Source row n lights column n, which starts at x = 2n: output row 5 shows source row 1, lit
    // at x = 2.
    for (int y = 0; y < 12; ++y) EXPECT_TRUE(stretched.pixel(2 * (y / 4), y)) << y;
}

TEST(Framing, CropCutsARectangleAndStopsAtTheEdge) {
    const Plane plane = plane_from({"1000", "0110", "0011"});
    // The rectangle begins with its left column and top row. Columns 1 and 2 of "0110" and "0011"
    // leave "11" and "01".
    EXPECT_EQ(rows_of(framed(plane, {.crop = true, .crop_rect = {1, 1, 2, 2}})), (Rows{"11", "01"}));
    // This one starts in the last column of the last row and reaches past both edges, so a single
    // pixel is left.
    EXPECT_EQ(rows_of(framed(plane, {.crop = true, .crop_rect = {3, 2, 5, 5}})), (Rows{"1"}));
}

// The plane is 720 wide in each case; width and height are the size expected after framing.
struct SizeCase {
    std::string_view what;
    int plane_height;
    Framing framing;
    int width, height;
};
// With 4:3 the height comes from the width, 720 * 3 / 4 = 540, for 348 rows and 350 alike. A crop
// without a rectangle of its own takes the default one, 630 x 266.
const SizeCase size_cases[] = {
    {"graphics", 348, {}, 720, 348},
    {"graphics, scale 3", 348, {.scale = 3}, 2160, 1044},
    {"graphics, 4:3", 348, {.aspect = true}, 720, 540},
    {"graphics, 4:3, scale 2", 348, {.scale = 2, .aspect = true}, 1440, 1080},
    {"text, 4:3", 350, {.aspect = true}, 720, 540},
    {"plot", 348, {.crop = true}, 630, 266},
    // 266 of 348 rows of the 540: 412.76.
    {"plot, 4:3", 348, {.aspect = true, .crop = true}, 630, 413},
    {"plot, 4:3, scale 2", 348, {.scale = 2, .aspect = true, .crop = true}, 1260, 826},
};

TEST(Framing, SizesOfTheScreensPictures) {
    for (const SizeCase& size : size_cases) {
        Plane plane;
        plane.width = 720;
        plane.height = size.plane_height;
        plane.lit.assign(static_cast<std::size_t>(720 * size.plane_height), 0);
        const Plane out = framed(plane, size.framing);
        EXPECT_EQ(out.width, size.width) << size.what;
        EXPECT_EQ(out.height, size.height) << size.what;
    }
}

TEST(Framing, TheStretchKeepsEveryRowInOrder) {
    // Row y of the screen lights only pixel y: every one must show, in order.
    for (const int height : {348, 350}) {
        Plane plane;
        plane.width = 720;
        plane.height = height;
        plane.lit.assign(static_cast<std::size_t>(720 * height), 0);
        // Index y * 720 + y is pixel (y, y), so the lit column names the source row. This needs a
        // height of at most 720.
        for (int y = 0; y < height; ++y) plane.lit[static_cast<std::size_t>(y * 720 + y)] = 1;
        for (const int scale : {1, 2, 3}) {
            const Plane out = framed(plane, {.scale = scale, .aspect = true});
            // The first source row not yet seen; the rows before it have all been shown.
            int next_row = 0;
            for (int y = 0; y < out.height; ++y) {
                // Reads the source row back from the lit column. Column x starts at x * scale in
                // the output, so one look per source column is enough; -1 means none was lit.
                int shown = -1;
                for (int x = 0; x < height; ++x)
                    if (out.pixel(x * scale, y)) shown = x;
                ASSERT_GE(shown, 0) << "output row " << y << " shows no source row";
                // The expected row moves next_row on, while a repeated row leaves it alone. With
                // next_row at 5, showing 5 makes it 6 and passes the check below; showing 6 would
                // fail it, as row 5 was skipped.
                if (shown == next_row) ++next_row;
                ASSERT_LT(shown, next_row) << "output row " << y << " skips to source row " << shown;
            }
            // The loop finds gaps between rows; this finds rows missing at the bottom.
            EXPECT_EQ(next_row, height) << "scale " << scale;
        }
    }
}

TEST(Picture, ColouredInThePalette) {
    const Image image = render(plane_from({"10", "01"}), Palette::Green, {});
    EXPECT_EQ(image.at(0, 0), (Rgb{0x33, 0xFF, 0x33}));
    EXPECT_EQ(image.at(1, 0), (Rgb{0, 0, 0}));
    EXPECT_EQ(image.at(1, 1), (Rgb{0x33, 0xFF, 0x33}));
}

TEST(Picture, PbmPacksRowsFromTheHighBit) {
    const std::string pbm = pbm_file(plane_from({"1000000011", "0100000001"}));
    // Ten pixels take two bytes, the last six bits being zero: 10000000 11 gives 80 C0, and
    // 01000000 01 gives 40 40. The length 12 is eight bytes of header and four of pixels.
    EXPECT_EQ(pbm, std::string("P4\n10 2\n\x80\xC0\x40\x40", 12));
}

TEST(Picture, TheTextCursorIsAnUnderlineInItsCell) {
    testing::FakeDisplay display;
    auto screen = std::make_unique<Screen>(display);
    screen->locate(3, 5);
    const Plane without = plane_of(*screen);
    const Plane with = plane_of(*screen, CursorShown::Yes);
    ASSERT_EQ(with.height, Screen::text_height);
    for (int y = 0; y < with.height; ++y) {
        for (int x = 0; x < with.width; ++x) {
            const bool in_cursor = x >= 36 && x < 45 && (y == 2 * 14 + 11 || y == 2 * 14 + 12);
            // The cursor only adds lit pixels; outside it both planes must agree.
            EXPECT_EQ(with.pixel(x, y), in_cursor || without.pixel(x, y)) << x << "," << y;
        }
    }
}

// A view, not a copy: the text must outlive the span.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(Png, ChecksumsMatchTheirCheckValues) {
    EXPECT_EQ(crc32(bytes_of("123456789")), 0xCBF43926u);
    EXPECT_EQ(crc32(bytes_of("")), 0u);
    EXPECT_EQ(crc32(bytes_of("IEND")), 0xAE426082u);  // the CRC every PNG ends with
    EXPECT_EQ(adler32(bytes_of("Wikipedia")), 0x11E60398u);
    EXPECT_EQ(adler32(bytes_of("")), 1u);
}

#ifdef TALWERN_TEST_WITH_LIBPNG

// Inputs that reach every length and distance code and the window's edge.
std::vector<std::vector<std::uint8_t>> deflate_inputs() {
    // A fixed seed gives the same inputs on each run, so a failure can be repeated.
    std::mt19937 random(12);
    std::vector<std::vector<std::uint8_t>> inputs{{}, {0}, {255}, std::vector<std::uint8_t>(100'000, 0xFF)};
    // Random bytes hardly compress, and 70,000 of them are more than the 65,535 one stored deflate
    // block can hold.
    std::vector<std::uint8_t> noise(70'000);
    for (auto& byte : noise) byte = static_cast<std::uint8_t>(random());
    inputs.push_back(noise);
    // Random blocks repeated at every distance from 1 to beyond the window.
    std::vector<std::uint8_t> repeats;
    for (int distance : {1, 2, 3, 4, 5, 7, 100, 257, 1000, 4097, 24577, 32768, 32769, 40000}) {
        std::vector<std::uint8_t> block(static_cast<std::size_t>(distance));
        for (auto& byte : block) byte = static_cast<std::uint8_t>(random() % 4);
        // The second copy repeats the first from exactly distance bytes back. Deflate reaches back
        // 32768 at most, so 32769 and 40000 lie just and well outside its window.
        for (int copy = 0; copy < 2; ++copy) repeats.insert(repeats.end(), block.begin(), block.end());
        // Lengths go 3, 10, 17 and on to 255, within deflate's 3 to 258. The minimum keeps the
        // slice inside a short block: at distance 5, length 10 adds 5 bytes.
        for (int length = 3; length <= 260; length += 7)
            repeats.insert(repeats.end(), block.begin(), block.begin() + std::min(length, distance));
    }
    inputs.push_back(repeats);
    return inputs;
}

TEST(Png, ZlibStreamsAndChecksumsAgreeWithZlib) {
    for (const std::vector<std::uint8_t>& input : deflate_inputs()) {
        const std::string stream = zlib_stream(input);
        // The spare byte gives the empty input a real buffer and lets a stream one byte too long
        // decode, to fail the comparison. uncompress takes size as the room and returns the
        // decoded length in it.
        std::vector<std::uint8_t> back(input.size() + 1);
        uLongf size = back.size();
        ASSERT_EQ(
            uncompress(back.data(), &size, reinterpret_cast<const Bytef*>(stream.data()), stream.size()),
            Z_OK)
            << input.size() << " bytes";
        back.resize(size);
        EXPECT_EQ(back, input) << input.size() << " bytes";
        // The leading :: picks zlib's functions over the ones under test. They continue from a
        // running value, which starts at 0 for CRC-32 and at 1 for Adler-32.
        EXPECT_EQ(crc32(input), ::crc32(0, input.data(), static_cast<uInt>(input.size())));
        EXPECT_EQ(adler32(input), ::adler32(1, input.data(), static_cast<uInt>(input.size())));
    }
}

TEST(Png, AStreamMadeInPiecesIsTheirConcatenation) {
    const std::vector<std::vector<std::uint8_t>> inputs = deflate_inputs();
    ZlibWriter writer;
    std::string stream;
    std::vector<std::uint8_t> whole;
    // The bytes taken now and then, as a writer of chunks takes them.
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        writer.add(inputs[i]);
        whole.insert(whole.end(), inputs[i].begin(), inputs[i].end());
        // Taking after every second input leaves bytes of two inputs to gather in the writer, the
        // first pair including the empty one.
        if (i % 2 == 1) stream += writer.take();
    }
    // The stream's end, with its checksum, is written only here, so the last take has to follow.
    writer.finish();
    stream += writer.take();
    // Bytes are handed over once; a second take finds nothing.
    EXPECT_EQ(writer.take(), "");
    std::vector<std::uint8_t> back(whole.size() + 1);
    uLongf size = back.size();
    ASSERT_EQ(uncompress(back.data(), &size, reinterpret_cast<const Bytef*>(stream.data()), stream.size()),
              Z_OK);
    back.resize(size);
    EXPECT_EQ(back, whole);
}

TEST(Png, LibpngReadsTheFileBack) {
    std::mt19937 random(7);
    // The first pair is spelled out to give the list its element type.
    for (const auto& [width, height] : {std::pair{1, 1}, {720, 348}, {1440, 1080}, {13, 7}}) {
        Image image;
        image.width = width;
        image.height = height;
        image.rgb.resize(static_cast<std::size_t>(width * height * 3));
        // Runs of a few colours, as a screen has, and some noise.
        std::uint8_t value = 0;
        for (auto& byte : image.rgb) {
            // The value may change about once in 97 bytes, in the middle of a pixel or across a
            // row's end as well.
            if (random() % 97 == 0) value = static_cast<std::uint8_t>(random());
            byte = value;
        }
        const std::string file = png_file(image);

        png_image read{};
        // libpng refuses the structure unless the version is set and the rest is zero.
        read.version = PNG_IMAGE_VERSION;
        ASSERT_NE(png_image_begin_read_from_memory(&read, file.data(), file.size()), 0) << read.message;
        EXPECT_EQ(read.width, static_cast<png_uint_32>(width));
        EXPECT_EQ(read.height, static_cast<png_uint_32>(height));
        // Reading the header fills in the file's own format, so the wanted one is set after it,
        // and before PNG_IMAGE_SIZE, which depends on it.
        read.format = PNG_FORMAT_RGB;
        std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(read));
        // A row stride of 0 means rows packed without gaps, the layout of image.rgb.
        ASSERT_NE(png_image_finish_read(&read, nullptr, pixels.data(), 0, nullptr), 0) << read.message;
        EXPECT_EQ(pixels, image.rgb) << width << " x " << height;
        // A read can succeed and still leave a warning, so this is checked besides the return
        // value.
        EXPECT_EQ(read.warning_or_error, 0u) << read.message;
    }
}

#endif

}  // namespace
}  // namespace talwern
