/*
 * Turns text of unknown content into one line fit for a terminal and puts it on standard error.
 * The text is walked from the front: each step either copies a whole printable character or
 * escapes a single byte. The finished line is built in memory first, then handed to the descriptor
 * directly, with no stdio buffer between.
 */
#include "host_common/messages/messages.hpp"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace talwern {

namespace {

// The length of the well-formed UTF-8 character at the start of `text`
// that is no control, or 0.
std::size_t printable_character(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // Reads the first byte unchecked, so the text must not be empty; the loop in shown guarantees
    // that.
    const unsigned char lead = byte(0);
    if (lead >= 0x20 && lead < 0x7F) return 1;
    std::size_t length = 0;
    char32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0u) != 0x80u) return 0;
        code = (code << 6) | (byte(i) & 0x3Fu);
    }
    // Overlong forms, surrogates, past the last code point, the C1 controls.
    constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    // E0 80 AF decodes to 0x2F, below the 0x800 that three bytes must reach, so it is refused.
    if (code < least[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
    if (code >= 0x80 && code <= 0x9F) return 0;
    return length;
}

}  // namespace

std::string shown(std::string_view text, std::size_t longest) {
    std::string quoted;
    std::size_t at = 0;
    // The limit counts bytes read, not written: an escape makes four of one, and a character that
    // starts before the limit is copied whole.
    while (at < text.size() && at < longest) {
        const std::size_t length = printable_character(text.substr(at));
        if (length == 0) {
            constexpr std::string_view hex = "0123456789ABCDEF";
            const auto byte = static_cast<unsigned char>(text[at]);
            quoted += "\\x";
            quoted += hex[byte >> 4];
            quoted += hex[byte & 0xFu];
            // Only one byte is passed, so the next is judged afresh: C2 41 gives \xC2A.
            ++at;
        } else {
            quoted.append(text.substr(at, length));
            at += length;
        }
    }
    if (at < text.size()) quoted += "...";
    return quoted;
}

void tell_user(std::string_view message, std::string_view program) {
    std::string line;
    // The newline is added after shown, which would escape it as \x0A.
    line.append(program).append(": ").append(shown(message, longest_message)).push_back('\n');
    std::string_view rest = line;
    while (!rest.empty()) {
        const ssize_t written = ::write(STDERR_FILENO, rest.data(), rest.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace talwern
