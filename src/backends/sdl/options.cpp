#include "backends/sdl/options.hpp"

#include <set>

namespace talwern {

namespace {

constexpr std::string_view usage =
    "usage: talwern [--fullscreen] [--scale integer|sharp] [--palette amber|green|white]\n"
    "               [--record FILE]\n"
    "       talwern --help | --version\n";

constexpr std::string_view description =
    "\n"
    "Plots the bifurcation diagram of x -> x*x + c in a window. The options\n"
    "belong to the window; the program inside it takes none.\n"
    "\n"
    "  --fullscreen        start in fullscreen (Alt-Enter toggles it)\n"
    "  --scale integer     whole multiples of the screen's pixels where the window\n"
    "                      has room for them, sharp-bilinear otherwise (the default)\n"
    "  --scale sharp       sharp-bilinear always, filling the 4:3 picture\n"
    "  --palette NAME      the phosphor: amber (the default), green or white\n"
    "  --record FILE       write the session as a talwern-replay key script\n"
    "  --help              show this text\n"
    "  --version           show the version\n"
    "\n"
    "Keys of the window, which the program never receives:\n"
    "  Alt-Enter           fullscreen on and off\n"
    "  Scroll Lock         the next palette\n"
    "  Print Screen        save the screen as shown and as its raw plane, two PNG\n"
    "                      files named by date and time in the current folder\n";

// The value of an option given as `--name VALUE` or `--name=VALUE`.
struct Valued {
    bool matched = false;
    bool missing = false;
    std::string_view value;
};

Valued take_value(std::string_view name, std::span<const std::string_view> arguments, std::size_t& at) {
    const std::string_view argument = arguments[at];
    if (argument == name) {
        if (at + 1 == arguments.size()) return {true, true, {}};
        return {true, false, arguments[++at]};
    }
    if (argument.size() > name.size() && argument.starts_with(name) && argument[name.size()] == '=')
        return {true, false, argument.substr(name.size() + 1)};
    return {};
}

ParsedOptions error(std::string message) {
    ParsedOptions parsed;
    parsed.action = OptionsAction::Error;
    parsed.error = std::move(message);
    return parsed;
}

}  // namespace

std::string_view window_usage() { return usage; }

std::string window_help() { return std::string(usage) + std::string(description); }

ParsedOptions parse_window_options(std::span<const std::string_view> arguments) {
    ParsedOptions parsed;
    WindowOptions& options = parsed.options;
    bool help = false, version = false;
    // Each option once: a second one is more likely a slip than a change
    // of mind, and which of the two should count is not clear.
    std::set<std::string_view> given;
    for (std::size_t at = 0; at < arguments.size(); ++at) {
        const std::string_view argument = arguments[at];
        const std::string_view typed = argument.substr(0, argument.find('='));
        if (typed.starts_with("-") && !given.insert(typed == "-h" ? "--help" : typed).second)
            return error(std::string(typed) + " given twice");
        if (argument == "--help" || argument == "-h") {
            help = true;
            continue;
        }
        if (argument == "--version") {
            version = true;
            continue;
        }
        if (argument == "--fullscreen") {
            options.fullscreen = true;
            continue;
        }
        if (const Valued scale = take_value("--scale", arguments, at); scale.matched) {
            if (scale.missing) return error("--scale needs a value: integer or sharp");
            if (scale.value == "integer") {
                options.scaling = Scaling::Integer;
            } else if (scale.value == "sharp") {
                options.scaling = Scaling::Sharp;
            } else {
                return error("unknown scaling '" + std::string(scale.value) + "': integer or sharp");
            }
            continue;
        }
        if (const Valued palette = take_value("--palette", arguments, at); palette.matched) {
            if (palette.missing) return error("--palette needs a value: amber, green or white");
            const std::optional<Palette> named = palette_named(palette.value);
            if (!named)
                return error("unknown palette '" + std::string(palette.value) + "': amber, green or white");
            options.palette = *named;
            continue;
        }
        if (const Valued play = take_value("--play", arguments, at); play.matched) {
            if (play.missing || play.value.empty()) return error("--play needs a file name");
            options.play_path = std::string(play.value);
            continue;
        }
        if (const Valued record = take_value("--record", arguments, at); record.matched) {
            if (record.missing || record.value.empty()) return error("--record needs a file name");
            options.record_path = std::string(record.value);
            continue;
        }
        if (argument.starts_with("-")) return error("unknown option '" + std::string(argument) + "'");
        return error("unexpected argument '" + std::string(argument) + "'");
    }
    if (help) {
        parsed.action = OptionsAction::Help;
    } else if (version) {
        parsed.action = OptionsAction::Version;
    }
    return parsed;
}

}  // namespace talwern
