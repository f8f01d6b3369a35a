#include "core/program.hpp"

#include <new>

#include "core/main_cycle.hpp"

namespace talwern {

Program::Program(Host& host)
    : screen_(std::make_unique<Screen>(host.display)),
      keyboard_(host.keys),
      tones_(host.clock, host.sound),
      ends_(*screen_, keyboard_, tones_, host.streams, host.clock, host.display),
      input_(*screen_, keyboard_, tones_) {}

ProgramOutcome Program::run() {
    ProgramOutcome outcome;
    try {
        MainCycle cycle(*screen_, keyboard_, input_, tones_, parameters_);
        cycle.run();
    } catch (const RunFault& fault) {
        ends_.write_fault_report(fault);
        outcome.kind = EndKind::Fault;
        outcome.fault = fault.number();
    } catch (const ProgramEnd& end) {
        ends_.write_end_report(end);
        outcome.kind = end.kind;
    }
    ends_.end_program(outcome.kind);
    return outcome;
}

ProgramOutcome run_talwern(Host& host, const std::function<void(const Program&)>& started) {
    std::unique_ptr<Program> program;
    try {
        program = std::make_unique<Program>(host);
    } catch (const std::bad_alloc&) {
        write_start_failure(host.streams, "Out of memory");
        return {0, EndKind::StartFailure, std::nullopt};
    }
    if (started) started(*program);
    return program->run();
}

}  // namespace talwern
