/*
 * Builds the whole line first, then offers it to standard error until all of it is taken or a
 * write fails.
 */
#include "host_common/messages/messages.hpp"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace talwern {

void tell_user(std::string_view message, std::string_view program) {
    std::string line;
    line.reserve(program.size() + message.size() + 3);
    line.append(program).append(": ").append(message).push_back('\n');
    std::string_view rest = line;
    while (!rest.empty()) {
        const ssize_t written = ::write(STDERR_FILENO, rest.data(), rest.size());
        // Interrupted by a signal before any byte went out: the same rest is tried again.
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace talwern
