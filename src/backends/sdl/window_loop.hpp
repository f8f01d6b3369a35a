// src/backends/sdl/window_loop.hpp
//
// The window's side of the run, on the main thread: SDL's events become
// the program's keys, the window's own keys or the close, and a frame is
// shown when the redraw policy says one is due (the picture changed, the
// cursor blinked, a fading pixel dimmed, or the window needs it), at most
// one a refresh. In between the thread sleeps in SDL's wait for events.
//
// Each kind of event has a handler of its own; on_event only says which.
#pragma once
#include <SDL2/SDL_events.h>

#include <atomic>
#include <cstdint>

#include "backends/sdl/key_queue.hpp"
#include "backends/sdl/keymap.hpp"
#include "backends/sdl/presenter.hpp"
#include "backends/sdl/program_clock.hpp"
#include "backends/sdl/window_display.hpp"
#include "backends/sdl/window_fingers.hpp"
#include "backends/sdl/window_session.hpp"
#include "host_common/picture/brightness.hpp"
#include "host_common/picture/movie.hpp"
#include "host_common/picture/redraw.hpp"

namespace talwern {

// Where the program's keys come from: the window's keyboard, or a
// redirected standard input, when the window takes only its own keys.
enum class KeysFrom : std::uint8_t { Window, Input };

// The window's own keys, caught before the keys are translated, so the
// program never sees them: none of them gives the PC program a key.
enum class WindowKey : std::uint8_t { None, Fullscreen, Palette, Screenshot, Movie, Home, Back, Forward };

// The window's key of a press: Alt-Enter (either Enter) toggles fullscreen,
// Scroll Lock alone the palette, Print Screen without Ctrl saves a
// screenshot (with Shift, the session's movie), Ctrl-0 (which gave the PC nothing) goes home to the start
// view, a keyboard's Back and Forward keys move through the views. A
// repeat is none of them.
[[nodiscard]] WindowKey window_key(SDL_Scancode scancode, std::uint16_t modifiers, bool repeat);

class WindowLoop {
public:
    WindowLoop(Presenter& presenter, WindowDisplay& display, KeyQueue& keys, KeysFrom keys_from,
               const ProgramClock& clock, Palette palette, SessionRelay& relay, WindowOutputs& outputs)
        : presenter_(presenter),
          display_(display),
          keys_(keys),
          keys_from_(keys_from),
          clock_(clock),
          relay_(relay),
          outputs_(outputs) {
        show_palette(palette);
    }

    // Until the program has finished.
    void run(const std::atomic<bool>& finished);

    // The palette the window shows.
    [[nodiscard]] Palette palette() const { return palette_; }

private:
    // Sleeps in SDL's wait until an event comes or the next frame or blink
    // is due, then handles every event queued.
    void take_events();
    void on_event(const SDL_Event& event);
    void on_window_event(const SDL_WindowEvent& event);
    void on_key_down(const SDL_KeyboardEvent& event);
    void on_key_up(const SDL_KeyboardEvent& event);
    void on_text_input(const SDL_TextInputEvent& event);
    void on_window_key(WindowKey key);
    void on_mouse_button(const SDL_MouseButtonEvent& event);
    void on_mouse_motion(const SDL_MouseMotionEvent& event);
    void on_mouse_wheel(const SDL_MouseWheelEvent& event);
    // Two fingers on a touch screen move and zoom the picture; one finger
    // is the left button, as SDL makes it.
    void on_finger(const SDL_TouchFingerEvent& event);
    // Shows a line in the title for a while; say() writes it on standard
    // error too.
    void show(const std::string& message);
    void say(const std::string& message);
    void show_messages();
    // c and x under the pointer in the title, and the crosshair over the plot.
    void show_reading();
    // Hands the close to the program (once) and hides the window.
    void close();
    // A frame, where one is due and the picture differs from the one shown.
    void present_if_changed();
    // The sweeps ended since the last look made frames of the movie.
    void film_sweeps();
    // The phosphor shown from the next frame on, with its persistence.
    void show_palette(Palette palette);
    [[nodiscard]] std::uint64_t wait_ms() const;

    Presenter& presenter_;
    WindowDisplay& display_;
    KeyQueue& keys_;
    const KeysFrom keys_from_;
    const ProgramClock& clock_;
    Palette palette_ = Palette::Amber;
    KeyTranslator translator_;
    SessionRelay& relay_;
    WindowOutputs& outputs_;
    std::uint64_t message_until_ticks_ = 0;  // 0: the title holds no message
    bool session_over_ = false;
    std::optional<PixelBox> shown_box_;
    std::optional<PlanePoint> pointer_;  // the pixel under the pointer, while it is over the window
    TwoFingers fingers_;
    std::optional<PlanePoint> touch_press_;  // a finger's press, as the left button, while it is down

    bool closing_ = false;
    bool stale_ = true;  // the window needs all of the picture again
    RedrawPolicy redraw_;
    Brightness brightness_;
    Plane shown_picture_;  // the picture last shown, for a screenshot
    Movie movie_;          // a frame each sweep that ended, as shown then
    ScreenState shown_{};
    std::uint64_t last_frame_ticks_ = 0;
    std::uint64_t last_activity_ticks_ = 0;
};

}  // namespace talwern
