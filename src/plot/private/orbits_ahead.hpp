// src/plot/private/orbits_ahead.hpp
//
// The sweep's orbits computed ahead of the columns that the sweep polls and
// plots. Workers take batches of columns in the order of c, each batch the
// next values of the sweep's own stepped loop, and put them into a ring;
// the sweep takes them out in the same order. A host without threads gets
// the same machinery on the sweep's own thread: each batch is computed when
// its first column's turn comes.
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
#include <thread>
#include <vector>

#include "parameters/plot_parameters.hpp"
#include "plot/private/column_orbits.hpp"
#include "services/keyboard/keyboard.hpp"
#include "services/screen/screen.hpp"
#include "services/tones/tone_player.hpp"

namespace talwern {

// The workers a sweep gets: one fewer than the machine's cores, at least
// one; none where the host has no threads.
[[nodiscard]] unsigned sweep_workers();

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
    // A slot of the ring holds the batch of one sequence number at a time:
    // its state is 2n while it waits for batch n to be computed, 2n + 1 once
    // batch n is ready, and `closed` when the sweep has ended.
    static constexpr std::uint64_t closed = ~std::uint64_t{0};
    struct Slot {
        explicit Slot(std::int32_t rows) : batch(rows) {}
        ColumnBatch batch;
        std::atomic<std::uint64_t> state{0};
    };

    // Deals the next batch's values of c, `most` of them at most; false
    // when they have ended.
    bool deal(std::uint64_t& sequence, std::array<double, ColumnBatch::most_columns>& c, std::size_t most,
              std::size_t& count, bool& last);
    void work();
    const ColumnOrbit* column_of(double c);
    void compute_here(Slot& slot);
    // Waits until the slot's state is `wanted`; false once the sweep has ended.
    static bool wait_for(const Slot& slot, std::uint64_t wanted);

    const SweepGeometry geometry_;
    const std::int16_t from_, to_;

    std::mutex dealer_;
    SteppedValues values_;  // under dealer_
    std::uint64_t dealt_ = 0;
    bool values_ended_ = false;

    std::vector<std::unique_ptr<Slot>> slots_;
    std::atomic<bool> quit_{false};
    std::vector<std::thread> threads_;

    // The sweep's side.
    std::uint64_t taking_ = 0;  // the batch whose columns the sweep takes
    std::size_t next_ = 0;      // its next column
    bool started_ = false;
};

// run_orbits with `workers` threads computing ahead (0: none).
void run_orbits_ahead(Screen& screen, Keyboard& keyboard, TonePlayer& tones, const PlotParameters& parameters,
                      unsigned workers);

}  // namespace talwern
