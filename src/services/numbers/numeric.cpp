#include "services/numbers/numeric.hpp"

#include <cmath>

#include "services/faults/fault.hpp"

namespace talwern {

std::int16_t to_int16(double value, const Here& where) {
    // nearbyint follows the rounding mode, which the program never changes
    // from its default: to nearest, ties to even.
    const double rounded = std::nearbyint(value);
    if (!(rounded >= -32768.0 && rounded <= 32767.0)) raise_fault(FaultNumber::Overflow, where);
    return static_cast<std::int16_t>(rounded);
}

Extended divide(Extended dividend, Extended divisor, const Here& where) {
    if (divisor == 0) raise_fault(dividend == 0 ? FaultNumber::Overflow : FaultNumber::DivisionByZero, where);
    return dividend / divisor;
}

}  // namespace talwern
