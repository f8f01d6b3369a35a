// Posters: small ones whose orbits are worked out by hand (cycles reached
// before and after the first counted iterate, an orbit that escapes, a view
// turned round), a larger one held to a plain loop that stores every
// iterate and places every point, the sizes refused, the shades, the
// colours and, where libpng is at hand, the file read back.
#include "poster/poster.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "services/numbers/numeric.hpp"

#ifdef TALWERN_TEST_WITH_LIBPNG
#include <png.h>
#endif
#if defined(__linux__)
#include <sched.h>
#endif

namespace talwern {
namespace {

PromptParameters view_of(double xlow, double xhigh, double ylow, double yhigh, std::int16_t from,
                         std::int16_t to) {
    return {xlow, xhigh, ylow, yhigh, 150, from, to};
}

// Each column's counts from the top row down.
std::vector<std::vector<int>> columns_of(const PosterCounts& counts) {
    std::vector<std::vector<int>> columns(static_cast<std::size_t>(counts.width()));
    for (int x = 0; x < counts.width(); ++x)
        for (int y = 0; y < counts.height(); ++y)
            columns[static_cast<std::size_t>(x)].push_back(counts.at(x, y));
    return columns;
}

struct HandCase {
    const char* what;
    PromptParameters view;
    PosterSize size;
    std::vector<std::vector<int>> columns;
};

// Rows of the window -2 ... 2 on 5 rows: a scale of 1, so x = 2, 1, 0, -1,
// -2 lands on rows 0 to 4.
// c = 0 stays at 0 (a cycle of one from the first iterate, before the
// counted ones); c = -1 goes -1, 0, -1, 0, ... (a cycle of two); c = -2 goes
// -2, 2, 2, ... (a cycle of one from the second iterate). Iterates 2 to 7 are
// counted: six points a column.
const HandCase hand_cases[] = {
    {"steps of -1 from 0, the pass at -3 off the left edge",
     view_of(-3, 0, -2, 2, 1, 7),
     {3, 5},
     {{6, 0, 0, 0, 0}, {0, 0, 3, 3, 0}, {0, 0, 6, 0, 0}}},
    {"xlow above xhigh: steps of +1 from -2, from the left edge",
     view_of(1, -2, -2, 2, 1, 7),
     {3, 5},
     {{6, 0, 0, 0, 0}, {0, 0, 3, 3, 0}, {0, 0, 6, 0, 0}}},
    {"ylow above yhigh: the window sorted as set_window sorts it",
     view_of(-3, 0, 2, -2, 1, 7),
     {3, 5},
     {{6, 0, 0, 0, 0}, {0, 0, 3, 3, 0}, {0, 0, 6, 0, 0}}},
    // c = -1 with iterates 1 to 8: -1 and 0 four times each, the cycle
    // found at iterate 2 and the rest counted from it.
    {"every iterate counted", view_of(-2, -1, -2, 2, 0, 8), {1, 5}, {{0, 0, 4, 4, 0}}},
    // c = 1: 1, 2, 5, 26, 677, ... past the double range at the 12th
    // iterate: the first two land, the others are off the picture, and the
    // orbit ends without a fault.
    {"an escaping orbit ends at the double range", view_of(0, 1, -2, 2, 0, 40), {1, 5}, {{1, 1, 0, 0, 0}}},
    // from >= to: nothing counted.
    {"no counted iterates",
     view_of(-3, 0, -2, 2, 7, 7),
     {3, 5},
     {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}}},
    // The window 1 ... 2 on two rows (a scale of 1): x = 2 at c = -2 lies on
    // its top edge, row 0; 0, -1 and -2 lie off it.
    {"the window's edges are its first and last rows",
     view_of(-3, 0, 1, 2, 0, 7),
     {3, 2},
     {{6, 0}, {0, 0}, {0, 0}}},
};

TEST(Poster, HandWorkedCounts) {
    for (const HandCase& c : hand_cases)
        EXPECT_EQ(columns_of(count_poster(c.view, c.size)), c.columns) << c.what;
}

// The same view counted by a loop that stores every iterate and places every
// point with world_to_pixel's formula written out: no cycle, no shortcut.
std::vector<std::vector<int>> counted_plainly(const PromptParameters& v, PosterSize size) {
    const double step =
        store_double((static_cast<Extended>(v.xlow) - v.xhigh) / static_cast<Extended>(size.width));
    const float top = std::max(static_cast<float>(v.ylow), static_cast<float>(v.yhigh));
    const float bottom = std::min(static_cast<float>(v.ylow), static_cast<float>(v.yhigh));
    const double scale =
        store_double(static_cast<Extended>(size.height - 1) / (static_cast<Extended>(top) - bottom));
    std::vector<std::vector<int>> columns(static_cast<std::size_t>(size.width),
                                          std::vector<int>(static_cast<std::size_t>(size.height)));
    double c = v.xhigh;
    for (std::int64_t pass = 0; pass < size.width && c >= v.xlow; ++pass) {
        double x = 0;
        for (int j = 1; j <= v.to; ++j) {
            x = static_cast<double>(static_cast<Extended>(x) * x + c);
            if (j <= v.from) continue;
            const long long row =
                round_to_integer((static_cast<Extended>(top) - static_cast<float>(x)) * scale);
            if (row >= 0 && row < size.height)
                ++columns[static_cast<std::size_t>(size.width - 1 - pass)][static_cast<std::size_t>(row)];
        }
        c = store_double(static_cast<Extended>(c) + step);
    }
    return columns;
}

TEST(Poster, AgreesWithEveryIteratePlacedPlainly) {
    // Fixed points, period doublings with long transients near their
    // births, the band of chaos with windows of cycles in it, on more
    // columns than one worker takes.
    const PromptParameters view = view_of(-2, 0.25, -2, 2, 40, 3000);
    const PosterSize size{211, 97};
    EXPECT_EQ(columns_of(count_poster(view, size)), counted_plainly(view, size));
}

#if defined(__linux__)
// The file of a poster counted and packed on one core, and on all.
TEST(Poster, TheSameFileOnOneCoreAndOnMany) {
    // Many bands (a megabyte of rows each) and columns of many iterates.
    const PromptParameters view = view_of(-2, 0.25, -2, 2, 50, 2000);
    const PosterSize size{300, 20000};
    const std::string many =
        poster_png(count_poster(view, size), Shade::Log, palette_colours(Palette::Amber));
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &one);
            break;
        }
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const std::string alone =
        poster_png(count_poster(view, size), Shade::Log, palette_colours(Palette::Amber));
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    EXPECT_TRUE(many == alone) << many.size() << " bytes on every core, " << alone.size() << " on one";
}
#endif

