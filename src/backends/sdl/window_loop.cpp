#include "backends/sdl/window_loop.hpp"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "backends/sdl/process.hpp"
#include "backends/sdl/screenshot.hpp"
#include "host_common/messages/messages.hpp"

namespace talwern {

namespace {

std::int64_t elapsed_ms(const ProgramClock& clock) { return clock.elapsed_ns() / 1'000'000; }

// The text of the event queued behind the one just taken, when that is a
// text event.
std::optional<std::string> following_text() {
    SDL_Event next;
    if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 &&
        next.type == SDL_TEXTINPUT)
        return std::string(next.text.text);
    return std::nullopt;
}

// How often the window looks at the screen's change count: once a refresh
// while things happen, and once in `idle_check_ms` after a second with no
// event and no frame. A key wakes the window at once, and the cursor's
// blink and a fade's steps are waited for to the millisecond.
constexpr std::uint64_t idle_check_ms = 100;
constexpr std::uint64_t quiet_after_ms = 1000;

// How long a message stands in the title.
constexpr std::uint64_t message_ms = 2000;

std::optional<PointerButton> pointer_button(std::uint8_t button) {
    switch (button) {
        case SDL_BUTTON_LEFT: return PointerButton::Left;
        case SDL_BUTTON_RIGHT: return PointerButton::Right;
        case SDL_BUTTON_MIDDLE: return PointerButton::Middle;
        case SDL_BUTTON_X1: return PointerButton::Back;
        case SDL_BUTTON_X2: return PointerButton::Forward;
        default: return std::nullopt;
    }
}

}  // namespace

WindowKey window_key(SDL_Scancode scancode, std::uint16_t modifiers, bool repeat) {
    if (repeat) return WindowKey::None;
    const bool alt = (modifiers & KMOD_ALT) != 0, ctrl = (modifiers & KMOD_CTRL) != 0;
    switch (scancode) {
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER: return alt && !ctrl ? WindowKey::Fullscreen : WindowKey::None;
        // Scroll Lock only lit a lamp on the PC; with Ctrl it is Break.
        case SDL_SCANCODE_SCROLLLOCK: return !ctrl && !alt ? WindowKey::Palette : WindowKey::None;
        // Print Screen printed the screen; with Ctrl it is a key the program reads.
        case SDL_SCANCODE_PRINTSCREEN:
            if (ctrl) return WindowKey::None;
            return (modifiers & KMOD_SHIFT) != 0 ? WindowKey::Movie : WindowKey::Screenshot;
        case SDL_SCANCODE_0: return ctrl && !alt ? WindowKey::Home : WindowKey::None;
        case SDL_SCANCODE_AC_BACK: return WindowKey::Back;
        case SDL_SCANCODE_AC_FORWARD: return WindowKey::Forward;
        default: return WindowKey::None;
    }
}

void WindowLoop::run(const std::atomic<bool>& finished) {
    while (!finished.load(std::memory_order_acquire)) {
        take_events();
        if (termination_requested()) close();
        if (keys_from_ == KeysFrom::Window) {
            relay_.refresh();
            show_messages();
            show_reading();
        }
        present_if_changed();
        film_sweeps();
    }
}

std::uint64_t WindowLoop::wait_ms() const {
    // Until the next frame may come, or the next look when it may already.
    const std::uint64_t now = SDL_GetTicks64();
    const std::uint64_t next_frame = last_frame_ticks_ + presenter_.frame_ms();
    const std::uint64_t interval =
        now - last_activity_ticks_ < quiet_after_ms ? presenter_.frame_ms() : idle_check_ms;
    std::uint64_t timeout = next_frame > now ? next_frame - now : interval;
    if (const std::optional<std::int64_t> due = redraw_.wait_ms(elapsed_ms(clock_)))
        timeout = std::min(timeout, static_cast<std::uint64_t>(*due));
    return std::max<std::uint64_t>(timeout, 1);
}

void WindowLoop::take_events() {
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, static_cast<int>(wait_ms())) == 0) return;
    on_event(event);
    while (SDL_PollEvent(&event) != 0) on_event(event);
    last_activity_ticks_ = SDL_GetTicks64();
}

void WindowLoop::on_event(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT: close(); break;
        case SDL_WINDOWEVENT: on_window_event(event.window); break;
        case SDL_KEYDOWN: on_key_down(event.key); break;
        case SDL_KEYUP: on_key_up(event.key); break;
        case SDL_TEXTINPUT: on_text_input(event.text); break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: on_mouse_button(event.button); break;
        case SDL_MOUSEMOTION: on_mouse_motion(event.motion); break;
        case SDL_MOUSEWHEEL: on_mouse_wheel(event.wheel); break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: on_finger(event.tfinger); break;
        default: break;
    }
}

