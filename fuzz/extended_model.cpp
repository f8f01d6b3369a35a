// fuzz/extended_model.cpp
//
// Compiled twice: see extended_model.hpp.
#include "extended_model.hpp"

#include <exception>

#include "services/faults/fault.hpp"
#include "services/numbers/numeric.hpp"
#include "services/numbers/parse_number.hpp"
#include "services/numbers/print_using.hpp"

namespace EXTENDED_MODEL {

namespace {

// Runs the action and turns a RunFault into its number; any other exception passes on to the
// caller. A fault skips the assignment, so value stays as Value{} and two models that fault alike
// compare equal.
template <class Value, class Action>
extended_fuzz::Outcome<Value> outcome_of(Action&& action) {
    extended_fuzz::Outcome<Value> outcome;
    try {
        outcome.value = action();
    } catch (const talwern::RunFault& fault) {
        outcome.fault = static_cast<std::uint8_t>(fault.number());
    }
    return outcome;
}

}  // namespace

extended_fuzz::Outcome<double> parse(std::string_view text) {
    return outcome_of<double>([&] { return talwern::parse_number(text); });
}

extended_fuzz::Outcome<std::string> format(std::string_view mask,
                                           const std::vector<std::variant<double, std::int16_t>>& items) {
    return outcome_of<std::string>([&] { return talwern::format_using(mask, items); });
}

extended_fuzz::Outcome<std::vector<double>> stepped_passes(double start, double limit, double step,
                                                           std::size_t most) {
    // Kept outside the action, so the values gathered before a fault outlive the unwinding.
    std::vector<double> passes;
    auto outcome = outcome_of<std::vector<double>>([&] {
        talwern::stepped_loop(start, limit, step, [&](double v) {
            passes.push_back(v);
            // Tested after the value is stored: with most at 4096, the 4096th pass is kept and
            // then false is returned.
            return passes.size() < most;
        });
        // Captured by reference, so this copies and leaves passes whole for the assignment below.
        return passes;
    });
    outcome.value = passes;  // the passes before a fault too
    return outcome;
}

}  // namespace EXTENDED_MODEL
