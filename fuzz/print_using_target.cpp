// fuzz/print_using_target.cpp
//
// The characters print_using writes (format_using), for any mask and one to
// three items, each a finite double or a 16-bit integer: an output, or
// fault 5, and nothing else. With one item the output is checked against
// the field rules, worked out here on their own: the literal text around
// the mask's first field is copied as it stands, and the field shows the
// number in exactly its width, or wider behind a "%", or as "%" and an
// exponent form when even that would not do; the digits shown are the item
// rounded to the field's places.
//
// The input: one byte whose low two bits give the count of items (0 means
// one) and whose next three bits say which of them are integers; then
// each item, 8 bytes of a double or 2 of an integer; the rest is the mask.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.hpp"
#include "services/faults/fault.hpp"
#include "services/numbers/print_using.hpp"

namespace {

using talwern::UsingItem;
using talwern::fuzz::require;

constexpr int widest_field = 24;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool all_digits(std::string_view text) {
    for (char c : text) {
        if (!is_digit(c)) return false;
    }
    return true;
}

// A numeric field of the mask: where it stands and what it holds.
struct Field {
    std::size_t start = 0;
    std::size_t end = 0;  // the first character after it
    int before = 0;       // positions before the point, "," included
    bool point = false;
    int after = 0;
    bool separators = false;

