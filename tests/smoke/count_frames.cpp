// Counts the frames a window shows over a time, as the X server sees them:
// every drawing into the window leaves damage (the DAMAGE extension), and
// damage that comes within a few milliseconds of the last belongs to the
// same frame.
//
//   smoke_count_frames WINDOW_ID MILLISECONDS
//
// Prints the number of frames on standard output.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: smoke_count_frames WINDOW_ID MILLISECONDS\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    int event_base = 0, error_base = 0;
    if (display == nullptr || !XDamageQueryExtension(display, &event_base, &error_base)) {
        std::fprintf(stderr, "smoke_count_frames: no display with the DAMAGE extension\n");
        return 2;
    }
    const auto window = static_cast<Window>(std::strtoul(argv[1], nullptr, 0));
    const auto span = std::chrono::milliseconds(std::strtol(argv[2], nullptr, 10));
    const Damage damage = XDamageCreate(display, window, XDamageReportNonEmpty);
    XSync(display, False);
    // Damage from before the count began is not counted.
    XDamageSubtract(display, damage, None, None);
    XSync(display, False);
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
    }

    using Clock = std::chrono::steady_clock;
    constexpr auto same_frame = std::chrono::milliseconds(5);
    const Clock::time_point end = Clock::now() + span;
    Clock::time_point last{};
    int frames = 0;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0) break;
        if (XPending(display) == 0) {
            pollfd connection{ConnectionNumber(display), POLLIN, 0};
            poll(&connection, 1, static_cast<int>(left));
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != event_base + XDamageNotify) continue;
        const Clock::time_point now = Clock::now();
        if (frames == 0 || now - last > same_frame) ++frames;
        last = now;
        XDamageSubtract(display, damage, None, None);
        XFlush(display);
    }
    std::printf("%d\n", frames);
    XDamageDestroy(display, damage);
    XCloseDisplay(display);
    return 0;
}
