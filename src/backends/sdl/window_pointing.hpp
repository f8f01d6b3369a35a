// src/backends/sdl/window_pointing.hpp
//
// The window's side of pointing: the navigation core behind one lock, with
// the program's notices and key reads handed to it (and passed on to the
// recording), the mouse's gestures handed to it from the main thread, and
// the keys it plans typed into the key queue like the user's own, so that
// the program reads them and the recording holds them.
#pragma once
#include <mutex>
#include <optional>
#include <string>

#include "backends/sdl/key_queue.hpp"
#include "backends/sdl/program_clock.hpp"
#include "host_common/key_script/session_recorder.hpp"
#include "navigation/navigator.hpp"

namespace talwern {

class WindowPointing final : public ProgramNotices, public KeyRecorder {
public:
    WindowPointing(KeyQueue& keys, const ProgramClock& clock) : keys_(keys), clock_(clock) {}

    // The recording of the session about to start, or none; between sessions only.
    void record_to(SessionRecorder* recorder) { recorder_ = recorder; }

    // --- the program's thread ---------------------------------------------------
    void waiting_at_prompt(const PromptParameters& view) override;
    void entered(Activity activity) override;
    void left(Activity activity) override;
    void ended(EndKind kind, int fault_number) override;
    // The key queue's reads; `waiting` comes with the queue's lock held.
    void key_taken(PcKey key, Wait read, std::uint64_t empty_polls) override;
    void waiting(std::uint64_t empty_polls) override;
    void found_none_waiting() override;
    void discarded() override;
    void closed(std::uint64_t empty_polls) override;

    // A session begins: the keys that bring back the kept view go to the queue.
    void session_started();

    // --- the main thread ----------------------------------------------------------
    void pressed(PointerButton button, PlanePoint point);
    void moved(PlanePoint point);
    void released(PointerButton button, PlanePoint point);
    void wheel(int notches, PlanePoint point);
    void go_home();
    // At the key prompt of an end, a fresh start: the next session begins
    // with the program's start values. False elsewhere.
    bool start_fresh_at_key_prompt();

    // Types the keys of the latest gesture and notes when they have all
    // been taken; once a frame.
    void type_planned_keys();
    [[nodiscard]] std::optional<PixelBox> box();
    // Whether the session has ended and the next has not begun.
    [[nodiscard]] bool session_over();
    std::optional<std::string> take_message();

private:
    std::mutex mutex_;
    Navigator navigator_;
    KeyQueue& keys_;
    const ProgramClock& clock_;
    SessionRecorder* recorder_ = nullptr;
    bool typing_ = false;  // the queue plays a gesture's keys
    bool at_key_prompt_ = false;
};

}  // namespace talwern
