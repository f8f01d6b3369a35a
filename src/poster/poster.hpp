// src/poster/poster.hpp
//
// A poster: the diagram of one view drawn into a picture of any size,
// outside the program. The program and its 720 x 348 screen know nothing
// of it; it iterates the same orbits with the same numbers into a larger
// picture, and counts how many points fall on each pixel.
//
// Columns. Each column is one value of c, walked as the sweep walks them:
// from xhigh towards xlow by the step the sweep would take with the
// column count in place of npts, (xlow - xhigh) / width formed in extended
// precision and stored to double, advanced by repeated addition. The
// first `width` passes are the columns, the largest c on the right as on
// the screen: from the right edge for the usual xlow < xhigh, from the left
// for a view whose xlow lies above its xhigh. Each column stands for a
// strip of c one step wide; the pass that would reach xlow itself is one
// too many and falls off the far edge.
//
// Rows. The program's own window mapping at poster scale: the window's
// edges are ylow and yhigh rounded to single, as set_window takes them,
// sorted; the viewport is the whole picture, so the scale is
// (height - 1) / (y max - y min), stored as a double; a point's row is its
// single-precision value's distance below the top edge times that scale,
// rounded to nearest with ties to even, the conversion of world_to_pixel.
// So the top row holds the larger edge and the bottom row the smaller, each
// row's points lie within half a row of its value, and a point off the
// picture is not counted, as the screen does not draw it.
//
// Orbits. Each as the sweep iterates it: x(0) = 0, x(n) = x(n-1)^2 + c
// formed in the extended format and stored to double, with the sweep's own
// next_iterate; iterates from+1 ... to counted, as the sweep's Iterates
// count them. An iterate that repeats the saved one bit for bit makes the
// orbit periodic from there, as the sweep's lanes find it, and the rest of
// its iterates are counted from the cycle without being computed. An orbit that leaves the double range
// ends there, where the program's sweep would fault; its points before it
// count.
//
// Brightness. A pixel with no point is dark. The others run from level 1
// (one point) to level 255 (as many points as the most on any pixel),
// linear in the count or in its logarithm (which shows the thin chaotic
// bands beside the bright fixed points). The picture is an indexed PNG
// whose 256 colours step from the palette's dark colour to its lit one
// along the ramp that the window and the page shade with.
//
// Every step is integer arithmetic or IEEE double and extended arithmetic
// without contraction, so every build writes the same bytes.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/notices.hpp"
#include "host_common/picture/palette.hpp"

namespace talwern {

enum class Shade : std::uint8_t { Linear, Log };

// The shade a name on a command line stands for ("linear", "log").
[[nodiscard]] std::optional<Shade> shade_named(std::string_view name);

struct PosterSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
};

// The most memory a poster may take: its counts, and its file made beside them.
inline constexpr std::uint64_t poster_memory_limit = std::uint64_t{1} << 30;

// The memory a poster of this size takes at most.
[[nodiscard]] std::uint64_t poster_bytes(PosterSize size);

// Why a size cannot be made, in words for one line; nothing when it can.
// A poster needs a column and two rows: its rows span the window from
// its top edge to its bottom edge, as the viewport's do.
[[nodiscard]] std::optional<std::string> poster_size_refused(PosterSize size);

// "WIDTHxHEIGHT" in decimal digits; nothing for any other text. A number
// too large to hold comes back as one that every limit refuses.
[[nodiscard]] std::optional<PosterSize> parse_poster_size(std::string_view text);

// A view that no poster can be made of (edges that the window would
// refuse, a step past the double range).
class PosterError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The points that fell on each pixel, a column at a time from the left,
// each column's rows from the top. A pixel takes at most one column's
// points, and a column has at most 32767, so 16 bits hold any count.
class PosterCounts {
public:
    PosterCounts(int width, int height);

    [[nodiscard]] int width() const { return width_; }
    [[nodiscard]] int height() const { return height_; }
    [[nodiscard]] std::uint16_t at(int x, int y) const { return column(x)[y]; }
    [[nodiscard]] std::uint16_t* column(int x) { return counts_.data() + offset(x); }
    [[nodiscard]] const std::uint16_t* column(int x) const { return counts_.data() + offset(x); }
    // The largest count of any pixel.
    [[nodiscard]] std::uint16_t most() const;

private:
    [[nodiscard]] std::size_t offset(int x) const {
        return static_cast<std::size_t>(x) * static_cast<std::size_t>(height_);
    }
    int width_;
    int height_;
    std::vector<std::uint16_t> counts_;
};

enum class PosterStage : std::uint8_t { Columns, Rows };

// Told, on the thread that asked for the poster, how far it has come:
// columns counted, then rows packed into the file.
using PosterProgress = std::function<void(PosterStage stage, std::uint64_t done, std::uint64_t total)>;

// A poster's counts made a few columns at a time where the host must have
// its turn between them (the browser's page, which has one thread and
// shows how far the poster has come), or all at once on every core.
class PosterJob {
public:
    PosterJob(const PromptParameters& view, PosterSize size);
    ~PosterJob();
    PosterJob(const PosterJob&) = delete;
    PosterJob& operator=(const PosterJob&) = delete;

    [[nodiscard]] std::uint64_t columns() const;
    [[nodiscard]] std::uint64_t columns_done() const;
    // Counts the next columns, at most `columns` of them, on the caller's
    // thread; how many are left.
    std::uint64_t count_some(std::uint64_t columns);
    // Counts the rest as count_poster does.
    void count_rest(const PosterProgress& progress = {});
    [[nodiscard]] const PosterCounts& counts() const;

private:
    friend PosterCounts count_poster(const PromptParameters&, PosterSize, const PosterProgress&);
    struct Work;
    std::unique_ptr<Work> work_;
};

// The counts of the view's poster, its columns dealt one at a time to the
// sweep's pool of workers, as many as a sweep of as many columns would
// start, the caller's thread among them (alone where the host has no
// threads). Each column is counted by one thread, so the counts are the
// same however many share them.
[[nodiscard]] PosterCounts count_poster(const PromptParameters& view, PosterSize size,
                                        const PosterProgress& progress = {});

// The brightness levels of the counts 0 ... most.
[[nodiscard]] std::unique_ptr<std::uint8_t[]> shade_levels(std::uint16_t most, Shade shade);

// The natural logarithm in double arithmetic alone, the same on every
// build: the shade's levels must not depend on a library's last bit.
[[nodiscard]] double portable_log(double value);

// The 256 colours of the levels: level 0 the dark colour, 255 the lit one,
// each level L the ramp's brightness 256 L / 255, rounded.
[[nodiscard]] std::array<Rgb, 256> level_colours(PaletteColours colours);

// The PNG file of the counts.
[[nodiscard]] std::string poster_png(const PosterCounts& counts, Shade shade, PaletteColours colours,
                                     const PosterProgress& progress = {});

}  // namespace talwern
