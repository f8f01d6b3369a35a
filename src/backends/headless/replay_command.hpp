// src/backends/headless/replay_command.hpp
//
// talwern-replay: runs the program once on the headless host, keys from a
// key script, and writes what the run leaves behind. Its outputs are one
// table, each row an option, the file it names and the writer of its
// bytes; the command line, the check that two options do not name one
// file, the temporary files and their cleanup, and the writing all go by
// that table, so an output added to it is added everywhere.
//
// Everything that can be wrong with the command line or the script is
// found before the program starts, so a run either happens whole or not
// at all.
#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "backends/headless/headless_host.hpp"
#include "host_common/picture/picture.hpp"
#include "poster/poster.hpp"

namespace talwern {

// How a picture's bytes are laid out, from the name of its file.
enum class PictureFormat { Png, Pbm };

// The format a file name asks for (".png" or ".pbm", in any case), or none.
[[nodiscard]] std::optional<PictureFormat> picture_format_of(std::string_view name);

// The picture of a plane in a format: PNG in the palette's colours, PBM
// lit and dark.
[[nodiscard]] std::string picture_file(const Plane& plane, PictureFormat format, Palette palette);

// The command line, checked: the options given and the values they carry.
struct ReplayRequest {
    std::optional<std::string> keys;
    // The file each output row names, by its place in `replay_outputs`.
    std::vector<std::optional<std::string>> outputs;
    bool console = false;
    bool no_graphics = false;
    // The --screen picture: its format from its name, its framing and
    // colours from their own options.
    PictureFormat screen_format = PictureFormat::Pbm;
    Framing framing;
    Palette palette = Palette::White;
    // The --poster picture: its size and its shade; its colours are the
    // palette's too.
    PosterSize poster_size;
    Shade shade = Shade::Linear;
    // The --movie's frames: framed and coloured as the --screen PNG, each
    // shown for this long.
    int frame_ms = default_frame_ms;
};

// An output that cannot be made from this run (a poster of a view the
// program never showed): the run's exit status is then 4 with the reason.
struct OutputUnmade {
    std::string reason;
};

// One output: the option that names its file, and what is written there.
struct ReplayOutput {
    std::string_view option;
    std::string (*bytes)(const ReplayResult& result, const ReplayRequest& request);
};

// Every output, in the order their files are opened and written.
[[nodiscard]] std::span<const ReplayOutput> replay_outputs();

// What the runner needs of the program that starts it.
struct ReplayLaunch {
    std::string_view version;  // for --version
    // The sweep's helpers where the program starts no threads of its own.
    SweepHelpers* helpers = &SweepHelpers::none();
};

// Runs the command line `arguments` (without the program's name) and
// returns the exit status.
[[nodiscard]] int run_replay_command(std::span<const std::string_view> arguments, const ReplayLaunch& launch);

}  // namespace talwern
