// src/host/sweep_helpers.hpp
//
// Helpers of a host's own for the sweep, where the program can start no
// threads (the browser's Web Workers, each with a module of its own that
// runs the program's code for a run of columns). The sweep hands them its
// work as bytes and takes the results back as bytes, in whatever order
// they come; each says which columns it holds. Nothing of a run depends on
// how many helpers there are or when their results come.
#pragma once
#include <cstddef>
#include <span>
#include <vector>

namespace talwern {

class SweepHelpers {
public:
    virtual ~SweepHelpers() = default;

    // Whether the host has helpers at all.
    [[nodiscard]] virtual bool available() { return false; }
    // A sweep's start: `setup` goes to each helper before its jobs, and no
    // more than `most` helpers are worth having. False when the host has
    // none to give.
    virtual bool begin(std::span<const std::byte> /*setup*/, unsigned /*most*/) { return false; }
    // A job for whichever helper is free.
    virtual void post(std::span<const std::byte> /*job*/) {}
    // The next result to have come back, waiting for one while none has.
    // False when no more will come (a helper failed): the sweep then
    // computes what it still needs itself.
    virtual bool take(std::vector<std::byte>& /*result*/) { return false; }
    // The sweep is over; the results of its jobs still on their way are
    // dropped.
    virtual void end() {}

    // A host without helpers.
    static SweepHelpers& none() {
        static SweepHelpers nobody;
        return nobody;
    }
};

}  // namespace talwern
