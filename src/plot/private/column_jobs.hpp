// src/plot/private/column_jobs.hpp
//
// A sweep's columns as bytes, for helpers that compute them with the
// program's own lanes in a module of their own (host/sweep_helpers.hpp):
// the sweep's geometry once, then jobs of consecutive columns, each a first
// column number and the values of c; a job's result holds its columns as
// the lanes left them. Every value goes as its bytes: what a helper
// computes is exactly what the sweep's own lanes would.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "plot/private/column_orbits.hpp"

namespace talwern {

[[nodiscard]] std::vector<std::byte> setup_bytes(const SweepGeometry& geometry);
[[nodiscard]] std::vector<std::byte> job_bytes(std::uint64_t first, std::span<const double> cs);

// A helper's side: the lanes for one sweep's jobs.
class ColumnJobs {
public:
    // Nothing when the setup is not one (the helper then computes nothing).
    static std::unique_ptr<ColumnJobs> from_setup(std::span<const std::byte> setup);

    // The job's result; empty when the job is not one.
    [[nodiscard]] std::vector<std::byte> compute(std::span<const std::byte> job);

private:
    explicit ColumnJobs(const SweepGeometry& geometry) : geometry_(geometry), lanes_(geometry) {}

    const SweepGeometry geometry_;
    OrbitLanes lanes_;
};

// The sweep's side: hands each column of the result, by its number, to
// `column_of`, which gives the column to fill (room for `most_pixels` new
// pixels set), and then to `done`. False when the result is not one, or
// `column_of` has no such column.
bool read_result(std::span<const std::byte> result, std::uint32_t most_pixels,
                 const std::function<ColumnOrbit*(std::uint64_t sequence)>& column_of,
                 const std::function<void(ColumnOrbit&)>& done);

}  // namespace talwern
