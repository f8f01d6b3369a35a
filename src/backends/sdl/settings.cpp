#include "backends/sdl/settings.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace talwern {

namespace {

// A window as small as the window allows and no larger than any screen.
constexpr int smallest_side = 100, largest_side = 16384;

std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::optional<WindowSize> size_named(const std::string& value) {
    const std::size_t cross = value.find('x');
    if (cross == std::string::npos) return std::nullopt;
    const std::string width = value.substr(0, cross), height = value.substr(cross + 1);
    const auto number = [](const std::string& digits) -> std::optional<int> {
        if (digits.empty() || digits.size() > 5 ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        const int n = std::stoi(digits);
        if (n < smallest_side || n > largest_side) return std::nullopt;
        return n;
    };
    const std::optional<int> w = number(width), h = number(height);
    if (!w || !h) return std::nullopt;
    return WindowSize{*w, *h};
}

bool make_folder(const std::string& path) {
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) return true;
    }
}

}  // namespace

std::string settings_path() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') return std::string(config) + "/talwern/settings";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return std::string(home) + "/.config/talwern/settings";
    return {};
}

std::optional<WindowSettings> parse_settings(const std::string& text, std::string& error) {
    WindowSettings settings;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        line = trimmed(line);
        if (line.empty() || line.front() == '#') continue;
        const std::size_t equals = line.find('=');
        const std::string name = trimmed(line.substr(0, equals));
        const std::string value = equals == std::string::npos ? "" : trimmed(line.substr(equals + 1));
        const auto refuse = [&](const std::string& why) {
            error = "line " + std::to_string(number) + ": " + why;
            return std::nullopt;
        };
        if (equals == std::string::npos) return refuse("no \"name = value\"");
        if (name == "palette") {
            const std::optional<Palette> palette = palette_named(value);
            if (!palette) return refuse("palette " + value + ": " + palette_names(", ", " or "));
            settings.palette = *palette;
        } else if (name == "scaling") {
            if (value != "integer" && value != "sharp")
                return refuse("scaling " + value + ": integer or sharp");
            settings.scaling = value == "sharp" ? Scaling::Sharp : Scaling::Integer;
        } else if (name == "fullscreen") {
            if (value != "yes" && value != "no") return refuse("fullscreen " + value + ": yes or no");
            settings.fullscreen = value == "yes";
        } else if (name == "window") {
            settings.size = size_named(value);
            if (!settings.size) return refuse("window " + value + ": WIDTHxHEIGHT, each 100 to 16384");
        } else {
            return refuse("no setting named " + name);
        }
    }
    return settings;
}

std::string settings_text(const WindowSettings& settings) {
    std::string text = "# The TALWERN window's settings, written as it closes.\n";
    text += "palette = " + std::string(palette_name(settings.palette)) + "\n";
    text += std::string("scaling = ") + (settings.scaling == Scaling::Sharp ? "sharp" : "integer") + "\n";
    text += std::string("fullscreen = ") + (settings.fullscreen ? "yes" : "no") + "\n";
    if (settings.size) {
        text += "window = " + std::to_string(settings.size->width) + "x" +
                std::to_string(settings.size->height) + "\n";
    }
    return text;
}

WindowSettings load_settings(const std::string& path, std::string& error) {
    error.clear();
    if (path.empty()) return {};
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        if (errno != ENOENT) error = "settings " + path + " ignored: " + std::strerror(errno);
        return {};
    }
    std::ostringstream bytes;
    bytes << file.rdbuf();
    if (file.bad()) {
        error = "settings " + path + " ignored: cannot be read";
        return {};
    }
    std::string why;
    const std::optional<WindowSettings> settings = parse_settings(bytes.str(), why);
    if (settings) return *settings;
    error = "settings " + path + " ignored: " + why;
    return {};
}

bool save_settings(const std::string& path, const WindowSettings& settings, std::string& error) {
    const std::size_t slash = path.rfind('/');
    if (path.empty() || slash == std::string::npos || slash == 0 || !make_folder(path.substr(0, slash))) {
        error = "settings not saved: no folder for " + path +
                (errno != 0 ? std::string(": ") + std::strerror(errno) : "");
        return false;
    }
    // Written beside it and renamed over it: a reader finds the old file or the new, whole.
    const std::string temporary = path + ".new";
    const std::string text = settings_text(settings);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool written = fd >= 0;
    for (std::size_t at = 0; written && at < text.size();) {
        const ssize_t count = ::write(fd, text.data() + at, text.size() - at);
        if (count < 0 && errno == EINTR) continue;
        written = count > 0;
        if (written) at += static_cast<std::size_t>(count);
    }
    const int saved = errno;
    if (fd >= 0 && ::close(fd) != 0) written = false;
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        error = "settings not saved in " + path + ": " + std::strerror(written ? errno : saved);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

WindowOptions options_from(const WindowSettings& settings) {
    WindowOptions options;
    options.palette = settings.palette;
    options.scaling = settings.scaling;
    options.fullscreen = settings.fullscreen;
    return options;
}

}  // namespace talwern
