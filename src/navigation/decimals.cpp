/*
 * Finds short decimal texts that the program's own number reader turns into a wanted value.
 * shortest_answer() tries ever finer powers of ten across a range and lets the caller's test
 * decide; exact_answer() rounds one value to more and more digits and falls back on that search.
 * Both write candidates with decimal_text() and judge the number read back from the text, not the
 * one it was made from.
 */
#include "navigation/decimals.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "services/numbers/parse_number.hpp"

namespace talwern {

namespace {

// What the value editor stores of the text: nothing where reading it
// would end the program.
std::optional<double> read_as_the_program_does(const std::string& text) {
    try {
        return parse_number(text);
    } catch (const RunFault&) {
        return std::nullopt;
    }
}

std::string without_trailing_zeros(std::string text) {
    // Without a point the zeros carry value: "100" must stay, while "1.50" becomes "1.5" and "2.0"
    // becomes "2".
    if (text.find('.') == std::string::npos) return text;
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    return text;
}

// n times ten to the e, written out plainly unless the exponent form is
// shorter by more than two characters (0.0001, but 1e-5).
std::string decimal_text(long long n, int e) {
    const std::string sign = n < 0 ? "-" : "";
    const std::string digits = std::to_string(std::llabs(n));
    const int length = static_cast<int>(digits.size());
    std::string plain;
    if (e >= 0) {
        plain = digits + std::string(static_cast<std::size_t>(e), '0');
    } else if (length > -e) {
        // The point falls inside the digits: 1234 with e = -2 has two whole digits and gives
        // 12.34.
        const auto whole = static_cast<std::size_t>(length) - static_cast<std::size_t>(-e);
        plain = without_trailing_zeros(digits.substr(0, whole) + "." + digits.substr(whole));
    } else {
        // The digits all lie behind the point: 5 with e = -3 needs two zeros and gives 0.005.
        const auto zeros = static_cast<std::size_t>(-e) - static_cast<std::size_t>(length);
        plain = without_trailing_zeros("0." + std::string(zeros, '0') + digits);
    }
    const std::string mantissa = without_trailing_zeros(digits.substr(0, 1) + "." + digits.substr(1));
    const std::string scientific = mantissa + "e" + std::to_string(e + length - 1);
    // 10000 has five characters against three for 1e4 and stays plain; 100000 has six and becomes
    // 1e5.
    return sign + (plain.size() <= scientific.size() + 2 ? plain : scientific);
}

// Every significant digit a double can need, and one more.
constexpr int most_digits = 18;

}  // namespace

std::optional<Answer> shortest_answer(double low, double high, double centre,
                                      const std::function<bool(double)>& fits) {
    // Written as a negation so that a NaN at either end is refused too.
    if (!(low <= high) || !std::isfinite(low) || !std::isfinite(high)) return std::nullopt;
    const double magnitude = std::max(std::fabs(low), std::fabs(high));
    if (magnitude == 0) return std::nullopt;
    // One power of ten above the larger end, so the coarsest grid comes first and the digits grow
    // as e falls. For 0.23 to 0.31, e = 0 has no grid point inside, and e = -1 has 3, tried as
    // 0.3.
    const int top = static_cast<int>(std::floor(std::log10(magnitude))) + 1;
    for (int e = top; e >= top - most_digits; --e) {
        const long double step = std::pow(10.0L, e);
        const long double first = std::ceil(low / step), last = std::floor(high / step);
        if (first > last) continue;
        // The grid's points inside, nearest the centre first; the ends are
        // only nearly inside, so the few nearest are all tried.
        const long double middle = std::clamp(std::round(centre / step), first, last);
        std::vector<long long> points;
        for (int offset = 0; offset <= 3; ++offset) {
            for (const long double n : {middle - offset, middle + offset}) {
                // One step beyond each end is let in, since the divisions round; fits() has the
                // last word. Zero is never an answer.
                if (n < first - 1 || n > last + 1 || n == 0) continue;
                const auto point = static_cast<long long>(n);
                if (std::find(points.begin(), points.end(), point) == points.end()) points.push_back(point);
            }
        }
        // Stable, so points equally far from the centre keep the order in which they were
        // gathered.
        std::stable_sort(points.begin(), points.end(), [&](long long a, long long b) {
            return std::fabs(static_cast<long double>(a) * step - centre) <
                   std::fabs(static_cast<long double>(b) * step - centre);
        });
        for (const long long n : points) {
            std::string text = decimal_text(n, e);
            const std::optional<double> value = read_as_the_program_does(text);
            if (value && *value != 0 && fits(*value)) return Answer{std::move(text), *value};
        }
    }
    return std::nullopt;
}

std::optional<Answer> exact_answer(double value) {
    if (value == 0 || !std::isfinite(value)) return std::nullopt;
    // The value rounded to 1, 2, ... significant digits, until the program
    // reads it back as itself.
    for (int digits = 1; digits <= most_digits; ++digits) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.*e", digits - 1, value);
        const std::string_view written(buffer);
        const std::size_t e = written.find('e');
        std::string mantissa(written.substr(0, e));
        mantissa.erase(std::remove(mantissa.begin(), mantissa.end(), '.'), mantissa.end());
        // The point was taken out of the mantissa, so the exponent drops by the digits behind it:
        // 0.25 at two digits is 2.5e-01, which becomes 25 and -2.
        const int exponent = static_cast<int>(std::strtol(buffer + e + 1, nullptr, 10)) - (digits - 1);
        std::string text = decimal_text(std::strtoll(mantissa.c_str(), nullptr, 10), exponent);
        // A text the reader refuses compares unequal, and the next digit is tried.
        if (read_as_the_program_does(text) == value) return Answer{std::move(text), value};
    }
    // No rounding read back as the value, so the texts between its two neighbours are searched.
    // Beside the largest double a neighbour is infinite, and the result is none.
    return shortest_answer(std::nextafter(value, -INFINITY), std::nextafter(value, INFINITY), value,
                           [value](double read) { return read == value; });
}

}  // namespace talwern