    [[nodiscard]] int width() const { return before + (point ? 1 + after : 0); }
};

// The first field: a "#", then "#" and "," before a point, one ".", and
// "#" after it; anything else ends it.
std::optional<Field> first_field(std::string_view mask) {
    const std::size_t start = mask.find('#');
    if (start == std::string_view::npos) return std::nullopt;
    Field field{start, start + 1, 1, false, 0, false};
    for (; field.end < mask.size(); ++field.end) {
        const char c = mask[field.end];
        if (!field.point && (c == '#' || c == ',')) {
            ++field.before;
            field.separators = field.separators || c == ',';
        } else if (!field.point && c == '.') {
            field.point = true;
        } else if (field.point && c == '#') {
            ++field.after;
        } else {
            break;
        }
    }
    return field;
}

long double magnitude_of(const UsingItem& item) {
    if (const auto* integer = std::get_if<std::int16_t>(&item))
        return std::fabs(static_cast<long double>(*integer));
    return std::fabs(static_cast<long double>(std::get<double>(item)));
}

bool negative(const UsingItem& item) {
    if (const auto* integer = std::get_if<std::int16_t>(&item)) return *integer < 0;
    return std::get<double>(item) < 0;
}

// Half a unit of the last place shown, and the little that the item's
// 16-digit form may already be off by.
long double tolerance(long double magnitude, int last_place) {
    return 0.5L * std::pow(10.0L, static_cast<long double>(last_place)) * (1 + 1e-12L) + magnitude * 1e-15L;
}

// An integer part with separators: groups of three from the right.
bool grouped(std::string_view integer) {
    std::size_t group = 0;
    for (std::size_t i = integer.size(); i-- > 0;) {
        if (integer[i] == ',') {
            if (group != 3 || i == 0) return false;
            group = 0;
        } else if (++group > 3) {
            return false;
        }
    }
    return true;
}

// Blanks, a minus sign, the integer digits and the places after the point;
// `widened` when a "%" stood in front.
void check_fixed(std::string_view text, const Field& field, const UsingItem& item, bool widened) {
    const auto size = static_cast<int>(text.size());
    if (widened) {
        require(size > field.width() && size <= field.width() + 4,
                "a widened field is 1 to 4 characters wider");
    } else {
        require(size == field.width(), "a field that fits is exactly as wide as its positions");
    }
    std::size_t i = text.find_first_not_of(' ');
    require(i != std::string_view::npos, "a field is not all blanks");
    const std::size_t blanks = i;
    require(!widened || blanks == 0, "a widened field has no blanks");
    const bool minus = text[i] == '-';
    if (minus) ++i;
    require(minus == negative(item), "a minus sign stands for a negative item, and only there");

    const std::size_t integer_start = i;
    while (i < text.size() && (is_digit(text[i]) || text[i] == ',')) ++i;
    const std::string_view integer = text.substr(integer_start, i - integer_start);
    std::string_view fraction;
    if (field.point) {
        require(i < text.size() && text[i] == '.', "a field with a point shows it");
        fraction = text.substr(i + 1);
        require(static_cast<int>(fraction.size()) == field.after && all_digits(fraction),
                "the field's places after the point are all digits");
    } else {
        require(i == text.size(), "a field without a point ends with its integer digits");
    }

    std::string digits;
    for (char c : integer) {
        if (c != ',') digits += c;
    }
    if (field.separators) {
        require(grouped(integer), "separators stand before each group of three digits");
    } else {
        require(digits.size() == integer.size(), "no separators without a \",\" in the field");
    }
    const int signs = minus ? 1 : 0;
    if (integer == "0") {
        require(static_cast<int>(blanks) + signs + 1 == field.before,
                "the 0 of a pure fraction takes the last blank");
    } else if (integer.empty()) {
        require(blanks == 0 && signs == 1 && field.before == 1,
                "no integer digit only where the sign fills the field");
    } else {
        require(digits[0] != '0', "no leading zeros");
    }

    const std::string shown = digits + "." + std::string(fraction);
    const long double value = std::strtold(shown.c_str(), nullptr);
    const long double magnitude = magnitude_of(item);
    require(std::fabs(value - magnitude) <= tolerance(magnitude, -field.after),
            "the digits are the item rounded to the field's places");
}

// " d.ddddddD+ee" or "-d.ddddddD-ee"; from 100 on "%" stands in the tens
// place and the hundreds are lost.
void check_exponent(std::string_view text, const Field& field, const UsingItem& item) {
    require(text.size() == 13, "the exponent form has 13 characters after the \"%\"");
    require(text[0] == (negative(item) ? '-' : ' '), "the exponent form starts with the sign or a blank");
    require(text[1] >= '1' && text[1] <= '9' && text[2] == '.' && all_digits(text.substr(3, 6)) &&
                text[9] == 'D' && (text[10] == '+' || text[10] == '-') &&
                (is_digit(text[11]) || text[11] == '%') && is_digit(text[12]),
            "the exponent form reads d.dddddd, D, a sign and two places");
    const long double mantissa = std::strtold(std::string(text.substr(1, 8)).c_str(), nullptr);
    const int sign = text[10] == '-' ? -1 : 1;
    const int ones = text[12] - '0';
    const long double magnitude = magnitude_of(item);
    std::vector<int> exponents;
    if (text[11] == '%') {
        // Only the ones place is left of a three-digit exponent.
        for (int exponent = 100 + ones; exponent < 400; exponent += 10) exponents.push_back(sign * exponent);
    } else {
        exponents.push_back(sign * (10 * (text[11] - '0') + ones));
    }
    bool matches = false;
    for (int exponent : exponents) {
        const long double value = mantissa * std::pow(10.0L, static_cast<long double>(exponent));
        matches = matches || std::fabs(value - magnitude) <= tolerance(magnitude, exponent - 6);
    }
    require(matches, "the exponent form is the item to 7 digits");

    // Only a number 5 or more characters too wide is written this way. The
    // integer digits are estimated from the item, so one either way is allowed.
    const int integer_digits = static_cast<int>(std::floor(std::log10(magnitude))) + 1;
    const int separators = field.separators && integer_digits > 0 ? (integer_digits - 1) / 3 : 0;
    const int need = integer_digits + separators + (negative(item) ? 1 : 0);
    require(need - field.before >= 4, "the exponent form only for a number far too wide for the field");
}

void check_one_item(std::string_view mask, const UsingItem& item, const std::string& out) {
    const std::optional<Field> field = first_field(mask);
    require(field.has_value(), "a mask without a field faults");
    require(field->width() <= widest_field, "a field wider than 24 positions faults");

    const std::string_view prefix = mask.substr(0, field->start);
    const std::size_t next = std::min(mask.find('#', field->end), mask.size());
    const std::string_view suffix = mask.substr(field->end, next - field->end);
    require(out.size() >= prefix.size() + suffix.size() + 1, "the output holds the literals and the field");
    require(std::string_view(out).substr(0, prefix.size()) == prefix,
            "the literals before the field are copied");
    require(std::string_view(out).substr(out.size() - suffix.size()) == suffix,
            "the literals after the field, up to the next one, are copied");
    const std::string_view shown =
        std::string_view(out).substr(prefix.size(), out.size() - prefix.size() - suffix.size());

    if (shown[0] != '%') {
        check_fixed(shown, *field, item, false);
    } else if (shown.find('D') == std::string_view::npos) {
        check_fixed(shown.substr(1), *field, item, true);
    } else {
        check_exponent(shown.substr(1), *field, item);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return -1;
    const std::uint8_t kinds = data[0];
    const int count = std::max(1, kinds & 3);
    std::size_t at = 1;
    std::vector<UsingItem> items;
    for (int k = 0; k < count; ++k) {
        if ((kinds >> (2 + k)) & 1) {
            if (size - at < 2) return -1;
            std::int16_t value = 0;
            std::memcpy(&value, data + at, sizeof value);
            at += sizeof value;
            items.emplace_back(value);
        } else {
            if (size - at < 8) return -1;
            double value = 0;
            std::memcpy(&value, data + at, sizeof value);
            at += sizeof value;
            // Overflow and division by zero fault long before a value could
            // become infinite, so none reaches the formatter.
            if (!std::isfinite(value)) return -1;
            items.emplace_back(value);
        }
    }
    const std::string_view mask(reinterpret_cast<const char*>(data + at), size - at);

    std::string out;
    try {
        out = talwern::format_using(mask, items);
    } catch (const talwern::RunFault& fault) {
        require(fault.number() == talwern::FaultNumber::IllegalFunctionCall,
                "format_using faults only with 5");
        if (count == 1) {
            const std::optional<Field> field = first_field(mask);
            require(!field || field->width() > widest_field,
                    "fault 5 only for a mask without a field or with one wider than 24");
        }
        return 0;
    }
    if (count == 1) check_one_item(mask, items[0], out);
    return 0;
}
