#include "backends/headless/replay_command.hpp"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <new>
#include <vector>

#include "backends/headless/output_file.hpp"
#include "host_common/messages/messages.hpp"
#include "host_common/picture/png.hpp"

namespace talwern {
namespace {

constexpr int usage_exit_status = 2;
// The program ran, but an output could not be written.
constexpr int output_exit_status = 4;

// (Made when asked: the palette names come from the phosphor list.)
std::string usage() {
    return "usage: talwern-replay [--keys FILE] [--screen FILE] [--text FILE] [--log FILE]\n"
           "                      [--console] [--no-graphics]\n"
           "                      [--scale N] [--aspect] [--crop plot]\n"
           "                      [--palette " +
           palette_names("|") +
           "]\n"
           "                      [--poster WIDTHxHEIGHT FILE] [--shade linear|log]\n"
           "                      [--movie FILE] [--frame-ms MS]\n"
           "       talwern-replay --help | --version\n";
}

constexpr std::string_view description =
    "Runs TALWERN with keys from a key script (standard input without --keys)\n"
    "and writes what the run leaves: --screen the picture (.png or .pbm),\n"
    "--text the 25 rows of text cells, --log the event log.\n"
    "The picture options shape --screen: --scale N enlarges it N times (1 to 8),\n"
    "--aspect stretches it to the 4:3 shape of the monitor, --palette colours a\n"
    "PNG (white by default), --crop plot keeps the plot and its labels only.\n"
    "--poster draws the last view the prompt showed into a PNG of any size\n"
    "(up to 1 GiB of work), each pixel as bright as the points on it; --shade log\n"
    "shades by their logarithm, and --palette colours it too.\n"
    "--movie writes an animated PNG with a frame each time a sweep ends or is\n"
    "stopped, each the --screen PNG of that moment (the picture options shape it),\n"
    "each shown --frame-ms MS (500 by default).\n";

constexpr int largest_scale = 8;

// A reason to exit with status 2, with its one-line message; a fault of the
// command line itself is followed by the usage.
struct UsageError {
    std::string message;
    bool show_usage = false;
};

UsageError bad_option(std::string message) { return {std::move(message), true}; }

// One line on standard error, what it quotes of the input made harmless.
void say(std::string_view message) { tell_user(message, "talwern-replay"); }

std::string screen_bytes(const ReplayResult& result, const ReplayRequest& request) {
    return picture_file(framed(plane_of(result.screen), request.framing), request.screen_format,
                        request.palette);
}

std::string text_bytes(const ReplayResult& result, const ReplayRequest&) { return text_lines(result.screen); }

std::string log_bytes(const ReplayResult& result, const ReplayRequest&) { return result.log; }

// A poster that takes more than a second says how far it has come, a line
// a second on standard error.
class PosterProgressLines {
public:
    explicit PosterProgressLines(std::string name) : name_(std::move(name)) {}
    void operator()(PosterStage stage, std::uint64_t done, std::uint64_t total) {
        const auto now = std::chrono::steady_clock::now();
        if (now < next_ || done == total) return;
        next_ = now + std::chrono::seconds(1);
        say("poster " + name_ + ": " + std::to_string(done) + " of " + std::to_string(total) +
            (stage == PosterStage::Columns ? " columns counted" : " rows packed"));
    }

private:
    std::string name_;
    std::chrono::steady_clock::time_point next_ = std::chrono::steady_clock::now() + std::chrono::seconds(1);
};

// Its place in the table, whose file follows its size on the command line.
constexpr std::size_t poster_place = 3;

std::string poster_bytes(const ReplayResult& result, const ReplayRequest& request) {
    if (!result.last_prompt)
        throw OutputUnmade{"the program never showed its prompt, so there is no view to draw"};
    PosterProgressLines lines(request.outputs[poster_place].value_or(""));
    const PosterProgress progress = [&lines](PosterStage stage, std::uint64_t done, std::uint64_t total) {
        lines(stage, done, total);
    };
    try {
        const PosterCounts counts = count_poster(*result.last_prompt, request.poster_size, progress);
        return poster_png(counts, request.shade, palette_colours(request.palette), progress);
    } catch (const PosterError& error) {
        throw OutputUnmade{std::string("no poster of this view: ") + error.what()};
    } catch (const std::bad_alloc&) {
        throw OutputUnmade{"not enough memory for the poster"};
    }
}

// The frames made as the sweeps ended, each the --screen PNG of its moment;
// a run in which no sweep ended is one frame, the screen at its end.
std::string movie_bytes(const ReplayResult& result, const ReplayRequest& request) {
    if (!result.movie.empty()) return result.movie.file(request.frame_ms);
    Movie last;
    last.add(render(plane_of(result.screen), request.palette, request.framing));
    return last.file(request.frame_ms);
}

constexpr ReplayOutput output_table[] = {
    {"--screen", screen_bytes}, {"--text", text_bytes},   {"--log", log_bytes},
    {"--poster", poster_bytes}, {"--movie", movie_bytes},
};
static_assert(output_table[poster_place].option == "--poster");

// The places of --screen, whose picture options are checked against its
// name, and of --movie, which they shape too.
constexpr std::size_t screen_place = 0, movie_place = 4;
static_assert(output_table[movie_place].option == "--movie");

// The command line as given, before its values are checked.
struct CommandLine {
    std::optional<std::string> keys;
    std::vector<std::optional<std::string>> outputs =
        std::vector<std::optional<std::string>>(std::size(output_table));
    bool console = false;
    bool no_graphics = false;
    bool help = false;
    bool version = false;
    std::optional<std::string> scale, palette, crop, shade, frame_ms;
    std::optional<std::string> poster_size;
    bool aspect = false;
};

CommandLine parse_command_line(std::span<const std::string_view> arguments) {
    CommandLine line;
    std::map<std::string_view, std::optional<std::string>*> with_value{
        {"--keys", &line.keys}, {"--scale", &line.scale}, {"--palette", &line.palette},
        {"--crop", &line.crop}, {"--shade", &line.shade}, {"--frame-ms", &line.frame_ms}};
    for (std::size_t place = 0; place < std::size(output_table); ++place)
        with_value.emplace(output_table[place].option, &line.outputs[place]);
    const std::map<std::string_view, bool*> switches{{"--console", &line.console},
                                                     {"--no-graphics", &line.no_graphics},
                                                     {"--aspect", &line.aspect},
                                                     {"--help", &line.help},
                                                     {"--version", &line.version}};
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string_view option = arguments[i];
        // A value may also follow its option after "=", as in --scale=2.
        std::optional<std::string_view> attached;
        if (const auto equals = option.find('=');
            option.starts_with("--") && equals != std::string_view::npos) {
            attached = option.substr(equals + 1);
            option = option.substr(0, equals);
        }
        if (option == "--poster") {
            // Its size, then its file.
            if (line.poster_size) throw bad_option("--poster given twice");
            const std::size_t needed = attached ? 1 : 2;
            if (arguments.size() - 1 - i < needed)
                throw bad_option("--poster needs a size and a file, as in --poster 4096x4096 poster.png");
            line.poster_size = std::string(attached ? *attached : arguments[++i]);
            line.outputs[poster_place] = std::string(arguments[++i]);
        } else if (const auto found = with_value.find(option); found != with_value.end()) {
            if (found->second->has_value()) throw bad_option(std::string(option) + " given twice");
            if (!attached && i + 1 == arguments.size())
                throw bad_option(std::string(option) + " needs a value");
            *found->second = std::string(attached ? *attached : arguments[++i]);
        } else if (attached && switches.contains(option)) {
            throw bad_option(std::string(option) + " takes no value");
        } else if (const auto flag = switches.find(option); flag != switches.end()) {
            if (*flag->second) throw bad_option(std::string(option) + " given twice");
            *flag->second = true;
        } else {
            throw bad_option("unknown option " + std::string(option));
        }
    }
    return line;
}

bool ends_with_folded(std::string_view name, std::string_view ending) {
    if (name.size() < ending.size()) return false;
    name.remove_prefix(name.size() - ending.size());
    for (std::size_t i = 0; i < ending.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(name[i])) != ending[i]) return false;
    return true;
}

