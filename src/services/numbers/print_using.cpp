#include "services/numbers/print_using.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>

#include "services/faults/fault.hpp"

namespace talwern {

namespace {

__extension__ typedef unsigned __int128 Wide;

constexpr std::size_t max_field_width = 24;
constexpr int form_digits = 16;
constexpr int exponent_digits = 7;
constexpr std::uint64_t ten_to_the_form_digits = 10'000'000'000'000'000ULL;

// Half a unit of the 16th digit of a value scaled into [0.1, 1), counted in
// units of 2^-64: 2^64 / 10^16 / 2 is 922.34, and taking 922 makes an exact
// half round down rather than up.
constexpr std::uint64_t half_unit = 922;

// One numeric field of a mask. Every "#" and "," before the point is a
// position there; a "," also turns the thousands separators on.
struct NumberField {
    int before = 0;
    bool has_point = false;
    int after = 0;
    bool separators = false;

    [[nodiscard]] std::size_t width() const {
        return static_cast<std::size_t>(before) + (has_point ? 1 + static_cast<std::size_t>(after) : 0);
    }
};

DecimalForm zero_form(bool minus) { return {minus, "0", 0}; }

void drop_trailing_zeros(std::string& digits) {
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
}

// 10^exponent for 0 <= exponent < 512, the whole range a finite double can
// need. The factors up to 10^16 are exact, and so is every product up to
// 10^27; beyond, each factor is correctly rounded to 64 bits and the
// product stays within a few units of the 64th bit.
Extended power_of_ten(int exponent) {
    static const Extended squares[] = {
        10,
        100,
        10'000,
        100'000'000,
        10'000'000'000'000'000ULL,
        times_power_of_two(Extended{0x9DC5'ADA8'2B70'B59EULL}, 106 - 63),
        times_power_of_two(Extended{0xC278'1F49'FFCF'A6D5ULL}, 212 - 63),
        times_power_of_two(Extended{0x93BA'47C9'80E9'8CE0ULL}, 425 - 63),
        times_power_of_two(Extended{0xAA7E'EBFB'9DF9'DE8EULL}, 850 - 63),
    };
    Extended power = 1;
    for (std::size_t bit = 0; exponent != 0; ++bit, exponent >>= 1) {
        if ((exponent & 1) != 0) power *= squares[bit];
    }
    return power;
}

// magnitude / 10^point with one rounding (beyond the power's own).
Extended scaled_by_ten(Extended magnitude, int point) {
    return point >= 0 ? magnitude / power_of_ten(point) : magnitude * power_of_ten(-point);
}

DecimalForm double_form(double value) {
    if (value == 0) return zero_form(false);
    const Extended magnitude = magnitude_of(static_cast<Extended>(value));

    // 2^(e-1) <= magnitude < 2^e. The estimate starts at or below the true
    // point position, so the search only ever climbs.
    int point = static_cast<int>(std::floor((binary_exponent(magnitude) - 1) * 0.30103));
    Extended scaled = scaled_by_ten(magnitude, point);
    while (scaled >= 1) scaled = scaled_by_ten(magnitude, ++point);

    // Just below 1 the rounding would carry into a 17th digit; such a value
    // is 1 x 10^point, so it moves one decade up first.
    const Extended carry_threshold = 1 - times_power_of_two(static_cast<Extended>(half_unit), -64);
    if (scaled >= carry_threshold) scaled = scaled_by_ten(magnitude, ++point);

    const auto fraction = static_cast<std::uint64_t>(times_power_of_two(scaled, 64));
    auto rounded = static_cast<std::uint64_t>(
        ((static_cast<Wide>(fraction) + half_unit) * ten_to_the_form_digits) >> 64);

    std::string digits(form_digits, '0');
    for (auto it = digits.rbegin(); it != digits.rend(); ++it, rounded /= 10) {
        *it = static_cast<char>('0' + rounded % 10);
    }
    drop_trailing_zeros(digits);
    return {value < 0, std::move(digits), point};
}

DecimalForm integer_form(std::int16_t value) {
    if (value == 0) return zero_form(false);
    std::string digits = std::to_string(std::abs(static_cast<int>(value)));
    const int point = static_cast<int>(digits.size());
    drop_trailing_zeros(digits);
    return {value < 0, std::move(digits), point};
}

// Keeps the first `kept` significant digits, rounding half away from zero
// by the first dropped one. `kept` may be 0 or negative when the place kept
// to lies left of the first digit; the first dropped digit is then d1 or a
// leading zero.
DecimalForm rounded_form(const DecimalForm& form, int kept) {
    const int length = static_cast<int>(form.digits.size());
    if (kept >= length) return form;
    const bool up = kept >= 0 && form.digits[static_cast<std::size_t>(kept)] >= '5';
    if (kept <= 0) {
        // A carry puts a single 1 in the place kept to.
        return up ? DecimalForm{form.minus, "1", form.point - kept + 1} : zero_form(form.minus);
    }
    DecimalForm result{form.minus, form.digits.substr(0, static_cast<std::size_t>(kept)), form.point};
    if (up) {
        auto it = result.digits.rbegin();
        for (; it != result.digits.rend() && *it == '9'; ++it) *it = '0';
        if (it == result.digits.rend()) {
            result.digits.insert(result.digits.begin(), '1');
            ++result.point;
        } else {
            ++*it;
        }
    }
    drop_trailing_zeros(result.digits);
    return result;
}

// What stands after the "%" when even the widened field cannot hold the
// number: sign or blank, d.dddddd, "D", the exponent's sign and two places.
std::string exponent_form(const DecimalForm& item_form) {
    const DecimalForm form = rounded_form(item_form, exponent_digits);
    std::string mantissa = form.digits;
    mantissa.resize(exponent_digits, '0');
    const int exponent = form.point - 1;
    const int magnitude = std::abs(exponent);

    std::string out;
    out += form.minus ? '-' : ' ';
    out += mantissa[0];
    out += '.';
    out.append(mantissa, 1);
    out += 'D';
    out += exponent < 0 ? '-' : '+';
    // Three-digit exponents keep two places: the tens place shows "%" and the
    // hundreds are lost.
    out += magnitude >= 100 ? '%' : static_cast<char>('0' + magnitude / 10);
    out += static_cast<char>('0' + magnitude % 10);
    return out;
}

std::string integer_digits(const DecimalForm& form, int count, bool separators) {
    std::string out;
    for (int k = 0; k < count; ++k) {
        if (separators && k > 0 && (count - k) % 3 == 0) out += ',';
        const auto index = static_cast<std::size_t>(k);
        out += index < form.digits.size() ? form.digits[index] : '0';
    }
    return out;
}

std::string formatted(const DecimalForm& item_form, const NumberField& field) {
    const int decimals = field.has_point ? field.after : 0;
    const DecimalForm form = rounded_form(item_form, decimals + item_form.point);

    const int integer_count = std::max(form.point, 0);
    const int separator_count = field.separators && integer_count > 0 ? (integer_count - 1) / 3 : 0;
    const int sign_count = form.minus ? 1 : 0;
    const int need = integer_count + separator_count + sign_count;
    const int excess = need - field.before;
    if (excess >= 5) return '%' + exponent_form(item_form);

    // A pure fraction gets a 0 before the point when a blank is there to give way.
    const bool leading_zero = integer_count == 0 && excess < 0;
    std::string out;
    if (excess > 0) {
        out += '%';
    } else {
        out.append(static_cast<std::size_t>(-excess - (leading_zero ? 1 : 0)), ' ');
    }
    if (form.minus) out += '-';
    if (leading_zero) out += '0';
    out += integer_digits(form, integer_count, field.separators);

    if (field.has_point) {
        out += '.';
        std::string fraction(static_cast<std::size_t>(std::min(std::max(-form.point, 0), decimals)), '0');
        if (static_cast<std::size_t>(integer_count) < form.digits.size()) {
            fraction.append(form.digits, static_cast<std::size_t>(integer_count));
        }
        // Rounding leaves no digit beyond the last place; only the lone 0 of a
        // zero form can stand past a field without decimals.
        fraction.resize(static_cast<std::size_t>(decimals), '0');
        out += fraction;
    }
    return out;
}

// Reads the field that starts at `pos` (a "#") and leaves `pos` on the first
// character that cannot continue it.
NumberField take_field(std::string_view mask, std::size_t& pos) {
    NumberField field;
    field.before = 1;
    for (++pos; pos < mask.size(); ++pos) {
        const char ch = mask[pos];
        if (!field.has_point && (ch == '#' || ch == ',')) {
            ++field.before;
            field.separators = field.separators || ch == ',';
        } else if (!field.has_point && ch == '.') {
            field.has_point = true;
        } else if (field.has_point && ch == '#') {
            ++field.after;
        } else {
            break;
        }
    }
    return field;
}

// Writes literal characters from `pos` up to the next field or the end.
void copy_literals(std::string_view mask, std::size_t& pos, std::string& out) {
    const std::size_t field_start = std::min(mask.find('#', pos), mask.size());
    out.append(mask.substr(pos, field_start - pos));
    pos = field_start;
}

}  // namespace

DecimalForm decimal_form(const UsingItem& item) {
    if (const auto* integer = std::get_if<std::int16_t>(&item)) return integer_form(*integer);
    return double_form(std::get<double>(item));
}

std::string format_using(std::string_view mask, std::span<const UsingItem> items, const Here& where) {
    // Only "#" starts a field, so a mask without one (an empty mask too)
    // gives the scan nothing to put a number into.
    if (mask.find('#') == std::string_view::npos) raise_fault(FaultNumber::IllegalFunctionCall, where);

    std::string out;
    std::size_t pos = 0;
    for (const UsingItem& item : items) {
        // Items beyond the last field start the scan over at the beginning.
        if (pos == mask.size()) pos = 0;
        copy_literals(mask, pos, out);
        const NumberField field = take_field(mask, pos);
        if (field.width() > max_field_width) raise_fault(FaultNumber::IllegalFunctionCall, where);
        out += formatted(decimal_form(item), field);
        copy_literals(mask, pos, out);
    }
    return out;
}

}  // namespace talwern
