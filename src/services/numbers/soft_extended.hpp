// src/services/numbers/soft_extended.hpp
//
// The 80-bit extended format in software, for processors whose long double
// is something else: a 64-bit significand, the x87's 15-bit exponent range
// with its denormals, and every operation rounded to nearest with ties to
// even, so that each result is the one the x87 gives, bit for bit. Values
// convert to double and single with one rounding, as an x87 store does.
//
// A value is sign, significand and exponent, value = significand ×
// 2^(exponent − 63), with the significand's top bit set. A denormal of the
// format is kept normalised too, its exponent below the format's least;
// only the rounding of a result into that range knows where its last place
// lies. Zero has a significand of 0 and an exponent far below every other
// value's, infinity and NaN one far above, so that the common operations
// need no test for them: a result whose exponent leaves the format's normal
// range goes out of line, where every rare case is handled.
//
// The operations are forced inline and round without branches: an orbit's
// iterate is a short chain of them, and a mispredicted branch there costs
// as much as the rest of the chain. The one branch on the values, which
// operand of a sum is larger, repeats with the period of an orbit and is
// predicted where the diagram is periodic; choosing through masks instead
// measured slower over a whole sweep, as it puts the comparison on the
// chain.
#pragma once
#include <bit>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__GNUC__) || defined(__clang__)
#define TALWERN_ALWAYS_INLINE [[gnu::always_inline]] inline
#define TALWERN_NOINLINE [[gnu::noinline]]
#else
#define TALWERN_ALWAYS_INLINE inline
#define TALWERN_NOINLINE
#endif

namespace talwern {

class SoftExtended {
public:
    __extension__ typedef unsigned __int128 Wide;

    // The format's exponents: normal values from 2^-16382 to just below
    // 2^16384, denormals down to 2^-16445.
    static constexpr std::int32_t max_exponent = 16383;
    static constexpr std::int32_t min_exponent = -16382;
    static constexpr std::int32_t least_exponent = min_exponent - 63;
    // Zero's and the specials' exponents: any sum or difference of two
    // exponents with one of these in it stays outside the normal range.
    static constexpr std::int32_t zero_exponent = -(1 << 18);
    static constexpr std::int32_t special_exponent = 1 << 20;
    static constexpr std::uint64_t top_bit = std::uint64_t{1} << 63;
    // The NaN an invalid operation gives: the x87's "indefinite".
    static constexpr std::uint64_t indefinite = top_bit | (top_bit >> 1);

    constexpr SoftExtended() = default;

    // Every integer of up to 64 bits is exact.
    template <std::integral Integer>
    constexpr SoftExtended(Integer value) {  // NOLINT(google-explicit-constructor): widening is exact
        bool negative = false;
        if constexpr (std::is_signed_v<Integer>) negative = value < 0;
        // The magnitude of the most negative value is its own unsigned form.
        const std::uint64_t magnitude = negative ? std::uint64_t{0} - static_cast<std::uint64_t>(value)
                                                 : static_cast<std::uint64_t>(value);
        *this = from_integer(negative, magnitude);
    }

    // Doubles and singles are exact too.
    TALWERN_ALWAYS_INLINE SoftExtended(double value) {  // NOLINT(google-explicit-constructor)
        std::uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        negative_ = static_cast<std::uint32_t>(bits >> 63);
        const auto biased = static_cast<std::int32_t>((bits >> 52) & 0x7FF);
        const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
        if (static_cast<std::uint32_t>(biased - 1) < 0x7FE) [[likely]] {
            significand_ = (fraction << 11) | top_bit;
            exponent_ = biased - 1023;
        } else {
            *this = from_unusual_binary(negative_, biased == 0, fraction << 11, -1022);
        }
    }
    TALWERN_ALWAYS_INLINE SoftExtended(float value) {  // NOLINT(google-explicit-constructor)
        std::uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        negative_ = bits >> 31;
        const auto biased = static_cast<std::int32_t>((bits >> 23) & 0xFF);
        const std::uint64_t fraction = bits & ((std::uint32_t{1} << 23) - 1);
        if (static_cast<std::uint32_t>(biased - 1) < 0xFE) [[likely]] {
            significand_ = (fraction << 40) | top_bit;
            exponent_ = biased - 127;
        } else {
            *this = from_unusual_binary(negative_, biased == 0, fraction << 40, -126);
        }
    }

