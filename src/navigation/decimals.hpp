// src/navigation/decimals.hpp
//
// The numbers pointing types into the value editor. Each is checked by the
// program's own reading of numbers (parse_number keeps 18 digits and scales
// them its own way, which for rare texts differs from a correctly rounded
// reading in the last bit), so the value the program stores is the one
// meant. The editor ignores an answer that reads as 0, so no text here
// ever does.
#pragma once
#include <functional>
#include <optional>
#include <string>

namespace talwern {

struct Answer {
    std::string text;  // what is typed
    double value = 0;  // what the program stores of it
    friend bool operator==(const Answer&, const Answer&) = default;
};

// The answer that gives exactly `value`, as short as one does; nothing for
// 0, which cannot be typed.
[[nodiscard]] std::optional<Answer> exact_answer(double value);

// The answer with the fewest significant digits whose value `fits`, looked
// for among the decimals between `low` and `high`; of those equally short,
// the one nearest `centre`. Never one that reads as 0.
[[nodiscard]] std::optional<Answer> shortest_answer(double low, double high, double centre,
                                                    const std::function<bool(double)>& fits);

}  // namespace talwern
