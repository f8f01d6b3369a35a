// The window's screenshots: named by the second, never overwritten, the
// picture as shown and the plane going together.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "backends/sdl/screenshot.hpp"

namespace talwern {
namespace {

// --- screenshots -----------------------------------------------------------------------------------

Plane small_plane() {
    Plane plane;
    plane.width = 720;
    plane.height = 348;
    plane.lit.assign(720 * 348, 0);
    plane.lit[5] = 1;
    return plane;
}

// The moment of the screenshot tests, in local time, and the name it stamps.
struct Moment {
    std::time_t when;
    std::string stamp;
};
Moment screenshot_moment() {
    std::tm moment{};
    moment.tm_year = 2026 - 1900;
    moment.tm_mon = 11;
    moment.tm_mday = 22;
    moment.tm_hour = 8;
    moment.tm_min = 15;
    moment.tm_sec = 7;
    moment.tm_isdst = -1;
    return {std::mktime(&moment), "talwern-20261222-081507"};
}

std::vector<std::string> files_in(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Two screenshots in the same second get names of their own, and a folder
// that cannot take them is one line, not a crash; nothing is left half
// written.
TEST(WindowScreenshot, NamedByTheSecondNeverOverwritten) {
    const std::string folder = ::testing::TempDir() + "/talwern-screenshots";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const Plane plane = small_plane();
    const std::time_t when = screenshot_moment().when;
    const std::string base = folder + "/talwern-20261222-081507";
    EXPECT_EQ(save_screenshot(plane, plane, Palette::Amber, when, folder),
              "screenshot saved: " + base + ".png (as shown) and " + base + "-plane.png (the plane)");
    EXPECT_EQ(save_screenshot(plane, plane, Palette::Green, when, folder),
              "screenshot saved: " + base + "-2.png (as shown) and " + base + "-2-plane.png (the plane)");
    for (const std::string name : {".png", "-plane.png", "-2.png", "-2-plane.png"})
        EXPECT_GT(std::filesystem::file_size(base + name), 8u) << name;

    const std::string nowhere = folder + "/no-such-folder";
    const std::string line = save_screenshot(plane, plane, Palette::Amber, when, nowhere);
    EXPECT_EQ(line, "screenshot not saved: cannot write " + nowhere +
                        "/talwern-20261222-081507.png: No such file or directory");
    EXPECT_EQ(save_screenshot(Plane{}, plane, Palette::Amber, when, folder),
              "no screenshot: nothing is shown yet");
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++files;
    EXPECT_EQ(files, 4u);
}

// A name is free only where both files' names are: a plane left from
// another screenshot of the same second keeps its name, and its bytes.
TEST(WindowScreenshot, ANameIsFreeOnlyWhereBothFilesNamesAre) {
    const Moment moment = screenshot_moment();
    for (const std::string taken : {"-plane.png", ".png"}) {
        const std::string folder = ::testing::TempDir() + "/talwern-screenshot-taken" + taken;
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        const std::string base = folder + "/" + moment.stamp;
        std::FILE* left = std::fopen((base + taken).c_str(), "wb");
        ASSERT_NE(left, nullptr);
        std::fputs("kept", left);
        std::fclose(left);
        const Plane plane = small_plane();
        EXPECT_EQ(save_screenshot(plane, plane, Palette::Amber, moment.when, folder),
                  "screenshot saved: " + base + "-2.png (as shown) and " + base + "-2-plane.png (the plane)")
            << taken << " taken";
        EXPECT_EQ(files_in(folder), (std::vector<std::string>{moment.stamp + "-2-plane.png",
                                                              moment.stamp + "-2.png", moment.stamp + taken}))
            << taken << " taken";
        EXPECT_EQ(std::filesystem::file_size(base + taken), 4u) << taken << " was overwritten";
    }
}

// The two files go together: where the plane cannot be written, the
// picture as shown, written just before, goes again. Here the folder's
// path is so long that the shown file's name (28 more bytes) fits the
// system's limit of 4095 bytes and the plane's (34 more) does not.
TEST(WindowScreenshot, ThePictureAsShownGoesWhenThePlaneCannotBeWritten) {
    const Moment moment = screenshot_moment();
    const std::string top = ::testing::TempDir() + "/talwern-screenshot-long";
    std::filesystem::remove_all(top);
    std::string folder = top;
    constexpr std::size_t length = 4064;
    while (folder.size() < length)
        folder += "/" + std::string(std::min<std::size_t>(200, length - folder.size() - 1), 'd');
    ASSERT_EQ(folder.size(), length);
    std::filesystem::create_directories(folder);
    const std::string shown = folder + "/" + moment.stamp + ".png";
    const std::string raw = folder + "/" + moment.stamp + "-plane.png";
    ASSERT_LE(shown.size(), 4095u);
    ASSERT_GT(raw.size(), 4095u);
    const Plane plane = small_plane();
    EXPECT_EQ(save_screenshot(plane, plane, Palette::Amber, moment.when, folder),
              "screenshot not saved: cannot write " + raw + ": File name too long");
    EXPECT_EQ(files_in(folder), std::vector<std::string>{});
    std::filesystem::remove_all(top);
}

}  // namespace
}  // namespace talwern
