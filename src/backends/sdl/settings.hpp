// src/backends/sdl/settings.hpp
//
// What the window remembers between runs: the palette, the scaling,
// fullscreen and the window's size, in $XDG_CONFIG_HOME/talwern/settings
// (~/.config/talwern/settings without it), one "name = value" a line. The
// command line's options win over them. A line that is not one of these is
// not used, and kept as it is when the file is written again (it may be a
// note, or a setting of another version); the first such line is named in
// one line on standard error. Only a small regular file is read: anything
// else is ignored, with one line; a missing one is simply not there yet.
// The file is written through a fresh temporary file beside the one the
// name leads to, so a link stays the link it is.
#pragma once
#include <optional>
#include <string>

#include "backends/sdl/options.hpp"

namespace talwern {

struct WindowSize {
    int width = 0, height = 0;
    friend bool operator==(WindowSize, WindowSize) = default;
};

struct WindowSettings {
    Palette palette = Palette::Amber;
    Scaling scaling = Scaling::Integer;
    bool fullscreen = false;
    std::optional<WindowSize> size;  // of the window when it is not fullscreen
    friend bool operator==(const WindowSettings&, const WindowSettings&) = default;
};

// The file's path from the environment; empty when neither variable names
// a folder.
[[nodiscard]] std::string settings_path();

// The settings in the text, the defaults where a line does not say;
// `error` names the first line that was not used, and why.
[[nodiscard]] WindowSettings parse_settings(const std::string& text, std::string& error);
// The file's text for the settings: `before` (the file's text now) with the
// lines of the settings given their values and every other line kept, and
// any setting it lacked added.
[[nodiscard]] std::string settings_text(const WindowSettings& settings, const std::string& before = {});

// The settings in the file, or the defaults; `error` says why a file that
// is there was ignored.
[[nodiscard]] WindowSettings load_settings(const std::string& path, std::string& error);
// Writes them (making the folder), whole or not at all; false with `error`.
bool save_settings(const std::string& path, const WindowSettings& settings, std::string& error);

// The options that start from the settings.
[[nodiscard]] WindowOptions options_from(const WindowSettings& settings);

}  // namespace talwern