TEST(Poster, AFewColumnsAtATimeAsAllAtOnce) {
    const PromptParameters view = view_of(-2, 0.25, -2, 2, 40, 1500);
    const PosterSize size{101, 60};
    const auto whole = columns_of(count_poster(view, size));
    PosterJob stepped(view, size);
    std::uint64_t left = stepped.columns();
    while (left > 0) {
        const std::uint64_t now = stepped.count_some(7);
        ASSERT_EQ(now, left > 7 ? left - 7 : 0);
        left = now;
    }
    EXPECT_EQ(stepped.columns_done(), 101u);
    EXPECT_EQ(columns_of(stepped.counts()), whole);
    // Some a few at a time, the rest on every core.
    PosterJob mixed(view, size);
    (void)mixed.count_some(30);
    mixed.count_rest();
    EXPECT_EQ(columns_of(mixed.counts()), whole);
}

TEST(Poster, ProgressReachesTheEndOfEachStage) {
    std::map<PosterStage, std::pair<std::uint64_t, std::uint64_t>> last;
    const PosterProgress note = [&](PosterStage stage, std::uint64_t done, std::uint64_t total) {
        EXPECT_LE(done, total);
        last[stage] = {done, total};
    };
    const PosterCounts counts = count_poster(view_of(-2, 0.25, -2, 2, 50, 200), {64, 40}, note);
    (void)poster_png(counts, Shade::Linear, palette_colours(Palette::White), note);
    using Reached = std::pair<std::uint64_t, std::uint64_t>;
    EXPECT_EQ(last[PosterStage::Columns], Reached(64, 64));
    EXPECT_EQ(last[PosterStage::Rows], Reached(40, 40));
}

TEST(Poster, ViewsWithoutAPoster) {
    // Equal edges in single precision, as set_window refuses them.
    EXPECT_THROW((void)count_poster(view_of(-2, 0.25, 1, 1 + 1e-12, 0, 5), {4, 4}), PosterError);
    // A step past the double range.
    EXPECT_THROW((void)count_poster(view_of(-1e308, 1.7e308, -2, 2, 0, 5), {1, 4}), PosterError);
}

struct SizeCase {
    const char* text;
    std::optional<PosterSize> size;
    bool refused;
    bool by_memory = false;
};
const SizeCase size_cases[] = {
    {"4096x4096", PosterSize{4096, 4096}, false},
    {"16384x16384", PosterSize{16384, 16384}, false},  // 512 MiB of counts and the file
    {"1x2", PosterSize{1, 2}, false},
    {"0x100", PosterSize{0, 100}, true},
    {"100x1", PosterSize{100, 1}, true},
    {"32767x100", PosterSize{32767, 100}, false},
    {"32768x100", PosterSize{32768, 100}, true},            // more columns than npts can count
    {"20000x20000", PosterSize{20000, 20000}, true, true},  // 800 MB of counts and up to 450 MB of file
    {"99999999999x5", PosterSize{INT64_MAX / 4, 5}, true, true},
    {"5x99999999999", PosterSize{5, INT64_MAX / 4}, true, true},
    {"4096X4096", std::nullopt, true},
    {"4096x", std::nullopt, true},
    {"x4096", std::nullopt, true},
    {"-5x5", std::nullopt, true},
    {"5x5x5", std::nullopt, true},
    {" 5x5", std::nullopt, true},
};

