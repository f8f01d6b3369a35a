// src/host_common/picture/palette.hpp
//
// The phosphors a monochrome screen can be shown in, as data: the colours
// of a lit and a dark pixel, and the persistence of the glow (how a lit
// pixel that goes dark fades). This list is the one place their names are
// written: the window's options, its settings, the page's choice, the
// headless runner and the messages that name them all read it. Amber is
// the window's default; white on black is what pictures of the headless
// runner show unless told otherwise, so that a lit pixel is simply white.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace talwern {

enum class Palette : std::uint8_t { Amber, Green, White, Afterglow };

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(Rgb, Rgb) = default;
};

struct PaletteColours {
    Rgb lit;
    Rgb dark;
};

// How long a pixel glows once it is no longer lit: every `step_ms` its
// brightness keeps `keep` 256ths of what it had, to nothing. A phosphor
// with no persistence goes dark at once.
struct Persistence {
    int step_ms = 0;
    int keep = 0;
    [[nodiscard]] constexpr bool glows() const { return step_ms > 0 && keep > 0; }
    friend bool operator==(Persistence, Persistence) = default;
};

struct PaletteEntry {
    Palette palette;
    std::string_view name;
    PaletteColours colours;
    Persistence persistence;
};

// In the order a key that cycles them goes through them. The afterglow
// is a long-persistence phosphor, yellow-green: a pixel left dark fades
// over a little more than a fifth of a second (steps of the adapter's
// 50 Hz frame, each keeping 160/256 of the brightness, eleven of them to
// dark). Only a host's display shows the glow; every picture saved is lit
// and dark in its colours.
inline constexpr std::array<PaletteEntry, 4> palettes{{
    {Palette::Amber, "amber", {{0xFF, 0xB0, 0x00}, {0x00, 0x00, 0x00}}, {}},
    {Palette::Green, "green", {{0x33, 0xFF, 0x33}, {0x00, 0x00, 0x00}}, {}},
    {Palette::White, "white", {{0xFF, 0xFF, 0xFF}, {0x00, 0x00, 0x00}}, {}},
    {Palette::Afterglow, "afterglow", {{0x99, 0xFF, 0x33}, {0x00, 0x00, 0x00}}, {20, 160}},
}};

[[nodiscard]] constexpr const PaletteEntry& palette_entry(Palette palette) {
    return palettes[static_cast<std::size_t>(palette)];
}
[[nodiscard]] constexpr PaletteColours palette_colours(Palette palette) {
    return palette_entry(palette).colours;
}
[[nodiscard]] constexpr std::string_view palette_name(Palette palette) { return palette_entry(palette).name; }
[[nodiscard]] constexpr Persistence palette_persistence(Palette palette) {
    return palette_entry(palette).persistence;
}

// The palette a name on a command line stands for.
[[nodiscard]] constexpr std::optional<Palette> palette_named(std::string_view name) {
    for (const PaletteEntry& entry : palettes)
        if (entry.name == name) return entry.palette;
    return std::nullopt;
}

// The palette after this one, the last followed by the first.
[[nodiscard]] constexpr Palette next_palette(Palette palette) {
    return palettes[(static_cast<std::size_t>(palette) + 1) % palettes.size()].palette;
}

// The names as a usage line writes them ("amber|green|...") with
// `separator` between them, or, with `last` too, as a sentence does
// ("amber, green or ..."): `separator` between all but the last two.
[[nodiscard]] std::string palette_names(std::string_view separator, std::string_view last = {});

// A colour as one 32-bit word, alpha 255: 0xAARRGGBB.
[[nodiscard]] constexpr std::uint32_t argb(Rgb colour) {
    return 0xFF000000u | static_cast<std::uint32_t>(colour.r) << 16 |
           static_cast<std::uint32_t>(colour.g) << 8 | colour.b;
}

}  // namespace talwern