void WindowLoop::on_window_event(const SDL_WindowEvent& event) {
    switch (event.event) {
        case SDL_WINDOWEVENT_CLOSE: close(); break;
        case SDL_WINDOWEVENT_LEAVE: pointer_.reset(); break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            stale_ = true;
            redraw_.stale();
            break;
        default: break;
    }
}

void WindowLoop::on_key_down(const SDL_KeyboardEvent& event) {
    const SDL_Keysym& key = event.keysym;
    // The translator sees every press, the window's own keys too, so that
    // it drops the text they make.
    const std::optional<std::string> text = following_text();
    const std::optional<PcKey> pc_key = translator_.key_down(
        key.sym, key.scancode, key.mod, text ? std::optional<std::string_view>(*text) : std::nullopt);
    const WindowKey own = window_key(key.scancode, key.mod, event.repeat != 0);
    if (own != WindowKey::None) {
        on_window_key(own);
    } else if (keys_from_ == KeysFrom::Window && pc_key) {
        // F5 while a session offers to sweep again the view it brought back
        // is that sweep; any other time it is the program's.
        if (key.scancode == SDL_SCANCODE_F5 && event.repeat == 0 && relay_.sweep_again()) return;
        keys_.push(*pc_key);
    }
}

void WindowLoop::on_key_up(const SDL_KeyboardEvent& event) {
    const std::optional<PcKey> pc_key = translator_.key_up(event.keysym.scancode);
    if (keys_from_ == KeysFrom::Window && pc_key) keys_.push(*pc_key);
}

void WindowLoop::on_text_input(const SDL_TextInputEvent& event) {
    if (keys_from_ != KeysFrom::Window) return;
    for (const PcKey key : translator_.text_input(event.text)) keys_.push(key);
}

void WindowLoop::on_window_key(WindowKey key) {
    switch (key) {
        case WindowKey::Fullscreen: presenter_.toggle_fullscreen(); break;
        case WindowKey::Palette:
            show_palette(next_palette(palette_));
            show(std::string("palette: ") + std::string(palette_name(palette_)));
            break;
        case WindowKey::Screenshot:
            say(save_screenshot(shown_picture_, display_.picture(CursorShown::No), palette_,
                                std::time(nullptr)));
            break;
        case WindowKey::Movie:
            film_sweeps();
            say(save_movie(movie_, std::time(nullptr)));
            break;
        case WindowKey::Home:
            if (keys_from_ != KeysFrom::Window) break;
            // On the key prompt of an end: the next session starts afresh,
            // and a key ends this one as the prompt asks.
            if (relay_.start_fresh_at_key_prompt()) {
                keys_.push({' ', 57});
                show("the next session starts with the start values");
            } else {
                relay_.go_home();
            }
            break;
        case WindowKey::Back:
        case WindowKey::Forward:
            if (keys_from_ == KeysFrom::Window)
                relay_.pressed(key == WindowKey::Back ? PointerButton::Back : PointerButton::Forward, {});
            break;
        case WindowKey::None: break;
    }
}

void WindowLoop::on_mouse_button(const SDL_MouseButtonEvent& event) {
    std::optional<PointerButton> button = pointer_button(event.button);
    const std::optional<PlanePoint> point = presenter_.picture_point(event.x, event.y);
    if (keys_from_ != KeysFrom::Window || !button || !point) return;
    if (event.which == SDL_TOUCH_MOUSEID) {
        // A finger as the left button: none while two make a gesture.
        if (fingers_.active()) return;
        touch_press_ = event.type == SDL_MOUSEBUTTONDOWN ? point : std::nullopt;
    }
    // Shift with the left button drags the picture, as the middle one does
    // (the navigation core ends the drag at either button's release).
    if (event.type == SDL_MOUSEBUTTONDOWN && *button == PointerButton::Left &&
        (SDL_GetModState() & KMOD_SHIFT) != 0)
        button = PointerButton::Middle;
    if (event.type == SDL_MOUSEBUTTONDOWN) {
        relay_.pressed(*button, *point);
    } else {
        relay_.released(*button, *point);
    }
}

void WindowLoop::on_mouse_motion(const SDL_MouseMotionEvent& event) {
    if (event.which == SDL_TOUCH_MOUSEID && fingers_.active()) return;
    const std::optional<PlanePoint> point = presenter_.picture_point(event.x, event.y);
    pointer_ = point;
    if (keys_from_ == KeysFrom::Window && point) relay_.moved(*point);
}