    // Rounded once, to nearest with ties to even; past the format's range
    // an infinity, below it a subnormal or a zero of the value's sign.
    TALWERN_ALWAYS_INLINE explicit operator double() const {
        return to_binary<double, std::uint64_t, 52, 1023>();
    }
    TALWERN_ALWAYS_INLINE explicit operator float() const {
        return to_binary<float, std::uint32_t, 23, 127>();
    }

    // Toward zero, as C++ converts; the value must fit (one that does not
    // gives 0).
    explicit operator std::uint64_t() const {
        if (exponent_ < 0 || exponent_ > 63) return 0;
        return significand_ >> (63 - exponent_);
    }

    TALWERN_ALWAYS_INLINE friend SoftExtended operator-(SoftExtended value) {
        value.negative_ ^= 1;
        return value;
    }

    TALWERN_ALWAYS_INLINE friend SoftExtended operator*(SoftExtended a, SoftExtended b) {
        const std::uint32_t negative = a.negative_ ^ b.negative_;
        const Wide product = Wide{a.significand_} * b.significand_;
        const auto high = static_cast<std::uint64_t>(product >> 64);
        const auto low = static_cast<std::uint64_t>(product);
        // Two normalised significands make a product whose top bit is bit
        // 127 or bit 126; in the second case it moves up by one.
        const std::uint64_t top = high >> 63;
        const std::uint64_t up = top ^ 1;
        const std::uint64_t kept = (high << up) | ((low >> 63) & up);
        const std::uint64_t below = low << up;
        const std::int32_t exponent = a.exponent_ + b.exponent_ + static_cast<std::int32_t>(top);
        if (!in_fast_range(exponent)) [[unlikely]]
            return multiply_slowly(a, b);
        return rounded(negative, exponent, kept, below);
    }

    TALWERN_ALWAYS_INLINE friend SoftExtended operator+(SoftExtended a, SoftExtended b) {
        // The larger magnitude first: exponent, then significand, as one
        // key. A zero's exponent puts it last, a NaN's or infinity's first.
        const Wide key_a =
            (Wide{static_cast<std::uint32_t>(a.exponent_ - zero_exponent)} << 64) | a.significand_;
        const Wide key_b =
            (Wide{static_cast<std::uint32_t>(b.exponent_ - zero_exponent)} << 64) | b.significand_;
        const bool swap = key_b > key_a;
        const SoftExtended large = swap ? b : a;
        const SoftExtended small = swap ? a : b;
        const auto distance = static_cast<std::uint32_t>(large.exponent_ - small.exponent_);
        // Beyond 63 places the smaller one only rounds (or is a zero).
        if (distance > 63) [[unlikely]]
            return add_generally(a, b);

        // Both significands in a window of 128 bits, the larger one's from
        // bit 126 down, so that a carry has room and nothing of the smaller
        // one falls out at the bottom. Opposite signs subtract: the smaller
        // one's two's complement is added.
        const std::uint64_t small_high = (small.significand_ >> 1) >> distance;
        const std::uint64_t small_low = small.significand_ << (63 - distance);
        const std::uint64_t opposite = (a.negative_ ^ b.negative_) & 1;
        const std::uint64_t flip = std::uint64_t{0} - opposite;
        const Wide aligned_small = (Wide{small_high ^ flip} << 64) | (small_low ^ flip);
        const Wide sum = (Wide{large.significand_} << 63) + aligned_small + opposite;

        auto high = static_cast<std::uint64_t>(sum >> 64);
        auto low = static_cast<std::uint64_t>(sum);
        if (high == 0) [[unlikely]]
            return add_generally(a, b);
        const int leading = std::countl_zero(high);
        high = (high << leading) | ((low >> 1) >> (63 - leading));
        low <<= leading;
        const std::int32_t exponent = large.exponent_ + 1 - leading;
        if (!in_fast_range(exponent)) [[unlikely]]
            return add_generally(a, b);
        return rounded(large.negative_, exponent, high, low);
    }

