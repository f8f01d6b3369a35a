// src/backends/sdl/options.hpp
//
// The window's command line. The program itself takes none: every option
// here belongs to the window around it (how it is shown, what it records),
// and none of them changes a key, a pixel, a tone or a report of the
// program's own.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "host_common/picture/palette.hpp"
#include "host_common/picture/placement.hpp"

namespace talwern {

struct WindowOptions {
    bool fullscreen = false;
    Scaling scaling = Scaling::Integer;
    Palette palette = Palette::Amber;
    std::string record_path;  // empty: no recording
    std::string play_path;    // empty: no script to type
};

enum class OptionsAction : std::uint8_t { Run, Help, Version, Error };

struct ParsedOptions {
    OptionsAction action = OptionsAction::Run;
    WindowOptions options;
    std::string error;  // for Error: one line, without the program's name
};

// The arguments after the program's name, over the options `start` holds
// (the remembered settings). Every mistake is an Error (an option given
// twice too), even beside --help or --version.
[[nodiscard]] ParsedOptions parse_window_options(std::span<const std::string_view> arguments,
                                                 const WindowOptions& start = {});

// The short usage, which follows the line of a mistake.
[[nodiscard]] std::string_view window_usage();

// The text of --help: the usage, what each option does, the window's keys.
[[nodiscard]] std::string window_help();

}  // namespace talwern
