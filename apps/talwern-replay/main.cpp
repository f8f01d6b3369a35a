// talwern-replay: the program on the headless host, driven from the command
// line (see src/backends/headless/replay_command.hpp).
#include <csignal>
#include <string_view>
#include <vector>

#include "backends/headless/replay_command.hpp"
#include "version.hpp"
#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include "host_common/web_workers/web_workers.hpp"

EM_JS(void, node_wait_for_helper, (), { Module.talwernHelpers.waitSync(); });
#endif

int main(int argc, char** argv) {
    // A closed pipe on standard output is a failed write, not the end of
    // the runner before it has written its files; so is a file past the
    // size limit of the process.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    talwern::ReplayLaunch launch{talwern::program_version};
#ifdef __EMSCRIPTEN__
    // Under node the sweep computes on worker threads, each with a module
    // of its own; the program waits for them blocked.
    static talwern::WebWorkers workers{node_wait_for_helper};
    launch.helpers = &workers;
#endif
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    return talwern::run_replay_command(arguments, launch);
}
