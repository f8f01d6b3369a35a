// The window's remembered settings: the file's lines, what a line that is
// not a setting does to the whole file, and the file written and read back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "backends/sdl/settings.hpp"

namespace talwern {
namespace {

TEST(WindowSettings, EachSettingAndEachMistake) {
    struct Case {
        std::string text;
        std::optional<WindowSettings> settings;
        std::string error;
    };
    const Case cases[] = {
        {"", WindowSettings{}, ""},
        {"# a comment\n\npalette = green\nscaling=sharp\n  fullscreen = yes  \nwindow = 800x600\n",
         WindowSettings{Palette::Green, Scaling::Sharp, true, WindowSize{800, 600}}, ""},
        {"palette = blue\n", std::nullopt, "line 1: palette blue: amber, green, white or afterglow"},
        {"palette = white\nvolume = 3\n", std::nullopt, "line 2: no setting named volume"},
        {"fullscreen\n", std::nullopt, "line 1: no \"name = value\""},
        {"fullscreen = maybe\n", std::nullopt, "line 1: fullscreen maybe: yes or no"},
        {"window = 50x600\n", std::nullopt, "line 1: window 50x600: WIDTHxHEIGHT, each 100 to 16384"},
        {"window = 800 x 600\n", std::nullopt, "line 1: window 800 x 600: WIDTHxHEIGHT, each 100 to 16384"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(parse_settings(c.text, error), c.settings) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

TEST(WindowSettings, WrittenAndReadBackInAFolderMadeForThem) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "talwern-settings-test";
    std::filesystem::remove_all(folder);
    const std::string path = (folder / "talwern" / "settings").string();
    const WindowSettings settings{Palette::White, Scaling::Integer, false, WindowSize{1024, 700}};
    std::string error;
    ASSERT_TRUE(save_settings(path, settings, error)) << error;
    EXPECT_EQ(load_settings(path, error), settings);
    EXPECT_EQ(error, "");

    std::ofstream(path) << "palette = green\nbogus\n";
    EXPECT_EQ(load_settings(path, error), WindowSettings{}) << "a bad file is ignored whole";
    EXPECT_EQ(error, "settings " + path + " ignored: line 2: no \"name = value\"");

    std::filesystem::remove(path);
    EXPECT_EQ(load_settings(path, error), WindowSettings{});
    EXPECT_EQ(error, "") << "no file yet is no mistake";
    std::filesystem::remove_all(folder);
}

// A variable of the environment set for the while of a scope.
class Setting {
public:
    Setting(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        if (old != nullptr) old_ = old;
        setenv(name, value, 1);
    }
    ~Setting() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    Setting(const Setting&) = delete;
    Setting& operator=(const Setting&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(WindowSettings, TheFolderComesFromTheEnvironment) {
    const Setting home("HOME", "/home/someone");
    {
        const Setting config("XDG_CONFIG_HOME", "/somewhere");
        EXPECT_EQ(settings_path(), "/somewhere/talwern/settings");
    }
    const Setting config("XDG_CONFIG_HOME", "relative");
    EXPECT_EQ(settings_path(), "/home/someone/.config/talwern/settings") << "a relative folder is no folder";
}

}  // namespace
}  // namespace talwern
