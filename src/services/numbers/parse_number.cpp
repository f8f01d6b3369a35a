#include "services/numbers/parse_number.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "services/faults/fault.hpp"

namespace talwern {

namespace {

// Blanks that may stand before a number, and the larger set that a decimal
// number passes over anywhere, between its digits too.
constexpr std::string_view leading_blanks = " \t\n";
constexpr std::string_view decimal_blanks = " \t\n\r";

// The first 18 significant digits of a decimal number count; 10^18 < 2^60, so
// they are held exactly.
constexpr int significant_digits = 18;
constexpr int exponent_cap = 32767;

char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_decimal_digit(char c) { return c >= '0' && c <= '9'; }

// The value of c as a digit of the base, or -1.
int digit_value(char c, int base) {
    int value = -1;
    if (is_decimal_digit(c)) {
        value = c - '0';
    } else if (const char f = fold(c); f >= 'a' && f <= 'f') {
        value = f - 'a' + 10;
    }
    return value < base ? value : -1;
}

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    // A NUL stands for the end: no rule of the syntax accepts it.
    [[nodiscard]] char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
    void advance() { ++at_; }

    void pass(std::string_view blanks) {
        while (at_ < text_.size() && blanks.find(text_[at_]) != std::string_view::npos) ++at_;
    }

