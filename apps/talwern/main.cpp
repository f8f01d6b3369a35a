// The TALWERN program in a window. The options are the window's; the
// program inside takes none, and exits with status 0 for every end.
#include <cstdio>
#include <string_view>
#include <vector>

#include "host/sdl/options.hpp"
#include "host/sdl/window_host.hpp"

int main(int argc, char** argv) {
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    const talwern::ParsedOptions parsed = talwern::parse_window_options(arguments);
    switch (parsed.action) {
        case talwern::OptionsAction::Help: std::fputs(talwern::window_usage().data(), stdout); return 0;
        case talwern::OptionsAction::Version: std::printf("talwern %s\n", TALWERN_VERSION); return 0;
        case talwern::OptionsAction::Error:
            std::fprintf(stderr, "talwern: %s\n", parsed.error.c_str());
            std::fputs(talwern::window_usage().data(), stderr);
            return 2;
        case talwern::OptionsAction::Run: break;
    }
    return talwern::run_window_program(parsed.options);
}
