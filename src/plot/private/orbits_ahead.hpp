// src/plot/private/orbits_ahead.hpp
//
// The sweep's orbits computed ahead of the columns that the sweep polls and
// plots. Workers deal themselves the sweep's values of c one column at a
// time, in the order of the sweep's own stepped loop, compute each in a
// lane of their own (plot/private/column_orbits.hpp) and put it into a
// ring; the sweep takes the columns out in the same order. A host without
// threads gets the same machinery on the sweep's own thread: when a
// column's turn comes and it is not computed yet, the sweep computes until
// it is.
//
// The workers stop before a value of c that the loop would not reach or
// that would not fit a double (the loop itself faults there, in its own
// statement, when it gets there). A key or a fault ends the sweep, and what
// the workers computed and the sweep did not need is dropped.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "host/sweep_helpers.hpp"
#include "parameters/plot_parameters.hpp"
#include "plot/private/column_orbits.hpp"
#include "services/keyboard/keyboard.hpp"
#include "services/screen/screen.hpp"
#include "services/tones/tone_player.hpp"

namespace talwern {

// The workers that a sweep's columns and iterates keep busy.
[[nodiscard]] unsigned sweep_work(const PlotParameters& parameters);

// The workers worth starting for a sweep: as many as its work keeps busy,
// but no more than the cores the process may run on; none where the host
// has no threads.
[[nodiscard]] unsigned sweep_workers(const PlotParameters& parameters);

class OrbitsAhead {
public:
    // With `workers` threads; else with the host's helpers where it has
    // them and the sweep is worth them; else on the caller's thread.
    OrbitsAhead(const Screen& screen, const PlotParameters& parameters, unsigned workers,
                SweepHelpers& helpers = SweepHelpers::none());
    ~OrbitsAhead();
    OrbitsAhead(const OrbitsAhead&) = delete;
    OrbitsAhead& operator=(const OrbitsAhead&) = delete;

    // Runs the column of c: polls once per iterate and lights the new
    // pixels at their iterates, or runs it plainly. False when a key
    // stopped the sweep.
    bool run_column(Screen& screen, Keyboard& keyboard, double c);

private:
    // A slot of the ring holds one column at a time: its state is 2n while
    // it waits for column n to be computed, 2n + 1 once column n is ready,
    // and `closed` when the sweep has ended. (The states count in 32 bits,
    // which a futex waits on directly; a sweep has some tens of thousands
    // of columns.)
    static constexpr std::uint32_t closed = ~std::uint32_t{0};
    static std::uint32_t waiting_for(std::uint64_t sequence) {
        return static_cast<std::uint32_t>(2 * sequence);
    }
    static std::uint32_t ready(std::uint64_t sequence) { return waiting_for(sequence) + 1; }
    struct Slot {
        ColumnOrbit column;
        std::atomic<std::uint32_t> state{0};
    };
    // What a thread computes with: its lanes, and the column it was dealt
    // last if its slot was not free yet.
    struct Computing {
        explicit Computing(const SweepGeometry& geometry) : lanes(geometry), second(geometry) {}
        OrbitLanes lanes;
        // A worker's second group, whose blocks it takes in while the
        // first one's chains run, and the other way round.
        OrbitLanes second;
        std::optional<std::uint64_t> pending;
        std::array<ColumnOrbit*, OrbitLanes::most_lanes> finished{};
    };

    Slot& slot_of(std::uint64_t sequence) { return slots_[sequence % slots_.size()]; }
    [[nodiscard]] bool computed(std::uint64_t sequence) {
        return slot_of(sequence).state.load(std::memory_order_acquire) == ready(sequence);
    }
    // Starts dealt columns while a lane of `lanes` and the next column's
    // slot are free.
    void fill(Computing& computing, OrbitLanes& lanes);
    // One block of the lanes, and the columns it finished made ready.
    void run_block(Computing& computing);
    void finished(const ColumnOrbit& column);
    static void finished_of(void* ahead, ColumnOrbit& column);
    void work();
    // The sweep's wait for column `sequence`, on the workers, on the
    // helpers or computing it itself.
    void wait_for_column(std::uint64_t sequence);
    // Posts the helpers jobs while the ring has room.
    void post_jobs();
    // Takes a helper's result into the ring; false when none came or it
    // was not one.
    bool take_result();
    // A worker's wait until the column's slot is free; false once the
    // sweep has ended.
    bool wait_for_slot(std::uint64_t sequence);
    // Wakes the workers that wait for a slot.
    void wake_workers();

    const SweepGeometry geometry_;
    const std::int16_t from_, to_;

    // The sweep's values of c, walked through before the workers start:
    // some tens of thousands at most, a few nanoseconds each. The workers
    // deal them to themselves in order.
    std::vector<double> values_;
    std::atomic<std::uint64_t> dealt_{0};

    // The column that the sweep waits for, and the count of times a worker
    // woke it. It waits for a group of columns at a time rather than the
    // next one, so as not to wake for each.
    std::atomic<std::uint64_t> awaited_{~std::uint64_t{0}};
    std::atomic<std::uint32_t> wakeups_{0};
    std::uint64_t group_ = 1;

    // The ring, and the room of its columns' new pixels. It holds some
    // thousands of columns: the sweep takes them in order, and a column
    // that takes long holds it up while the lanes go on with the next ones.
    std::vector<Slot> slots_;
    std::unique_ptr<NewPixel[]> room_;
    // A worker that finds the ring full sleeps until the sweep has freed a
    // good part of it, or waits for a column itself; `freed_` counts the
    // times the sweep woke the workers that sleep.
    std::atomic<std::uint32_t> freed_{0};
    std::atomic<std::uint32_t> sleepers_{0};
    std::uint64_t wake_every_ = 1;
    std::atomic<bool> quit_{false};
    unsigned workers_ = 0;  // of the pool, computing for this sweep

    // The sweep's side: the column it takes next, whether it holds the one
    // before, and its own lanes where there are no workers.
    std::uint64_t taking_ = 0;
    bool holding_ = false;
    std::unique_ptr<Computing> own_;

    // The host's helpers, their jobs' length, the columns posted so far,
    // and room for a result.
    SweepHelpers* helpers_ = nullptr;
    std::uint64_t job_columns_ = 1;
    std::uint64_t posted_ = 0;
    std::vector<std::byte> result_;
};

// run_orbits with `workers` threads computing ahead (0: none), else with
// the host's helpers.
void run_orbits_ahead(Screen& screen, Keyboard& keyboard, TonePlayer& tones, const PlotParameters& parameters,
                      unsigned workers, SweepHelpers& helpers = SweepHelpers::none());

}  // namespace talwern
