#include "poster/poster.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <utility>
#include <vector>

#include "host_common/picture/png.hpp"
#include "host_common/picture/ramp.hpp"
#include "parameters/plot_parameters.hpp"
#include "plot/private/column_orbits.hpp"
#include "plot/private/orbits_ahead.hpp"
#include "plot/private/threads_available.hpp"
#include "plot/private/worker_pool.hpp"
#include "services/numbers/numeric.hpp"
#include "services/screen/screen.hpp"

namespace talwern {

namespace {

// A poster's columns are the sweep's steps, which npts counts.
constexpr std::int64_t widest = INT16_MAX;

// Rows packed into the file at a time: about a megabyte of them.
std::int64_t band_rows(std::int64_t width, std::int64_t height) {
    return std::clamp<std::int64_t>((std::int64_t{1} << 20) / (width + 1), 1, height);
}

// The file at most: the rows with their filter bytes, each byte a literal
// of at most 9 bits, the few bytes of each band's block and of the chunks.
std::uint64_t file_bytes(PosterSize size) {
    const auto raw = static_cast<std::uint64_t>(size.width + 1) * static_cast<std::uint64_t>(size.height);
    const auto bands = static_cast<std::uint64_t>(size.height / band_rows(size.width, size.height) + 1);
    return raw + raw / 8 + 32 * bands + 2048;
}

// One column's orbit on its way: its iterate n, and the search for a
// repeat: every iterate is compared with the saved one, which is saved
// again at the iterates 1, 2, 4, 8, ...; once the orbit is in its cycle and
// the saved iterate is too, the next repeat comes one period later.
struct PosterOrbit {
    double c = 0;
    double x = 0;
    double saved = 0;
    std::int32_t n = 0;
    std::int32_t saved_at = 0;
    bool repeated = false;
    std::uint16_t* column = nullptr;
};

class ColumnCounter {
public:
    ColumnCounter(const Iterates& iterates, const Screen::AxisMapping& rows)
        : iterates_(iterates), rows_(rows), span_(static_cast<std::uint32_t>(rows.span)) {}

    // Whether the orbit of c has iterates to count, and then starts it.
    bool start(PosterOrbit& orbit, double c, std::uint16_t* column) const {
        orbit = PosterOrbit{c, 0, 0, 0, 0, false, column};
        return iterates_.all > 0;
    }

    // The next iterate, counted when it is plotted; false once no more need
    // computing one by one: the orbit has ended, left the double range
    // (where the program's sweep would fault), or repeated.
    bool step(PosterOrbit& o) const {
        ++o.n;
        o.x = next_iterate(o.x, o.c);
        if (!std::isfinite(o.x)) return false;
        if (o.n > iterates_.unplotted) count(o, o.x, 1);
        if (o.x == o.saved) {
            o.repeated = true;
            return false;
        }
        if (o.n >= 2 * o.saved_at) {
            o.saved = o.x;
            o.saved_at = o.n;
        }
        return o.n < iterates_.all;
    }

    // After a repeat at iterate n, iterates n + 1 ... all go round the
    // cycle of the last `period`: the one `i` on from iterate n comes back
    // every period iterates.
    void finish(PosterOrbit& o) const {
        if (!o.repeated || o.n >= iterates_.all) return;
        const std::int32_t period = o.n - o.saved_at;
        const std::int32_t first = std::max(o.n, iterates_.unplotted) + 1;
        double x = o.x;
        for (std::int32_t i = 1; i <= std::min(period, iterates_.all - o.n); ++i) {
            x = next_iterate(x, o.c);
            std::int32_t at = o.n + i;
            if (at < first) at += (first - at + period - 1) / period * period;
            if (at <= iterates_.all)
                count(o, x, static_cast<std::uint32_t>((iterates_.all - at) / period + 1));
        }
    }

private:
    void count(PosterOrbit& o, double x, std::uint32_t times) const {
        const std::optional<std::int32_t> row = rows_.pixel(static_cast<float>(x));
        if (row && static_cast<std::uint32_t>(*row) < span_)
            o.column[*row] = static_cast<std::uint16_t>(o.column[*row] + times);
    }

