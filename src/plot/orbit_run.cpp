#include "plot/orbit_run.hpp"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace talwern {

namespace {

// One column exactly as the rules state it. Its two statements are the
// only ones in a sweep that raise a fault: the store of an iterate and the
// plotting of one. False when a key stopped the sweep.
bool run_column_plainly(Screen& screen, Keyboard& keyboard, double c, std::int16_t from, std::int16_t to) {
    // j counts in 32 bits so that a limit of 32767 ends the loop.
    double x = 0;
    for (std::int32_t j = 1; j <= to; ++j) {
        x = store_double(static_cast<Extended>(x) * x + c);
        const bool key = keyboard.poll_key_found();
        if (j > from) screen.plot_point(to_single(c), to_single(x));
        if (key) return false;
    }
    return true;
}

// The iterates of one orbit: 1 ... to, of which those after the from-th
// are plotted.
struct Iterates {
    std::int32_t unplotted = 0;
    std::int32_t plotted = 0;
    Iterates(std::int16_t from, std::int16_t to) {
        const std::int32_t all = std::max<std::int32_t>(to, 0);
        unplotted = std::clamp<std::int32_t>(from, 0, all);
        plotted = all - unplotted;
    }
    [[nodiscard]] std::int32_t all() const { return unplotted + plotted; }
};

// x*x + c formed in extended precision and rounded to double, as the
// plain loop's store rounds it, but without its test: an orbit that once
// leaves the double range stays infinite, and so do its points, so the
// test can wait.
double next_iterate(double x, double c) { return static_cast<double>(static_cast<Extended>(x) * x + c); }

// The row offset of a point as plot_point converts it, from the iterate
// rounded to single, not yet cut to 32 bits: a value past them is where
// plot_point faults.
long long row_offset(float y, const Screen::AxisMapping& rows) { return round_to_integer(rows.scaled(y)); }

// The pixel row of a point as an offset from the viewport's top, `span`
// for one outside the viewport; `outside` learns whether the offset passed
// the 32-bit range, where plot_point faults.
std::uint16_t row_of(float y, const Screen::AxisMapping& rows, bool& outside) {
    const long long offset = row_offset(y, rows);
    outside = outside || !fits_int32(offset);
    const auto span = static_cast<unsigned long long>(rows.span);
    return static_cast<std::uint16_t>(static_cast<unsigned long long>(offset) < span ? offset : span);
}

}  // namespace

// Two points at a time in SSE2 double precision, wherever that is sure to
// round to the x87's offset, the others as row_of converts them.
//
// Why double precision mostly serves: the exact offset p = (y - edge) *
// scale comes out of the two double operations within 2^-52 |p| or so,
// and out of the x87's two within 2^-63 |p|; so while |p| < 2^30 the two
// results lie within 2^-21 of each other. When the double one lies more
// than 0.5 - 2^-20 away from its nearest integer it lies between the same
// two half-integers as the x87's, and both round to that integer. The
// other points, near a half or far off, take the x87's own path.
bool rows_of(const float* y, std::size_t count, const Screen::AxisMapping& rows, std::uint16_t* out) {
    const __m128d edge = _mm_set1_pd(rows.edge);
    const __m128d scale = _mm_set1_pd(rows.scale);
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFF'FFFF'FFFF'FFFF));
    const __m128d near_limit = _mm_set1_pd(0.5 - 0x1p-20);
    const __m128d far_limit = _mm_set1_pd(0x1p30);
    const __m128i span = _mm_set1_epi32(rows.span);
    bool outside = false;
    std::size_t i = 0;
    for (; i + 2 <= count; i += 2) {
        const __m128d point =
            _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(y + i))));
        const __m128d offset = _mm_mul_pd(_mm_sub_pd(point, edge), scale);
        const __m128i rounded = _mm_cvtpd_epi32(offset);
        const __m128d error = _mm_sub_pd(offset, _mm_cvtepi32_pd(rounded));
        const __m128d sure = _mm_and_pd(_mm_cmplt_pd(_mm_and_pd(error, magnitude), near_limit),
                                        _mm_cmplt_pd(_mm_and_pd(offset, magnitude), far_limit));
        if (_mm_movemask_pd(sure) != 3) [[unlikely]] {
            out[i] = row_of(y[i], rows, outside);
            out[i + 1] = row_of(y[i + 1], rows, outside);
            continue;
        }
        // Inside is 0 <= row < span; the others become span.
        const __m128i inside =
            _mm_andnot_si128(_mm_cmplt_epi32(rounded, _mm_setzero_si128()), _mm_cmplt_epi32(rounded, span));
        const __m128i row = _mm_or_si128(_mm_and_si128(inside, rounded), _mm_andnot_si128(inside, span));
        out[i] = static_cast<std::uint16_t>(_mm_cvtsi128_si32(row));
        out[i + 1] = static_cast<std::uint16_t>(_mm_cvtsi128_si32(_mm_srli_si128(row, 4)));
    }
    for (; i < count; ++i) out[i] = row_of(y[i], rows, outside);
    return outside;
}

