#include "plot/private/orbits_ahead.hpp"

#include <algorithm>
#include <cmath>
#include <system_error>

#if defined(__linux__)
#include <sched.h>
#endif

#include "plot/private/plain_column.hpp"
#include "plot/private/row_conversion.hpp"
#include "services/screen/private/sweep_path.hpp"

namespace talwern {

unsigned sweep_workers() {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    return 0;
#else
    unsigned cores = std::thread::hardware_concurrency();
#if defined(__linux__)
    // The cores this process may run on: fewer than the machine's in a
    // container or under taskset, where more workers would only take
    // turns on them with the sweep.
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        cores = static_cast<unsigned>(CPU_COUNT(&allowed));
#endif
    return cores > 2 ? cores - 1 : 1;
#endif
}

namespace {

// The current point's y after iterate n of a clean orbit of c, computed
// again: a key stops a column once a sweep, so its point need not be kept.
std::int32_t y_after_iterate(double c, std::int32_t n, const Screen::AxisMapping& rows) {
    double x = 0;
    for (std::int32_t j = 0; j < n; ++j) x = next_iterate(x, c);
    return rows.place(static_cast<std::int32_t>(row_offset(static_cast<float>(x), rows)));
}

// About how many batches the sweep's values of c make, for a worker each
// at most: a short sweep does not wait for threads it has no work for.
unsigned batches_at_most(const PlotParameters& p) {
    const double passes = (p.xlow - p.xhigh) / p.c_step;
    if (!(passes < 1e9)) return ~0u;  // a step of zero, or one too small to count by
    const double columns = std::max(passes, 0.0) + 2;
    return static_cast<unsigned>(std::ceil(columns / static_cast<double>(ColumnBatch::most_columns)));
}

}  // namespace

OrbitsAhead::OrbitsAhead(const Screen& screen, const PlotParameters& p, unsigned workers)
    : geometry_{Iterates(p.from, p.to), SweepPath::window_columns(screen), SweepPath::window_rows(screen)},
      from_(p.from),
      to_(p.to),
      values_(p.xhigh, p.xlow, p.c_step) {
    workers = std::min(workers, batches_at_most(p));
    // Enough batches in the ring that no worker waits for the sweep while
    // the others still compute, and the sweep seldom waits for a worker.
    const std::size_t ring = workers == 0 ? 1 : 2 * std::size_t{workers} + 2;
    for (std::size_t i = 0; i < ring; ++i) {
        slots_.push_back(std::make_unique<Slot>(geometry_.rows.span));
        slots_.back()->state.store(2 * i, std::memory_order_relaxed);
    }
    for (unsigned w = 0; w < workers; ++w) {
        try {
            threads_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            // No more threads: those there are serve, and without any the
            // sweep computes each batch itself.
            break;
        }
    }
}

OrbitsAhead::~OrbitsAhead() {
    quit_.store(true, std::memory_order_relaxed);
    for (auto& slot : slots_) {
        slot->state.store(closed, std::memory_order_release);
        slot->state.notify_all();
    }
    for (std::thread& thread : threads_) thread.join();
}

bool OrbitsAhead::deal(std::uint64_t& sequence, std::array<double, ColumnBatch::most_columns>& c,
                       std::size_t most, std::size_t& count, bool& last) {
    const std::lock_guard lock(dealer_);
    if (values_ended_) return false;
    sequence = dealt_++;
    count = 0;
    while (count < most && values_.passes()) {
        c[count++] = values_.value();
        const double next = static_cast<double>(values_.next_sum());
        if (!std::isfinite(next)) {
            values_ended_ = true;
            break;
        }
        values_.move_to(next);
    }
    values_ended_ = values_ended_ || !values_.passes();
    last = values_ended_;
    return count > 0;
}

bool OrbitsAhead::wait_for(const Slot& slot, std::uint64_t wanted) {
    for (;;) {
        const std::uint64_t state = slot.state.load(std::memory_order_acquire);
        if (state == wanted) return true;
        if (state == closed) return false;
        slot.state.wait(state, std::memory_order_acquire);
    }
}

void OrbitsAhead::work() {
    std::array<double, ColumnBatch::most_columns> c{};
    std::size_t count = 0;
    bool last = false;
    std::uint64_t sequence = 0;
    while (!quit_.load(std::memory_order_relaxed) && deal(sequence, c, c.size(), count, last)) {
        Slot& slot = *slots_[sequence % slots_.size()];
        if (!wait_for(slot, 2 * sequence)) return;
        ColumnBatch& batch = slot.batch;
        for (std::size_t i = 0; i < count; ++i) batch.columns[i].c = c[i];
        batch.count = count;
        batch.last = last;
        compute_columns(batch, geometry_, quit_);
        // The sweep may have ended meanwhile; then the batch is not wanted.
        std::uint64_t expected = 2 * sequence;
        slot.state.compare_exchange_strong(expected, 2 * sequence + 1, std::memory_order_release);
        slot.state.notify_all();
    }
}

// The sweep computes a batch on its own thread between two of its polls; a
// host that gets its turn only at a poll (the browser's page) waits that
// long, so batches there are short: eight columns fill the lanes.
constexpr std::size_t inline_columns = 8;

void OrbitsAhead::compute_here(Slot& slot) {
    std::array<double, ColumnBatch::most_columns> c{};
    std::uint64_t sequence = 0;
    ColumnBatch& batch = slot.batch;
    batch.count = 0;
    batch.last = true;
    if (!deal(sequence, c, inline_columns, batch.count, batch.last)) return;
    for (std::size_t i = 0; i < batch.count; ++i) batch.columns[i].c = c[i];
    compute_columns(batch, geometry_, quit_);
}

const ColumnOrbit* OrbitsAhead::column_of(double c) {
    Slot* slot = slots_[taking_ % slots_.size()].get();
    if (!started_ || next_ == slot->batch.count) {
        if (started_) {
            if (slot->batch.last) return nullptr;
            slot->state.store(2 * (taking_ + slots_.size()), std::memory_order_release);
            slot->state.notify_all();
            ++taking_;
            slot = slots_[taking_ % slots_.size()].get();
        }
        started_ = true;
        next_ = 0;
        if (threads_.empty()) {
            compute_here(*slot);
        } else if (!wait_for(*slot, 2 * taking_ + 1)) {
            return nullptr;
        }
        if (slot->batch.count == 0) return nullptr;
    }
    const ColumnOrbit& column = slot->batch.columns[next_++];
    // The workers' values are the loop's own; a difference would be a fault
    // of ours, and the plain loop is right whatever happened.
    return column.c == c ? &column : nullptr;
}

bool OrbitsAhead::run_column(Screen& screen, Keyboard& keyboard, double c) {
    const ColumnOrbit* column = column_of(c);
    if (column == nullptr || !column->clean) return run_column_plainly(screen, keyboard, c, from_, to_);

    const Iterates& iterates = geometry_.iterates;
    const std::int32_t x = column->pixel_x;
    // A key stopped the column at iterate n.
    const auto stopped = [&](std::int32_t n) {
        if (n > iterates.unplotted)
            SweepPath::set_current_point(screen, {x, y_after_iterate(c, n, geometry_.rows)});
        return false;
    };
    // The column's polls in runs, as long as the host can answer them, and
    // after each run the new pixels of the iterates polled; then one poll
    // on its own, which may find a key or end the program, with the pixels
    // before it lit and its own after it, as plot_point comes after the poll.
    const ColumnPlotter plotter = SweepPath::column_plotter(screen, x);
    const NewPixel* pixel = column->new_pixels;
    const NewPixel* const pixels_end = pixel + column->new_pixel_count;
    const auto light_up_to = [&](std::int32_t iterate) {
        for (; pixel != pixels_end && pixel->iterate <= iterate; ++pixel) plotter.plot(pixel->row);
    };
    std::int32_t done = 0;
    for (;;) {
        done += static_cast<std::int32_t>(
            keyboard.skip_empty_polls(static_cast<std::uint64_t>(iterates.all - done)));
        light_up_to(done);
        if (done == iterates.all) break;
        ++done;
        const bool key = keyboard.poll_key_found();
        light_up_to(done);
        if (key) return stopped(done);
    }
    if (iterates.plotted() > 0) SweepPath::set_current_point(screen, {x, column->last_y});
    return true;
}

void run_orbits_ahead(Screen& screen, Keyboard& keyboard, TonePlayer& tones, const PlotParameters& p,
                      unsigned workers) {
    bool stopped = false;
    {
        OrbitsAhead ahead(screen, p, workers);
        stepped_loop(p.xhigh, p.xlow, p.c_step, [&](double c) {
            stopped = !ahead.run_column(screen, keyboard, c);
            return !stopped;
        });
    }
    tones.tone(stopped ? 60 : 70, 1.0f);
}

}  // namespace talwern