// An option's whole number from 1 to `largest`, in digits alone; `what`
// names it in the line that refuses anything else.
int whole_number(std::string_view option, const std::string& text, int largest, std::string_view what) {
    const std::size_t digits = std::to_string(largest).size();
    const bool plain =
        !text.empty() && text.size() <= digits && text.find_first_not_of("0123456789") == std::string::npos;
    const int value = plain ? std::stoi(text) : 0;
    if (value < 1 || value > largest) {
        throw bad_option(std::string(option) + " " + text + ": give a whole number" + std::string(what) +
                         " from 1 to " + std::to_string(largest));
    }
    return value;
}

// How the --screen picture is cut, stretched and enlarged.
Framing framing_of(const CommandLine& line) {
    Framing framing;
    if (line.scale) framing.scale = whole_number("--scale", *line.scale, largest_scale, "");
    framing.aspect = line.aspect;
    if (line.crop) {
        if (*line.crop != "plot") throw bad_option("--crop " + *line.crop + ": the one crop is \"plot\"");
        framing.crop = true;
    }
    return framing;
}

Palette palette_of(const std::string& name) {
    const std::optional<Palette> palette = palette_named(name);
    if (!palette) throw bad_option("--palette " + name + ": give " + palette_names(", ", " or "));
    return *palette;
}

