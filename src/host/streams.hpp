// src/host/streams.hpp
//
// The two standard streams as the program sees them: each is either the
// console or redirected. Reports go to the screen when standard output is
// the console and to standard output otherwise.
#pragma once
#include <string_view>

namespace talwern {

class StandardStreams {
public:
    virtual ~StandardStreams() = default;
    [[nodiscard]] virtual bool input_is_console() const = 0;
    [[nodiscard]] virtual bool output_is_console() const = 0;
    // Writes the bytes to standard output; only called when it is redirected.
    virtual void write_output(std::string_view bytes) = 0;
};

}  // namespace talwern
