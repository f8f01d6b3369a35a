// src/host/sdl/phosphor.hpp
//
// The phosphor colours the window can show the screen in, in the order
// the palette key cycles them; amber is the default.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace talwern {

enum class Palette : std::uint8_t { Amber, Green, White };

struct PaletteEntry {
    Palette palette;
    std::string_view name;
    std::uint32_t lit_argb;
};

inline constexpr std::array<PaletteEntry, 3> palettes{{
    {Palette::Amber, "amber", 0xFFFFB000},
    {Palette::Green, "green", 0xFF33FF33},
    {Palette::White, "white", 0xFFFFFFFF},
}};
inline constexpr std::uint32_t phosphor_dark = 0xFF000000;

[[nodiscard]] constexpr std::uint32_t lit_colour(Palette palette) {
    return palettes[static_cast<std::size_t>(palette)].lit_argb;
}

[[nodiscard]] constexpr std::optional<Palette> palette_named(std::string_view name) {
    for (const PaletteEntry& entry : palettes)
        if (entry.name == name) return entry.palette;
    return std::nullopt;
}

[[nodiscard]] constexpr Palette next_palette(Palette palette) {
    return palettes[(static_cast<std::size_t>(palette) + 1) % palettes.size()].palette;
}

}  // namespace talwern
