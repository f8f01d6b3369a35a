// Xlib's header comes last: its macros (None, Status, Bool) would rename
// the words of every header after it.
#include <SDL2/SDL_video.h>

#include <string_view>

#include "backends/sdl/process.hpp"

#if TALWERN_HAVE_XLIB
#include <X11/Xlib.h>
#endif

namespace talwern {

namespace {

#if TALWERN_HAVE_XLIB
int on_connection_broken(::Display*) { display_lost(); }
#endif

}  // namespace

void watch_for_display_loss() {
#if TALWERN_HAVE_XLIB
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver != nullptr && std::string_view(driver) == "x11") XSetIOErrorHandler(&on_connection_broken);
#endif
}

}  // namespace talwern
