/*
 * Saves the screen or the movie as new PNG files and reports success or failure as a message for
 * the user. Both savers first refuse when there is nothing to save, then take names from
 * free_names and hand the finished bytes to write_new_file. A screenshot is a pair of files
 * sharing one suffix, and if the second cannot be written the first is removed.
 */
#include "backends/sdl/screenshot.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "host_common/picture/png.hpp"

namespace talwern {

namespace {

// Writes the whole file, made new; false with errno set otherwise.
bool write_new_file(const std::string& path, std::string_view bytes) {
    // O_EXCL makes the open fail if the name was taken after free_names looked, so an existing
    // file is left as it is.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool written = true;
    while (written && !bytes.empty()) {
        const ssize_t count = ::write(fd, bytes.data(), bytes.size());
        if (count < 0) {
            if (errno != EINTR) written = false;
        } else {
            bytes.remove_prefix(static_cast<std::size_t>(count));
        }
    }
    // close and unlink may change errno, and the caller reports the error of the failed write.
    const int saved = errno;
    // An error held back until close also counts as a failure, with errno as close set it.
    if (::close(fd) != 0 && written) return false;
    if (!written) {
        ::unlink(path.c_str());
        errno = saved;
    }
    return written;
}

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// The names of the files saved at `when`: the date and time, the first
// suffix free for every ending.
std::vector<std::string> free_names(std::time_t when, const std::string& folder,
                                    std::initializer_list<std::string_view> endings) {
    std::tm local{};
    localtime_r(&when, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string base = folder + "/talwern-" + stamp;
    std::vector<std::string> names;
    // The suffixes run from none through "-2" to "-999". If only the "-plane.png" name is taken,
    // both files move on to "-2". With every suffix taken the last names are returned, and
    // write_new_file fails on them.
    for (int n = 1; n < 1000; ++n) {
        const std::string suffix = n == 1 ? "" : "-" + std::to_string(n);
        names.clear();
        for (const std::string_view ending : endings) names.push_back(base + suffix + std::string(ending));
        if (std::none_of(names.begin(), names.end(), exists)) break;
    }
    return names;
}

}  // namespace

std::string save_screenshot(const Plane& shown_plane, const Plane& plane, Palette palette, std::time_t when,
                            const std::string& folder) {
    if (shown_plane.lit.empty() || plane.lit.empty()) return "no screenshot: nothing is shown yet";
    const std::vector<std::string> names = free_names(when, folder, {".png", "-plane.png"});
    const std::string &shown = names[0], &raw = names[1];

    Framing as_shown;
    as_shown.aspect = true;
    // Both images are encoded before either file is created.
    const std::string shown_png = png_file(render(shown_plane, palette, as_shown));
    const std::string raw_png = png_file(render(plane, Palette::White));
    if (!write_new_file(shown, shown_png))
        return "screenshot not saved: cannot write " + shown + ": " + std::strerror(errno);
    if (!write_new_file(raw, raw_png)) {
        // The text is copied before unlink, which may change errno.
        const std::string reason = std::strerror(errno);
        ::unlink(shown.c_str());
        return "screenshot not saved: cannot write " + raw + ": " + reason;
    }
    return "screenshot saved: " + shown + " (as shown) and " + raw + " (the plane)";
}

std::string save_movie(const Movie& movie, std::time_t when, const std::string& folder) {
    if (movie.empty()) return "no movie: no sweep has ended yet";
    const std::string name = free_names(when, folder, {"-movie.png"})[0];
    if (!write_new_file(name, movie.file()))
        return "movie not saved: cannot write " + name + ": " + std::strerror(errno);
    const std::size_t frames = movie.frames();
    return "movie saved: " + name + " (" + std::to_string(frames) + (frames == 1 ? " frame)" : " frames)");
}

}  // namespace talwern
