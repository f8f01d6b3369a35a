#include "host_common/key_script/script.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <map>
#include <string>

#include "host_common/messages/messages.hpp"

namespace talwern {

namespace {

// The US keyboard, row by row: the first character of each pair is typed
// unshifted, the second with Shift, and both carry the key's scan code.
struct KeyRow {
    std::uint8_t first_scan;
    std::string_view plain;
    std::string_view shifted;
};
constexpr std::array<KeyRow, 5> us_rows{{
    {2, "1234567890-=", "!@#$%^&*()_+"},
    {16, "qwertyuiop[]", "QWERTYUIOP{}"},
    {30, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {43, "\\", "|"},
    {44, "zxcvbnm,./", "ZXCVBNM<>?"},
}};
constexpr std::uint8_t space_scan = 57;
constexpr std::uint8_t enter_scan = 28;
constexpr std::uint8_t tab_scan = 15;
constexpr std::uint8_t backspace_scan = 14;
constexpr std::uint8_t esc_scan = 1;
constexpr std::uint8_t two_scan = 3;  // Ctrl-2 gives the character 0

std::uint8_t printable_scan(std::uint8_t byte) {
    if (byte == ' ') return space_scan;
    for (const KeyRow& row : us_rows) {
        for (std::size_t i = 0; i < row.plain.size(); ++i) {
            if (row.plain[i] == static_cast<char>(byte) || row.shifted[i] == static_cast<char>(byte))
                return static_cast<std::uint8_t>(row.first_scan + i);
        }
    }
    return 0;
}

std::uint8_t letter_scan(char letter) { return printable_scan(static_cast<std::uint8_t>(letter)); }

PcKey extended(std::uint8_t scan) { return {0, scan}; }

// F1 to F12 alone and with Shift, Ctrl or Alt: F1 to F10 run in blocks of
// ten from their first scan code, F11 and F12 were added later in pairs.
struct FunctionKeyBlock {
    std::string_view prefix;
    std::uint8_t f1;
    std::uint8_t f11;
};
constexpr std::array<FunctionKeyBlock, 4> function_key_blocks{{
    {"", 59, 133},
    {"Shift-", 84, 135},
    {"Ctrl-", 94, 137},
    {"Alt-", 104, 139},
}};

std::map<std::string, PcKey, std::less<>> build_key_names() {
    std::map<std::string, PcKey, std::less<>> names{
        {"Enter", {13, enter_scan}},
        {"Esc", {27, esc_scan}},
        {"Tab", {9, tab_scan}},
        {"Backspace", {8, backspace_scan}},
        {"Home", extended(71)},
        {"Up", extended(72)},
        {"PgUp", extended(73)},
        {"Left", extended(75)},
        {"Right", extended(77)},
        {"End", extended(79)},
        {"Down", extended(80)},
        {"PgDn", extended(81)},
        {"Ins", extended(82)},
        {"Del", extended(83)},
        {"Ctrl-Break", extended(0)},
        {"Ctrl-2", extended(two_scan)},
        {"Ctrl-PrtSc", extended(114)},
        {"Ctrl-Left", extended(115)},
        {"Ctrl-Right", extended(116)},
        {"Ctrl-End", extended(117)},
        {"Ctrl-PgDn", extended(118)},
        {"Ctrl-Home", extended(119)},
        {"Ctrl-PgUp", extended(132)},
        {"Shift-Tab", extended(tab_scan)},
        {"Ctrl-\\", {28, letter_scan('\\')}},
        {"Ctrl-]", {29, letter_scan(']')}},
        {"Ctrl-^", {30, letter_scan('6')}},
        {"Ctrl-_", {31, letter_scan('-')}},
        {"Alt--", extended(130)},
        {"Alt-=", extended(131)},
    };
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const std::uint8_t scan = letter_scan(letter);
        names[std::string("Ctrl-") + letter] = {static_cast<std::uint8_t>(letter - 'A' + 1), scan};
        names[std::string("Alt-") + letter] = extended(scan);
    }
    // Alt with the digits of the top row, 1 to 9 and then 0.
    for (int digit = 1; digit <= 10; ++digit)
        names["Alt-" + std::to_string(digit % 10)] = extended(static_cast<std::uint8_t>(119 + digit));
    for (const FunctionKeyBlock& block : function_key_blocks) {
        for (int f = 1; f <= 12; ++f) {
            const int scan = f <= 10 ? block.f1 + f - 1 : block.f11 + f - 11;
            names[std::string(block.prefix) + "F" + std::to_string(f)] =
                extended(static_cast<std::uint8_t>(scan));
        }
    }
    return names;
}

// Decimal digits only, at most `limit`.
bool parse_count(std::string_view digits, std::uint64_t limit, std::uint64_t& value) {
    if (digits.empty()) return false;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
    }
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return error == std::errc{} && end == digits.data() + digits.size() && value <= limit;
}

// Pauses of more than 2^32 - 1 polls or ticks could never pass before the
// stuck-run stop anyway.
constexpr std::uint64_t count_limit = 0xFFFF'FFFF;

struct Argument {
    std::string_view prefix;
    std::uint64_t low;
    std::uint64_t high;
};

// The item `{name}` at `offset` added to the script.
void add_braced(KeyScript& script, std::string_view name, std::size_t offset) {
    const auto at = static_cast<std::uint32_t>(offset);
    PcKey key;
    if (named_key(name, key)) {
        script.add_key(key);
        return;
    }
    if (name == "idle" || name == "wait") {
        script.add_pause(name == "idle" ? PauseKind::Idle : PauseKind::Wait, 0, at);
        return;
    }
    static constexpr std::array<Argument, 4> arguments{{
        {"Code ", 1, 255},
        {"Ext ", 0, 255},
        {"polls ", 0, count_limit},
        {"ticks ", 0, count_limit},
    }};
    for (const Argument& argument : arguments) {
        if (!name.starts_with(argument.prefix)) continue;
        std::uint64_t value = 0;
        if (!parse_count(name.substr(argument.prefix.size()), argument.high, value) || value < argument.low) {
            throw ScriptError("bad number in {" + shown(name) + "} (" + std::to_string(argument.low) +
                                  " to " + std::to_string(argument.high) + ")",
                              offset);
        }
        if (argument.prefix == "Code ") {
            script.add_key({static_cast<std::uint8_t>(value), 0});
        } else if (argument.prefix == "Ext ") {
            script.add_key(extended(static_cast<std::uint8_t>(value)));
        } else {
            script.add_pause(argument.prefix == "polls " ? PauseKind::Polls : PauseKind::Ticks,
                             static_cast<std::uint32_t>(value), at);
        }
        return;
    }
    throw ScriptError("unknown name {" + shown(name) + "}", offset);
}

}  // namespace

