#!/usr/bin/env python3
"""Build the program's 8 x 14 glyphs for the 256 codes of the PC's code page 437.

The glyphs come from Unicode-mapped console fonts (PSF1 or PSF2, gzipped or
not), such as those of Debian's console-setup-linux package. Each code is
turned into its Unicode character and looked up in the fonts in order; the few
characters that no font draws faithfully are drawn here by hand.

    tools/make_font.py                 write src/services/screen/font_cp437_8x14.cpp
    tools/make_font.py --show 130 228  print those glyphs as text instead

A console font's Unicode table lets one glyph stand for several characters,
and the font makers used that to approximate what a font lacks: in the VGA
fonts the filled triangle shares the arrow's glyph, and the double box lines
share the single ones. Such a glyph is taken only for the first character of
the code page that it lists; the others are looked up in the next font. A
blank glyph is never taken for a character that has ink.
"""

import argparse
import gzip
import struct
import sys
import textwrap
from pathlib import Path

GLYPH_WIDTH = 8
GLYPH_HEIGHT = 14

FONT_DIR = Path("/usr/share/consolefonts")
# In order of preference: the VGA design first, then fonts of the same design
# that have what it lacks (the double box lines, the filled triangles).
# FullCyrSlav comes before FullGreek because FullGreek draws some of its double
# vertical lines one pixel further left than the rest, so they would not join.
FONTS = ("Uni2-VGA14", "FullCyrSlav-VGA14", "FullGreek-VGA14", "Ethiopian-Goha14")

# Characters that the fonts list but draw wrongly: the VGA fonts give ⁿ the
# glyph of ©.
MISDRAWN = "ⁿ"

REPO = Path(__file__).resolve().parent.parent
OUTPUT = REPO / "src/services/screen/font_cp437_8x14.cpp"

# The codes below 32 and 127 show as symbols, not as control characters.
CONTROL_SYMBOLS = "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
HOUSE = "⌂"
BLANK_CODES = (0, 32, 255)
BY_HAND = "drawn by hand"

# The codes that no font draws faithfully, drawn here in the VGA fonts' manner:
# capitals on rows 2 to 11, vertical strokes two pixels wide, the eighth
# column left dark so that neighbouring cells do not touch.
HAND_DRAWN = {
    0x9E: (  # ₧ peseta sign
        "........",
        "........",
        "####....",
        "##.##...",
        "##.##...",
        "####.#..",
        "##..###.",
        "##...#..",
        "##...#..",
        "##...#..",
        "##...#..",
        "##....#.",
        "........",
        "........",
    ),
    0xA9: (  # ⌐ reversed not sign, the ¬ of these fonts mirrored
        "........",
        "........",
        "........",
        "........",
        "........",
        "........",
        "........",
        "#######.",
        "##......",
        "##......",
        "##......",
        "........",
        "........",
        "........",
    ),
    0xEC: (  # ∞ infinity
        "........",
        "........",
        "........",
        "........",
        "........",
        ".##.##..",
        "##.#.##.",
        "##.#.##.",
        "##.#.##.",
        ".##.##..",
        "........",
        "........",
        "........",
        "........",
    ),
    0xEF: (  # ∩ intersection
        "........",
        "........",
        "........",
        "........",
        ".#####..",
        "##...##.",
        "##...##.",
        "##...##.",
        "##...##.",
        "##...##.",
        "##...##.",
        "........",
        "........",
        "........",
    ),
    0xF0: (  # ≡ identical to, the = of these fonts with a third bar
        "........",
        "........",
        "........",
        "........",
        ".######.",
        "........",
        "........",
        ".######.",
        "........",
        "........",
        ".######.",
        "........",
        "........",
        "........",
    ),
    0xFC: (  # ⁿ superscript n, on the rows of the ² beside it
        "........",
        "........",
        "##.##...",
        ".##.##..",
        ".##.##..",
        ".##.##..",
        ".##.##..",
        "........",
        "........",
        "........",
        "........",
        "........",
        "........",
        "........",
    ),
}


def cp437_character(code):
    """The Unicode character that code page 437 shows for a code."""
    if 1 <= code < 32:
        return CONTROL_SYMBOLS[code - 1]
    if code == 127:
        return HOUSE
    return bytes([code]).decode("cp437")


class Font:
    """A console font: its glyphs as rows of bytes, and for each glyph the
    characters that it stands for, in the order of its Unicode table."""

    def __init__(self, name, width, height, glyphs, characters):
        self.name = name
        self.width = width
        self.height = height
        self.glyphs = glyphs
        self.characters = characters


def read_psf(path):
    data = path.read_bytes()
    if data[:2] == b"\x1f\x8b":
        data = gzip.decompress(data)
    name = path.name.split(".")[0]
    if data[:2] == b"\x36\x04":
        return read_psf1(name, data)
    if data[:4] == b"\x72\xb5\x4a\x86":
        return read_psf2(name, data)
    sys.exit(f"{path}: not a PSF font")


