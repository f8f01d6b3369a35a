// The characters of the keyboard layouts in the PC's code page 437.
#include <array>

#include "host_common/pc_keys/keymap.hpp"

namespace talwern {

namespace {

// Code page 437 from 80h to FFh.
constexpr std::array<char16_t, 128> cp437_upper = {
    u'Ç', u'ü', u'é', u'â', u'ä', u'à', u'å', u'ç', u'ê', u'ë', u'è', u'ï', u'î', u'ì', u'Ä', u'Å',
    u'É', u'æ', u'Æ', u'ô', u'ö', u'ò', u'û', u'ù', u'ÿ', u'Ö', u'Ü', u'¢', u'£', u'¥', u'₧', u'ƒ',
    u'á', u'í', u'ó', u'ú', u'ñ', u'Ñ', u'ª', u'º', u'¿', u'⌐', u'¬', u'½', u'¼', u'¡', u'«', u'»',
    u'░', u'▒', u'▓', u'│', u'┤', u'╡', u'╢', u'╖', u'╕', u'╣', u'║', u'╗', u'╝', u'╜', u'╛', u'┐',
    u'└', u'┴', u'┬', u'├', u'─', u'┼', u'╞', u'╟', u'╚', u'╔', u'╩', u'╦', u'╠', u'═', u'╬', u'╧',
    u'╨', u'╤', u'╥', u'╙', u'╘', u'╒', u'╓', u'╫', u'╪', u'┘', u'┌', u'█', u'▄', u'▌', u'▐', u'▀',
    u'α', u'ß', u'Γ', u'π', u'Σ', u'σ', u'µ', u'τ', u'Φ', u'Θ', u'Ω', u'δ', u'∞', u'φ', u'ε', u'∩',
    u'≡', u'±', u'≥', u'≤', u'⌠', u'⌡', u'÷', u'≈', u'°', u'∙', u'·', u'√', u'ⁿ', u'²', u'■', u'\u00A0',
};

// The glyphs of the control codes 1 to 31, which the screen shows as
// pictures, not as controls.
constexpr std::array<char16_t, 32> cp437_lower = {
    u' ', u'☺', u'☻', u'♥', u'♦', u'♣', u'♠', u'•', u'◘', u'○', u'◙', u'♂', u'♀', u'♪', u'♫', u'☼',
    u'►', u'◄', u'↕', u'‼', u'¶', u'§', u'▬', u'↨', u'↑', u'↓', u'→', u'←', u'∟', u'↔', u'▲', u'▼',
};

// Stops at three bytes, which is enough for the char16_t entries of the two tables: é (E9h)
// becomes C3 A9, and █ (2588h) becomes E2 96 88.
void append_utf8(std::string& text, char32_t c) {
    if (c < 0x80) {
        text += static_cast<char>(c);
    } else if (c < 0x800) {
        text += static_cast<char>(0xC0 | (c >> 6));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

// Reads one character and moves `at` past it; `at` must be below the size on entry. Malformed
// input gives -1, but `at` still moves on by at least one byte, so a loop over the text ends.
long next_code_point(std::string_view utf8, std::size_t& at) {
    const auto lead = static_cast<unsigned char>(utf8[at++]);
    if (lead < 0x80) return lead;
    int extra = 0;
    long value = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        value = lead & 0x07;
    } else {
        return -1;
    }
    const std::size_t start = at;
    for (int i = 0; i < extra; ++i) {
        if (at >= utf8.size() || (static_cast<unsigned char>(utf8[at]) & 0xC0) != 0x80) {
            // Back to just after the lead byte, so that the byte that broke the sequence is read
            // afresh: C3 41 gives -1, then 'A'.
            at = start;
            return -1;
        }
        value = (value << 6) | (static_cast<unsigned char>(utf8[at++]) & 0x3F);
    }
    // Indexed by the number of continuation bytes: a value that a shorter form could hold is
    // refused, as C0 80 is, which decodes to 0. Surrogates and values past 10FFFFh are refused
    // too.
    constexpr long shortest[] = {0, 0x80, 0x800, 0x10000};
    if (value < shortest[extra] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return -1;
    return value;
}

// Gives -1 for a character without a code here. That includes the control characters, the pictures
// of codes 1 to 31 and ⌂, so this does not undo cp437_character for those codes.
int cp437_code(char32_t character) {
    if (character >= 32 && character <= 126) return static_cast<int>(character);
    for (std::size_t i = 0; i < cp437_upper.size(); ++i)
        if (cp437_upper[i] == character) return static_cast<int>(0x80 + i);
    return -1;
}

char32_t cp437_character(std::uint8_t code) {
    if (code < 32) return cp437_lower[code];
    // 127 lies between the two tables, and ASCII has no glyph for it.
    if (code == 127) return u'⌂';
    if (code < 128) return code;
    return cp437_upper[code - 0x80];
}

std::string utf8_of_cp437(std::string_view codes) {
    std::string text;
    text.reserve(codes.size());
    for (const char code : codes) append_utf8(text, cp437_character(static_cast<std::uint8_t>(code)));
    return text;
}

// Leaves out malformed bytes and characters without a code, so the result can be shorter than the
// text: "é€A" gives 82h 41h. Line breaks and tabs are dropped in the same way.
std::vector<std::uint8_t> cp437_text(std::string_view utf8) {
    std::vector<std::uint8_t> codes;
    std::size_t at = 0;
    while (at < utf8.size()) {
        const long point = next_code_point(utf8, at);
        if (point < 0) continue;
        const int code = cp437_code(static_cast<char32_t>(point));
        if (code >= 0) codes.push_back(static_cast<std::uint8_t>(code));
    }
    return codes;
}

}  // namespace talwern