TEST(Poster, SizesReadAndRefused) {
    for (const SizeCase& c : size_cases) {
        const std::optional<PosterSize> size = parse_poster_size(c.text);
        ASSERT_EQ(size.has_value(), c.size.has_value()) << c.text;
        if (!size) continue;
        EXPECT_EQ(size->width, c.size->width) << c.text;
        EXPECT_EQ(size->height, c.size->height) << c.text;
        const std::optional<std::string> refused = poster_size_refused(*size);
        EXPECT_EQ(refused.has_value(), c.refused) << c.text;
        if (refused) {
            EXPECT_EQ(refused->find('\n'), std::string::npos) << *refused;
        }
        EXPECT_EQ(poster_bytes(*size) > poster_memory_limit, c.by_memory) << c.text;
    }
}

TEST(Poster, LogarithmsInDoubleArithmetic) {
    EXPECT_EQ(portable_log(1), 0.0);
    for (const double value : {2.0, 3.0, 10.0, 100.0, 1000.0, 4095.0, 32767.0, 0.7, 1.5})
        EXPECT_NEAR(portable_log(value), std::log(value), 4e-16 * std::abs(std::log(value))) << value;
}

struct LevelCase {
    Shade shade;
    std::uint16_t most;
    std::vector<int> levels;  // of the counts 0 ... most
};
const LevelCase level_cases[] = {
    {Shade::Linear, 1, {0, 255}},
    {Shade::Log, 1, {0, 255}},
    // 1 + 254 (n - 1) / 4: 1, 64.5 -> 65, 128, 191.5 -> 192, 255.
    {Shade::Linear, 5, {0, 1, 65, 128, 192, 255}},
    // 1 + 254 log n / log 4: 1, 128, 1 + 201.3 -> 202, 255.
    {Shade::Log, 4, {0, 1, 128, 202, 255}},
};

TEST(Poster, ShadeLevels) {
    for (const LevelCase& c : level_cases) {
        const auto levels = shade_levels(c.most, c.shade);
        for (std::size_t n = 0; n < c.levels.size(); ++n)
            EXPECT_EQ(levels[n], c.levels[n]) << "count " << n << " of at most " << c.most;
    }
    // 1 + 254 log 10 / log 100 = 128, exactly half way up the logarithm.
    EXPECT_EQ(shade_levels(100, Shade::Log)[10], 128);
}

TEST(Poster, LevelColoursStepFromDarkToLit) {
    const auto amber = level_colours(palette_colours(Palette::Amber));
    EXPECT_EQ(amber[0], (Rgb{0, 0, 0}));
    EXPECT_EQ(amber[255], (Rgb{0xFF, 0xB0, 0x00}));
    // Level 128 is the ramp's 129 of 256: 255 * 129 / 256 = 128.5 - 1/512
    // and 176 * 129 / 256 = 88.69, each rounded.
    EXPECT_EQ(amber[128], (Rgb{128, 89, 0}));
    EXPECT_EQ(amber[1], (Rgb{1, 1, 0}));  // the ramp's 1: 255 / 256, 176 / 256 = 0.69
    // A dark colour above the lit one steps down.
    const auto inverse = level_colours({{0, 0, 0}, {200, 200, 200}});
    EXPECT_EQ(inverse[0], (Rgb{200, 200, 200}));
    EXPECT_EQ(inverse[255], (Rgb{0, 0, 0}));
    EXPECT_EQ(inverse[51], (Rgb{160, 160, 160}));  // the ramp's 51: 200 * 205 / 256 = 160.2
}

#ifdef TALWERN_TEST_WITH_LIBPNG

TEST(Poster, LibpngReadsThePaletteFileBack) {
    // Rows enough for several bands, so that the stream spans many blocks.
    const PosterCounts counts = count_poster(view_of(-2, 0.25, -2, 2, 50, 400), {700, 3100});
    const Shade shade = Shade::Log;
    const std::string file = poster_png(counts, shade, palette_colours(Palette::Green));

    png_image read{};
    read.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_memory(&read, file.data(), file.size()), 0) << read.message;
    EXPECT_EQ(read.width, 700u);
    EXPECT_EQ(read.height, 3100u);
    EXPECT_NE(read.format & PNG_FORMAT_FLAG_COLORMAP, 0u);
    read.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(read));
    ASSERT_NE(png_image_finish_read(&read, nullptr, pixels.data(), 0, nullptr), 0) << read.message;
    EXPECT_EQ(read.warning_or_error, 0u) << read.message;

    const auto levels = shade_levels(counts.most(), shade);
    const auto colours = level_colours(palette_colours(Palette::Green));
    int wrong = 0;
    for (int y = 0; y < counts.height(); ++y) {
        for (int x = 0; x < counts.width(); ++x) {
            const std::size_t at = (static_cast<std::size_t>(y) * 700 + static_cast<std::size_t>(x)) * 3;
            const Rgb want = colours[levels[counts.at(x, y)]];
            if (Rgb{pixels[at], pixels[at + 1], pixels[at + 2]} != want && ++wrong <= 5)
                ADD_FAILURE() << "pixel " << x << "," << y;
        }
    }
    EXPECT_EQ(wrong, 0);
}

#endif

}  // namespace
}  // namespace talwern
