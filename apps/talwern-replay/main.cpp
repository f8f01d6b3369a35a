// apps/talwern-replay/main.cpp
//
// talwern-replay: runs the program once on the headless host, keys from a
// key script, and writes what the run leaves behind: the screen as a
// picture, its text cells, the event log. Everything that can be wrong with
// the command line or the script is found before the program starts, so a
// run either happens whole or not at all.
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backends/headless/headless_host.hpp"
#include "host_common/picture/png.hpp"
#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include "host_common/web_workers/web_workers.hpp"
#endif
#include "outputs.hpp"
#include "version.hpp"

namespace talwern {
namespace {

#ifdef __EMSCRIPTEN__
EM_JS(void, node_wait_for_helper, (), { Module.talwernHelpers.waitSync(); });
#endif

constexpr int usage_exit_status = 2;
// The program ran, but an output could not be written.
constexpr int output_exit_status = 4;

const std::string usage =
    "usage: talwern-replay [--keys FILE] [--screen FILE] [--text FILE] [--log FILE]\n"
    "                      [--console] [--no-graphics]\n"
    "                      [--scale N] [--aspect] [--crop plot]\n"
    "                      [--palette " +
    palette_names("|") +
    "]\n"
    "       talwern-replay --help | --version\n";

constexpr std::string_view description =
    "Runs TALWERN with keys from a key script (standard input without --keys)\n"
    "and writes what the run leaves: --screen the picture (.png or .pbm),\n"
    "--text the 25 rows of text cells, --log the event log.\n"
    "The picture options shape --screen: --scale N enlarges it N times (1 to 8),\n"
    "--aspect stretches it to the 4:3 shape of the monitor, --palette colours a\n"
    "PNG (white by default), --crop plot keeps the plot and its labels only.\n";

constexpr int largest_scale = 8;

// A reason to exit with status 2, with its one-line message; a fault of the
// command line itself is followed by the usage.
struct UsageError {
    std::string message;
    bool show_usage = false;
};

UsageError bad_option(std::string message) { return {std::move(message), true}; }

enum class PictureFormat { Png, Pbm };

struct CommandLine {
    std::optional<std::string> keys, screen, text, log;
    bool console = false;
    bool no_graphics = false;
    bool help = false;
    bool version = false;
    std::optional<std::string> scale, palette, crop;
    bool aspect = false;
};

CommandLine parse_command_line(int argc, char** argv) {
    CommandLine line;
    const std::map<std::string_view, std::optional<std::string>*> with_value{
        {"--keys", &line.keys},   {"--screen", &line.screen},   {"--text", &line.text}, {"--log", &line.log},
        {"--scale", &line.scale}, {"--palette", &line.palette}, {"--crop", &line.crop}};
    const std::map<std::string_view, bool*> switches{{"--console", &line.console},
                                                     {"--no-graphics", &line.no_graphics},
                                                     {"--aspect", &line.aspect},
                                                     {"--help", &line.help},
                                                     {"--version", &line.version}};
    for (int i = 1; i < argc; ++i) {
        std::string_view option = argv[i];
        // A value may also follow its option after "=", as in --scale=2.
        std::optional<std::string_view> attached;
        if (const auto equals = option.find('=');
            option.starts_with("--") && equals != std::string_view::npos) {
            attached = option.substr(equals + 1);
            option = option.substr(0, equals);
        }
        if (const auto found = with_value.find(option); found != with_value.end()) {
            if (found->second->has_value()) throw bad_option(std::string(option) + " given twice");
            if (!attached && i + 1 == argc) throw bad_option(std::string(option) + " needs a value");
            *found->second = attached ? std::string(*attached) : std::string(argv[++i]);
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

// What the picture options ask for, checked before anything runs.
struct PictureOptions {
    PictureFormat format = PictureFormat::Pbm;
    Framing framing;
    Palette palette = Palette::White;
};

bool ends_with_folded(std::string_view name, std::string_view ending) {
    if (name.size() < ending.size()) return false;
    name.remove_prefix(name.size() - ending.size());
    for (std::size_t i = 0; i < ending.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(name[i])) != ending[i]) return false;
    return true;
}

PictureOptions picture_options(const CommandLine& line) {
    PictureOptions picture;
    if (!line.screen) {
        if (line.scale || line.aspect || line.palette || line.crop) {
            throw bad_option(
                "--scale, --aspect, --palette and --crop shape the --screen picture; give --screen");
        }
        return picture;
    }
    if (ends_with_folded(*line.screen, ".png")) {
        picture.format = PictureFormat::Png;
    } else if (ends_with_folded(*line.screen, ".pbm")) {
        picture.format = PictureFormat::Pbm;
    } else {
        throw UsageError{"--screen " + *line.screen + ": unknown picture type; name it .png or .pbm"};
    }
    if (line.scale) {
        const std::string& text = *line.scale;
        const bool digits =
            !text.empty() && text.size() <= 2 && text.find_first_not_of("0123456789") == std::string::npos;
        const int scale = digits ? std::stoi(text) : 0;
        if (scale < 1 || scale > largest_scale) {
            throw bad_option("--scale " + text + ": give a whole number from 1 to " +
                             std::to_string(largest_scale));
        }
        picture.framing.scale = scale;
    }
    picture.framing.aspect = line.aspect;
    if (line.crop) {
        if (*line.crop != "plot") throw bad_option("--crop " + *line.crop + ": the one crop is \"plot\"");
        picture.framing.crop = true;
    }
    if (line.palette) {
        const std::optional<Palette> palette = palette_named(*line.palette);
        if (!palette)
            throw bad_option("--palette " + *line.palette + ": give " + palette_names(", ", " or "));
        if (picture.format == PictureFormat::Pbm)
            throw UsageError{"--palette " + *line.palette + ": a PBM picture has no colours; name it .png"};
        picture.palette = *palette;
    }
    return picture;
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

std::string picture_file(const ScreenSnapshot& screen, const PictureOptions& picture) {
    const Plane plane = framed(plane_of(screen), picture.framing);
    return picture.format == PictureFormat::Png ? png_file(coloured(plane, picture.palette))
                                                : pbm_file(plane);
}

// An output asked for, with its option's name for messages.
struct Output {
    std::string_view option;
    const std::optional<std::string>& path;
};

// Two options that name one file would write it twice, the second over
// the first: refused before anything runs.
void refuse_shared_names(const std::vector<Output>& outputs) {
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        for (std::size_t j = i + 1; j < outputs.size(); ++j) {
            if (outputs[i].path && outputs[j].path && same_file(*outputs[i].path, *outputs[j].path)) {
                throw UsageError{std::string(outputs[i].option) + " and " + std::string(outputs[j].option) +
                                 " name the same file, " + *outputs[j].path};
            }
        }
    }
}

void open_output(std::optional<OutputFile>& file, const std::optional<std::string>& path) {
    if (!path) return;
    std::string error;
    file.emplace(*path, error);
    if (!file->is_open()) throw UsageError{"cannot write " + *path + ": " + error};
}

// Writes the outputs; false (with a line for each) when one could not be
// written.
bool write_outputs(const ReplayResult& result, const PictureOptions& picture,
                   std::optional<OutputFile>& screen, std::optional<OutputFile>& text,
                   std::optional<OutputFile>& log) {
    bool written = true;
    const auto write = [&](std::optional<OutputFile>& file, const std::string& bytes) {
        std::string error;
        if (!file || file->commit(bytes, error)) return;
        std::cerr << "talwern-replay: cannot write " << file->path() << ": " << error << "\n";
        written = false;
    };
    if (screen) write(screen, picture_file(result.screen, picture));
    if (text) write(text, text_lines(result.screen));
    if (log) write(log, result.log);
    return written;
}

// A script that runs out while a sweep polls ends the program at that poll,
// an end that is easy to take for a finished run. Only a sweep polls with
// the graphics mode on (the help page is in the text mode).
bool ran_out_in_a_sweep(const ReplayResult& result) {
    return result.outcome && result.outcome->kind == EndKind::EndOfInput &&
           result.screen.mode == ScreenMode::GraphicsHerc;
}

int replay(int argc, char** argv) {
    ReplayOptions options;
    PictureOptions picture;
    std::optional<OutputFile> screen, text, log;
    try {
        const CommandLine line = parse_command_line(argc, argv);
        if (line.help) {
            std::cout << usage << description;
            return 0;
        }
        if (line.version) {
            std::cout << "talwern-replay " << program_version << "\n";
            return 0;
        }
        picture = picture_options(line);
        refuse_shared_names({{"--screen", line.screen}, {"--text", line.text}, {"--log", line.log}});
        const std::string script = read_script(line.keys);
        try {
            options.script = parse_key_script(script);
        } catch (const ScriptError& error) {
            throw UsageError{"key script " + line.keys.value_or("on standard input") + ": " + error.what()};
        }
        options.console = line.console;
        options.graphics = !line.no_graphics;
#ifdef __EMSCRIPTEN__
        // Under node the sweep computes on worker threads, each with a
        // module of its own; the program waits for them blocked.
        static WebWorkers workers{node_wait_for_helper};
        options.helpers = &workers;
#endif
        remove_outputs_on_termination();
        open_output(screen, line.screen);
        open_output(text, line.text);
        open_output(log, line.log);
    } catch (const UsageError& error) {
        std::cerr << "talwern-replay: " << error.message << "\n";
        if (error.show_usage) std::cerr << usage;
        return usage_exit_status;
    }

    // A report that standard output cannot take (a closed pipe, a full
    // device) is lost, as it would be for the program itself; the run goes
    // on to its end and says so on standard error.
    int output_error = 0;
    const ReplayResult result = run_replay(std::move(options), [&output_error](std::string_view bytes) {
        if (output_error != 0) return;
        if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0)
            output_error = errno != 0 ? errno : EIO;
    });
    if (output_error != 0) {
        std::cerr << "talwern-replay: standard output took no report: " << std::strerror(output_error)
                  << "\n";
    }
    if (ran_out_in_a_sweep(result)) {
        std::cerr << "talwern-replay: the key script ran out during a sweep, which ended the program there;"
                     " end the script with {idle} to let the sweep finish\n";
    }
    const bool written = write_outputs(result, picture, screen, text, log);
    if (result.exit_status == stuck_exit_status)
        std::cerr << "talwern-replay: stopped as stuck: " << result.stuck << "\n";
    return written ? result.exit_status : output_exit_status;
}

}  // namespace
}  // namespace talwern

int main(int argc, char** argv) {
    // A closed pipe on standard output is a failed write, not the end of
    // the runner before it has written its files; so is a file past the
    // size limit of the process.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    return talwern::replay(argc, argv);
}
