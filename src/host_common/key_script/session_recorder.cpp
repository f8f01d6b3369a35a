#include "host_common/key_script/session_recorder.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host_common/key_script/script.hpp"
#include "host_common/messages/messages.hpp"

namespace talwern {

void SessionRecorder::key_taken(PcKey key, Wait read, std::uint64_t empty_polls) {
    std::string text;
    if (!idle_written_) {
        if (held_ && read == Wait::Yes) {
            text = "{idle}";
        } else if (empty_polls > 0 || discarded_) {
            text = "{polls " + std::to_string(empty_polls) + "}";
        }
    }
    text += key_script_text(key);
    write(text);
    idle_written_ = held_ = discarded_ = false;
}

void SessionRecorder::waiting() {
    if (idle_written_) return;
    // Written now, not with the key: if the session ends during this
    // wait, the script still ends where the program waited.
    write("{idle}");
    idle_written_ = true;
}

void SessionRecorder::found_none_waiting() { held_ = true; }

void SessionRecorder::discarded() { discarded_ = true; }

FileRecorder::FileRecorder(const std::string& path, std::string& error) : path_(path) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) error = "cannot write " + path + ": " + std::strerror(errno);
}

FileRecorder::~FileRecorder() {
    if (fd_ >= 0) ::close(fd_);
}

void FileRecorder::write(std::string_view text) {
    while (fd_ >= 0 && !failed_ && !text.empty()) {
        const ssize_t written = ::write(fd_, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            failed_ = true;
            tell_user("the recording " + path_ + " stops here: " + std::strerror(errno));
        } else {
            text.remove_prefix(static_cast<std::size_t>(written));
        }
    }
}

}  // namespace talwern
