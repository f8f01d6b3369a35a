// fuzz/parse_number_target.cpp
//
// parse_number on any bytes: a finite double, or fault 6 (too large) or 13
// (a type mark that does not fit); nothing else. Beside that, three rules of
// the number syntax are checked by rewriting the text: letters are read
// without regard to case; a decimal number passes over blanks wherever they
// stand; and a plain decimal of at most 18 significant digits reads as the
// correctly rounded double, or one place from it (the scaling rounds once to
// 64 bits and then again to 53).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "services/faults/fault.hpp"
#include "services/numbers/parse_number.hpp"

namespace {

using talwern::FaultNumber;
using talwern::fuzz::require;

// A double, or the fault that reading ended in.
struct Reading {
    std::optional<double> value;
    FaultNumber fault{};

    bool operator==(const Reading& other) const {
        if (value.has_value() != other.value.has_value()) return false;
        return value ? *value == *other.value : fault == other.fault;
    }
};

Reading read(std::string_view text) {
    try {
        const double value = talwern::parse_number(text);
        require(std::isfinite(value), "parse_number gives a finite double");
        return {value, {}};
    } catch (const talwern::RunFault& fault) {
        require(fault.number() == FaultNumber::Overflow || fault.number() == FaultNumber::TypeMismatch,
                "parse_number faults only with 6 or 13");
        return {std::nullopt, fault.number()};
    }
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string folded(std::string_view text, bool upper) {
    std::string out(text);
    for (char& c : out) {
        if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// The text without its spaces, tabs, line feeds and carriage returns.
std::string without_blanks(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') out += c;
    }
    return out;
}

// Whether the whole text is [+-]digits[.digits][e[+-]digits] with at least
// one digit before the exponent, at most 18 significant ones, and an
// exponent of at most 4 digits: a number strtod reads the same way.
bool plain_decimal(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    int digits = 0;
    int significant = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (is_digit(c)) {
            ++digits;
            if (significant > 0 || c != '0') ++significant;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (digits == 0 || significant > 18) return false;
    if (i == text.size()) return true;
    if (text[i] != 'e' && text[i] != 'E') return false;
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t exponent_start = i;
    while (i < text.size() && is_digit(text[i])) ++i;
    const std::size_t exponent_digits = i - exponent_start;
    return i == text.size() && exponent_digits >= 1 && exponent_digits <= 4;
}

void check_against_strtod(const std::string& text, const Reading& reading) {
    const double exact = std::strtod(text.c_str(), nullptr);
    if (std::isinf(exact)) {
        require(!reading.value && reading.fault == FaultNumber::Overflow,
                "a decimal past the double range faults with 6");
        return;
    }
    if (!reading.value) {
        // Rounding twice can carry the largest double's neighbourhood up to
        // the overflow threshold, and only there.
        require(
            reading.fault == FaultNumber::Overflow && std::fabs(exact) == std::numeric_limits<double>::max(),
            "a decimal within the double range reads without a fault");
        return;
    }
    const double value = *reading.value;
    const bool close = value == exact || value == std::nextafter(exact, INFINITY) ||
                       value == std::nextafter(exact, -INFINITY);
    require(close, "a plain decimal reads within one place of the correctly rounded double");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const Reading reading = read(text);

    if (reading.value && *reading.value != 0) {
        require(text.find_first_of("123456789abcdefABCDEF") != std::string::npos,
                "a number other than 0 comes from a digit");
    }
    if (!reading.value && reading.fault == FaultNumber::TypeMismatch) {
        require(text.find_first_of("%&") != std::string::npos, "fault 13 comes from a type mark");
    }
    if (!reading.value && reading.fault == FaultNumber::Overflow) {
        require(text.find_first_of("123456789") != std::string::npos, "fault 6 comes from a digit");
    }

    require(read(folded(text, false)) == reading, "lower case reads as the text does");
    require(read(folded(text, true)) == reading, "upper case reads as the text does");

    // Blanks taken out could bring an "&" to the front, which starts a
    // hexadecimal or octal number, where blanks are not passed over.
    const std::size_t first = text.find_first_not_of(" \t\n\r");
    if (first == std::string::npos || text[first] != '&') {
        require(read(without_blanks(text)) == reading, "a decimal number passes over blanks anywhere");
    }
    if (plain_decimal(text)) check_against_strtod(text, reading);
    return 0;
}
