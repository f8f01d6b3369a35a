// The runner's output files: a terminating signal takes away the temporary
// file of every place in the list, however many places it has, and a file
// committed replaces its name whole.
#include "backends/headless/output_file.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "backends/headless/replay_command.hpp"

namespace talwern {
namespace {

namespace fs = std::filesystem;

fs::path fresh_folder(const std::string& name) {
    const fs::path folder = fs::temp_directory_path() / "talwern-output-file-test" / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// Opens a file at every place, checks that each made its temporary file,
// and is then ended by SIGTERM.
[[noreturn]] void open_all_and_terminate(const fs::path& folder, std::size_t places) {
    OutputFiles files(places);
    for (std::size_t place = 0; place < places; ++place) {
        std::string error;
        if (!files.open(place, (folder / ("out" + std::to_string(place))).string(), error)) std::_Exit(1);
    }
    if (names_in(folder).size() != places) std::_Exit(2);
    std::raise(SIGTERM);
    std::_Exit(3);
}

TEST(OutputFiles, ATerminatingSignalRemovesTheTemporaryFileOfEveryPlace) {
    // Forked, not re-executed: under an emulator the test binary cannot run itself.
    GTEST_FLAG_SET(death_test_style, "fast");
    // The runner's own table, and more places than it has today.
    for (const std::size_t places : {replay_outputs().size(), replay_outputs().size() + 3}) {
        const fs::path folder = fresh_folder("places-" + std::to_string(places));
        EXPECT_EXIT(open_all_and_terminate(folder, places), ::testing::KilledBySignal(SIGTERM), "") << places;
        EXPECT_EQ(names_in(folder), std::set<std::string>{})
            << places << " places: a temporary file was left";
    }
}

}  // namespace
}  // namespace talwern
