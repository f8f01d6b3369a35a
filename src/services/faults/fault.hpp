// src/services/faults/fault.hpp
//
// A fault ends the program: it is thrown where the failing operation runs and
// caught only at the top of the run, where the report is written and the
// common tail of the ends follows. Nothing on the way up catches it.
//
// The report names the place of the failing statement as a segment:offset
// pair, as the PC program did. We derive it from the raising statement's
// source location, so the same statement always reports the same address.
#pragma once
#include <cstdint>
#include <string_view>
#include <version>

#include "host/notices.hpp"
#if __has_include(<source_location>)
#include <source_location>
#endif

namespace talwern {

// The place of a statement, taken by a default argument at the call. It is
// std::source_location wherever the compiler provides it; clang before 15
// lacks the builtin that the standard library's one is made of, and there
// the older builtins give the two facts a report needs, file and line, just
// as well. Emscripten's standard library has no <source_location> at all.
#if defined(__cpp_lib_source_location)
using Here = std::source_location;
#else
class Here {
public:
    [[nodiscard]] static constexpr Here current(const char* file = __builtin_FILE(),
                                                std::uint_least32_t line = __builtin_LINE()) noexcept {
        return Here(file, line);
    }
    [[nodiscard]] constexpr const char* file_name() const noexcept { return file_; }
    [[nodiscard]] constexpr std::uint_least32_t line() const noexcept { return line_; }

private:
    constexpr Here(const char* file, std::uint_least32_t line) noexcept : file_(file), line_(line) {}
    const char* file_;
    std::uint_least32_t line_;
};
#endif

enum class FaultNumber : std::uint8_t {
    IllegalFunctionCall = 5,
    Overflow = 6,
    DivisionByZero = 11,
    TypeMismatch = 13,
    InputPastEndOfFile = 62,
};

// Where a statement lives, as the report prints it.
struct ProgramAddress {
    std::uint16_t segment = 0;
    std::uint16_t offset = 0;

    [[nodiscard]] static ProgramAddress of(const Here& where);
};

class RunFault {
public:
    RunFault(FaultNumber number, ProgramAddress address) : number_(number), address_(address) {}

    [[nodiscard]] FaultNumber number() const { return number_; }
    [[nodiscard]] ProgramAddress address() const { return address_; }
    [[nodiscard]] std::string_view message() const;

private:
    FaultNumber number_;
    ProgramAddress address_;
};

// Every fault of the program is raised through this one call.
[[noreturn]] void raise_fault(FaultNumber number, const Here& where = Here::current());

[[nodiscard]] std::string_view fault_message(FaultNumber number);

// The ends other than a fault. They unwind like a fault to the top of the
// run, which writes the report of the stop command or of a break there and
// then carries out the common tail for their kind.

struct ProgramEnd {
    EndKind kind;
    ProgramAddress address{};  // the stopping statement, which the stop report names
};

// The stop command's end.
[[noreturn]] void raise_stop(const Here& where = Here::current());

// Ctrl-C or Ctrl-Break typed in a line input.
[[noreturn]] void raise_break();

[[nodiscard]] std::string_view end_kind_name(EndKind kind);

}  // namespace talwern