namespace {

// The current point's y after iterate n of a clean orbit of c, computed
// again: a key stops a column once a sweep, so its point need not be kept.
std::int32_t y_after_iterate(double c, std::int32_t n, const Screen::AxisMapping& rows) {
    double x = 0;
    for (std::int32_t j = 0; j < n; ++j) x = next_iterate(x, c);
    return rows.place(static_cast<std::int32_t>(row_offset(static_cast<float>(x), rows)));
}

// A pixel that a column lights for the first time: its row, as an offset
// from the viewport's top, and the iterate whose point it is, counted from
// 0. Lighting a pixel again changes nothing, so these are all that a
// column needs to plot: after any iterate exactly the pixels of the points
// so far are lit, as when every point is plotted.
struct NewPixel {
    std::uint16_t iterate;
    std::uint16_t row;
};

// The rows that a column has lit so far, a byte each. One row past the
// viewport stands for every point outside it, and counts as lit from the
// start.
class RowsLit {
public:
    RowsLit() = default;
    explicit RowsLit(std::uint32_t outside) { lit_[outside] = 1; }

    // Lights the row; whether it was dark. Most rows are lit already, and
    // those are only read: a store each time would chain every test to the
    // one before it.
    bool light(std::uint32_t row) {
        if (lit_[row] != 0) [[likely]]
            return false;
        lit_[row] = 1;
        return true;
    }

private:
    std::array<std::uint8_t, Screen::height + 1> lit_{};
};

// The orbits computed at once: as many independent chains of x = x*x + c
// as keep the floating-point unit busy while each waits for its own
// previous iterate.
constexpr std::size_t group_size = 8;

// A group of columns whose orbits were computed before their turn came.
// For each column either its new pixels are known, or the orbit does
// something that faults (it escapes, or one of its points does not
// convert); such a column runs plainly when its turn comes, so that the
// fault arises at its own iterate, after exactly the polls and points
// before it.
struct ColumnGroup {
    std::array<double, group_size> c{};
    std::size_t count = 0;
    bool last = false;  // no group follows: the sweep's values of c end here
    std::array<bool, group_size> clean{};
    std::array<std::int32_t, group_size> pixel_x{};
    std::array<std::int32_t, group_size> last_y{};  // the current point's y after the last plotted iterate
    std::array<std::size_t, group_size> new_pixel_count{};
    std::vector<NewPixel> new_pixels;  // group_size runs of room for a pixel in every row

