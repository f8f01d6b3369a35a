// Code page 437, the PC's character set: the code of each character a
// text may bring, and the codes of UTF-8 texts.
#include <gtest/gtest.h>

#include <vector>

#include "host_common/pc_keys/keymap.hpp"

namespace talwern {
namespace {

struct CodeCase {
    char32_t character;
    int code;
};

constexpr CodeCase codes[] = {
    {U' ', 32},
    {U'A', 65},
    {U'~', 126},
    {U'Ç', 128},
    {U'ü', 129},
    {U'é', 130},
    {U'Å', 143},
    {U'É', 144},
    {U'ÿ', 152},
    {U'£', 156},
    {U'ƒ', 159},
    {U'ñ', 164},
    {U'¿', 168},
    {U'«', 174},
    {U'░', 176},
    {U'│', 179},
    {U'╬', 206},
    {U'█', 219},
    {U'▀', 223},
    {U'α', 224},
    {U'ß', 225},
    {U'µ', 230},
    {U'Ω', 234},
    {U'∞', 236},
    {U'±', 241},
    {U'°', 248},
    {U'√', 251},
    {U'²', 253},
    {U'■', 254},
    {U'\u00A0', 255},
    // No code: characters outside the set, and the control codes, which a
    // PC keyboard gives as control keys and never as typed characters.
    {U'€', -1},
    {U'\u0001', -1},
    {U'\t', -1},
    {U'\u007F', -1},
    {U'☺', -1},
    {U'⌂', -1},
    {U'\u0000', -1},
    {U'ą', -1},
};

TEST(CodePage437, Characters) {
    for (const CodeCase& c : codes)
        EXPECT_EQ(cp437_code(c.character), c.code) << static_cast<long>(c.character);
}

struct Utf8Case {
    const char* text;
    std::vector<std::uint8_t> codes;
};

TEST(CodePage437, Utf8Texts) {
    const Utf8Case cases[] = {
        {"go", {'g', 'o'}},
        {"\xC3\x9Cn\xC3\xAF", {154, 'n', 139}},
        {"\xE2\x96\x91\xCF\x80", {176, 227}},
        {"a\xE2\x82\xAC"
         "b",
         {'a', 'b'}},
        {"\xC3", {}},
        {"a\xC3(", {'a', '('}},
        {"\xC0\xAF", {}},          // an overlong "/"
        {"\xED\xA0\x80x", {'x'}},  // a surrogate
        {"\xF0\x9F\x98\x80", {}},  // outside the set
        {"\x80z", {'z'}},
    };
    for (const Utf8Case& c : cases) EXPECT_EQ(cp437_text(c.text), c.codes) << c.text;
}

}  // namespace
}  // namespace talwern
