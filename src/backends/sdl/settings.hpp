// src/backends/sdl/settings.hpp
//
// What the window remembers between runs: the palette, the scaling,
// fullscreen and the window's size, in $XDG_CONFIG_HOME/talwern/settings
// (~/.config/talwern/settings without it), one "name = value" a line. The
// command line's options win over them. A file that cannot be read, or
// holds a line that is not one of these, is ignored whole, with one line
// on standard error; a missing one is simply not there yet.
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

// The settings in the text; nothing, with `error` saying why, for a text
// that is not settings.
[[nodiscard]] std::optional<WindowSettings> parse_settings(const std::string& text, std::string& error);
[[nodiscard]] std::string settings_text(const WindowSettings& settings);

// The settings in the file, or the defaults; `error` says why a file that
// is there was ignored.
[[nodiscard]] WindowSettings load_settings(const std::string& path, std::string& error);
// Writes them (making the folder), whole or not at all; false with `error`.
bool save_settings(const std::string& path, const WindowSettings& settings, std::string& error);

// The options that start from the settings.
[[nodiscard]] WindowOptions options_from(const WindowSettings& settings);

}  // namespace talwern
