/*
 * Turns the window's command line into a ParsedOptions and builds the usage and help texts. The
 * parser walks the arguments once, laying each option over the settings it was given, and leaves
 * at the first mistake through error(); take_value serves the options that carry a value and moves
 * the parser's index past it. The help joins fixed text with parts computed from the palette names
 * and the command table, so those follow their tables. No state is shared between calls except the
 * usage string, built once and kept.
 */
#include "backends/sdl/options.hpp"

#include <array>
#include <set>

#include "core/command_table.hpp"

namespace talwern {

namespace {

// The palettes' names as a sentence gives them, the default's marked.
std::string palettes_in_words() {
    std::string names = palette_names(", ", " or ");
    // The default is read from a fresh WindowOptions, so the mark follows a change of the member's
    // initialiser. It is set only when that palette heads the list.
    const std::string_view first = palette_name(WindowOptions{}.palette);
    if (names.starts_with(first)) names.insert(first.size(), " (the default)");
    return names;
}

// An option's line of the help: its name in the first 22 columns, what it
// does after them, broken between words before the 80th.
std::string option_line(std::string_view option, std::string_view what) {
    constexpr std::size_t indent = 22, width = 80;
    std::string text = "  " + std::string(option);
    // Pads the name to the indent, but would also cut a longer one: with the two leading spaces,
    // an option may have at most 19 characters and still keep a gap before its description.
    text.resize(indent, ' ');
    std::size_t column = indent;
    for (std::size_t at = 0; at < what.size();) {
        const std::size_t end = std::min(what.find(' ', at), what.size());
        const std::string_view word = what.substr(at, end - at);
        // The 1 is the space before the word: at column 75 a word of four letters ends at 80 and
        // stays, one of five would reach 81 and starts a new line. The first word of a line is
        // never moved, so a word wider than the column cannot leave an empty line.
        if (column > indent && column + 1 + word.size() > width) {
            text += "\n" + std::string(indent, ' ');
            column = indent;
        } else if (column > indent) {
            text += ' ';
            ++column;
        }
        text += word;
        column += word.size();
        // Steps over the space; after the last word this lies past the end of the text and ends
        // the loop.
        at = end + 1;
    }
    return text + "\n";
}

const std::string& usage() {
    // Static because window_usage hands out a view of this string, which would dangle if the text
    // were built anew for each call.
    static const std::string text =
        "usage: talwern [--fullscreen] [--scale integer|sharp]\n"
        "               [--palette " +
        palette_names("|") +
        "]\n"
        "               [--record FILE] [--play FILE]\n"
        "       talwern --help | --version\n";
    return text;
}

// The help up to the --palette line, which is built at run time. The descriptions are aligned by
// hand to the column option_line uses, 22.
constexpr std::string_view options_text_head =
    "\n"
    "Plots the bifurcation diagram of x -> x*x + c in a window. The options\n"
    "belong to the window; the program inside it takes none.\n"
    "\n"
    "  --fullscreen        start in fullscreen (Alt-Enter toggles it)\n"
    "  --scale integer     whole multiples of the screen's pixels where the window\n"
    "                      has room for them, sharp-bilinear otherwise (the default)\n"
    "  --scale sharp       sharp-bilinear always, filling the 4:3 picture\n";

constexpr std::string_view options_text_tail =
    "  --record FILE       write the session as a talwern-replay key script\n"
    "  --play FILE         type a talwern-replay key script into the window, its\n"
    "                      pauses honoured, then hand the keyboard over\n"
    "  --help              show this text\n"
    "  --version           show the version\n"
    "\n"
    "The palette, the scaling, fullscreen and the window's size are remembered\n"
    "in $XDG_CONFIG_HOME/talwern/settings; the options given win over them.\n";

// What each row of the command table does, in the table's order.
constexpr std::array<std::string_view, command_table.size()> command_work{
    "the left end of c",        "the right end of c",    "the bottom of x", "the top of x",
    "sweep c; a key stops it",  "end the program",       "the steps of c",  "the iterates of each c",
    "the iterates not plotted", "redraw the empty plot", "a page of help",
};

constexpr std::string_view pointing_text =
    "\n"
    "The mouse, at the prompt or during a sweep (the window types the keys):\n"
    "  drag a box          zoom to it: its edges become xlow, xhigh, ylow and yhigh,\n"
    "                      then go\n"
    "  wheel               twice as near at the pointer, or twice as far\n"
    "  right button        back to the view before\n"
    "  back, forward       the mouse's side buttons (and a keyboard's): the views\n"
    "                      one way or the other\n"
    "\n"
    "Keys of the window, which the program never receives:\n"
    "  Alt-Enter           fullscreen on and off\n"
    "  Scroll Lock         the next palette\n"
    "  Print Screen        save the screen as shown and as its raw plane, two PNG\n"
    "                      files named by date and time in the current folder\n"
    "  Shift-Print Screen  save the session's movie, an animated PNG with a frame\n"
    "                      each time a sweep ended, beside them\n"
    "  Ctrl-0              home: the view the program starts with; on the screen of\n"
    "                      an end, the next session starts afresh\n"
    "\n"
    "After a fault, the key that leaves the end's screen starts the next session\n"
    "with the view kept. See talwern(6).\n";

std::string help_text() {
    std::string text = usage() + std::string(options_text_head) +
                       option_line("--palette NAME", "the phosphor: " + palettes_in_words() +
                                                         " (whose lit pixels fade out slowly)") +
                       std::string(options_text_tail);
    text += "\nCommand words at the prompt, in any case; the words on a line do the same:\n";
    for (std::size_t row = 0; row < command_table.size(); ++row) {
        std::string words;
        for (const std::string_view keyword : command_table[row].keywords)
            words += (words.empty() ? "" : " ") + std::string(keyword);
        // Matched by position alone. The array takes its size from the table, so a text too many
        // does not compile, but a row added without one gets an empty description here.
        const std::string_view work = command_work[row];
        // Pads the description to 26 characters so that the keywords line up; one of 26 or more
        // still gets a single space.
        text += "  " + std::string(work) + std::string(work.size() < 26 ? 26 - work.size() : 1, ' ') + words +
                "\n";
    }
    return text + std::string(pointing_text);
}

// The value of an option given as `--name VALUE` or `--name=VALUE`.
struct Valued {
    // False when the argument is some other option; the index is then unmoved and the caller tries
    // the next name.
    bool matched = false;
    // The name was the last argument. An empty value, as in `--play=`, does not count as missing.
    bool missing = false;
    std::string_view value;
};

Valued take_value(std::string_view name, std::span<const std::string_view> arguments, std::size_t& at) {
    const std::string_view argument = arguments[at];
    if (argument == name) {
        if (at + 1 == arguments.size()) return {true, true, {}};
        // Moves the caller's index onto the value, so that the loop's own step passes it. The next
        // argument is taken whatever it looks like: after `--play`, even `--help` is a file name.
        return {true, false, arguments[++at]};
    }
    // The size test keeps the index in range, and the '=' keeps a longer name such as `--scaled`
    // from matching `--scale`. For `--scale=sharp` the '=' is at 7 and the value starts at 8.
    if (argument.size() > name.size() && argument.starts_with(name) && argument[name.size()] == '=')
        return {true, false, argument.substr(name.size() + 1)};
    return {};
}

ParsedOptions error(std::string message) {
    // Starts from a fresh result, so an Error carries default options, not those read so far.
    ParsedOptions parsed;
    parsed.action = OptionsAction::Error;
    parsed.error = std::move(message);
    return parsed;
}

}  // namespace

std::string_view window_usage() { return usage(); }

std::string window_help() { return help_text(); }

ParsedOptions parse_window_options(std::span<const std::string_view> arguments, const WindowOptions& start) {
    ParsedOptions parsed;
    parsed.options = start;
    WindowOptions& options = parsed.options;
    bool help = false, version = false;
    // Each option once: a second one is more likely a slip than a change
    // of mind, and which of the two should count is not clear.
    std::set<std::string_view> given;
    for (std::size_t at = 0; at < arguments.size(); ++at) {
        const std::string_view argument = arguments[at];
        // Without a '=' find gives npos and the whole argument is kept. So `--scale=sharp` and
        // `--scale integer` both count as `--scale`, and one after the other is a repeat.
        const std::string_view typed = argument.substr(0, argument.find('='));
        if (typed.starts_with("-") && !given.insert(typed == "-h" ? "--help" : typed).second)
            return error(std::string(typed) + " given twice");
        if (argument == "--help" || argument == "-h") {
            // Only noted, since returning here would hide a mistake in a later argument.
            help = true;
            continue;
        }
        if (argument == "--version") {
            version = true;
            continue;
        }
        if (argument == "--fullscreen") {
            // No option does the reverse: fullscreen already set in `start` stays set.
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
            if (palette.missing) return error("--palette needs a value: " + palette_names(", ", " or "));
            const std::optional<Palette> named = palette_named(palette.value);
            if (!named) {
                return error("unknown palette '" + std::string(palette.value) +
                             "': " + palette_names(", ", " or "));
            }
            options.palette = *named;
            continue;
        }
        if (const Valued play = take_value("--play", arguments, at); play.matched) {
            // An empty path means no script in WindowOptions, so `--play=` would otherwise be
            // accepted and do nothing.
            if (play.missing || play.value.empty()) return error("--play needs a file name");
            options.play_path = std::string(play.value);
            continue;
        }
        if (const Valued record = take_value("--record", arguments, at); record.matched) {
            if (record.missing || record.value.empty()) return error("--record needs a file name");
            options.record_path = std::string(record.value);
            continue;
        }
        // Reached when nothing above matched, which includes a value given to an option that takes
        // none, as in `--fullscreen=yes`.
        if (argument.starts_with("-")) return error("unknown option '" + std::string(argument) + "'");
        return error("unexpected argument '" + std::string(argument) + "'");
    }
    // With both given, help wins over version; with neither, the action keeps its initial Run.
    if (help) {
        parsed.action = OptionsAction::Help;
    } else if (version) {
        parsed.action = OptionsAction::Version;
    }
    return parsed;
}

}  // namespace talwern
