/*
 * Turns settings text into WindowSettings and back, and carries that text between the program and
 * its file. Loading hands the file's text to parse_settings, which starts from the defaults and
 * overwrites them with what the lines validly give. Saving reads the file again and has
 * settings_text rework it line by line, so notes and unknown names survive, then replaces the file
 * through a WholeFile. Both directions split lines with setting_line and so agree on what a
 * setting is. Nothing is kept between calls; failures come back as text in `error`.
 */
#include "backends/sdl/settings.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "host_common/files/whole_file.hpp"

namespace talwern {

namespace {

// A window as small as the window allows and no larger than any screen.
constexpr int smallest_side = 100, largest_side = 16384;

// Strips the carriage return too, so lines ending in CR LF read the same. For two spaces, "sharp",
// a space and a CR, the first kept character is at 2 and the last at 6, giving 6 - 2 + 1 = 5
// characters.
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
        // At most five digits keeps the number to 99999, so std::stoi cannot overflow, and digits
        // alone mean it cannot throw for want of a number. Signs and spaces are refused, and so is
        // a second x: 720x350x2 leaves "350x2" as the height.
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
    // The search starts at 1 to step past the root's slash, and parents are made before their
    // children: /home/a/.config tries /home, /home/a, then the whole path. A name that already
    // exists does not stop the walk.
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) return true;
    }
}

}  // namespace

std::string settings_path() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // Only an absolute path counts. An empty or relative value falls through to HOME, which is
    // held to the same rule.
    if (config != nullptr && config[0] == '/') return std::string(config) + "/talwern/settings";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return std::string(home) + "/.config/talwern/settings";
    return {};
}

