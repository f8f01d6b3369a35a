// fuzz/extended_outcome.hpp
//
// What an operation of the program came to: a value, or the number of the
// fault it raised.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace extended_fuzz {

template <class Value>
struct Outcome {
    Value value{};
    std::uint8_t fault = 0;  // 0: none

    // Doubles compare by their bits: -0 and +0 differ here.
    bool operator==(const Outcome& other) const {
        if (fault != other.fault) return false;
        if constexpr (std::is_same_v<Value, double>) {
            return std::memcmp(&value, &other.value, sizeof value) == 0;
        } else if constexpr (std::is_same_v<Value, std::vector<double>>) {
            return value.size() == other.value.size() &&
                   (value.empty() ||
                    std::memcmp(value.data(), other.value.data(), value.size() * sizeof(double)) == 0);
        } else {
            return value == other.value;
        }
    }
};

}  // namespace extended_fuzz
