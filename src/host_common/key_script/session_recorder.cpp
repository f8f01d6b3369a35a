#include "host_common/key_script/session_recorder.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host_common/key_script/script.hpp"
#include "host_common/messages/messages.hpp"

namespace talwern {

namespace {

constexpr std::uint8_t tab = 9;
constexpr std::size_t tab_blanks = 8;

std::string polls_pause(std::uint64_t polls) { return "{polls " + std::to_string(polls) + "}"; }

}  // namespace

void SessionRecorder::key_taken(PcKey key, Wait read, std::uint64_t empty_polls) {
    line_bound_ += key.character == tab ? tab_blanks : 1;
    std::string text;
    if (!pause_written_) {
        if (empty_polls > 0 || discarded_) {
            // Typed ahead, the key would have been found by the first of
            // those polls, or dropped with the others.
            text = polls_pause(empty_polls);
        } else if (held_ && read == Wait::Yes && line_bound_ > longest_line) {
            // The line editor looked for a key and found none: typed ahead,
            // this key would have joined the group before it, and near the
            // longest line a group is refused where single keys are not.
            text = "{idle}";
        }
    }
    text += key_script_text(key);
    write(text);
    pause_written_ = discarded_ = held_ = false;
}

void SessionRecorder::waiting(std::uint64_t empty_polls) {
    if (pause_written_ || (empty_polls == 0 && !discarded_)) return;
    // Written now, not with the key: if the session ends during this
    // wait, the script still ends where the program waited.
    write(key_prompt_ ? "{wait}" : "{idle}");
    pause_written_ = true;
}

void SessionRecorder::closed(std::uint64_t empty_polls) {
    if (pause_written_ || empty_polls == 0) return;
    // A sweep that the host cut short replays as far as it came, to the
    // poll after these, where the script runs out.
    write(polls_pause(empty_polls));
    pause_written_ = true;
}

void SessionRecorder::waiting_at_prompt(const PromptParameters&) { line_bound_ = 0; }

void SessionRecorder::entered(Activity activity) {
    if (activity == Activity::ValueEditor) line_bound_ = 0;
    if (activity == Activity::KeyPrompt) key_prompt_ = true;
}

void SessionRecorder::left(Activity activity) {
    if (activity == Activity::KeyPrompt) key_prompt_ = false;
}

FileRecorder::FileRecorder(const std::string& path, std::string& error) : path_(path) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) error = "cannot write " + path + ": " + std::strerror(errno);
}

FileRecorder::~FileRecorder() {
    if (fd_ >= 0) ::close(fd_);
}

void FileRecorder::write(std::string_view text) {
    if (fd_ < 0 || failed_) return;
    std::string_view rest = text;
    while (!rest.empty()) {
        const ssize_t written = ::write(fd_, rest.data(), rest.size());
        if (written > 0) {
            rest.remove_prefix(static_cast<std::size_t>(written));
            continue;
        }
        if (written < 0 && errno == EINTR) continue;
        const int reason = written < 0 ? errno : EIO;
        // A piece cut short would leave the script unreadable from there
        // on (an unclosed brace): the part that went in is taken back.
        if (rest.size() != text.size()) (void)::ftruncate(fd_, static_cast<off_t>(length_));
        failed_ = true;
        tell_user("the recording " + path_ + " stops here: " + std::strerror(reason));
        return;
    }
    length_ += text.size();
}

std::string replay_hint(const std::string& path, bool console, bool graphics) {
    // The name as a shell takes it back: quoted unless it is plain.
    const bool plain =
        !path.empty() &&
        path.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_./+-") ==
            std::string::npos;
    std::string quoted = "'";
    for (const char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quoted += "'";
    std::string hint = "the session is recorded in " + path + "; replay it with: talwern-replay --keys " +
                       (plain ? path : quoted);
    if (console) hint += " --console";
    if (!graphics) hint += " --no-graphics";
    return hint;
}

}  // namespace talwern
