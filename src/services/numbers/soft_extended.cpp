#include "services/numbers/soft_extended.hpp"

#include <algorithm>

namespace talwern {

SoftExtended SoftExtended::zero(std::uint32_t negative) {
    SoftExtended result;
    result.negative_ = negative;
    return result;
}

SoftExtended SoftExtended::special(std::uint32_t negative, std::uint64_t significand) {
    SoftExtended result;
    result.negative_ = negative;
    result.significand_ = significand;
    result.exponent_ = special_exponent;
    return result;
}

namespace {

// A NaN operand comes out quiet; the x87 gives the one with the larger
// significand when both are NaNs. The program never makes one: it faults at
// the operation that would.
SoftExtended quiet(SoftExtended nan, std::uint64_t significand) {
    return SoftExtended::from_parts({significand | SoftExtended::indefinite, 0x7FFF, nan.is_negative()});
}

}  // namespace

SoftExtended SoftExtended::finish(std::uint32_t negative, std::int32_t exponent, Wide wide) {
    if (wide == 0) return zero(negative);
    if (exponent >= min_exponent) {
        const auto high = static_cast<std::uint64_t>(wide >> 64);
        const std::uint64_t sum = high + round_up(high, static_cast<std::uint64_t>(wide));
        const std::uint64_t carry = sum == 0 ? 1 : 0;
        exponent += static_cast<std::int32_t>(carry);
        if (exponent > max_exponent) return special(negative, top_bit);
        SoftExtended result;
        result.significand_ = sum | (carry << 63);
        result.exponent_ = exponent;
        result.negative_ = negative;
        return result;
    }
    // A denormal counts in units of 2^least_exponent, the last place of the
    // least normal exponent. Far enough below, less than half a unit is left.
    const std::int64_t shift = std::int64_t{64} + (min_exponent - exponent);
    if (shift > 128) return zero(negative);
    const auto kept = shift == 128 ? std::uint64_t{0} : static_cast<std::uint64_t>(wide >> shift);
    const Wide rest = shift == 128 ? wide : wide << (128 - shift);
    const std::uint64_t below =
        static_cast<std::uint64_t>(rest >> 64) | (static_cast<std::uint64_t>(rest) != 0 ? 1 : 0);
    const std::uint64_t units = kept + round_up(kept, below);
    if (units == 0) return zero(negative);
    const int leading = std::countl_zero(units);
    SoftExtended result;
    result.significand_ = units << leading;
    result.exponent_ = min_exponent - leading;
    result.negative_ = negative;
    return result;
}

bool SoftExtended::nan_operand(SoftExtended a, SoftExtended b, SoftExtended& result) {
    if (a.is_nan()) {
        result = quiet(a, b.is_nan() && b.significand_ > a.significand_ ? b.significand_ : a.significand_);
        return true;
    }
    if (b.is_nan()) {
        result = quiet(b, b.significand_);
        return true;
    }
    return false;
}

bool SoftExtended::special_sum(SoftExtended a, SoftExtended b, SoftExtended& result) {
    if (nan_operand(a, b, result)) return true;
    const bool a_infinite = a.exponent_ == special_exponent;
    const bool b_infinite = b.exponent_ == special_exponent;
    if (a_infinite && b_infinite && a.negative_ != b.negative_) {
        result = special(1, indefinite);
        return true;
    }
    if (a_infinite || b_infinite) {
        result = a_infinite ? a : b;
        return true;
    }
    return false;
}

SoftExtended SoftExtended::add_generally(SoftExtended a, SoftExtended b) {
    SoftExtended result;
    if (special_sum(a, b, result)) return result;
    const bool swap =
        b.exponent_ > a.exponent_ || (b.exponent_ == a.exponent_ && b.significand_ > a.significand_);
    const SoftExtended large = swap ? b : a;
    const SoftExtended small = swap ? a : b;
    // Zeros: -0 only from two of them.
    if (small.significand_ == 0) return large.significand_ == 0 ? zero(a.negative_ & b.negative_) : large;

    // The smaller significand below the larger one's in a window of 128
    // bits: what falls out of it at the bottom only counts as a sticky bit,
    // which stays far below the bit that rounding looks at.
    const auto distance = static_cast<std::uint32_t>(large.exponent_ - small.exponent_);
    const std::uint32_t shift = distance < 127 ? distance : 127;
    const Wide lost = (Wide{small.significand_} << 64) & ((Wide{1} << shift) - 1);
    const Wide aligned_small = ((Wide{small.significand_} << 64) >> shift) | (lost != 0 ? 1 : 0);
    const Wide aligned_large = Wide{large.significand_} << 64;
    std::int32_t exponent = large.exponent_;
    Wide sum;
    if (large.negative_ == small.negative_) {
        sum = aligned_large + aligned_small;
        if (sum < aligned_large) {  // a carry out of the window
            sum = (sum >> 1) | (sum & 1) | (Wide{1} << 127);
            ++exponent;
        }
    } else {
        sum = aligned_large - aligned_small;
        // An exact cancellation is +0 when rounding to nearest.
        if (sum == 0) return zero(0);
        const int leading = leading_zeros(sum);
        sum <<= leading;
        exponent -= leading;
    }
    return finish(large.negative_, exponent, sum);
}

double SoftExtended::square_add_generally(double x, double c) {
    return static_cast<double>(SoftExtended(x) * x + c);
}

SoftExtended SoftExtended::multiply_slowly(SoftExtended a, SoftExtended b) {
    const std::uint32_t negative = a.negative_ ^ b.negative_;
    if (SoftExtended result; nan_operand(a, b, result)) return result;
    const bool a_infinite = a.exponent_ == special_exponent;
    const bool b_infinite = b.exponent_ == special_exponent;
    if (a_infinite || b_infinite) {
        // Infinity times zero is an invalid operation.
        if (a.significand_ == 0 || b.significand_ == 0) return special(1, indefinite);
        return special(negative, top_bit);
    }
    if (a.significand_ == 0 || b.significand_ == 0) return zero(negative);
    const Wide product = Wide{a.significand_} * b.significand_;
    const auto top = static_cast<std::int32_t>(product >> 127);
    return finish(negative, a.exponent_ + b.exponent_ + top, product << (1 - top));
}

SoftExtended SoftExtended::divide(SoftExtended a, SoftExtended b) {
    const std::uint32_t negative = a.negative_ ^ b.negative_;
    if (SoftExtended result; nan_operand(a, b, result)) return result;
    const bool a_infinite = a.exponent_ == special_exponent;
    const bool b_infinite = b.exponent_ == special_exponent;
    if (a_infinite) return b_infinite ? special(1, indefinite) : special(negative, top_bit);
    if (b_infinite) return zero(negative);
    if (b.significand_ == 0) return a.significand_ == 0 ? special(1, indefinite) : special(negative, top_bit);
    if (a.significand_ == 0) return zero(negative);

    // floor(a × 2^127 / b) in two steps of long division, and whether a
    // remainder is left: a / b lies between 1/2 and 2, so the quotient has
    // its top bit at bit 127 or 126.
    const Wide numerator = Wide{a.significand_} << 63;
    const Wide high = numerator / b.significand_;
    const Wide remainder = numerator % b.significand_;
    const Wide low = (remainder << 64) / b.significand_;
    const bool inexact = (remainder << 64) % b.significand_ != 0;
    Wide quotient = (high << 64) | low;
    const int leading = static_cast<int>(1 - (quotient >> 127));
    quotient = (quotient << leading) | (inexact ? 1 : 0);
    return finish(negative, a.exponent_ - b.exponent_ - leading, quotient);
}

SoftExtended SoftExtended::from_unusual_binary(std::uint32_t negative, bool zero_or_subnormal,
                                               std::uint64_t fraction, std::int32_t least_normal) {
    if (zero_or_subnormal) {
        if (fraction == 0) return zero(negative);
        const int leading = std::countl_zero(fraction);
        SoftExtended result;
        result.negative_ = negative;
        result.significand_ = fraction << leading;
        result.exponent_ = least_normal - leading;
        return result;
    }
    return special(negative, fraction == 0 ? top_bit : (indefinite | fraction));
}

std::uint64_t SoftExtended::unusual_binary_bits(SoftExtended value, int fraction_bits, int bias) {
    const int dropped = 63 - fraction_bits;
    const std::uint64_t infinity = std::uint64_t(2 * bias + 1) << fraction_bits;
    if (value.significand_ == 0) return 0;
    if (value.exponent_ == special_exponent) {
        if (value.significand_ == top_bit) return infinity;
        // A NaN keeps the top of its fraction and comes out quiet.
        const std::uint64_t quiet_bit = std::uint64_t{1} << (fraction_bits - 1);
        return infinity | quiet_bit | ((value.significand_ & ~top_bit) >> dropped);
    }
    if (value.exponent_ >= bias) return infinity;
    // Below the least normal exponent: a subnormal in units of the format's
    // least place, or a zero of the value's sign. A carry into the leading
    // place makes the least normal number.
    const std::int64_t shift = std::int64_t{64 - bias - fraction_bits} - value.exponent_;
    if (shift > 64) return 0;
    const std::uint64_t kept = shift == 64 ? 0 : value.significand_ >> shift;
    const std::uint64_t below = shift == 64 ? value.significand_ : value.significand_ << (64 - shift);
    return kept + round_up(kept, below);
}

SoftExtended::Parts SoftExtended::parts() const {
    if (significand_ == 0) return {0, 0, negative_ != 0};
    if (exponent_ == special_exponent) return {significand_, 0x7FFF, negative_ != 0};
    if (exponent_ < min_exponent) return {significand_ >> (min_exponent - exponent_), 0, negative_ != 0};
    return {significand_, static_cast<std::uint16_t>(exponent_ + max_exponent), negative_ != 0};
}

SoftExtended SoftExtended::from_parts(Parts parts) {
    SoftExtended result;
    result.negative_ = parts.negative ? 1 : 0;
    if (parts.significand == 0) return result;  // a zero, or an unnormal zero the x87 refuses
    if (parts.biased_exponent == 0x7FFF) {
        result.significand_ = parts.significand | top_bit;
        result.exponent_ = special_exponent;
        return result;
    }
    // Denormals (and the x87's pseudo-denormals) have the least exponent.
    const int leading = std::countl_zero(parts.significand);
    result.significand_ = parts.significand << leading;
    result.exponent_ = std::max<std::int32_t>(parts.biased_exponent, 1) - max_exponent - leading;
    return result;
}

}  // namespace talwern