// The --poster picture's size and shade, checked before anything runs.
void check_poster(const CommandLine& line, ReplayRequest& request) {
    if (!line.poster_size) {
        if (line.shade) throw bad_option("--shade shades the --poster picture; give --poster");
        return;
    }
    const std::optional<PosterSize> size = parse_poster_size(*line.poster_size);
    if (!size) {
        throw bad_option("--poster " + *line.poster_size +
                         ": give the size as WIDTHxHEIGHT in pixels, as in 4096x4096");
    }
    if (const std::optional<std::string> refused = poster_size_refused(*size)) throw UsageError{*refused};
    request.poster_size = *size;
    if (line.shade) {
        const std::optional<Shade> shade = shade_named(*line.shade);
        if (!shade) throw bad_option("--shade " + *line.shade + ": give linear or log");
        request.shade = *shade;
    }
}

ReplayRequest checked(CommandLine line) {
    ReplayRequest request;
    request.keys = std::move(line.keys);
    request.console = line.console;
    request.no_graphics = line.no_graphics;
    const std::optional<std::string>& screen = line.outputs[screen_place];
    // The palette colours the poster as well as a PNG of the screen.
    const bool poster = line.poster_size.has_value();
    const bool movie = line.outputs[movie_place].has_value();
    if (line.frame_ms && !movie) throw bad_option("--frame-ms times the frames of --movie; give --movie");
    // The time each frame of the movie is shown.
    if (line.frame_ms)
        request.frame_ms = whole_number("--frame-ms", *line.frame_ms, longest_frame_ms, " of milliseconds");
    if (!screen) {
        if ((line.scale || line.aspect || line.crop) && !movie) {
            throw bad_option(
                "--scale, --aspect and --crop shape the --screen and --movie pictures; give one");
        }
        request.framing = framing_of(line);
        if (line.palette && !poster && !movie) {
            throw bad_option(
                "--palette colours the --screen, --poster and --movie pictures; give one of them");
        }
        if (line.palette) request.palette = palette_of(*line.palette);
    } else {
        const std::optional<PictureFormat> format = picture_format_of(*screen);
        if (!format) throw UsageError{"--screen " + *screen + ": unknown picture type; name it .png or .pbm"};
        request.screen_format = *format;
        request.framing = framing_of(line);
        if (line.palette) {
            request.palette = palette_of(*line.palette);
            if (*format == PictureFormat::Pbm && !poster) {
                throw UsageError{"--palette " + *line.palette +
                                 ": a PBM picture has no colours; name it .png"};
            }
        }
    }
    check_poster(line, request);
    request.outputs = std::move(line.outputs);
    return request;
}

std::string read_script(const std::optional<std::string>& path) {
    const std::string name = path ? *path : "on standard input";
    std::FILE* file = path ? std::fopen(path->c_str(), "rb") : stdin;
    if (file == nullptr) throw UsageError{"cannot read " + *path + ": " + std::strerror(errno)};
    std::string bytes;
    std::string error;
    const bool read = read_script_bytes(file, bytes, error);
    if (path) std::fclose(file);
    if (!read) throw UsageError{"key script " + name + ": " + error};
    return bytes;
}

