// src/services/numbers/numeric.hpp
//
// Every value the program keeps is a double or a 16-bit integer, but the
// arithmetic between two stores runs in the 80-bit extended format, as the
// PC's floating-point unit did. Rounding happens once, at the store, and
// that is where overflow is caught: an orbit that escapes faults at the
// iterate that no longer fits, not earlier.
//
// Each helper takes the caller's source location, so that a fault reports
// the statement of the program that stored the value, not this file.
//
// The stores a sweep makes for every iterate are inline: a rounding store
// and a test of the result, with the fault out of line.
#pragma once
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>
#include <utility>

#include "services/faults/fault.hpp"
#include "services/numbers/extended.hpp"

namespace talwern {

static_assert(std::numeric_limits<double>::is_iec559 && std::numeric_limits<float>::is_iec559,
              "TALWERN needs IEEE doubles and singles");

// Rounds once to double; fault 6 past the double range or for a NaN.
[[nodiscard]] inline double store_double(Extended value, const Here& where = Here::current()) {
    const double stored = static_cast<double>(value);
    if (!std::isfinite(stored)) [[unlikely]]
        raise_fault(FaultNumber::Overflow, where);
    return stored;
}

// Rounds once to single, as a world coordinate handed to a drawing
// operation; fault 6 past the single range.
[[nodiscard]] inline float to_single(Extended value, const Here& where = Here::current()) {
    const float handed = static_cast<float>(value);
    if (!std::isfinite(handed)) [[unlikely]]
        raise_fault(FaultNumber::Overflow, where);
    return handed;
}

// Nearest, ties to even; fault 6 outside -32768 ... 32767.
[[nodiscard]] std::int16_t to_int16(double value, const Here& where = Here::current());

// Nearest, ties to even, when the result fits the signed 32-bit range;
// nothing otherwise. A value past the 64-bit range, or a NaN, rounds to the
// x87's integer indefinite, INT64_MIN, which lies outside too.
[[nodiscard]] constexpr bool fits_int32(long long value) {
    return value >= std::numeric_limits<std::int32_t>::min() &&
           value <= std::numeric_limits<std::int32_t>::max();
}
[[nodiscard]] inline std::optional<std::int32_t> round_to_int32(Extended value) {
    const long long rounded = round_to_integer(value);
    if (!fits_int32(rounded)) [[unlikely]]
        return std::nullopt;
    return static_cast<std::int32_t>(rounded);
}

// Nearest, ties to even; fault 6 outside the signed 32-bit range or for a NaN.
[[nodiscard]] inline std::int32_t to_int32(Extended value, const Here& where = Here::current()) {
    const std::optional<std::int32_t> rounded = round_to_int32(value);
    if (!rounded) [[unlikely]]
        raise_fault(FaultNumber::Overflow, where);
    return *rounded;
}

// a / b in extended precision: 0 / 0 is an invalid operation (fault 6), any
// other division by zero is fault 11.
[[nodiscard]] Extended divide(Extended dividend, Extended divisor, const Here& where = Here::current());

// The one loop form of ticks, labels and sweeps. Start, limit and step are
// taken once; a negative step runs while the variable is at or above the
// limit, any other step while it is at or below it; the variable advances
// by repeated addition, each sum stored as a double.
//
// A step of less than half the variable's last place leaves the stored sum
// where it was, and the loop repeats that pass for ever. The sweep does so
// (bounds a few doubles apart make such a step), and a key stops it there
// as anywhere. The ticks and the labels read no key, so nothing would stop
// them: their loops end there instead, as if the limit had been passed.
enum class NoProgress : bool { EndsTheLoop, RepeatsThePass };

// SteppedValues walks the values; stepped_loop runs a body for each. The
// sweep's workers walk the same values ahead of the sweep with the first,
// so the two cannot come apart.
class SteppedValues {
public:
    SteppedValues(double start, double limit, double step, NoProgress no_progress = NoProgress::EndsTheLoop)
        : limit_(limit),
          step_(step),
          descending_(step < 0),
          repeats_(no_progress == NoProgress::RepeatsThePass),
          value_(start),
          passes_(reaches(start)) {}

    // Whether a pass runs with value().
    [[nodiscard]] bool passes() const { return passes_; }
    [[nodiscard]] double value() const { return value_; }
    // The next value before it is stored: the loop stores it to double,
    // where a sum past the double range faults.
    [[nodiscard]] Extended next_sum() const { return static_cast<Extended>(value_) + step_; }
    // Moves on to the stored sum.
    void move_to(double next) {
        passes_ = (repeats_ || next != value_) && reaches(next);
        value_ = next;
    }

private:
    [[nodiscard]] bool reaches(double v) const { return descending_ ? v >= limit_ : v <= limit_; }

    double limit_;
    double step_;
    bool descending_;
    bool repeats_;
    double value_;
    bool passes_;
};

// A body that returns bool leaves the loop early by returning false.
template <class Body>
void stepped_loop(double start, double limit, double step, Body&& body, NoProgress no_progress,
                  const Here& where = Here::current()) {
    for (SteppedValues values(start, limit, step, no_progress); values.passes();) {
        if constexpr (std::is_same_v<decltype(body(values.value())), bool>) {
            if (!body(values.value())) return;
        } else {
            body(values.value());
        }
        values.move_to(store_double(values.next_sum(), where));
    }
}

// The loop of the ticks and the labels, which ends where a step no longer moves.
template <class Body>
void stepped_loop(double start, double limit, double step, Body&& body, const Here& where = Here::current()) {
    stepped_loop(start, limit, step, std::forward<Body>(body), NoProgress::EndsTheLoop, where);
}

}  // namespace talwern
