#include "plot/private/orbits_ahead.hpp"

#include <algorithm>
#include <cmath>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

#include "plot/private/column_jobs.hpp"
#include "plot/private/plain_column.hpp"
#include "plot/private/row_conversion.hpp"
#include "plot/private/threads_available.hpp"
#include "plot/private/worker_pool.hpp"
#include "services/screen/private/sweep_path.hpp"

namespace talwern {

namespace {

// The cores this process may run on: fewer than the machine's in a
// container or under taskset, where more workers would only take turns.
// None where the host has no threads.
unsigned usable_cores() {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    return 0;
#else
    unsigned cores = std::thread::hardware_concurrency();
#if defined(__linux__)
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        cores = static_cast<unsigned>(CPU_COUNT(&allowed));
#endif
    return std::max(cores, 1u);
#endif
}

// About how many columns the sweep's values of c make: a step of zero, or
// one too small to count by, makes too many to count (and then the loop
// ends at once, when c no longer moves).
double columns_at_most(const PlotParameters& p) {
    const double passes = (p.xlow - p.xhigh) / p.c_step;
    if (!(passes < 1e9)) return 1e9;
    return std::max(passes, 0.0) + 2;
}

// The current point's y after iterate n of a clean orbit of c, computed
// again: a key stops a column once a sweep, so its point need not be kept.
std::int32_t y_after_iterate(double c, std::int32_t n, const Screen::AxisMapping& rows) {
    double x = 0;
    for (std::int32_t j = 0; j < n; ++j) x = next_iterate(x, c);
    return rows.place(static_cast<std::int32_t>(row_offset(static_cast<float>(x), rows)));
}

// The workers and the sweep each store a state and then load the other's
// (a column made ready, then whether the sweep waits for it; the column
// awaited, then whether it is ready; a slot freed, then whether a worker
// sleeps; a sleeper counted, then the slot), so that one of the two always
// sees the other's store: the loads are the ones a wait or a wake hangs
// on. Each store is an exchange, whose read keeps it before the load that
// follows on every processor and emulator: not all of them keep a release
// store before a later acquire load (qemu's translation of ARM's for x86
// does not), and a fence of its own ThreadSanitizer cannot follow.
template <class Value>
void store_then_load(std::atomic<Value>& state, Value value) {
    state.exchange(value);
}

}  // namespace

unsigned sweep_work(const PlotParameters& p) {
    // A worker for a lane's worth of columns each, and for each quarter
    // million iterates: a short sweep does not wait for threads it has no
    // work for.
    constexpr double iterates_per_worker = 1 << 18;
    const double columns = columns_at_most(p);
    const double by_columns = std::ceil(columns / static_cast<double>(lanes_of(chain_kind())));
    const double by_iterates = std::ceil(columns * std::max<double>(p.to, 0) / iterates_per_worker);
    return static_cast<unsigned>(std::clamp(std::min(by_columns, by_iterates), 1.0, 1e6));
}

unsigned sweep_workers(const PlotParameters& p) { return std::min(sweep_work(p), usable_cores()); }

OrbitsAhead::OrbitsAhead(const Screen& screen, const PlotParameters& p, unsigned workers,
                         SweepHelpers& helpers)
    : geometry_{Iterates(p.from, p.to), SweepPath::window_columns(screen), SweepPath::window_rows(screen)},
      from_(p.from),
      to_(p.to) {
    // The workers stop before a value whose store would fault: the loop
    // faults there itself. Where a step no longer moves c, they stop after
    // its column: the sweep repeats that column plainly until a key stops
    // it, while the workers sit idle and the ring stays as it is.
    for (SteppedValues values(p.xhigh, p.xlow, p.c_step); values.passes();) {
        values_.push_back(values.value());
        const double next = static_cast<double>(values.next_sum());
        if (!std::isfinite(next)) break;
        values.move_to(next);
    }
    const std::size_t lanes = lanes_of(chain_kind());
    const auto lanes_full = (values_.size() + lanes - 1) / lanes;
    workers = static_cast<unsigned>(std::min<std::size_t>(workers, lanes_full));
    // Each wait of the sweep's is for a group of columns that keeps every
    // lane busy; the ring holds many groups, and the workers that find it
    // full wait until an eighth of it is free. The sweep's own lanes need
    // only a second round of columns.
    // The host's helpers take jobs of a few rounds of lanes, as many as the
    // ring holds: the host hands each helper the next as it finishes one.
    // Short jobs keep the helpers' last ones short too.
    const unsigned most_helpers = std::min<unsigned>(sweep_work(p), static_cast<unsigned>(lanes_full));
    if (workers == 0 && most_helpers > 1 && helpers.available()) {
        const unsigned helping = helpers.begin(setup_bytes(geometry_), most_helpers);
        if (helping > 0) {
            helpers_ = &helpers;
            job_columns_ =
                std::clamp<std::size_t>(values_.size() / (4 * std::size_t{helping}), 2 * lanes, 4 * lanes);
        }
    }
    std::size_t ring = 2 * lanes;
    if (workers > 0 || helpers_ != nullptr) {
        group_ = std::max<std::uint64_t>(32, std::uint64_t{lanes} * workers);
        ring = std::clamp<std::size_t>(values_.size(), 1, std::max<std::size_t>(8192, 8 * group_));
        wake_every_ = std::max<std::size_t>(ring / 8, 1);
    }
    slots_ = std::vector<Slot>(ring);
    const auto rows = static_cast<std::size_t>(geometry_.rows.span);
    // Left as it comes: zeroed, it would cost some megabytes of writes a
    // sweep before any of it is used.
    room_.reset(new NewPixel[ring * rows]);  // NOLINT(modernize-make-unique)
    for (std::size_t i = 0; i < ring; ++i) {
        slots_[i].column.new_pixels = room_.get() + i * rows;
        slots_[i].state.store(waiting_for(i), std::memory_order_relaxed);
    }
    // Without workers or helpers the sweep computes each column itself.
    if (threads_available && workers > 0) workers_ = WorkerPool::shared().start(workers, [this] { work(); });
    if (workers_ == 0 && helpers_ == nullptr) own_ = std::make_unique<Computing>(geometry_);
}

OrbitsAhead::~OrbitsAhead() {
    quit_.store(true, std::memory_order_relaxed);
    for (Slot& slot : slots_) slot.state.store(closed);
    freed_.fetch_add(1);
    freed_.notify_all();
    if (threads_available && workers_ > 0) WorkerPool::shared().wait();
    if (helpers_ != nullptr) helpers_->end();
}

void OrbitsAhead::fill(Computing& computing, OrbitLanes& lanes) {
    while (lanes.busy() < lanes.lanes()) {
        if (!computing.pending) {
            const std::uint64_t sequence = dealt_.fetch_add(1, std::memory_order_relaxed);
            if (sequence >= values_.size()) return;
            computing.pending = sequence;
        }
        const std::uint64_t sequence = *computing.pending;
        Slot& slot = slot_of(sequence);
        const std::uint32_t state = slot.state.load(std::memory_order_acquire);
        // (A column can be computed already only where a helper's result
        // came before the helpers failed; the sweep may even have taken it
        // and freed its slot for a later column.)
        if (state != closed && state >= ready(sequence)) {
            computing.pending.reset();
            continue;
        }
        if (state != waiting_for(sequence)) return;
        computing.pending.reset();
        slot.column.sequence = sequence;
        slot.column.c = values_[sequence];
        if (!lanes.start(slot.column)) finished(slot.column);
    }
}

void OrbitsAhead::run_block(Computing& computing) {
    const std::size_t count = computing.lanes.run_block(computing.finished);
    for (std::size_t i = 0; i < count; ++i) finished(*computing.finished[i]);
}

void OrbitsAhead::finished_of(void* ahead, ColumnOrbit& column) {
    static_cast<OrbitsAhead*>(ahead)->finished(column);
}

void OrbitsAhead::finished(const ColumnOrbit& column) {
    // Once ready, the column is the sweep's, which may take it and free its
    // slot for a worker's next column: nothing of it is read after.
    const std::uint64_t sequence = column.sequence;
    store_then_load(slot_of(sequence).state, ready(sequence));
    if (awaited_.load() == sequence) {
        wakeups_.fetch_add(1);
        wakeups_.notify_one();
    }
}

bool OrbitsAhead::wait_for_slot(std::uint64_t sequence) {
    const Slot& slot = slot_of(sequence);
    for (;;) {
        const std::uint32_t freed = freed_.load();
        sleepers_.fetch_add(1);
        const std::uint32_t state = slot.state.load();
        if (state == waiting_for(sequence) || state == closed) {
            sleepers_.fetch_sub(1);
            return state != closed;
        }
        freed_.wait(freed);
        sleepers_.fetch_sub(1);
    }
}

void OrbitsAhead::wake_workers() {
    if (sleepers_.load() == 0) return;
    freed_.fetch_add(1);
    freed_.notify_all();
}

void OrbitsAhead::work() {
    // Two groups of lanes take turns: each turn fills one and runs its
    // chains while the other's last block is taken in, so that the
    // bookkeeping of one fills the time the other's chains wait.
    Computing computing(geometry_);
    std::array<OrbitLanes*, 2> group = {&computing.lanes, &computing.second};
    std::array<bool, 2> ran = {false, false};  // chains run, their block not yet taken in
    for (std::size_t turn = 0; !quit_.load(std::memory_order_relaxed); turn = 1 - turn) {
        OrbitLanes& mine = *group[turn];
        OrbitLanes& other = *group[1 - turn];
        const OrbitLanes::Beside beside{&other, &OrbitsAhead::finished_of, this};
        fill(computing, mine);
        if (mine.busy() > 0) {
            mine.run_chains_beside(ran[1 - turn] ? beside : OrbitLanes::Beside{});
            ran[1 - turn] = false;
            ran[turn] = true;
        } else if (ran[1 - turn]) {
            other.take_all(beside);
            ran[1 - turn] = false;
        } else if (other.busy() == 0) {
            // The values have ended, or the next column's slot is not free
            // yet: the sweep frees it once it has taken the column before.
            if (!computing.pending || !wait_for_slot(*computing.pending)) return;
        }
    }
}

void OrbitsAhead::post_jobs() {
    const auto has_room = [&](std::uint64_t sequence) {
        return sequence < values_.size() &&
               slot_of(sequence).state.load(std::memory_order_relaxed) == waiting_for(sequence);
    };
    while (has_room(posted_)) {
        const std::uint64_t first = posted_;
        std::uint64_t end = first;
        for (; end < first + job_columns_ && has_room(end); ++end) {
            ColumnOrbit& column = slot_of(end).column;
            column.sequence = end;
            column.c = values_[end];
        }
        helpers_->post(job_bytes(first, std::span<const double>(values_).subspan(first, end - first)));
        posted_ = end;
    }
}

bool OrbitsAhead::take_result() {
    if (!helpers_->take(result_)) return false;
    // A result may fill only columns posted and not yet filled.
    const auto column_of = [&](std::uint64_t sequence) -> ColumnOrbit* {
        if (sequence >= posted_) return nullptr;
        Slot& slot = slot_of(sequence);
        return slot.state.load(std::memory_order_relaxed) == waiting_for(sequence) ? &slot.column : nullptr;
    };
    const auto span = static_cast<std::uint32_t>(geometry_.rows.span);
    return read_result(result_, span, column_of, [&](ColumnOrbit& column) { finished(column); });
}

void OrbitsAhead::wait_for_column(std::uint64_t sequence) {
    if (helpers_ != nullptr) {
        // The helpers' results come in any order: each fills its columns'
        // slots, and the helpers get more jobs as the ring has room. When a
        // helper fails, the sweep's own lanes compute what is missing.
        while (!computed(sequence)) {
            post_jobs();
            if (!take_result()) {
                helpers_->end();
                helpers_ = nullptr;
                own_ = std::make_unique<Computing>(geometry_);
                dealt_.store(sequence, std::memory_order_relaxed);
                break;
            }
        }
        if (helpers_ != nullptr) return;
    }
    if (own_) {
        // The sweep's own lanes compute until the column is done; they take
        // the next columns meanwhile, as far as the ring has room.
        while (!computed(sequence)) {
            fill(*own_, own_->lanes);
            run_block(*own_);
        }
        return;
    }
    // The sweep sleeps until the group's last column is computed, and then
    // until its first is, if that one is still on its way.
    const std::uint64_t last = std::min<std::uint64_t>(sequence + group_, values_.size()) - 1;
    if (!computed(sequence)) wake_workers();
    while (!computed(sequence)) {
        const std::uint64_t target = computed(last) ? sequence : last;
        const std::uint32_t wakeups = wakeups_.load();
        store_then_load(awaited_, target);
        if (computed(target)) continue;
        wakeups_.wait(wakeups);
    }
}

bool OrbitsAhead::run_column(Screen& screen, Keyboard& keyboard, double c) {
    // The column before is done with: its slot takes a later one.
    if (holding_) {
        const std::uint64_t before = taking_ - 1;
        store_then_load(slot_of(before).state, waiting_for(before + slots_.size()));
        if (before % wake_every_ == 0) wake_workers();
        holding_ = false;
    }
    const std::uint64_t sequence = taking_++;
    const ColumnOrbit* column = nullptr;
    if (sequence < values_.size()) {
        wait_for_column(sequence);
        holding_ = true;
        column = &slot_of(sequence).column;
        // The workers' values are the loop's own; a difference would be a
        // fault of ours, and the plain loop is right whatever happened.
        if (column->c != c) column = nullptr;
    }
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
                      unsigned workers, SweepHelpers& helpers) {
    bool stopped = false;
    {
        OrbitsAhead ahead(screen, p, workers, helpers);
        stepped_loop(
            p.xhigh, p.xlow, p.c_step,
            [&](double c) {
                stopped = !ahead.run_column(screen, keyboard, c);
                return !stopped;
            },
            NoProgress::RepeatsThePass);
    }
    tones.tone(stopped ? 60 : 70, 1.0f);
}

}  // namespace talwern