namespace {

// Far more than the settings take; a file past it is not settings.
constexpr std::size_t largest_settings = std::size_t{64} * 1024;

struct SettingLine {
    std::string name;  // empty for a blank line or a comment
    std::string value;
    bool has_equals = false;
};

SettingLine setting_line(const std::string& raw) {
    const std::string line = trimmed(raw);
    if (line.empty() || line.front() == '#') return {};
    const std::size_t equals = line.find('=');
    // With no equals sign the whole line becomes the name, and has_equals lets the callers tell it
    // from a setting with an empty value.
    if (equals == std::string::npos) return {line, "", false};
    return {trimmed(line.substr(0, equals)), trimmed(line.substr(equals + 1)), true};
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

constexpr std::string_view setting_names[] = {"palette", "scaling", "fullscreen", "window"};

// The line that holds a setting's value now; none for a size not known.
std::optional<std::string> line_for(std::string_view name, const WindowSettings& settings) {
    if (name == "palette") return "palette = " + std::string(palette_name(settings.palette));
    if (name == "scaling")
        return std::string("scaling = ") + (settings.scaling == Scaling::Sharp ? "sharp" : "integer");
    if (name == "fullscreen") return std::string("fullscreen = ") + (settings.fullscreen ? "yes" : "no");
    // Any name not matched above is treated as the window's size, so a name added to setting_names
    // needs its own branch before this line.
    if (!settings.size) return std::nullopt;
    return "window = " + std::to_string(settings.size->width) + "x" + std::to_string(settings.size->height);
}

}  // namespace

WindowSettings parse_settings(const std::string& text, std::string& error) {
    error.clear();
    // Later lines overwrite earlier ones: of two valid palette lines the last counts. A refused
    // value leaves the earlier one, or the default, in place.
    WindowSettings settings;
    const std::vector<std::string> lines = lines_of(text);
    for (std::size_t at = 0; at < lines.size(); ++at) {
        const SettingLine line = setting_line(lines[at]);
        if (line.name.empty()) continue;
        // A line that is not understood is left out and kept in the file;
        // the first is named.
        const auto refuse = [&](const std::string& why) {
            // Only the first refusal is kept, though parsing goes on to the end. Lines are counted
            // from 1 for the user, hence at + 1.
            if (error.empty()) error = "line " + std::to_string(at + 1) + " not used: " + why;
        };
        const std::string& name = line.name;
        const std::string& value = line.value;
        if (!line.has_equals) {
            refuse("no \"name = value\"");
        } else if (name == "palette") {
            const std::optional<Palette> palette = palette_named(value);
            if (!palette) refuse("palette " + value + ": " + palette_names(", ", " or "));
            if (palette) settings.palette = *palette;
        } else if (name == "scaling") {
            if (value != "integer" && value != "sharp") {
                refuse("scaling " + value + ": integer or sharp");
            } else {
                settings.scaling = value == "sharp" ? Scaling::Sharp : Scaling::Integer;
            }
        } else if (name == "fullscreen") {
            if (value != "yes" && value != "no") {
                refuse("fullscreen " + value + ": yes or no");
            } else {
                settings.fullscreen = value == "yes";
            }
        } else if (name == "window") {
            const std::optional<WindowSize> size = size_named(value);
            if (!size) refuse("window " + value + ": WIDTHxHEIGHT, each 100 to 16384");
            if (size) settings.size = size;
        } else {
            refuse("no setting named " + name);
        }
    }
    return settings;
}

std::string settings_text(const WindowSettings& settings, const std::string& before) {
    std::string text;
    // Runs parallel to setting_names: entry i says that a line for name i was met in the old text,
    // so the last loop does not add it again.
    bool written[std::size(setting_names)] = {};
    for (const std::string& raw : lines_of(before)) {
        const SettingLine line = setting_line(raw);
        std::optional<std::string> now;
        // A bare "palette" without an equals sign matches nothing here: it stays as it is, and a
        // proper palette line is added at the end.
        for (std::size_t i = 0; i < std::size(setting_names) && line.has_equals; ++i) {
            if (line.name != setting_names[i]) continue;
            now = line_for(setting_names[i], settings);
            // A setting given twice is written once, where it came first.
            if (now && written[i]) now = "";
            // Set even when line_for gave nothing: with no size known, the old window line is kept
            // as it stands.
            written[i] = true;
        }
        // An empty string marks a repeat to drop, while no value at all means the raw line is
        // kept.
        if (now && now->empty()) continue;
        text += now ? *now : raw;
        text += '\n';
    }
    if (before.empty()) text = "# The TALWERN window's settings, written as it closes.\n";
    for (std::size_t i = 0; i < std::size(setting_names); ++i) {
        const std::optional<std::string> line = line_for(setting_names[i], settings);
        if (!written[i] && line) text += *line + "\n";
    }
    return text;
}

WindowSettings load_settings(const std::string& path, std::string& error) {
    error.clear();
    if (path.empty()) return {};
    std::string why;
    const std::optional<std::string> text = read_small_file(path, largest_settings, why);
    if (!text) {
        if (errno != ENOENT) error = "settings " + path + " ignored: " + why;
        return {};
    }
    const WindowSettings settings = parse_settings(*text, why);
    if (!why.empty()) error = "settings " + path + " " + why;
    return settings;
}

bool save_settings(const std::string& path, const WindowSettings& settings, std::string& error) {
    const std::size_t slash = path.rfind('/');
    // Cleared so that a path refused before any system call does not report the reason of some
    // earlier failure.
    errno = 0;
    if (path.empty() || slash == std::string::npos || slash == 0 || !make_folder(path.substr(0, slash))) {
        error = "settings not saved: no folder for " + path +
                (errno != 0 ? std::string(": ") + std::strerror(errno) : "");
        return false;
    }
    // The lines already there are kept, the known ones given their values
    // now; a file that cannot be read whole is left as it is.
    std::string why;
    std::optional<std::string> before = read_small_file(path, largest_settings, why);
    if (!before && errno != ENOENT) {
        error = "settings not saved in " + path + ": " + why;
        return false;
    }
    // Written beside the file the name leads to and renamed over it: a
    // reader finds the old file or the new, whole, and a link stays a link.
    const std::optional<OutputTarget> target = output_target(path, why);
    if (target && target->kind != OutputTarget::Kind::File) why = "not a regular file";
    if (!target || target->kind != OutputTarget::Kind::File) {
        error = "settings not saved in " + path + ": " + why;
        return false;
    }
    WholeFile file(*target, 0600, why);
    // A missing file counts as empty text, which makes settings_text begin with its heading line.
    if (!file.is_open() || !file.commit(settings_text(settings, before.value_or("")), why)) {
        error = "settings not saved in " + path + ": " + why;
        return false;
    }
    return true;
}

// The size is not carried over, because run_program passes the remembered size to the window
// separately.
WindowOptions options_from(const WindowSettings& settings) {
    WindowOptions options;
    options.palette = settings.palette;
    options.scaling = settings.scaling;
    options.fullscreen = settings.fullscreen;
    return options;
}

}  // namespace talwern
