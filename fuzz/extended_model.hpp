// fuzz/extended_model.hpp
//
// The number services of the program with one choice of Extended. The
// differential target links two copies, compiled from the same sources:
// namespace x87_model with the x87's long double, and namespace soft_model
// with the software type (its program code in a namespace of its own, so
// that both fit in one binary). Include it with EXTENDED_MODEL defined to
// the namespace wanted.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "extended_outcome.hpp"

namespace EXTENDED_MODEL {

// parse_number's double, or its fault.
extended_fuzz::Outcome<double> parse(std::string_view text);

// format_using's characters, or its fault.
extended_fuzz::Outcome<std::string> format(std::string_view mask,
                                           const std::vector<std::variant<double, std::int16_t>>& items);

// The values a stepped loop passes through, at most `most` of them, and
// the fault that ended it, if any.
extended_fuzz::Outcome<std::vector<double>> stepped_passes(double start, double limit, double step,
                                                           std::size_t most);

}  // namespace EXTENDED_MODEL
