/*
 * Draws two planes as PNG bytes and writes them as a pair of new files sharing one time stamp and
 * suffix. The names are chosen first with exists, but that is only a guess at what is free: the
 * exclusive open in write_new_file is what refuses to overwrite. If the second file fails, the
 * first is removed again.
 */
#include "backends/sdl/screenshot.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "host_common/picture/png.hpp"

namespace talwern {

namespace {

// Writes the whole file, made new; false with errno set otherwise.
bool write_new_file(const std::string& path, std::string_view bytes) {
    // O_EXCL fails with EEXIST if the name was taken after save_screenshot looked.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool written = true;
    while (written && !bytes.empty()) {
        const ssize_t count = ::write(fd, bytes.data(), bytes.size());
        if (count < 0) {
            if (errno != EINTR) written = false;
        } else {
            // A write may take only part of the bytes, so the next turn goes on with the rest.
            bytes.remove_prefix(static_cast<std::size_t>(count));
        }
    }
    // Kept because close and unlink can change errno, which the caller turns into its message.
    const int saved = errno;
    if (::close(fd) != 0 && written) return false;
    if (!written) {
        ::unlink(path.c_str());
        errno = saved;
    }
    return written;
}

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

}  // namespace

std::string save_screenshot(const Plane& shown_plane, const Plane& plane, Palette palette, std::time_t when,
                            const std::string& folder) {
    if (shown_plane.lit.empty() || plane.lit.empty()) return "no screenshot: nothing is shown yet";
    std::tm local{};
    localtime_r(&when, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string base = folder + "/talwern-" + stamp;

    // The first suffix free for both names.
    std::string shown, raw;
    // If all 999 suffixes are taken, the last pair of names stays and the exclusive open refuses
    // it.
    for (int n = 1; n < 1000; ++n) {
        const std::string suffix = n == 1 ? "" : "-" + std::to_string(n);
        shown = base + suffix + ".png";
        raw = base + suffix + "-plane.png";
        if (!exists(shown) && !exists(raw)) break;
    }

    Framing as_shown;
    as_shown.aspect = true;
    const std::string shown_png = png_file(render(shown_plane, palette, as_shown));
    const std::string raw_png = png_file(render(plane, Palette::White));
    if (!write_new_file(shown, shown_png))
        return "screenshot not saved: cannot write " + shown + ": " + std::strerror(errno);
    if (!write_new_file(raw, raw_png)) {
        const std::string reason = std::strerror(errno);
        ::unlink(shown.c_str());
        return "screenshot not saved: cannot write " + raw + ": " + reason;
    }
    return "screenshot saved: " + shown + " (as shown) and " + raw + " (the plane)";
}

}  // namespace talwern
