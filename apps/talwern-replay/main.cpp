// apps/talwern-replay/main.cpp
//
// talwern-replay: runs the program once on the headless host, keys from a
// key script, and writes what the run leaves behind: the screen as a
// picture, its text cells, the event log. Everything that can be wrong with
// the command line or the script is found before the program starts, so a
// run either happens whole or not at all.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "host/headless/headless_host.hpp"
#include "png_picture.hpp"

namespace talwern {
namespace {

constexpr int usage_exit_status = 2;

constexpr std::string_view usage =
    "usage: talwern-replay [--keys FILE] [--screen FILE] [--text FILE] [--log FILE]\n"
    "                      [--console] [--no-graphics]\n";

// A reason to exit with status 2, with its one-line message.
struct UsageError {
    std::string message;
};

struct CommandLine {
    std::optional<std::string> keys, screen, text, log;
    bool console = false;
    bool no_graphics = false;
    bool help = false;
};

CommandLine parse_command_line(int argc, char** argv) {
    CommandLine line;
    const std::map<std::string_view, std::optional<std::string>*> with_file{
        {"--keys", &line.keys}, {"--screen", &line.screen}, {"--text", &line.text}, {"--log", &line.log}};
    const std::map<std::string_view, bool*> switches{
        {"--console", &line.console}, {"--no-graphics", &line.no_graphics}, {"--help", &line.help}};
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (const auto found = with_file.find(option); found != with_file.end()) {
            if (found->second->has_value()) throw UsageError{std::string(option) + " given twice"};
            if (i + 1 == argc) throw UsageError{std::string(option) + " needs a file name"};
            *found->second = argv[++i];
        } else if (const auto flag = switches.find(option); flag != switches.end()) {
            if (*flag->second) throw UsageError{std::string(option) + " given twice"};
            *flag->second = true;
        } else {
            throw UsageError{"unknown option " + std::string(option)};
        }
    }
    return line;
}

std::string read_all(std::FILE* file) {
    std::string bytes;
    char buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
    return bytes;
}

std::string read_script(const std::optional<std::string>& path) {
    if (!path) {
        std::string bytes = read_all(stdin);
        if (std::ferror(stdin)) throw UsageError{"cannot read the key script from standard input"};
        return bytes;
    }
    std::FILE* file = std::fopen(path->c_str(), "rb");
    if (file == nullptr) throw UsageError{"cannot read " + *path + ": " + std::strerror(errno)};
    std::string bytes = read_all(file);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) throw UsageError{"cannot read " + *path};
    return bytes;
}

// An output file, opened (and so found writable) before the program runs
// and written when it has ended.
class OutputFile {
public:
    explicit OutputFile(const std::optional<std::string>& path) : path_(path.value_or("")) {
        if (!path) return;
        stream_.open(path_, std::ios::binary | std::ios::trunc);
        if (!stream_) throw UsageError{"cannot write " + path_ + ": " + std::strerror(errno)};
    }
    [[nodiscard]] bool wanted() const { return stream_.is_open(); }
    [[nodiscard]] const std::string& path() const { return path_; }
    // False when the bytes could not be written.
    bool write(const std::string& bytes) {
        stream_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        stream_.close();
        return !stream_.fail();
    }

private:
    std::string path_;
    std::ofstream stream_;
};

bool names_png(const std::string& path) { return path.ends_with(".png"); }

// Writes the outputs; false (with a message) when one could not be written.
bool write_outputs(const ReplayResult& result, OutputFile& screen, OutputFile& text, OutputFile& log) {
    bool written = true;
    const auto report = [&](const OutputFile& file) {
        std::cerr << "talwern-replay: cannot write " << file.path() << "\n";
        written = false;
    };
    if (screen.wanted()) {
        std::optional<std::string> picture =
            names_png(screen.path()) ? png_picture(result.screen) : std::optional{pbm_image(result.screen)};
        if (!picture || !screen.write(*picture)) report(screen);
    }
    if (text.wanted() && !text.write(text_lines(result.screen))) report(text);
    if (log.wanted() && !log.write(result.log)) report(log);
    return written;
}

int replay(int argc, char** argv) {
    ReplayOptions options;
    std::optional<OutputFile> screen, text, log;
    try {
        const CommandLine line = parse_command_line(argc, argv);
        if (line.help) {
            std::cout << usage;
            return 0;
        }
        const std::string script = read_script(line.keys);
        try {
            options.script = parse_key_script(script);
        } catch (const ScriptError& error) {
            throw UsageError{"key script " + line.keys.value_or("on standard input") + ": " + error.what()};
        }
        options.console = line.console;
        options.graphics = !line.no_graphics;
        screen.emplace(line.screen);
        text.emplace(line.text);
        log.emplace(line.log);
    } catch (const UsageError& error) {
        std::cerr << "talwern-replay: " << error.message << "\n";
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
    if (output_error != 0)
        std::cerr << "talwern-replay: standard output took no report: " << std::strerror(output_error)
                  << "\n";
    if (!write_outputs(result, *screen, *text, *log)) return usage_exit_status;
    if (result.exit_status == stuck_exit_status)
        std::cerr << "talwern-replay: stopped as stuck: " << result.stuck << "\n";
    return result.exit_status;
}

}  // namespace
}  // namespace talwern

int main(int argc, char** argv) {
    // A closed pipe on standard output is a failed write, not the end of
    // the runner before it has written its files.
    std::signal(SIGPIPE, SIG_IGN);
    return talwern::replay(argc, argv);
}