    [[nodiscard]] std::size_t room() const { return new_pixels.size() / group_size; }
};

// The iterates of a group's orbits are computed a block at a time: first
// the chains side by side, one iterate of each orbit after the other, each
// iterate rounded to single into a small buffer, then the block's points
// converted orbit by orbit. Each of the two loops is simple enough to keep
// the floating-point unit busy, which one loop doing both does not.
constexpr std::size_t block_iterates = 64;

// Computes a group's orbits. Each iterate is stored to double as the plain
// loop stores it and each point converted as plot_point converts it. One
// test after the unplotted iterates, and one row offset past the 32-bit
// range, tell whether the plain loop would fault.
void compute_orbits(ColumnGroup& group, const Iterates& iterates, const Screen::AxisMapping& columns,
                    const Screen::AxisMapping& rows) {
    std::array<double, group_size> c{};
    std::array<double, group_size> x{};
    std::array<bool, group_size> clean{};
    for (std::size_t k = 0; k < group_size; ++k) {
        // Chains past the group's count run on c = 0, whose orbit stays 0.
        c[k] = k < group.count ? group.c[k] : 0;
        const float c_single = static_cast<float>(c[k]);
        const std::optional<std::int32_t> column = columns.pixel(c_single);
        clean[k] = std::isfinite(c_single) && column.has_value();
        group.pixel_x[k] = column.value_or(0);
        group.new_pixel_count[k] = 0;
    }
    for (std::int32_t j = 0; j < iterates.unplotted; ++j) {
#pragma GCC unroll 8
        for (std::size_t k = 0; k < group_size; ++k) x[k] = next_iterate(x[k], c[k]);
    }
    for (std::size_t k = 0; k < group_size; ++k) clean[k] = clean[k] && std::isfinite(x[k]);

    const auto span = static_cast<std::uint32_t>(rows.span);
    std::array<RowsLit, group_size> lit;
    lit.fill(RowsLit(span));
    const auto run = static_cast<std::size_t>(iterates.plotted);
    std::array<std::array<float, block_iterates>, group_size> block;
    for (std::size_t first = 0; first < run; first += block_iterates) {
        const std::size_t count = std::min(block_iterates, run - first);
        for (std::size_t i = 0; i < count; ++i) {
#pragma GCC unroll 8
            for (std::size_t k = 0; k < group_size; ++k) {
                x[k] = next_iterate(x[k], c[k]);
                block[k][i] = static_cast<float>(x[k]);
            }
        }
        const std::size_t first_iterate = static_cast<std::size_t>(iterates.unplotted) + first;
        for (std::size_t k = 0; k < group_size; ++k) {
            std::array<std::uint16_t, block_iterates> block_rows;
            if (rows_of(block[k].data(), count, rows, block_rows.data())) clean[k] = false;
            group.last_y[k] = rows.place(static_cast<std::int32_t>(row_offset(block[k][count - 1], rows)));
            NewPixel* const new_pixels = group.new_pixels.data() + k * group.room();
            std::size_t& new_pixel_count = group.new_pixel_count[k];
            for (std::size_t i = 0; i < count; ++i)
                if (lit[k].light(block_rows[i])) [[unlikely]]
                    new_pixels[new_pixel_count++] = {static_cast<std::uint16_t>(first_iterate + i),
                                                     block_rows[i]};
        }
    }
    group.clean = clean;
}

// The sweep's orbits, computed by a worker thread ahead of the columns
// that the sweep polls and plots, a ring of groups of columns between
// them. The worker walks the values of c as the sweep's stepped loop does
// and stops before a value that the loop would not reach or that would
// not fit a double (the loop itself faults there, in its own statement,
// when it gets there). What the worker computed and the sweep did not
// need is dropped when the sweep ends.
class OrbitsAhead {
public:
    OrbitsAhead(const Screen& screen, const PlotParameters& p)
        : iterates_(p.from, p.to),
          columns_(screen.window_columns()),
          rows_(screen.window_rows()),
          start_(p.xhigh),
          limit_(p.xlow),
          step_(p.c_step) {
        for (auto& group : groups_)
            group.new_pixels.resize(group_size * static_cast<std::size_t>(rows_.span));
        worker_ = std::thread([this] { compute_ahead(); });
    }

    OrbitsAhead(const OrbitsAhead&) = delete;
    OrbitsAhead& operator=(const OrbitsAhead&) = delete;

    ~OrbitsAhead() {
        for (auto& state : states_) {
            state.store(State::Quit, std::memory_order_release);
            state.notify_one();
        }
        worker_.join();
    }

    // Runs the column of c: polls once per iterate and lights the new
    // pixels at their iterates, or runs it plainly. False when a key
    // stopped the sweep.
    bool run_column(Screen& screen, Keyboard& keyboard, double c, std::int16_t from, std::int16_t to) {
        const ColumnGroup* group = current_group(c);
        if (group == nullptr) return run_column_plainly(screen, keyboard, c, from, to);
        const std::size_t k = next_++;
        if (!group->clean[k]) return run_column_plainly(screen, keyboard, c, from, to);

        const std::int32_t x = group->pixel_x[k];
        // A key stopped the column at iterate n, counted from 1.
        const auto stopped = [&](std::int32_t n) {
            if (n > iterates_.unplotted) screen.set_current_point({x, y_after_iterate(c, n, rows_)});
            return false;
        };
        const Screen::ColumnPlotter plotter = screen.column_plotter(x);
        const NewPixel* pixel = group->new_pixels.data() + k * group->room();
        const NewPixel* const end = pixel + group->new_pixel_count[k];
        // The polls up to each new pixel's iterate in one go: a key found by
        // the pixel's own poll still sees it lit, as plot_point comes first.
        std::int32_t done = 0;
        for (; pixel != end; ++pixel) {
            const std::int32_t upto = pixel->iterate + 1;
            const Keyboard::Polls polls = keyboard.poll_keys(static_cast<std::uint64_t>(upto - done));
            done += static_cast<std::int32_t>(polls.made);
            if (done == upto) plotter.plot(pixel->row);
            if (polls.found) return stopped(done);
        }
        const Keyboard::Polls polls = keyboard.poll_keys(static_cast<std::uint64_t>(iterates_.all() - done));
        if (polls.found) return stopped(done + static_cast<std::int32_t>(polls.made));
        if (iterates_.plotted > 0) screen.set_current_point({x, group->last_y[k]});
        return true;
    }

private:
    enum class State : std::uint8_t { Free, Ready, Quit };
    // Groups in the ring between the worker and the sweep: enough that
    // neither waits for the other when one of them runs a little slow.
    static constexpr std::size_t groups_ahead = 4;

