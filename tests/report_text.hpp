// The program's fault report as tests compare it: the address that follows
// " at address " depends on where the raising statement stands in the
// sources, so tests mask it as XXXX:XXXX on both sides.
#pragma once
#include <string>
#include <string_view>

namespace talwern::testing {

// The report of `message` as it goes to a redirected standard output, address masked.
inline std::string located(std::string_view message) {
    return "\r\n" + std::string(message) + " in module TALWERN  at address XXXX:XXXX\r\n";
}

// The text with the first report address in it masked.
inline std::string masked(std::string text) {
    constexpr std::string_view marker = " at address ";
    const std::size_t at = text.find(marker);
    if (at != std::string::npos && at + marker.size() + 9 <= text.size())
        text.replace(at + marker.size(), 9, "XXXX:XXXX");
    return text;
}

}  // namespace talwern::testing
