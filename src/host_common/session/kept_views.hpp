// src/host_common/session/kept_views.hpp
//
// The history of views and the view kept for the next session as text, for
// a host that keeps them where the process does not last (the page's
// session storage, across a reload). One line each: a header, the place in
// the history, each view's four bounds, then the parameters kept, the last
// view whose sweep ended well and whether the next session offers to sweep
// again. Each double is written as the hex digits of its bits, which read
// back to it exactly.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "navigation/navigator.hpp"

namespace talwern {

[[nodiscard]] std::string write_kept(const Navigator::Kept& kept);
// None where the text is not what write_kept writes, or names a place
// outside its history.
[[nodiscard]] std::optional<Navigator::Kept> read_kept(std::string_view text);

}  // namespace talwern
