// src/plot/private/threads_available.hpp
//
// Whether the host has threads for the worker pool: the browser build has
// none, and no pool of them is built into it.
#pragma once

namespace talwern {

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
inline constexpr bool threads_available = false;
#else
inline constexpr bool threads_available = true;
#endif

}  // namespace talwern
