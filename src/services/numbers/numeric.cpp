#include "services/numbers/numeric.hpp"

#include <cmath>

#include "services/ends/fault.hpp"

namespace talwern {

double store_double(Extended value, const Here& where) {
    const double stored = static_cast<double>(value);
    if (!std::isfinite(stored)) raise_fault(FaultNumber::Overflow, where);
    return stored;
}

float to_single(Extended value, const Here& where) {
    const float handed = static_cast<float>(value);
    if (!std::isfinite(handed)) raise_fault(FaultNumber::Overflow, where);
    return handed;
}

std::int16_t to_int16(double value, const Here& where) {
    // nearbyint follows the rounding mode, which the program never changes
    // from its default: to nearest, ties to even.
    const double rounded = std::nearbyint(value);
    if (!(rounded >= -32768.0 && rounded <= 32767.0)) raise_fault(FaultNumber::Overflow, where);
    return static_cast<std::int16_t>(rounded);
}

std::int32_t to_int32(Extended value, const Here& where) {
    const Extended rounded = std::nearbyint(value);
    if (!(rounded >= -2147483648.0L && rounded <= 2147483647.0L)) raise_fault(FaultNumber::Overflow, where);
    return static_cast<std::int32_t>(rounded);
}

Extended divide(Extended dividend, Extended divisor, const Here& where) {
    if (divisor == 0) raise_fault(dividend == 0 ? FaultNumber::Overflow : FaultNumber::DivisionByZero, where);
    return dividend / divisor;
}

}  // namespace talwern