    TALWERN_ALWAYS_INLINE friend SoftExtended operator-(SoftExtended a, SoftExtended b) { return a + -b; }

    // static_cast<double>(SoftExtended(x) * x + c), an orbit's iterate: the
    // square rounded as the product rounds it and the sum as the sum does,
    // but the square made straight from the bits of x, whose sign and
    // range it knows, and handed to the sum as it is. An x that is zero,
    // a denormal or no number takes the operators themselves.
    TALWERN_ALWAYS_INLINE static double square_add(double x, double c) {
        std::uint64_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        const auto biased = static_cast<std::int32_t>((bits >> 52) & 0x7FF);
        if (static_cast<std::uint32_t>(biased - 1) >= 0x7FE) [[unlikely]]
            return square_add_generally(x, c);
        const std::uint64_t significand = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
        // From 2^104 up to below 2^106: its top bit moves to bit 127.
        const Wide square = Wide{significand} * significand;
        const auto top = static_cast<std::uint32_t>(square >> 105);
        const Wide normal = square << (23 - top);
        const SoftExtended product =
            rounded(0, 2 * (biased - 1023) + static_cast<std::int32_t>(top),
                    static_cast<std::uint64_t>(normal >> 64), static_cast<std::uint64_t>(normal));
        return static_cast<double>(product + SoftExtended(c));
    }

    friend SoftExtended operator/(SoftExtended a, SoftExtended b) { return divide(a, b); }

    SoftExtended& operator+=(SoftExtended other) { return *this = *this + other; }
    SoftExtended& operator-=(SoftExtended other) { return *this = *this - other; }
    SoftExtended& operator*=(SoftExtended other) { return *this = *this * other; }
    SoftExtended& operator/=(SoftExtended other) { return *this = *this / other; }

    // Ordered as numbers: -0 equals +0, and a NaN is unordered.
    friend bool operator==(SoftExtended a, SoftExtended b) {
        if (a.is_nan() || b.is_nan()) return false;
        if ((a.significand_ | b.significand_) == 0) return true;
        return a.negative_ == b.negative_ && a.exponent_ == b.exponent_ && a.significand_ == b.significand_;
    }
    friend bool operator<(SoftExtended a, SoftExtended b) {
        if (a.is_nan() || b.is_nan() || (a.significand_ | b.significand_) == 0) return false;
        if (a.negative_ != b.negative_) return a.negative_ != 0;
        const bool smaller =
            a.exponent_ != b.exponent_ ? a.exponent_ < b.exponent_ : a.significand_ < b.significand_;
        const bool larger =
            a.exponent_ != b.exponent_ ? a.exponent_ > b.exponent_ : a.significand_ > b.significand_;
        return a.negative_ != 0 ? larger : smaller;
    }
    friend bool operator>(SoftExtended a, SoftExtended b) { return b < a; }
    friend bool operator<=(SoftExtended a, SoftExtended b) { return a < b || a == b; }
    friend bool operator>=(SoftExtended a, SoftExtended b) { return b < a || a == b; }

