#include "backends/sdl/program_clock.hpp"

#include <thread>

namespace talwern {

std::int64_t ProgramClock::elapsed_ns() const {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_)
        .count();
}

// A player period is 1.7 ms, so a millisecond's sleep sees every one.
void ProgramClock::wait_for_player() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

void ProgramClock::key_prompt_pause() { std::this_thread::sleep_for(std::chrono::milliseconds(200)); }

}  // namespace talwern
