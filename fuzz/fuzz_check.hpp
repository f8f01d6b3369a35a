// fuzz/fuzz_check.hpp
//
// What a fuzz target does when one of its rules does not hold: it names the
// rule on standard error and aborts, which libFuzzer reports as a crash,
// keeping the input that broke it.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace talwern::fuzz {

[[noreturn]] inline void broken(std::string_view rule) {
    std::fprintf(stderr, "rule broken: %.*s\n", static_cast<int>(rule.size()), rule.data());
    std::abort();
}

inline void require(bool holds, std::string_view rule) {
    if (!holds) broken(rule);
}

}  // namespace talwern::fuzz
