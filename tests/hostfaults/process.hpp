// tests/hostfaults/process.hpp
//
// Runs a program as the host would find it started: standard input from
// given bytes, standard output a file, a pipe whose reader has already gone,
// or a device that is full; extra environment variables; a signal sent
// after a while. A run that outlives its limit is killed, so a program that
// hangs fails its test instead of stalling the suite.
#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace talwern::hostfaults {

enum class Output { File, ClosedPipe, FullDevice };

struct Signal {
    int number;
    std::chrono::milliseconds after;
};

struct ProcessRun {
    std::vector<std::string> arguments;  // the program first
    std::string input;                   // standard input, from a file
    Output output = Output::File;
    std::vector<std::string> environment;  // NAME=VALUE, added to ours
    std::optional<Signal> signal;
    std::chrono::seconds limit{30};
};

struct ProcessResult {
    bool exited = false;  // by exit, with `status`
    int status = -1;
    int killed_by = 0;  // the signal that ended it otherwise
    bool timed_out = false;
    std::string out;  // standard output, when it was a file
    std::string err;
};

// `scratch` is a folder for the run's files.
[[nodiscard]] ProcessResult run_process(const ProcessRun& run, const std::string& scratch);

[[nodiscard]] std::string read_file(const std::string& path);

}  // namespace talwern::hostfaults
