// src/backends/sdl/program_clock.hpp
//
// The program's clock on a real machine: the steady clock since start. The
// audio thread reads it as well as the program's thread, to place the
// samples of each tone on the same time line as the tone player.
#pragma once
#include <chrono>
#include <cstdint>

#include "host/host_sound.hpp"

namespace talwern {

class ProgramClock final : public HostClock {
public:
    std::int64_t now_ns() override { return elapsed_ns(); }
    // Safe from any thread.
    [[nodiscard]] std::int64_t elapsed_ns() const;
    void wait_for_player() override;
    void key_prompt_pause() override;

private:
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace talwern