    // The group holding the column of c, waiting for the worker if need be;
    // nothing once the worker's values of c have ended.
    const ColumnGroup* current_group(double c) {
        if (current_ == nullptr || next_ == current_->count) {
            if (current_ != nullptr) {
                if (current_->last) return nullptr;
                release(current_index_);
                current_index_ = (current_index_ + 1) % groups_ahead;
            }
            wait_for(current_index_, State::Ready);
            current_ = &groups_[current_index_];
            next_ = 0;
        }
        // The worker's values are the loop's own; a difference would be a
        // fault of ours, and the plain loop is right whatever happened.
        return current_->c[next_] == c ? current_ : nullptr;
    }

    // Waits until the group's state is the one wanted; false when the
    // sweep has ended instead.
    bool wait_for(std::size_t index, State wanted) {
        std::atomic<State>& state = states_[index];
        State now = state.load(std::memory_order_acquire);
        while (now != wanted && now != State::Quit) {
            state.wait(now, std::memory_order_acquire);
            now = state.load(std::memory_order_acquire);
        }
        return now == wanted;
    }

    void release(std::size_t index) {
        states_[index].store(State::Free, std::memory_order_release);
        states_[index].notify_one();
    }

    // The worker. Its values of c are the stepped loop's: while they pass
    // the loop's test, each the last one plus the step, stored to double,
    // until the step no longer moves it.
    void compute_ahead() {
        const bool descending = step_ < 0;
        const auto reached = [&](double c) { return descending ? c >= limit_ : c <= limit_; };
        double c = start_;
        bool more = reached(c);
        for (std::size_t index = 0; more; index = (index + 1) % groups_ahead) {
            if (!wait_for(index, State::Free)) return;
            ColumnGroup& group = groups_[index];
            group.count = 0;
            while (more && group.count < group_size) {
                group.c[group.count++] = c;
                const double next = static_cast<double>(static_cast<Extended>(c) + step_);
                more = std::isfinite(next) && next != c && reached(next);
                c = next;
            }
            group.last = !more;
            compute_orbits(group, iterates_, columns_, rows_);
            // The sweep may have ended meanwhile; then the group is not wanted.
            State expected = State::Free;
            states_[index].compare_exchange_strong(expected, State::Ready, std::memory_order_release);
            states_[index].notify_one();
        }
    }

    const Iterates iterates_;
    const Screen::AxisMapping columns_;
    const Screen::AxisMapping rows_;
    const double start_, limit_, step_;

    std::array<ColumnGroup, groups_ahead> groups_;
    std::array<std::atomic<State>, groups_ahead> states_{};
    std::thread worker_;

    // The sweep's side.
    const ColumnGroup* current_ = nullptr;
    std::size_t current_index_ = 0;
    std::size_t next_ = 0;
};

}  // namespace

void run_orbits(Screen& screen, Keyboard& keyboard, TonePlayer& tones, const PlotParameters& p) {
    // Without the plot's window there is nothing to compute ahead: every
    // point faults or lands where the plain loop puts it.
    if (screen.mode() != ScreenMode::GraphicsHerc || !screen.window().active) {
        run_orbits_plainly(screen, keyboard, tones, p);
        return;
    }
    const std::int16_t from = p.from;
    const std::int16_t to = p.to;
    std::optional<OrbitsAhead> ahead;
    try {
        ahead.emplace(screen, p);
    } catch (const std::system_error&) {
        // No thread to compute ahead with: the plain loop makes the same sweep.
        run_orbits_plainly(screen, keyboard, tones, p);
        return;
    }
    bool stopped = false;
    stepped_loop(p.xhigh, p.xlow, p.c_step, [&](double c) {
        stopped = !ahead->run_column(screen, keyboard, c, from, to);
        return !stopped;
    });
    ahead.reset();
    tones.tone(stopped ? 60 : 70, 1.0f);
}

void run_orbits_plainly(Screen& screen, Keyboard& keyboard, TonePlayer& tones, const PlotParameters& p) {
    const std::int16_t from = p.from;
    const std::int16_t to = p.to;
    bool stopped = false;
    stepped_loop(p.xhigh, p.xlow, p.c_step, [&](double c) {
        stopped = !run_column_plainly(screen, keyboard, c, from, to);
        return !stopped;
    });
    tones.tone(stopped ? 60 : 70, 1.0f);
}

}  // namespace talwern