    // Takes a "+" or "-" if one stands here; true for "-".
    bool take_sign() {
        const char c = peek();
        if (c != '+' && c != '-') return false;
        advance();
        return c == '-';
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

// An unsigned integer of any length, with just the arithmetic needed to scale
// the digits by a power of ten without rounding on the way. Limbs are stored
// from the least significant, with no zero limb at the top.
class Natural {
public:
    explicit Natural(std::uint64_t value)
        : limbs_{static_cast<std::uint32_t>(value), static_cast<std::uint32_t>(value >> 32)} {
        trim();
    }

    [[nodiscard]] int bit_count() const {
        if (limbs_.empty()) return 0;
        return static_cast<int>(limbs_.size() - 1) * 32 + static_cast<int>(std::bit_width(limbs_.back()));
    }

    [[nodiscard]] bool bit(int index) const {
        const auto limb = static_cast<std::size_t>(index / 32);
        return limb < limbs_.size() && ((limbs_[limb] >> (index % 32)) & 1u) != 0;
    }

    [[nodiscard]] bool is_zero() const { return limbs_.empty(); }

    void multiply(std::uint32_t factor) {
        std::uint64_t carry = 0;
        for (auto& limb : limbs_) {
            const std::uint64_t product = std::uint64_t{limb} * factor + carry;
            limb = static_cast<std::uint32_t>(product);
            carry = product >> 32;
        }
        if (carry != 0) limbs_.push_back(static_cast<std::uint32_t>(carry));
    }

    void multiply_by_power_of_ten(std::int64_t count) {
        constexpr std::uint32_t billion = 1'000'000'000;
        for (; count >= 9; count -= 9) multiply(billion);
        for (; count > 0; --count) multiply(10);
    }

    void shift_left(int bits) {
        limbs_.insert(limbs_.begin(), static_cast<std::size_t>(bits / 32), 0u);
        for (int i = 0; i < bits % 32; ++i) shift_in(false);
    }

    // *this = 2 * *this + low_bit
    void shift_in(bool low_bit) {
        std::uint32_t carry = low_bit ? 1u : 0u;
        for (auto& limb : limbs_) {
            const std::uint32_t out = limb >> 31;
            limb = (limb << 1) | carry;
            carry = out;
        }
        if (carry != 0) limbs_.push_back(carry);
    }

    [[nodiscard]] bool at_least(const Natural& other) const {
        if (limbs_.size() != other.limbs_.size()) return limbs_.size() > other.limbs_.size();
        for (std::size_t i = limbs_.size(); i-- > 0;) {
            if (limbs_[i] != other.limbs_[i]) return limbs_[i] > other.limbs_[i];
        }
        return true;
    }

    // Requires *this >= other.
    void subtract(const Natural& other) {
        std::uint64_t borrow = 0;
        for (std::size_t i = 0; i < limbs_.size(); ++i) {
            const std::uint64_t taken = (i < other.limbs_.size() ? other.limbs_[i] : 0u) + borrow;
            borrow = limbs_[i] < taken ? 1 : 0;
            limbs_[i] = static_cast<std::uint32_t>((std::uint64_t{limbs_[i]} + (borrow << 32)) - taken);
        }
        trim();
    }

private:
    void trim() {
        while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
    }

    std::vector<std::uint32_t> limbs_;
};

// digits × 10^power rounded once, to nearest with ties to even, to the 64-bit
// significand of the extended format: the exact value is formed as a
// quotient of integers, so no power of ten is ever rounded on its own.
Extended scale_exactly(std::uint64_t digits, std::int64_t power) {
    Natural numerator{digits};
    Natural denominator{1};
    (power >= 0 ? numerator : denominator).multiply_by_power_of_ten(power >= 0 ? power : -power);

    // A quotient of at least 66 bits holds the significand, the bit to round
    // on and one more; what lies below them only decides ties.
    const int shift = std::max(0, denominator.bit_count() + 66 - numerator.bit_count());
    numerator.shift_left(shift);

    Natural quotient{0};
    Natural remainder{0};
    for (int i = numerator.bit_count() - 1; i >= 0; --i) {
        remainder.shift_in(numerator.bit(i));
        const bool fits = remainder.at_least(denominator);
        if (fits) remainder.subtract(denominator);
        quotient.shift_in(fits);
    }

    int dropped = quotient.bit_count() - 64;
    std::uint64_t significand = 0;
    for (int i = 63; i >= 0; --i) significand = (significand << 1) | (quotient.bit(dropped + i) ? 1u : 0u);
    const bool round_bit = quotient.bit(dropped - 1);
    bool sticky = !remainder.is_zero();
    for (int i = dropped - 2; i >= 0 && !sticky; --i) sticky = quotient.bit(i);
    if (round_bit && (sticky || (significand & 1u) != 0)) {
        if (significand == std::numeric_limits<std::uint64_t>::max()) {
            significand = std::uint64_t{1} << 63;
            ++dropped;
        } else {
            ++significand;
        }
    }
    return times_power_of_two(static_cast<Extended>(significand), dropped - shift);
}

int decimal_length(std::uint64_t value) {
    int length = 1;
    for (; value >= 10; value /= 10) ++length;
    return length;
}

// The significant digits of a decimal number times 10^power, stored as a
// double: fault 6 from 2^1024 - 2^970 up, silent underflow below.
double decimal_value(bool negative, std::uint64_t digits, std::int64_t power, const Here& where) {
    if (digits == 0) return 0.0;  // also "-0" and "0e999": always +0
    // The value lies in [10^(order-1), 10^order). Beyond the window below the
    // outcome is known without scaling: 10^309 is past the double range, and
    // 10^-324 lies below half the smallest subnormal (2^-1075), so rounds to 0.
    const std::int64_t order = decimal_length(digits) + power;
    if (order - 1 >= 309) raise_fault(FaultNumber::Overflow, where);
    if (order <= -324) return negative ? -0.0 : 0.0;
    const Extended magnitude = scale_exactly(digits, power);
    return store_double(negative ? -magnitude : magnitude, where);
}

// Fault 13 unless a "%" or "&" mark fits a number with these properties; the
// value range a "%" accepts depends on how the number was written.
void check_mark(char mark, bool whole, std::int64_t low_for_percent, std::int64_t high_for_percent,
                double value, const Here& where) {
    std::int64_t low = 0;
    std::int64_t high = 0;
    if (mark == '%') {
        low = low_for_percent;
        high = high_for_percent;
    } else if (mark == '&') {
        low = std::numeric_limits<std::int32_t>::min();
        high = std::numeric_limits<std::int32_t>::max();
    } else {
        return;  // "#", "!" or no mark: nothing to check
    }
    if (!whole || value < static_cast<double>(low) || value > static_cast<double>(high)) {
        raise_fault(FaultNumber::TypeMismatch, where);
    }
}

// "&H" hexadecimal, "&O" octal, or "&" octal from the next character on; the
// reader stands on the "&". No blank is passed from here on.
double read_hex_or_octal(Reader& reader, const Here& where) {
    reader.advance();
    int base = 8;
    if (const char letter = fold(reader.peek()); letter == 'h') {
        base = 16;
        reader.advance();
    } else if (letter == 'o') {
        reader.advance();
    }
    const bool negative = reader.take_sign();

    // Digits beyond 32 bits are not an error: the number ends at the digit
    // that would overflow and keeps the value of the digits before it.
    std::uint32_t magnitude = 0;
    bool any_digit = false;
    for (int digit = digit_value(reader.peek(), base); digit >= 0; digit = digit_value(reader.peek(), base)) {
        const std::uint64_t next =
            std::uint64_t{magnitude} * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
        if (next > std::numeric_limits<std::uint32_t>::max()) break;
        magnitude = static_cast<std::uint32_t>(next);
        any_digit = true;
        reader.advance();
    }
    const std::uint32_t bits = negative ? static_cast<std::uint32_t>(0u - magnitude) : magnitude;

    // The marks qualify the digits' value with its sign, not the reading of
    // the bits: "&HFFFF%" passes although it reads as -1.
    const char mark = reader.peek();
    const auto digits_value =
        static_cast<double>(negative ? -std::int64_t{magnitude} : std::int64_t{magnitude});
    check_mark(mark, any_digit, -32768, 65535, digits_value, where);

    // A value with an empty upper half reads as a signed 16-bit number,
    // unless the "&" mark asks for the 32-bit reading.
    if (mark != '&' && (bits >> 16) == 0) return static_cast<std::int16_t>(bits);
    return static_cast<std::int32_t>(bits);
}

double read_decimal(Reader& reader, const Here& where) {
    reader.pass(decimal_blanks);
    const bool negative = reader.take_sign();

    std::uint64_t digits = 0;
    int digits_kept = 0;
    std::int64_t power = 0;  // places the point; the exponent is added later
    bool any_digit = false;
    bool has_point = false;
    for (;;) {
        reader.pass(decimal_blanks);
        const char c = reader.peek();
        if (is_decimal_digit(c)) {
            const int digit = c - '0';
            if (digits_kept == 0 && digit == 0) {
                if (has_point) --power;  // a leading zero only counts for the point
            } else if (digits_kept < significant_digits) {
                digits = digits * 10 + static_cast<unsigned>(digit);
                ++digits_kept;
                if (has_point) --power;
            } else if (!has_point) {
                ++power;  // dropped, not rounded, but still a place before the point
            }
            any_digit = true;
        } else if (c == '.' && !has_point) {
            has_point = true;
        } else {
            break;
        }
        reader.advance();
    }

    // E or D always starts the exponent, even with no digit after it.
    bool has_exponent = false;
    if (const char letter = fold(reader.peek()); letter == 'e' || letter == 'd') {
        has_exponent = true;
        reader.advance();
        reader.pass(decimal_blanks);
        const bool exponent_negative = reader.take_sign();
        int exponent = 0;
        for (;;) {
            reader.pass(decimal_blanks);
            const char c = reader.peek();
            if (!is_decimal_digit(c)) break;
            exponent = std::min(exponent * 10 + (c - '0'), exponent_cap);
            reader.advance();
        }
        power += exponent_negative ? -exponent : exponent;
    }

    const double value = decimal_value(negative, digits, power, where);
    check_mark(reader.peek(), any_digit && !has_point && !has_exponent, -32768, 32767, value, where);
    return value;
}

}  // namespace

double parse_number(std::string_view text, const Here& where) {
    Reader reader{text};
    reader.pass(leading_blanks);
    return reader.peek() == '&' ? read_hex_or_octal(reader, where) : read_decimal(reader, where);
}

}  // namespace talwern