void WindowLoop::on_mouse_wheel(const SDL_MouseWheelEvent& event) {
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    const std::optional<PlanePoint> point = presenter_.picture_point(x, y);
    const int notches = event.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.y : event.y;
    if (keys_from_ == KeysFrom::Window && point) relay_.wheel(notches, *point);
}

void WindowLoop::on_finger(const SDL_TouchFingerEvent& event) {
    if (keys_from_ != KeysFrom::Window) return;
    // The touch's place is a fraction of the window's size.
    int width = 0, height = 0;
    SDL_Window* window = SDL_GetWindowFromID(event.windowID);
    if (window == nullptr) return;
    SDL_GetWindowSize(window, &width, &height);
    const WindowPoint at{event.x * static_cast<float>(width), event.y * static_cast<float>(height)};
    const auto plane = [&](WindowPoint p) {
        return presenter_.picture_point(static_cast<int>(std::lround(p.x)),
                                        static_cast<int>(std::lround(p.y)));
    };
    switch (event.type) {
        case SDL_FINGERDOWN:
            if (!fingers_.down(event.fingerId, at)) break;
            // The first finger's drag is let go where it began, which
            // zooms nothing.
            if (touch_press_) relay_.released(PointerButton::Left, *touch_press_);
            touch_press_.reset();
            if (const std::optional<PlanePoint> middle = plane(fingers_.moved(event.fingerId, at)->from))
                relay_.fingers(*middle, *middle, 1);
            break;
        case SDL_FINGERMOTION:
            if (const std::optional<TwoFingers::Moved> moved = fingers_.moved(event.fingerId, at)) {
                const std::optional<PlanePoint> from = plane(moved->from), now = plane(moved->now);
                if (from && now) relay_.fingers(*from, *now, moved->spread);
            }
            break;
        case SDL_FINGERUP:
            if (fingers_.up(event.fingerId)) relay_.fingers_lifted();
            break;
        default: break;
    }
}

void WindowLoop::show(const std::string& message) {
    presenter_.show_message(message);
    message_until_ticks_ = SDL_GetTicks64() + message_ms;
}

void WindowLoop::say(const std::string& message) {
    show(message);
    tell_user(message);
}

void WindowLoop::show_messages() {
    if (std::optional<std::string> message = outputs_.take_message()) show(*message);
    if (keys_.take_given_up()) {
        say("the rest of the script is dropped: its {polls N} held the keys while the program waited for "
            "one");
    }
    // The line of an end stands while the end's screen does, and a while
    // into the next session.
    const bool over = relay_.session_over();
    if (session_over_ && !over) message_until_ticks_ = SDL_GetTicks64() + message_ms;
    session_over_ = over;
    if (message_until_ticks_ != 0 && !over && SDL_GetTicks64() >= message_until_ticks_) {
        presenter_.show_message("");
        message_until_ticks_ = 0;
    }
}

// Asked once a turn of the loop: the view may change under a pointer that
// stays still. The navigation core keeps the reading of the last pixel.
void WindowLoop::show_reading() {
    const std::optional<std::string> reading = pointer_ ? relay_.reading_at(*pointer_) : std::nullopt;
    presenter_.show_reading(reading);
    presenter_.show_crosshair(reading.has_value());
}

void WindowLoop::close() {
    if (closing_) return;
    closing_ = true;
    keys_.close();
    presenter_.hide();
}

void WindowLoop::film_sweeps() {
    // As the screenshot shows the screen: at 4:3, in the palette.
    for (const Plane& plane : outputs_.take_sweeps())
        movie_.add(render(plane, palette_, Framing{.scale = 1, .aspect = true}));
}

void WindowLoop::show_palette(Palette palette) {
    palette_ = palette;
    brightness_.set_persistence(palette_persistence(palette));
    redraw_.set_persistence(palette_persistence(palette));
}

void WindowLoop::present_if_changed() {
    if (closing_ || SDL_GetTicks64() < last_frame_ticks_ + presenter_.frame_ms()) return;
    const ScreenState state = display_.state();
    const std::int64_t now = elapsed_ms(clock_);
    const std::optional<PixelBox> box = outputs_.box();
    if (!redraw_.due(state, now) && box == shown_box_) return;
    shown_picture_ = display_.picture(cursor_on_at(now) ? CursorShown::Yes : CursorShown::No);
    shown_box_ = box;
    const Levels& shown = brightness_.take(shown_picture_, now);
    if (presenter_.present(shown, palette_, stale_ ? Redraw::Whole : Redraw::Changes, box)) {
        last_frame_ticks_ = SDL_GetTicks64();
        if (state != shown_) last_activity_ticks_ = last_frame_ticks_;
    }
    shown_ = state;
    redraw_.drawn(state, now, brightness_.fading());
    stale_ = false;
}

}  // namespace talwern