// Two options that name one file would write it twice, the second over
// the first: refused before anything runs.
void refuse_shared_names(const ReplayRequest& request) {
    const auto& paths = request.outputs;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        for (std::size_t j = i + 1; j < paths.size(); ++j) {
            if (paths[i] && paths[j] && same_file(*paths[i], *paths[j])) {
                throw UsageError{std::string(output_table[i].option) + " and " +
                                 std::string(output_table[j].option) + " name the same file, " + *paths[j]};
            }
        }
    }
}

void open_outputs(const ReplayRequest& request, OutputFiles& files) {
    for (std::size_t place = 0; place < request.outputs.size(); ++place) {
        const std::optional<std::string>& path = request.outputs[place];
        std::string error;
        if (path && !files.open(place, *path, error))
            throw UsageError{"cannot write " + *path + ": " + error};
    }
}

// Writes the outputs; false (with a line for each) when one could not be
// written.
bool write_outputs(const ReplayResult& result, const ReplayRequest& request, OutputFiles& files) {
    bool written = true;
    for (std::size_t place = 0; place < std::size(output_table); ++place) {
        OutputFile* const file = files.file(place);
        if (file == nullptr) continue;
        std::string error;
        try {
            if (file->commit(output_table[place].bytes(result, request), error)) continue;
        } catch (const OutputUnmade& unmade) {
            error = unmade.reason;
        }
        say("cannot write " + file->path() + ": " + error);
        written = false;
    }
    return written;
}

// A script that runs out while a sweep polls ends the program at that poll,
// an end that is easy to take for a finished run. Only a sweep polls with
// the graphics mode on (the help page is in the text mode).
bool ran_out_in_a_sweep(const ReplayResult& result) {
    return result.outcome && result.outcome->kind == EndKind::EndOfInput &&
           result.screen.mode == ScreenMode::GraphicsHerc;
}

}  // namespace

std::optional<PictureFormat> picture_format_of(std::string_view name) {
    if (ends_with_folded(name, ".png")) return PictureFormat::Png;
    if (ends_with_folded(name, ".pbm")) return PictureFormat::Pbm;
    return std::nullopt;
}

std::string picture_file(const Plane& plane, PictureFormat format, Palette palette) {
    return format == PictureFormat::Png ? png_file(coloured(plane, palette)) : pbm_file(plane);
}

std::span<const ReplayOutput> replay_outputs() { return output_table; }

int run_replay_command(std::span<const std::string_view> arguments, const ReplayLaunch& launch) {
    ReplayOptions options;
    ReplayRequest request;
    Movie movie;
    OutputFiles files(std::size(output_table));
    try {
        const CommandLine line = parse_command_line(arguments);
        if (line.help) {
            std::cout << usage() << description;
            return 0;
        }
        if (line.version) {
            std::cout << "talwern-replay " << launch.version << "\n";
            return 0;
        }
        request = checked(line);
        refuse_shared_names(request);
        const std::string script = read_script(request.keys);
        try {
            options.script = parse_key_script(script);
        } catch (const ScriptError& error) {
            throw UsageError{"key script " + request.keys.value_or("on standard input") + ": " +
                             error.what()};
        }
        options.console = request.console;
        options.graphics = !request.no_graphics;
        options.helpers = launch.helpers;
        if (request.outputs[movie_place]) {
            options.sweep_ended = [&movie, &request](const Screen& screen) {
                movie.add(render(plane_of(screen), request.palette, request.framing));
            };
        }
        open_outputs(request, files);
    } catch (const UsageError& error) {
        say(error.message);
        if (error.show_usage) std::cerr << usage();
        return usage_exit_status;
    }

    // A report that standard output cannot take (a closed pipe, a full
    // device) is lost, as it would be for the program itself; the run goes
    // on to its end and says so on standard error.
    int output_error = 0;
    ReplayResult result = run_replay(std::move(options), [&output_error](std::string_view bytes) {
        if (output_error != 0) return;
        if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0)
            output_error = errno != 0 ? errno : EIO;
    });
    result.movie = std::move(movie);
    if (output_error != 0) {
        say(std::string("standard output took no report: ") + std::strerror(output_error));
    }
    if (ran_out_in_a_sweep(result)) {
        say("the key script ran out during a sweep, which ended the program there;"
            " end the script with {idle} to let the sweep finish");
    }
    const bool written = write_outputs(result, request, files);
    if (result.exit_status == stuck_exit_status) say("stopped as stuck: " + result.stuck);
    return written ? result.exit_status : output_exit_status;
}

}  // namespace talwern
