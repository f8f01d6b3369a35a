// The pointer's shape on the screen as the X server shows it now (the
// XFIXES extension): its size, hot spot and a checksum of its pixels, on
// one line, so that a script can tell one cursor from another.
//
//   smoke_cursor_shape
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <cstdint>
#include <cstdio>

int main() {
    Display* display = XOpenDisplay(nullptr);
    int event_base = 0, error_base = 0;
    if (display == nullptr || !XFixesQueryExtension(display, &event_base, &error_base)) {
        std::fprintf(stderr, "smoke_cursor_shape: no display with the XFIXES extension\n");
        return 2;
    }
    XFixesCursorImage* image = XFixesGetCursorImage(display);
    if (image == nullptr) {
        std::fprintf(stderr, "smoke_cursor_shape: no cursor image\n");
        return 2;
    }
    // FNV-1a over the pixels, each a 32-bit ARGB value held in a long.
    std::uint64_t sum = 14695981039346656037u;
    for (int i = 0; i < image->width * image->height; ++i) {
        auto pixel = static_cast<std::uint32_t>(image->pixels[i]);
        for (int byte = 0; byte < 4; ++byte, pixel >>= 8) sum = (sum ^ (pixel & 0xFFu)) * 1099511628211u;
    }
    std::printf("%dx%d+%d+%d %016llx\n", image->width, image->height, image->xhot, image->yhot,
                static_cast<unsigned long long>(sum));
    XFree(image);
    XCloseDisplay(display);
    return 0;
}
