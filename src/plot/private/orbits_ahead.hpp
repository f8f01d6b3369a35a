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
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "parameters/plot_parameters.hpp"
#include "plot/private/column_orbits.hpp"
#include "services/keyboard/keyboard.hpp"
#include "services/screen/screen.hpp"
#include "services/tones/tone_player.hpp"

namespace talwern {

// The workers worth starting for a sweep: one for each core the process
// may run on, but no more than its columns and iterates keep busy; none
// where the host has no threads.
[[nodiscard]] unsigned sweep_workers(const PlotParameters& parameters);

class OrbitsAhead {
public:
    // With `workers` threads, or on the caller's thread when it is 0 or no
    // thread can be had.
    OrbitsAhead(const Screen& screen, const PlotParameters& parameters, unsigned workers);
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
    // and `closed` when the sweep has ended.
    static constexpr std::uint64_t closed = ~std::uint64_t{0};
    struct Slot {
        explicit Slot(std::int32_t rows);
        ColumnOrbit column;
        std::vector<NewPixel> room;
        std::atomic<std::uint64_t> state{0};
    };
    // A column dealt and not yet started: its number in the sweep and its c.
    struct Dealt {
        std::uint64_t sequence;
        double c;
    };
    // What a thread computes with: its lanes, and the column it was dealt
    // last if its slot was not free yet.
    struct Computing {
        explicit Computing(const SweepGeometry& geometry) : lanes(geometry) {}
        OrbitLanes lanes;
        std::optional<Dealt> pending;
        std::array<ColumnOrbit*, OrbitLanes::lanes> finished{};
    };

    Slot& slot_of(std::uint64_t sequence) { return *slots_[sequence % slots_.size()]; }
    // Deals the next value of c; false once the values have ended.
    bool deal(Dealt& dealt);
    // Starts dealt columns while a lane and the next column's slot are free.
    void fill(Computing& computing);
    // One block of the lanes, and the columns it finished made ready.
    void run_block(Computing& computing);
    // Marks the column ready and moves the frontier on over every ready one.
    void finished(const ColumnOrbit& column);
    void work();
    // The sweep's wait for column `sequence`, on a worker or computing it
    // itself; false when it will not come.
    bool wait_for_column(std::uint64_t sequence);
    // Waits until the slot's state is `wanted`; false once the sweep has ended.
    static bool wait_for(const Slot& slot, std::uint64_t wanted);

    const SweepGeometry geometry_;
    const std::int16_t from_, to_;

    std::mutex dealer_;
    SteppedValues values_;       // under dealer_
    std::uint64_t dealt_ = 0;    // under dealer_
    bool values_ended_ = false;  // under dealer_
    // Columns 0 ... frontier - 1 are all computed; moved on under dealer_.
    std::atomic<std::uint64_t> frontier_{0};
    // The frontier that the sweep waits for: it is woken when the frontier
    // reaches it, or when every column dealt is computed and no more come.
    // Waiting for a group of columns rather than the next one keeps the
    // sweep from waking for each.
    std::atomic<std::uint64_t> awaited_{0};
    std::uint64_t group_ = 1;

    std::vector<std::unique_ptr<Slot>> slots_;
    std::atomic<bool> quit_{false};
    std::vector<std::thread> threads_;

    // The sweep's side: the column it takes next, whether it holds the one
    // before, and its own lanes where there are no workers.
    std::uint64_t taking_ = 0;
    bool holding_ = false;
    std::unique_ptr<Computing> own_;
};

// run_orbits with `workers` threads computing ahead (0: none).
void run_orbits_ahead(Screen& screen, Keyboard& keyboard, TonePlayer& tones, const PlotParameters& parameters,
                      unsigned workers);

}  // namespace talwern
