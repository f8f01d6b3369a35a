// The TALWERN program in a window. The options are the window's; the
// program inside takes none, and exits with status 0 for every end.
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "backends/sdl/options.hpp"
#include "backends/sdl/process.hpp"
#include "backends/sdl/settings.hpp"
#include "backends/sdl/window_host.hpp"
#include "host_common/messages/messages.hpp"
#include "version.hpp"

int main(int argc, char** argv) {
    talwern::open_missing_standard_descriptors();
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    const talwern::ParsedOptions parsed = talwern::parse_window_options(arguments);
    switch (parsed.action) {
        case talwern::OptionsAction::Help: std::cout << talwern::window_help() << std::flush; return 0;
        case talwern::OptionsAction::Version:
            std::cout << "talwern " << talwern::program_version << std::endl;
            return 0;
        case talwern::OptionsAction::Error:
            talwern::tell_user(parsed.error);
            std::cerr << talwern::window_usage() << std::flush;
            return 2;
        case talwern::OptionsAction::Run: break;
    }
    // The options given win over the settings remembered.
    std::string error;
    const talwern::WindowSettings remembered = talwern::load_settings(talwern::settings_path(), error);
    if (!error.empty()) talwern::tell_user(error);
    const talwern::WindowOptions options =
        talwern::parse_window_options(arguments, talwern::options_from(remembered)).options;
    return talwern::run_window_program(options, remembered);
}
