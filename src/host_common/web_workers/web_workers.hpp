// src/host_common/web_workers/web_workers.hpp
//
// The browser build's sweep helpers: Web Workers of the page, worker
// threads under node, each with a talwern-orbits module of its own
// (web/talwern-helpers.js keeps them). The page and talwern-replay.js both
// lend them to the sweep, each with its own way to wait for a result: the
// page gives the browser its turn until one comes, talwern-replay.js blocks.
#pragma once
#include "host/sweep_helpers.hpp"

namespace talwern {

class WebWorkers final : public SweepHelpers {
public:
    // `wait_for_result` returns once a result has come or a helper failed.
    explicit WebWorkers(void (*wait_for_result)()) : wait_for_result_(wait_for_result) {}

    bool available() override;
    unsigned begin(std::span<const std::byte> setup, unsigned most) override;
    void post(std::span<const std::byte> job) override;
    bool take(std::vector<std::byte>& result) override;
    void end() override;

private:
    void (*wait_for_result_)();
};

}  // namespace talwern
