// src/backends/sdl/window_session.hpp
//
// The window's side of the session relay: the keys a gesture types go into
// the key queue like the user's own, so that the program reads them and the
// recording holds them, and the box and the lines to show wait here for the
// main thread's next frame. The relay calls in from the program's thread
// (its notices) and from the main thread (the mouse), with its own lock
// held; this lock is taken inside it, and the main thread reads what is to
// show under this lock alone.
#pragma once
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "backends/sdl/key_queue.hpp"
#include "backends/sdl/program_clock.hpp"
#include "host_common/picture/picture.hpp"
#include "host_common/session/session_relay.hpp"

namespace talwern {

class WindowOutputs final : public SessionOutputs {
public:
    WindowOutputs(KeyQueue& keys, const ProgramClock& clock);
    ~WindowOutputs() override;
    WindowOutputs(const WindowOutputs&) = delete;
    WindowOutputs& operator=(const WindowOutputs&) = delete;

    void key_prompt_shown(bool shown) override { keys_.key_prompt_shown(shown); }
    void type_keys(KeyScript keys) override { keys_.play(std::move(keys), clock_); }
    [[nodiscard]] bool still_typing() const override { return keys_.playing(); }
    void show_box(const std::optional<PixelBox>& box) override;
    void show_message(std::string_view line) override;
    void session_ended(EndKind kind, std::string_view why) override;
    // The screen's plane, kept for the session's movie.
    void sweep_ended(const Screen& screen) override;

    // --- the main thread --------------------------------------------------------
    [[nodiscard]] std::optional<PixelBox> box();
    // A line to show in the title, once.
    std::optional<std::string> take_message();
    // The planes of the sweeps ended since the last take.
    std::vector<Plane> take_sweeps();

private:
    KeyQueue& keys_;
    const ProgramClock& clock_;
    std::mutex mutex_;
    std::optional<PixelBox> box_;
    std::optional<std::string> message_;
    std::vector<Plane> sweeps_;
};

}  // namespace talwern