    const Iterates iterates_;
    const Screen::AxisMapping rows_;
    const std::uint32_t span_;
};

// Orbits side by side, as many as keep the arithmetic busy while each
// waits for its own last iterate; a lane whose column is done takes the
// next one.
constexpr std::size_t count_lanes = 4;

// The poster's parameters: the view with the column count in place of npts.
PlotParameters poster_parameters(const PromptParameters& view, PosterSize size) {
    PlotParameters p;
    p.xlow = view.xlow;
    p.xhigh = view.xhigh;
    p.ylow = view.ylow;
    p.yhigh = view.yhigh;
    p.npts = static_cast<std::int16_t>(size.width);
    p.from = view.from;
    p.to = view.to;
    try {
        compute_sweep_step(p);
    } catch (const RunFault& fault) {
        throw PosterError("the step of c, (xlow - xhigh) / " + std::to_string(size.width) +
                          ", faults: " + std::string(fault.message()));
    }
    return p;
}

// The columns' values of c, in the order of the sweep's passes.
std::vector<double> column_values(const PlotParameters& p, PosterSize size) {
    std::vector<double> values;
    for (SteppedValues walk(p.xhigh, p.xlow, p.c_step); walk.passes();) {
        values.push_back(walk.value());
        const auto next = static_cast<double>(walk.next_sum());
        if (std::cmp_equal(values.size(), size.width) || !std::isfinite(next)) break;
        walk.move_to(next);
    }
    return values;
}

// world_to_pixel's rows for a viewport of the poster's height.
Screen::AxisMapping poster_rows(const PlotParameters& p, PosterSize size) {
    const float top = std::max(static_cast<float>(p.ylow), static_cast<float>(p.yhigh));
    const float bottom = std::min(static_cast<float>(p.ylow), static_cast<float>(p.yhigh));
    if (!(top > bottom)) throw PosterError("ylow and yhigh are the same in single precision");
    const double scale = store_double(static_cast<Extended>(size.height - 1) /
                                      (static_cast<Extended>(top) - static_cast<Extended>(bottom)));
    return {top, -scale, 0, static_cast<std::int32_t>(size.height)};
}

// The threads that pack a poster's bands: the sweep's count for as many
// columns of many iterates, which takes every core the process may use,
// but no more than there are bands.
unsigned packing_workers(int bands) {
    PlotParameters p;
    p.npts = INT16_MAX;
    p.to = INT16_MAX;
    compute_sweep_step(p);
    return std::min(sweep_workers(p), static_cast<unsigned>(bands));
}

}  // namespace

std::optional<Shade> shade_named(std::string_view name) {
    if (name == "linear") return Shade::Linear;
    if (name == "log") return Shade::Log;
    return std::nullopt;
}

std::uint64_t poster_bytes(PosterSize size) {
    if (size.width < 1 || size.height < 1) return 0;
    if (size.width > INT32_MAX || size.height > INT32_MAX) return UINT64_MAX;
    const auto counts = 2 * static_cast<std::uint64_t>(size.width) * static_cast<std::uint64_t>(size.height);
    // A band's rows and the deflate's tables beside the counts and the file.
    const auto band = static_cast<std::uint64_t>((size.width + 1) * band_rows(size.width, size.height));
    return counts + file_bytes(size) + band + (std::uint64_t{1} << 20);
}

std::optional<std::string> poster_size_refused(PosterSize size) {
    const std::string named = std::to_string(size.width) + "x" + std::to_string(size.height);
    if (size.width < 1 || size.height < 2)
        return "a poster of " + named + ": it needs at least 1 column and 2 rows";
    if (size.width > widest) {
        return "a poster of " + named + ": it has at most " + std::to_string(widest) +
               " columns, one a step of c";
    }
    if (const std::uint64_t bytes = poster_bytes(size); bytes > poster_memory_limit) {
        return "a poster of " + named + " needs " + std::to_string((bytes + (1 << 20) - 1) >> 20) +
               " MiB, more than the 1024 MiB a poster may take";
    }
    return std::nullopt;
}

std::optional<PosterSize> parse_poster_size(std::string_view text) {
    const std::size_t x = text.find('x');
    if (x == std::string_view::npos) return std::nullopt;
    const auto number = [](std::string_view digits) -> std::optional<std::int64_t> {
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
            return std::nullopt;
        // Past ten digits a number is larger than any limit.
        if (digits.size() > 10) return INT64_MAX / 4;
        std::int64_t value = 0;
        std::from_chars(digits.data(), digits.data() + digits.size(), value);
        return value;
    };
    const std::optional<std::int64_t> width = number(text.substr(0, x));
    const std::optional<std::int64_t> height = number(text.substr(x + 1));
    if (!width || !height) return std::nullopt;
    return PosterSize{*width, *height};
}

PosterCounts::PosterCounts(int width, int height)
    : width_(width),
      height_(height),
      counts_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {}

std::uint16_t PosterCounts::most() const {
    return counts_.empty() ? 0 : *std::max_element(counts_.begin(), counts_.end());
}

struct PosterJob::Work {
    Work(const PromptParameters& view, PosterSize size)
        : p(poster_parameters(view, size)),
          rows(poster_rows(p, size)),
          values(column_values(p, size)),
          counter(Iterates(p.from, p.to), rows),
          counts(static_cast<int>(size.width), static_cast<int>(size.height)),
          total(static_cast<std::uint64_t>(size.width)),
          rising(p.c_step > 0) {}

