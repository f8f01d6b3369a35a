// What a host's line quotes of the user's input: control bytes as \xHH,
// well-formed UTF-8 kept, anything else quoted byte by byte, and a long
// text cut with "...".
#include "host_common/messages/messages.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace talwern {
namespace {

struct ShownCase {
    std::string_view text;
    std::size_t longest;
    std::string_view shown;
};

using namespace std::string_view_literals;

const ShownCase shown_cases[] = {
    {"plain words, {Enter} and \\", 64, "plain words, {Enter} and \\"},
    {"\x1b]0;title\x07", 64, "\\x1B]0;title\\x07"},                    // a terminal's title sequence
    {"tab\tline\nfeed\r\x7f", 64, "tab\\x09line\\x0Afeed\\x0D\\x7F"},  // the C0 controls and DEL
    {"nul\0in"sv, 64, "nul\\x00in"},
    {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", 64, "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},  // é € 😀
    {"\xc2\x9b"
     "2J \xc2\x85",
     64, "\\xC2\\x9B2J \\xC2\\x85"},  // the C1 controls CSI and NEL in UTF-8
    {"\x9b"
     "2J",
     64, "\\x9B2J"},                                // a bare byte above 127
    {"\xc0\xaf \xed\xa0\x80 \xf4\x90\x80\x80", 64,  // overlong, a surrogate, past U+10FFFF
     "\\xC0\\xAF \\xED\\xA0\\x80 \\xF4\\x90\\x80\\x80"},
    {"\xe2\x82", 64, "\\xE2\\x82"},  // a character cut short
    {"abcdefgh", 8, "abcdefgh"},
    {"abcdefghi", 8, "abcdefgh..."},
    {"\x1b\x1b\x1b", 2, "\\x1B\\x1B..."},  // cut by the bytes of the text, not of the quoting
};

TEST(Messages, ShownQuotesControlsAndCutsLongTexts) {
    for (const ShownCase& c : shown_cases) EXPECT_EQ(shown(c.text, c.longest), c.shown) << c.shown;
}

}  // namespace
}  // namespace talwern
