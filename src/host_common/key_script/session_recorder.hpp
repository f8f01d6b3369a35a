// src/host_common/key_script/session_recorder.hpp
//
// `--record FILE`: the session written as a talwern-replay key script that
// replays it exactly. The script's keys are typed ahead unless a pause
// holds them back, so a key goes in bare wherever a key typed ahead would
// be taken by the same read and change nothing before it; otherwise a
// pause stands in front of it that passes where the key came:
//   {idle}      the line editor waited for it after the program had polled
//               since the key before (a sweep ran);
//   {wait}      the same for a wait elsewhere (the key prompt);
//   {polls N}   a read found it after N polls that found nothing: a key
//               that stopped a sweep; {polls 0} after a discard of the keys
//               typed so far, which a typed-ahead key would not survive.
// A line typed key by key at the prompt records as that line: typed ahead,
// the line editor takes the same keys into the same line, only in groups,
// and a group differs from its keys one by one only where it would pass the
// longest line, so an {idle} comes between keys only past that length.
// A poll on the help page blocks in the window and counts nothing; the page
// takes the first key that comes, typed ahead or not, so it needs no pause.
// A session that the host ends during a sweep ends with {polls N} for the
// polls made, so that its replay draws as far as the window did.
//
// Everything here runs on the program's thread, inside its key reads and
// its notices. Each piece of the script (a key with the pause before it, or
// a pause alone) is written to the file at once, whole or not at all, so the
// file holds every key the program took when the window closes or the
// process is ended by a signal, and nothing cut in the middle when the disk
// fills.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/key_source.hpp"
#include "host/notices.hpp"

namespace talwern {

// What the keyboard buffer tells of the program's reads.
class KeyRecorder {
public:
    virtual ~KeyRecorder() = default;
    // A key was taken, by a read that waits or not; `empty_polls` reads
    // that do not wait found nothing since the key before.
    virtual void key_taken(PcKey key, Wait read, std::uint64_t empty_polls) = 0;
    // A read that waits found no key and waits, after `empty_polls` polls
    // that found nothing since the key before.
    virtual void waiting(std::uint64_t empty_polls) = 0;
    // The program asked whether a key waits, and none did.
    virtual void found_none_waiting() = 0;
    // The keys typed so far were dropped.
    virtual void discarded() = 0;
    // The host ends the session, `empty_polls` polls after the last key.
    virtual void closed(std::uint64_t empty_polls) = 0;
};

// Writes the script text; `write` is called with each piece. The program's
// notices tell it where the program waits and where a line starts.
class SessionRecorder : public KeyRecorder, public ProgramNotices {
public:
    void key_taken(PcKey key, Wait read, std::uint64_t empty_polls) override;
    void waiting(std::uint64_t empty_polls) override;
    void found_none_waiting() override { held_ = true; }
    void discarded() override { discarded_ = true; }
    void closed(std::uint64_t empty_polls) override;

    void waiting_at_prompt(const PromptParameters& view) override;
    void entered(Activity activity) override;
    void left(Activity activity) override;

    // The line editor's longest line.
    static constexpr std::size_t longest_line = 255;

protected:
    virtual void write(std::string_view text) = 0;

private:
    // Since the key before: a pause written, the keys discarded, no key
    // found waiting by the line editor.
    bool pause_written_ = false;
    bool discarded_ = false;
    bool held_ = false;
    bool key_prompt_ = false;
    // The most characters the line being edited can hold: every key taken
    // since it started counts as one, a Tab as the eight blanks it may give.
    std::size_t line_bound_ = 0;
};

// The recorder into a file, opened (truncated) at start.
class FileRecorder final : public SessionRecorder {
public:
    // On failure `error` says why, and nothing is recorded.
    FileRecorder(const std::string& path, std::string& error);
    ~FileRecorder() override;
    FileRecorder(const FileRecorder&) = delete;
    FileRecorder& operator=(const FileRecorder&) = delete;

    [[nodiscard]] bool is_open() const { return fd_ >= 0; }

private:
    void write(std::string_view text) override;

    std::string path_;
    int fd_ = -1;
    bool failed_ = false;
    std::uint64_t length_ = 0;  // the bytes of whole pieces in the file
};

// The message that tells, as a recording closes, where it is and how the
// runner replays it to the session's last picture: with --console where the
// session's end drew its report and key prompt on the screen, with
// --no-graphics where it had no window.
[[nodiscard]] std::string replay_hint(const std::string& path, bool console, bool graphics);

}  // namespace talwern
