// src/host_common/session/session_relay.hpp
//
// What every host does around the program, written once: the program's
// notices and its key reads fanned out to the recording, the navigation
// core and the host's own listener; the keyboard told where the key prompt
// waits; the keys of a gesture, or of the parameters brought back at the
// start of a session, typed through the program's own key path (so a
// recording holds them); the end's line and the next session.
//
// A backend only delivers events (the pointer, the wheel, back, forward,
// home, the fresh start; the keys themselves go to its keyboard) and
// implements the hooks of SessionOutputs: type keys, show the box, show a
// line, enable its buttons, and whatever it does with the screen when a
// sweep ends. The relay calls the hooks on the thread of the event that
// changed what they show, with its own lock held: a hook may take a lock
// of the backend's that the backend never holds while calling the relay.
//
// The key reads come from the keyboard buffer. Those other than a key
// taken (waiting, found none, discarded, closed) only reach the recording
// and take no lock, so a buffer may tell them with its own lock held.
#pragma once
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "host/notices.hpp"
#include "host_common/key_script/script.hpp"
#include "host_common/key_script/session_recorder.hpp"
#include "navigation/navigator.hpp"
#include "services/screen/screen.hpp"

namespace talwern {

// What the buttons of a host may do now.
struct NavigationState {
    bool pointing_acts = false;    // a gesture would type keys
    bool can_go_back = false;      // there is a view before this one
    bool can_go_forward = false;   // and one after it
    bool next_start_kept = false;  // the next session brings back these parameters
    friend bool operator==(NavigationState, NavigationState) = default;
};

// The backend's side: each hook has a default that does nothing, but the
// keyboard's.
class SessionOutputs {
public:
    virtual ~SessionOutputs() = default;

    // The keyboard learns whether the key prompt waits: its waiting read is
    // then no line editor's, which the pauses of a script tell apart.
    virtual void key_prompt_shown(bool shown) = 0;
    // Types the keys the host types for the user, as the user's own.
    virtual void type_keys(KeyScript /*keys*/) {}
    // Whether the keys typed last are still being typed; the relay asks
    // whenever something happened, and once they have all been taken (or
    // dropped), the navigation core may act again.
    [[nodiscard]] virtual bool still_typing() const { return false; }
    // Whether keys of a link or a recording play (not the relay's own):
    // asked as a session starts and whenever something happened.
    [[nodiscard]] virtual bool replaying() const { return false; }
    // The box to draw over the picture (none: no box), in plane pixels.
    virtual void show_box(const std::optional<PixelBox>& /*box*/) {}
    // A line to show for a while: a gesture refused, a view not reached.
    virtual void show_message(std::string_view /*line*/) {}
    // What the back, forward and home buttons may do.
    virtual void navigation_changed(const NavigationState& /*state*/) {}
    // The session has ended; `why` says so in one line (empty where the
    // host itself ended it), and whether the parameters are kept.
    virtual void session_ended(EndKind /*kind*/, std::string_view /*why*/) {}
    // A sweep has ended, run to its last column or stopped by a key, and
    // the screen shows its points: the moment for a frame of a movie of the
    // session. The screen is the program's, read here on its thread; copy
    // what is needed (take_snapshot, plane_of) before returning. A sweep
    // that ends the program by a fault has no such moment: its screen is
    // the display's final one.
    virtual void sweep_ended(const Screen& /*screen*/) {}
};

class SessionRelay final : public ProgramNotices, public KeyRecorder {
public:
    // `listener` hears every notice after the relay has handled it.
    explicit SessionRelay(SessionOutputs& outputs, ProgramNotices& listener = ProgramNotices::none())
        : outputs_(outputs), listener_(listener) {}

    // --- between sessions -----------------------------------------------------
    // The recording of the next session, or none.
    void record_to(SessionRecorder* recorder) { recorder_ = recorder; }
    // The program's screen, for sweep_ended; before the program runs.
    void attach(const Screen* screen) { screen_ = screen; }
    // A session begins: the keys that bring back the kept parameters are
    // typed, from the program's start values (none when nothing is kept).
    void session_started();
    // The next session starts with the program's own start values.
    void start_fresh();
    // At the key prompt of an end, the same; false (and nothing done) elsewhere.
    bool start_fresh_at_key_prompt();

    // --- the program's notices -------------------------------------------------
    void waiting_at_prompt(const PromptParameters& parameters) override;
    void entered(Activity activity) override;
    void left(Activity activity) override;
    void ended(EndKind kind, int fault_number) override;

    // --- the keyboard buffer's reads -------------------------------------------
    void key_taken(PcKey key, Wait read, std::uint64_t empty_polls) override;
    void waiting(std::uint64_t empty_polls) override;
    void found_none_waiting() override;
    void discarded() override;
    void closed(std::uint64_t empty_polls) override;

    // --- the backend's events ------------------------------------------------------
    void pressed(PointerButton button, PlanePoint point);
    void moved(PlanePoint point);
    void released(PointerButton button, PlanePoint point);
    // Wheel notches or a pinch: above 0 nearer (at the point), below 0 farther.
    void wheel(int notches, PlanePoint point);
    void go_back();
    void go_forward();
    void go_home();
    // After a session began again with a view whose points the last one
    // had drawn: the sweep again, as a click or a tap on the plot asks.
    // False where none is offered.
    bool sweep_again();
    // Two fingers on the plot (Navigator::fingers), and their lift.
    void fingers(PlanePoint from, PlanePoint now, double spread);
    void fingers_lifted();
    // The backend's keys may have run out: asks still_typing() and shows
    // what is new. A backend whose keyboard cannot tell when its keys run
    // out calls it now and then (the window, once a frame).
    void refresh();

    // --- what a backend may ask ------------------------------------------------------
    // Whether the session has ended and the next has not begun.
    [[nodiscard]] bool session_over();
    [[nodiscard]] bool at_key_prompt();
    [[nodiscard]] NavigationState navigation();
    // The parameters at the session's last prompt; none before the first.
    [[nodiscard]] std::optional<PromptParameters> last_prompt();
    // The history of views and the view kept, as a host keeps them across a
    // reload: text of one line a view, which take_up reads back before a
    // session begins (and ignores where it is not such text).
    [[nodiscard]] std::string kept_views();
    void take_up(std::string_view kept);
    // c and x at a pixel of the plot, as the host shows them beside the
    // screen ("c = -1.5, x = 0.25"); nothing where none is to be shown.
    [[nodiscard]] std::optional<std::string> reading_at(PlanePoint point);

private:
    // Hands the outputs what changed, with the lock held.
    void follow();
    [[nodiscard]] NavigationState navigation_now() const;

    SessionOutputs& outputs_;
    ProgramNotices& listener_;
    SessionRecorder* recorder_ = nullptr;
    const Screen* screen_ = nullptr;
    std::mutex mutex_;
    Navigator navigator_;
    bool typing_ = false;     // the host's keys are being typed
    bool replaying_ = false;  // a link's or a recording's are
    bool at_key_prompt_ = false;
};

}  // namespace talwern
