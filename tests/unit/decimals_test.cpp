// The numbers navigation types: the answer that gives exactly a double,
// read back by the program's own reading of numbers.
#include "navigation/decimals.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string_view>

namespace talwern {
namespace {

struct ExactCase {
    double value;
    std::string_view text;
};

constexpr ExactCase exact_cases[] = {
    {-2, "-2"},
    {0.25, "0.25"},
    {0.1 + 0.2, "0.30000000000000004"},
    {1e-4, "0.0001"},
    {1e-5, "1e-5"},
    {-1.5e20, "-1.5e20"},
    {123456.5, "123456.5"},
    // The shortest text that reads back as this double elsewhere reads one
    // bit off in the program's 18-digit reading.
    {-2.2581826010739108, "-2.2581826010739108"},
};

TEST(ExactAnswer, TheProgramReadsBackTheSameDouble) {
    for (auto [value, text] : exact_cases) {
        const std::optional<Answer> answer = exact_answer(value);
        ASSERT_TRUE(answer.has_value()) << value;
        EXPECT_EQ(answer->value, value) << text;
        EXPECT_EQ(answer->text, text);
        EXPECT_EQ(std::strtod(answer->text.c_str(), nullptr), value) << answer->text;
    }
    EXPECT_FALSE(exact_answer(0).has_value()) << "0 cannot be typed";
}

}  // namespace
}  // namespace talwern