def read_psf1(name, data):
    mode, height = data[2], data[3]
    count = 512 if mode & 0x01 else 256
    glyphs = [data[4 + i * height :][:height] for i in range(count)]
    characters = [[] for _ in range(count)]
    if mode & 0x06:
        table = data[4 + count * height :]
        units = struct.unpack(f"<{len(table) // 2}H", table[: len(table) // 2 * 2])
        glyph, in_sequence = 0, False
        for unit in units:
            if glyph == count:
                break
            if unit == 0xFFFF:
                glyph, in_sequence = glyph + 1, False
            elif unit == 0xFFFE:
                in_sequence = True  # combining sequences follow; single characters only
            elif not in_sequence:
                characters[glyph].append(chr(unit))
    return Font(name, 8, height, glyphs, characters)


def read_psf2(name, data):
    _, _, header_size, flags, count, glyph_size, height, width = struct.unpack("<8I", data[:32])
    glyphs = [data[header_size + i * glyph_size :][:glyph_size] for i in range(count)]
    characters = [[] for _ in range(count)]
    if flags & 0x01:
        table = data[header_size + count * glyph_size :]
        for glyph, entry in enumerate(table.split(b"\xff")[:count]):
            characters[glyph] = list(entry.split(b"\xfe")[0].decode("utf-8"))
    return Font(name, width, height, glyphs, characters)


def faithful_glyph(font, character, code_page):
    """The font's glyph for a character, unless the glyph is an approximation
    borrowed from another character of the code page, or blank."""
    for glyph, characters in enumerate(font.characters):
        if character in characters:
            first_of_code_page = next(c for c in characters if c in code_page)
            if first_of_code_page == character and any(font.glyphs[glyph]):
                return font.glyphs[glyph]
            return None
    return None


def bitmap_rows(drawing):
    return bytes(int(row.replace("#", "1").replace(".", "0"), 2) for row in drawing)


def find_glyph(code, fonts, code_page):
    """A code's 14 rows and where they came from."""
    if code in BLANK_CODES:
        return bytes(GLYPH_HEIGHT), "blank"
    character = cp437_character(code)
    if character not in MISDRAWN:
        for font in fonts:
            rows = faithful_glyph(font, character, code_page)
            if rows is not None:
                return rows, font.name
    if code in HAND_DRAWN:
        return bitmap_rows(HAND_DRAWN[code]), BY_HAND
    sys.exit(f"code {code} ({character}, U+{ord(character):04X}): no font has it")


def build_glyphs(fonts):
    code_page = {cp437_character(code) for code in range(256) if code not in BLANK_CODES}
    glyphs = [find_glyph(code, fonts, code_page) for code in range(256)]
    unused = [code for code in HAND_DRAWN if glyphs[code][1] != BY_HAND]
    if unused:
        sys.exit(f"the fonts now have the hand-drawn codes {unused}: drop them from HAND_DRAWN")
    return glyphs


def load_fonts(font_dir):
    fonts = []
    for name in FONTS:
        font = read_psf(font_dir / f"{name}.psf.gz")
        if (font.width, font.height) != (GLYPH_WIDTH, GLYPH_HEIGHT):
            sys.exit(f"{name}: {font.width} x {font.height}, not {GLYPH_WIDTH} x {GLYPH_HEIGHT}")
        fonts.append(font)
    return fonts


def shown_character(code):
    if code in BLANK_CODES:
        return ""
    return cp437_character(code)


def comment(text):
    return ["// " + line for line in textwrap.wrap(text, 76, break_on_hyphens=False)]


def cpp_source(glyphs):
    used = [name for name in FONTS if any(source == name for _, source in glyphs)]
    drawn = sum(1 for _, source in glyphs if source == BY_HAND)
    fonts = ", ".join(used[:-1]) + " and " + used[-1]
    lines = ["// src/services/screen/font_cp437_8x14.cpp", "//"]
    lines += comment("Generated by tools/make_font.py: change the tool and run it again, not this file.")
    lines += ["//"]
    lines += comment(
        f"The glyphs of the 256 codes of code page 437, 8 x 14 pixels, taken from the console "
        f"fonts {fonts} of Debian's console-setup-linux package, with {drawn} glyphs drawn in the "
        "tool. The package gives those console fonts as public domain; tools/FONT-LICENSE.md "
        "records where they come from and their terms."
    )
    lines += ["//"]
    lines += comment(
        "One glyph a line, its 14 rows from the top, bit 7 the leftmost pixel. The comment names "
        f"the code and, for a glyph not from {FONTS[0]}, where the glyph comes from."
    )
    lines += [
        "#include <cstdint>",
        "",
        "namespace talwern {",
        "",
        "// One glyph a line reads better than lines cut to the column limit.",
        "// clang-format off",
        f"extern const std::uint8_t font_cp437_8x14[256][{GLYPH_HEIGHT}];",
        f"const std::uint8_t font_cp437_8x14[256][{GLYPH_HEIGHT}] = {{",
    ]
    for code, (rows, source) in enumerate(glyphs):
        values = ", ".join(f"0x{row:02X}" for row in rows)
        origin = "" if source == FONTS[0] else source
        label = " ".join(part for part in (f"{code:3d}", shown_character(code), origin) if part)
        if label.endswith("\\"):
            label += " (backslash)"  # a comment ending in a backslash would swallow the next line
        lines.append(f"    {{{values}}},  // {label}")
    lines += ["};", "// clang-format on", "", "}  // namespace talwern", ""]
    return "\n".join(lines)


def show(glyphs, codes):
    for code in codes:
        rows, source = glyphs[code]
        print(f"{code} {shown_character(code)} ({source})")
        for row in rows:
            print("    " + format(row, "08b").replace("0", ".").replace("1", "#"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--fonts", type=Path, default=FONT_DIR, help="folder of the console fonts")
    parser.add_argument("--output", type=Path, default=OUTPUT, help="the C++ source to write")
    parser.add_argument("--show", type=int, nargs="+", metavar="CODE", help="print these glyphs")
    args = parser.parse_args()

    glyphs = build_glyphs(load_fonts(args.fonts))
    if args.show:
        show(glyphs, args.show)
        return
    args.output.write_text(cpp_source(glyphs), encoding="utf-8")
    for name in FONTS + (BY_HAND,):
        codes = [str(code) for code, (_, source) in enumerate(glyphs) if source == name]
        listed = "" if name == FONTS[0] else ": " + " ".join(codes)
        print(f"{name}, {len(codes)} codes{listed}")


if __name__ == "__main__":
    main()
