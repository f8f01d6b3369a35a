// The TALWERN program in a window: no arguments, no options, exit status 0
// for every end.
#include "host/sdl/window_host.hpp"

int main() { return talwern::run_window_program(); }