    // |value|.
    friend SoftExtended magnitude_of(SoftExtended value) {
        value.negative_ = 0;
        return value;
    }
    // value × 2^power, rounded where the result is a denormal; an infinity
    // past the range.
    friend SoftExtended times_power_of_two(SoftExtended value, int power) {
        if (value.significand_ == 0 || value.exponent_ >= special_exponent) return value;
        // Far enough either way, the result is an infinity or rounds to 0.
        constexpr std::int32_t lowest = 2 * least_exponent;
        constexpr std::int32_t highest = 2 * max_exponent;
        const std::int64_t exponent = std::int64_t{value.exponent_} + power;
        const std::int32_t clamped = exponent < lowest    ? lowest
                                     : exponent > highest ? highest
                                                          : static_cast<std::int32_t>(exponent);
        return finish(value.negative_, clamped, Wide{value.significand_} << 64);
    }
    // The e of 2^(e-1) <= |value| < 2^e; 0 for a zero.
    friend int binary_exponent(SoftExtended value) {
        return value.significand_ == 0 ? 0 : static_cast<int>(value.exponent_) + 1;
    }
    // Nearest, ties to even, as the x87's fistp: the integer indefinite,
    // INT64_MIN, for a NaN, an infinity or a value past the 64-bit range.
    friend std::int64_t round_to_integer(SoftExtended value) {
        constexpr std::int64_t indefinite_integer = INT64_MIN;
        if (value.exponent_ >= 63) return indefinite_integer;
        if (value.exponent_ < -1) return 0;  // below one half, zero included
        std::uint64_t whole = 0;
        std::uint64_t rest = value.significand_;  // the fraction, from its top bit down
        if (value.exponent_ >= 0) {
            const auto fraction_bits = static_cast<std::uint32_t>(63 - value.exponent_);
            whole = value.significand_ >> fraction_bits;
            rest = value.significand_ << (64 - fraction_bits);
        }
        whole += round_up(whole, rest);
        // A magnitude of 2^63 fits only as the negative number, which is the
        // indefinite value anyway.
        return static_cast<std::int64_t>(value.negative_ != 0 ? std::uint64_t{0} - whole : whole);
    }

    [[nodiscard]] bool is_nan() const { return exponent_ == special_exponent && significand_ != top_bit; }
    [[nodiscard]] bool is_negative() const { return negative_ != 0; }

    // The parts, for tests: significand, exponent as the x87 keeps it
    // (biased, 0 for zero and the denormals), sign.
    struct Parts {
        std::uint64_t significand;
        std::uint16_t biased_exponent;
        bool negative;
    };
    [[nodiscard]] Parts parts() const;
    [[nodiscard]] static SoftExtended from_parts(Parts parts);

private:
    static constexpr SoftExtended from_integer(bool negative, std::uint64_t magnitude) {
        SoftExtended result;
        result.negative_ = negative ? 1 : 0;
        if (magnitude == 0) return result;
        const int leading = std::countl_zero(magnitude);
        result.significand_ = magnitude << leading;
        result.exponent_ = 63 - leading;
        return result;
    }

    // A double's or single's zero, subnormal, infinity or NaN; the fraction
    // already stands at the top of 64 bits, below the leading bit's place.
    // Static, as every out-of-line part: a value whose address is taken
    // cannot live in registers.
    TALWERN_NOINLINE static SoftExtended from_unusual_binary(std::uint32_t negative, bool zero_or_subnormal,
                                                             std::uint64_t fraction,
                                                             std::int32_t least_normal);

    static constexpr bool in_fast_range(std::int32_t exponent) {
        // One below the greatest exponent, so that a carry of the rounding
        // cannot leave the range unseen.
        return static_cast<std::uint32_t>(exponent - min_exponent) <
               static_cast<std::uint32_t>(max_exponent - min_exponent);
    }

    // Whether to add one to `kept`, given the bits below it from the top:
    // the first decides unless it is a tie, which goes to even.
    TALWERN_ALWAYS_INLINE static std::uint64_t round_up(std::uint64_t kept, std::uint64_t below) {
        const std::uint64_t half = below >> 63;
        const std::uint64_t more = (below << 1) != 0 ? 1 : 0;
        return half & (more | kept);
    }

