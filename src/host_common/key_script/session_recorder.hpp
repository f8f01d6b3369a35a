// src/host_common/key_script/session_recorder.hpp
//
// `--record FILE`: the session written as a talwern-replay key script that
// replays it exactly. The script's keys are typed ahead unless a pause
// holds them back, so a key goes in bare only where the program found it
// at its first read since the key before; otherwise a pause stands in
// front of it that passes where the key came in the session:
//   {idle}      the program waited for it in a read that waits (or found
//               no key waiting first, which a typed-ahead key would change);
//   {polls N}   a read that does not wait found it, after N that found
//               nothing: a key that stopped a sweep;
//   {polls 0}   it came after a discard of the keys typed so far, which a
//               typed-ahead key would not have survived.
// A poll on the help page blocks in the window and counts nothing; the page
// takes the first key that comes, typed ahead or not, so it needs no pause.
//
// Everything here runs on the program's thread, inside its key reads. Each
// piece of the script is written to the file at once, unbuffered, so the
// file holds every key the program took when the window closes or the
// process is ended by a signal.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "host/key_source.hpp"

namespace talwern {

// What the keyboard buffer tells of the program's reads.
class KeyRecorder {
public:
    virtual ~KeyRecorder() = default;
    // A key was taken, by a read that waits or one that does not (`read`);
    // `empty_polls` reads that do not wait found nothing since the key before.
    virtual void key_taken(PcKey key, Wait read, std::uint64_t empty_polls) = 0;
    // A read that waits found no key and waits.
    virtual void waiting() = 0;
    // The program asked whether a key waits, and none did.
    virtual void found_none_waiting() = 0;
    // The keys typed so far were dropped.
    virtual void discarded() = 0;
};

// Writes the script text; `write` is called with each piece.
class SessionRecorder : public KeyRecorder {
public:
    void key_taken(PcKey key, Wait read, std::uint64_t empty_polls) override;
    void waiting() override;
    void found_none_waiting() override;
    void discarded() override;

protected:
    virtual void write(std::string_view text) = 0;

private:
    bool idle_written_ = false;
    bool held_ = false;
    bool discarded_ = false;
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
};

}  // namespace talwern
