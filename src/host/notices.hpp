// src/host/notices.hpp
//
// What the program tells its host about what it is doing: where it waits,
// what it has entered and left, and how it ended. Notices flow one way. A
// listener learns, and returns nothing; the program does exactly the same
// with or without one. Hosts use them to know when typing a command is safe
// and what the view is.
#pragma once
#include <cstdint>

namespace talwern {

// The ends of a run. The stop command and a break unwind like a fault; the
// host's own close (its window shut, a terminating signal) is one more.
enum class EndKind : std::uint8_t { Fault, Stop, Break, EndOfInput, StartFailure, HostClosed };

// The seven parameters as the program holds them when it shows the prompt.
struct PromptParameters {
    double xlow = 0, xhigh = 0, ylow = 0, yhigh = 0;
    std::int16_t npts = 0, from = 0, to = 0;
    friend bool operator==(const PromptParameters&, const PromptParameters&) = default;
};

// What the program can be busy with between two prompts, and the prompt
// itself.
enum class Activity : std::uint8_t { Prompt, ValueEditor, Sweep, HelpPage, KeyPrompt };

class ProgramNotices {
public:
    virtual ~ProgramNotices() = default;

    // The prompt "item to change:" is shown and the line editor waits for
    // the command word. The prompt is left (left(Activity::Prompt)) once the
    // word is read.
    virtual void waiting_at_prompt(const PromptParameters& /*view*/) {}
    virtual void entered(Activity /*activity*/) {}
    virtual void left(Activity /*activity*/) {}
    // The run has ended this way (fault_number 0 unless kind is Fault); the
    // common tail, with its key prompt where there is one, follows.
    virtual void ended(EndKind /*kind*/, int /*fault_number*/) {}

    // A listener that hears nothing, for hosts that need none.
    static ProgramNotices& none() {
        static ProgramNotices nobody;
        return nobody;
    }
};

}  // namespace talwern