    // A significand rounded to 64 bits from the bits kept, whose top bit is
    // set, and those below them; the exponent lies in the fast range, and a
    // carry moves it up by one at most.
    TALWERN_ALWAYS_INLINE static SoftExtended rounded(std::uint32_t negative, std::int32_t exponent,
                                                      std::uint64_t kept, std::uint64_t below) {
        const std::uint64_t sum = kept + round_up(kept, below);
        // Only all ones can carry, and then the sum is 0: the significand
        // becomes the top bit alone and the exponent grows by one.
        const std::uint64_t carry = sum == 0 ? 1 : 0;
        SoftExtended result;
        result.significand_ = sum | (carry << 63);
        result.exponent_ = exponent + static_cast<std::int32_t>(carry);
        result.negative_ = negative;
        return result;
    }

    static constexpr int leading_zeros(Wide value) {
        const auto high = static_cast<std::uint64_t>(value >> 64);
        return high != 0 ? std::countl_zero(high) : 64 + std::countl_zero(static_cast<std::uint64_t>(value));
    }

    // The rounding of a result, normalised in 128 bits or zero, whatever
    // its exponent: a denormal rounds at its own last place, and a
    // magnitude that rounds past the greatest finite value is an infinity.
    TALWERN_NOINLINE static SoftExtended finish(std::uint32_t negative, std::int32_t exponent, Wide wide);
    TALWERN_NOINLINE static SoftExtended multiply_slowly(SoftExtended a, SoftExtended b);
    // a + b in every case, the rare ones among them: a NaN or an infinity,
    // a zero, exponents more than 63 places apart, a cancellation, a result
    // past the range or among the denormals.
    TALWERN_NOINLINE static SoftExtended add_generally(SoftExtended a, SoftExtended b);
    TALWERN_NOINLINE static double square_add_generally(double x, double c);
    // The quiet NaN of an operation with a NaN operand (the larger payload
    // of two), or nothing when neither is one: every operation begins so.
    static bool nan_operand(SoftExtended a, SoftExtended b, SoftExtended& result);
    // The result of a sum with a NaN or infinity in it, or nothing when
    // there is none.
    static bool special_sum(SoftExtended a, SoftExtended b, SoftExtended& result);
    static SoftExtended divide(SoftExtended a, SoftExtended b);
    static SoftExtended special(std::uint32_t negative, std::uint64_t significand);
    static SoftExtended zero(std::uint32_t negative);

    template <class Binary, class Bits, int fraction_bits, int bias>
    TALWERN_ALWAYS_INLINE Binary to_binary() const {
        constexpr int dropped = 63 - fraction_bits;
        Bits bits;
        if (static_cast<std::uint32_t>(exponent_ - (1 - bias)) < static_cast<std::uint32_t>(2 * bias))
            [[likely]] {
            const std::uint64_t kept = significand_ >> dropped;
            const std::uint64_t rest = significand_ << (64 - dropped);
            // The leading bit adds one to the biased exponent, and so does a
            // carry of the rounding into a new leading place: past the
            // greatest exponent that makes the bits of the infinity.
            const std::uint64_t sum = kept + round_up(kept, rest);
            bits = static_cast<Bits>((std::uint64_t(exponent_ + bias - 1) << fraction_bits) + sum);
        } else {
            bits = static_cast<Bits>(unusual_binary_bits(*this, fraction_bits, bias));
        }
        bits |= static_cast<Bits>(Bits{negative_} << (sizeof(Bits) * 8 - 1));
        Binary value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // The bits without the sign of a zero, subnormal, infinity or NaN, or
    // of a value past the binary format's range.
    TALWERN_NOINLINE static std::uint64_t unusual_binary_bits(SoftExtended value, int fraction_bits,
                                                              int bias);

    std::uint64_t significand_ = 0;
    std::int32_t exponent_ = zero_exponent;
    std::uint32_t negative_ = 0;
};

}  // namespace talwern