ScriptError::ScriptError(const std::string& what, std::size_t offset)
    : std::runtime_error("byte " + std::to_string(offset) + ": " + what), offset_(offset) {}

bool named_key(std::string_view name, PcKey& key) {
    static const auto names = build_key_names();
    const auto found = names.find(name);
    if (found == names.end()) return false;
    key = found->second;
    return true;
}

PcKey key_of_byte(std::uint8_t byte) {
    switch (byte) {
        case 0: return {0, two_scan};
        case 8: return {8, backspace_scan};
        case 9: return {9, tab_scan};
        case 13: return {13, enter_scan};
        case 27: return {27, esc_scan};
        case 28: return {28, letter_scan('\\')};
        case 29: return {29, letter_scan(']')};
        case 30: return {30, letter_scan('6')};
        case 31: return {31, letter_scan('-')};
        case 127: return {127, backspace_scan};  // Ctrl-Backspace
        default: break;
    }
    if (byte >= 1 && byte <= 26) return {byte, letter_scan(static_cast<char>('a' + byte - 1))};
    if (byte < 128) return {byte, printable_scan(byte)};
    return {byte, 0};
}

KeyScript parse_key_script(std::string_view text) {
    if (text.size() > largest_script_bytes) {
        throw ScriptError("the script is longer than " + std::to_string(largest_script_bytes >> 20) + " MiB",
                          largest_script_bytes);
    }
    KeyScript script;
    // Every key takes a byte at least, so this is room enough, and a script
    // of keys never moves while it is read.
    script.reserve_keys(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<std::uint8_t>(text[i]);
        if (byte == '\r') {
            ++i;
        } else if (byte == '\n') {
            script.add_key({13, enter_scan});
            ++i;
        } else if (byte != '{') {
            script.add_key(key_of_byte(byte));
            ++i;
        } else if (i + 1 < text.size() && text[i + 1] == '{') {
            script.add_key(key_of_byte('{'));
            i += 2;
        } else {
            // A name never spans lines, so a brace left open is reported
            // where it was opened, not at the end of the file.
            const std::size_t close = text.find_first_of("}\n", i + 1);
            if (close == std::string_view::npos || text[close] != '}') throw ScriptError("unclosed brace", i);
            add_braced(script, text.substr(i + 1, close - i - 1), i);
            i = close + 1;
        }
    }
    return script;
}

bool read_script_bytes(std::FILE* file, std::string& bytes, std::string& error) {
    bytes.clear();
    const std::string too_long =
        "longer than " + std::to_string(largest_script_bytes >> 20) + " MiB, the longest script read";
    // Room for the whole of it at once, so that the bytes are never copied
    // as they grow: a file's own size, or the limit for a stream.
    struct stat found {};
    const bool regular = ::fstat(::fileno(file), &found) == 0 && S_ISREG(found.st_mode);
    if (regular && static_cast<std::uint64_t>(found.st_size) > largest_script_bytes) {
        error = too_long;
        return false;
    }
    bytes.reserve(regular ? static_cast<std::size_t>(found.st_size) + 1 : largest_script_bytes + 1);
    char buffer[65536];
    for (;;) {
        // Never more than one byte past the limit: that byte is enough to
        // refuse the file, however long it is (/dev/zero has no end).
        const std::size_t room = largest_script_bytes + 1 - bytes.size();
        const std::size_t got = std::fread(buffer, 1, std::min(sizeof buffer, room), file);
        bytes.append(buffer, got);
        if (bytes.size() > largest_script_bytes) {
            error = too_long;
            return false;
        }
        if (got == 0) break;
    }
    if (std::ferror(file) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

std::string key_script_text(PcKey key) {
    if (key.character == 13) return "\n";
    if (key.character == '{') return "{{";
    if (key.character >= 32 && key.character < 127) return std::string(1, static_cast<char>(key.character));
    static const auto names = build_key_names();
    // A control character by its name whatever its scan code, as Ctrl-H
    // and Backspace are both the character 8.
    for (const auto& [name, named] : names)
        if (named == key) return "{" + name + "}";
    if (key.character != 0) {
        for (const auto& [name, named] : names)
            if (named.character == key.character) return "{" + name + "}";
        return "{Code " + std::to_string(key.character) + "}";
    }
    return "{Ext " + std::to_string(key.scan) + "}";
}

std::string describe(const Pause& pause) {
    switch (pause.kind) {
        case PauseKind::Idle: return "{idle}";
        case PauseKind::Wait: return "{wait}";
        case PauseKind::Polls: return "{polls " + std::to_string(pause.count) + "}";
        case PauseKind::Ticks: break;
    }
    return "{ticks " + std::to_string(pause.count) + "}";
}

}  // namespace talwern