    // Deals a lane its next column with iterates to count; false when
    // none is left. The pass k of the walk is the column k from the left
    // when c grows, else from the right; the columns no pass reaches stay
    // dark.
    bool deal(PosterOrbit& orbit) {
        for (;;) {
            const std::uint64_t k = dealt.fetch_add(1, std::memory_order_relaxed);
            if (k >= total) return false;
            std::uint16_t* column = counts.column(static_cast<int>(rising ? k : total - 1 - k));
            if (k < values.size() && counter.start(orbit, values[k], column)) return true;
            done.fetch_add(1, std::memory_order_relaxed);
        }
    }
    void finished(PosterOrbit& orbit) {
        counter.finish(orbit);
        done.fetch_add(1, std::memory_order_relaxed);
    }

    const PlotParameters p;
    const Screen::AxisMapping rows;
    const std::vector<double> values;
    const ColumnCounter counter;
    PosterCounts counts;
    const std::uint64_t total;
    const bool rising;
    std::atomic<std::uint64_t> dealt{0};
    std::atomic<std::uint64_t> done{0};
};

PosterJob::PosterJob(const PromptParameters& view, PosterSize size) {
    if (const std::optional<std::string> refused = poster_size_refused(size)) throw PosterError(*refused);
    work_ = std::make_unique<Work>(view, size);
}

PosterJob::~PosterJob() = default;

std::uint64_t PosterJob::columns() const { return work_->total; }
std::uint64_t PosterJob::columns_done() const { return work_->done.load(std::memory_order_relaxed); }

std::uint64_t PosterJob::count_some(std::uint64_t columns) {
    Work& w = *work_;
    for (std::uint64_t taken = 0; taken < columns; ++taken) {
        PosterOrbit orbit;
        if (!w.deal(orbit)) break;
        while (w.counter.step(orbit)) {
        }
        w.finished(orbit);
    }
    return w.total - columns_done();
}

void PosterJob::count_rest(const PosterProgress& progress) {
    Work& w = *work_;
    // Whether a counter tells how far the count is.
    enum class Tells : std::uint8_t { No, Yes };
    const auto count_all = [&](Tells tells) {
        std::array<PosterOrbit, count_lanes> lane;
        std::array<bool, count_lanes> busy{};
        std::size_t left = 0;
        for (std::size_t k = 0; k < count_lanes; ++k) left += (busy[k] = w.deal(lane[k])) ? 1 : 0;
        while (left > 0) {
            for (std::size_t k = 0; k < count_lanes; ++k) {
                if (!busy[k] || w.counter.step(lane[k])) continue;
                w.finished(lane[k]);
                if (tells == Tells::Yes && progress) progress(PosterStage::Columns, columns_done(), w.total);
                if (!(busy[k] = w.deal(lane[k]))) --left;
            }
        }
    };
    // The caller counts beside the workers, and tells how far they all are.
    const unsigned workers = sweep_workers(w.p);
    WorkerPool& pool = WorkerPool::shared();
    if (threads_available && workers > 1) pool.start(workers - 1, [&] { count_all(Tells::No); });
    count_all(Tells::Yes);
    if (threads_available && workers > 1) pool.wait();
    if (progress) progress(PosterStage::Columns, w.total, w.total);
}

const PosterCounts& PosterJob::counts() const { return work_->counts; }

PosterCounts count_poster(const PromptParameters& view, PosterSize size, const PosterProgress& progress) {
    PosterJob job(view, size);
    job.count_rest(progress);
    return std::move(job.work_->counts);
}

double portable_log(double value) {
    // value = m 2^e with m in [sqrt(1/2), sqrt(2)); log m = 2 atanh(z) for
    // z = (m - 1) / (m + 1), |z| < 0.172, whose series has shrunk below
    // the last bit by its 14th term.
    int exponent = 0;
    double m = std::frexp(value, &exponent);
    if (m < 0.70710678118654752) {
        m *= 2;
        --exponent;
    }
    const double z = (m - 1) / (m + 1);
    const double z2 = z * z;
    double sum = 0;
    for (int k = 27; k >= 1; k -= 2) sum = sum * z2 + 1.0 / k;
    constexpr double log_2 = 0.69314718055994531;
    return exponent * log_2 + 2 * z * sum;
}

std::unique_ptr<std::uint8_t[]> shade_levels(std::uint16_t most, Shade shade) {
    auto levels = std::make_unique<std::uint8_t[]>(std::size_t{most} + 1);
    const double log_most = portable_log(most);
    for (std::uint32_t n = 1; n <= most; ++n) {
        if (most == 1) {
            levels[n] = 255;
            continue;
        }
        if (shade == Shade::Linear) {
            // 1 + 254 (n - 1) / (most - 1), rounded, halves up.
            levels[n] = static_cast<std::uint8_t>(1 + (2 * 254 * (n - 1) + (most - 1)) / (2 * (most - 1u)));
        } else {
            const double step = 254 * (portable_log(n) / log_most);
            levels[n] = static_cast<std::uint8_t>(1 + static_cast<int>(std::floor(step + 0.5)));
        }
    }
    return levels;
}

std::array<Rgb, 256> level_colours(PaletteColours colours) {
    std::array<Rgb, 256> colours_of{};
    for (int level = 0; level < 256; ++level) {
        colours_of[static_cast<std::size_t>(level)] =
            colour_at(colours, (level * full_brightness + 127) / 255);
    }
    return colours_of;
}

std::string poster_png(const PosterCounts& counts, Shade shade, PaletteColours colours,
                       const PosterProgress& progress) {
    const int width = counts.width();
    const int height = counts.height();
    std::string file;
    file.reserve(file_bytes({width, height}));
    file += png_signature;
    std::string header;
    for (const int value : {width, height}) {
        for (int shift = 24; shift >= 0; shift -= 8)
            header.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
    header += std::string{'\x08', '\x03', '\x00', '\x00',
                          '\x00'};  // 8-bit indices, deflate, no filter, no interlace
    append_chunk(file, "IHDR", header);
    std::string palette;
    for (const Rgb colour : level_colours(colours)) {
        palette.push_back(static_cast<char>(colour.r));
        palette.push_back(static_cast<char>(colour.g));
        palette.push_back(static_cast<char>(colour.b));
    }
    append_chunk(file, "PLTE", palette);

    // The bands of rows are packed a round at a time, a band a thread, and
    // added to the file in order.
    const std::unique_ptr<std::uint8_t[]> levels = shade_levels(counts.most(), shade);
    const auto row_bytes = static_cast<std::size_t>(width) + 1;
    const auto rows_at_once = static_cast<int>(band_rows(width, height));
    const int bands = (height + rows_at_once - 1) / rows_at_once;
    const unsigned workers = std::max(1u, packing_workers(bands));
    std::vector<ZlibWriter::Packed> round(workers);
    std::atomic<int> dealt{0};
    int first = 0;
    // A band's rows are made a few at a time: first those rows' counts of
    // every column side by side, read a piece of each column at a time,
    // then each row's levels from them, written in order. (Written straight
    // across from the columns, the rows' bytes lie a row's length apart,
    // which for the usual powers of two all fall into one set of the cache.)
    constexpr int rows_a_pass = 16;
    const auto pack_next = [&](std::vector<std::uint8_t>& band, std::vector<std::uint16_t>& across) {
        const int k = dealt.fetch_add(1, std::memory_order_relaxed);
        if (k >= static_cast<int>(round.size()) || first + k >= bands) return false;
        const int top = (first + k) * rows_at_once;
        const int rows = std::min(rows_at_once, height - top);
        band.resize(row_bytes * static_cast<std::size_t>(rows));
        across.resize(static_cast<std::size_t>(width) * rows_a_pass);
        for (int y0 = 0; y0 < rows; y0 += rows_a_pass) {
            const int pass = std::min(rows_a_pass, rows - y0);
            for (int x = 0; x < width; ++x) {
                const std::uint16_t* column = counts.column(x) + top + y0;
                std::copy(column, column + pass, across.data() + static_cast<std::size_t>(x) * rows_a_pass);
            }
            for (int y = 0; y < pass; ++y) {
                // Each row unfiltered: its filter byte, then its pixels' levels.
                std::uint8_t* row = band.data() + static_cast<std::size_t>(y0 + y) * row_bytes;
                row[0] = 0;
                for (int x = 0; x < width; ++x) {
                    row[1 + x] = levels[across[static_cast<std::size_t>(x) * rows_a_pass +
                                               static_cast<std::size_t>(y)]];
                }
            }
        }
        round[static_cast<std::size_t>(k)] = ZlibWriter::pack(band);
        return true;
    };
    WorkerPool& pool = WorkerPool::shared();
    ZlibWriter stream;
    std::vector<std::uint8_t> own_band;
    std::vector<std::uint16_t> own_across;
    for (; first < bands; first += static_cast<int>(workers)) {
        dealt.store(0, std::memory_order_relaxed);
        if (threads_available && workers > 1) {
            pool.start(workers - 1, [&] {
                std::vector<std::uint8_t> band;
                std::vector<std::uint16_t> across;
                while (pack_next(band, across)) {
                }
            });
        }
        while (pack_next(own_band, own_across)) {
        }
        if (threads_available && workers > 1) pool.wait();
        const int packed = std::min(static_cast<int>(workers), bands - first);
        // A chunk a band, so that the file is the same however many
        // threads packed it.
        for (int k = 0; k < packed; ++k) {
            stream.add(round[static_cast<std::size_t>(k)]);
            if (first + k + 1 == bands) stream.finish();
            append_chunk(file, "IDAT", stream.take());
        }
        if (progress) {
            progress(PosterStage::Rows,
                     static_cast<std::uint64_t>(std::min(height, (first + packed) * rows_at_once)),
                     static_cast<std::uint64_t>(height));
        }
    }
    append_chunk(file, "IEND", "");
    return file;
}

}  // namespace talwern
