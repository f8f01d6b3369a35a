/*
 * Builds the services on a host, runs the main cycle and turns the exception that ends it into a
 * report and an outcome. run_talwern constructs the Program, lets the host see it, then calls run.
 */
#include "core/program.hpp"

#include <new>

#include "core/main_cycle.hpp"

namespace talwern {

// Members initialise in declaration order, so screen, keyboard and tones exist before ends and
// input, which are built from them.
ProgramServices::ProgramServices(Host& host)
    : screen(std::make_unique<Screen>(host.display)),
      keyboard(host.keys),
      tones(host.clock, host.sound),
      ends(*screen, keyboard, tones, host.streams, host.clock, host.display, host.notices),
      input(*screen, keyboard, tones) {}

Program::Program(Host& host) : services_(host), notices_(host.notices), helpers_(host.helpers) {}

ProgramOutcome Program::run() {
    ProgramServices& s = services_;
    ProgramOutcome outcome;
    try {
        MainCycle cycle(*s.screen, s.keyboard, s.input, s.tones, parameters_, notices_, helpers_);
        // Does not return; only an exception leads out of the try block.
        cycle.run();
    } catch (const RunFault& fault) {
        s.ends.write_fault_report(fault);
        outcome.kind = EndKind::Fault;
        outcome.fault = fault.number();
    } catch (const ProgramEnd& end) {
        s.ends.write_end_report(end);
        outcome.kind = end.kind;
    }
    notices_.ended(outcome.kind, outcome.fault ? static_cast<int>(*outcome.fault) : 0);
    s.ends.end_program(outcome.kind);
    return outcome;
}

ProgramOutcome run_talwern(Host& host, const std::function<void(const Program&)>& started) {
    std::unique_ptr<Program> program;
    // Covers construction alone: a bad_alloc thrown during run is not reported as a start failure.
    try {
        program = std::make_unique<Program>(host);
    } catch (const std::bad_alloc&) {
        write_start_failure(host.streams, "Out of memory");
        host.notices.ended(EndKind::StartFailure, 0);
        return {0, EndKind::StartFailure, std::nullopt};
    }
    if (started) started(*program);
    return program->run();
}

}  // namespace talwern
