// talwern-orbits: the module that each of the browser's sweep helpers (a
// Web Worker of the page, a worker thread under node) loads. The worker
// copies a sweep's setup or a job into the module's room and gets back the
// job's result (plot/private/column_jobs.hpp); web/talwern-orbits-worker.js
// is the worker's side.
#include <emscripten.h>

#include <cstddef>
#include <memory>
#include <vector>

#include "plot/private/column_jobs.hpp"

namespace {

std::vector<std::byte> room;
std::vector<std::byte> result;
std::unique_ptr<talwern::ColumnJobs> jobs;

}  // namespace

extern "C" {

// Room for `size` bytes of a setup or a job.
EMSCRIPTEN_KEEPALIVE std::byte* talwern_orbits_room(std::size_t size) {
    room.resize(size);
    return room.data();
}

// The room's bytes as a sweep's setup: 1 when they are one.
EMSCRIPTEN_KEEPALIVE int talwern_orbits_setup() {
    jobs = talwern::ColumnJobs::from_setup(room);
    return jobs ? 1 : 0;
}

// Computes the room's bytes as a job of the last setup; the size of its
// result, 0 when they are none.
EMSCRIPTEN_KEEPALIVE std::size_t talwern_orbits_compute() {
    result = jobs ? jobs->compute(room) : std::vector<std::byte>{};
    return result.size();
}

EMSCRIPTEN_KEEPALIVE const std::byte* talwern_orbits_result() { return result.data(); }

// A few chaotic columns of the start window, computed once as the helper
// starts, so that the engine has made the lanes' code fast before the first
// sweep needs it.
EMSCRIPTEN_KEEPALIVE void talwern_orbits_warm_up() {
    const talwern::SweepGeometry start_window{
        talwern::Iterates(50, 32767), {-2.0, 200.0, 50, 451}, {4.0, -27.75, 0, 223}};
    const auto warming = talwern::ColumnJobs::from_setup(talwern::setup_bytes(start_window));
    const double cs[] = {-1.9, -1.95, -1.99};
    static_cast<void>(warming->compute(talwern::job_bytes(0, cs)));
}
}
