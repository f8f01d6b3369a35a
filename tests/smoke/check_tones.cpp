// Reads what SDL's disk audio driver recorded of the beeper (16-bit mono at
// the host's 48 kHz, raw) and checks its tones against the expected ones.
//
//   smoke_check_tones RECORDING.raw HZ:SECONDS...
//
// A tone is a run of samples that are never zero, the silence between tones
// is zero. Each expected tone must be there in order, as long as given to
// within two samples, and every half period inside it (from one change of
// sign to the next) as long as the pitch gives to within one sample.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr double sample_rate = 48000;

struct Run {
    std::size_t start, length;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: smoke_check_tones RECORDING.raw HZ:SECONDS...\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<std::int16_t> samples;
    for (char bytes[2]; in.read(bytes, 2);) {
        samples.push_back(static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[0]) |
                                                    (static_cast<std::uint8_t>(bytes[1]) << 8)));
    }

    std::vector<Run> runs;
    for (std::size_t i = 0; i < samples.size();) {
        if (samples[i] == 0) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < samples.size() && samples[end] != 0) ++end;
        runs.push_back({i, end - i});
        i = end;
    }

    int failures = 0;
    const auto fail = [&](const std::string& message) {
        ++failures;
        std::cerr << message << '\n';
    };
    if (runs.size() != static_cast<std::size_t>(argc - 2))
        fail(std::to_string(runs.size()) + " tones recorded, not " + std::to_string(argc - 2));
    for (std::size_t t = 0; t < runs.size() && t + 2 < static_cast<std::size_t>(argc); ++t) {
        const std::string expected = argv[t + 2];
        const double hz = std::atof(expected.c_str());
        const double seconds = std::atof(expected.substr(expected.find(':') + 1).c_str());
        const Run& run = runs[t];
        const std::string name = "tone " + std::to_string(t + 1) + " (" + expected + ")";
        if (std::fabs(static_cast<double>(run.length) - seconds * sample_rate) > 2) {
            fail(name + ": " + std::to_string(run.length) + " samples, not " +
                 std::to_string(seconds * sample_rate));
        }
        const double half_period = sample_rate / (2 * hz);
        std::size_t last_change = 0;
        int halves = 0;
        for (std::size_t i = run.start + 1; i < run.start + run.length; ++i) {
            if ((samples[i] > 0) == (samples[i - 1] > 0)) continue;
            if (last_change != 0) {
                ++halves;
                const auto length = static_cast<double>(i - last_change);
                if (std::fabs(length - half_period) > 1) {
                    fail(name + ": a half period of " + std::to_string(i - last_change) + " samples, not " +
                         std::to_string(half_period));
                }
            }
            last_change = i;
        }
        if (halves == 0) fail(name + ": no whole half period");
    }
    if (failures == 0) std::cout << runs.size() << " tones as expected\n";
    return failures == 0 ? 0 : 1;
}
