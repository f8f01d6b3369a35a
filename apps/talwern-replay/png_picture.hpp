// apps/talwern-replay/png_picture.hpp
//
// The screen picture as PNG, through libpng's simplified interface (which
// reports errors by its result, so no longjmp crosses our code).
#pragma once
#include <optional>
#include <string>

#include "host/headless/snapshot.hpp"

namespace talwern {

// An 8-bit grey PNG, lit pixels white; nothing when libpng fails.
[[nodiscard]] std::optional<std::string> png_picture(const ScreenSnapshot& snapshot);

}  // namespace talwern
