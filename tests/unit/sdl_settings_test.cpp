// The window's remembered settings: the file's lines, a line that is not a
// setting left out and kept, the file written and read back, and names
// that are no settings file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "backends/sdl/settings.hpp"

namespace talwern {
namespace {

// The defaults but for one setting.
WindowSettings in(Palette palette) {
    WindowSettings settings;
    settings.palette = palette;
    return settings;
}
WindowSettings sharp() {
    WindowSettings settings;
    settings.scaling = Scaling::Sharp;
    return settings;
}
WindowSettings sized(int width, int height) {
    WindowSettings settings;
    settings.size = WindowSize{width, height};
    return settings;
}

TEST(WindowSettings, EachSettingAndEachMistake) {
    struct Case {
        std::string text;
        WindowSettings settings;
        std::string error;
    };
    const Case cases[] = {
        {"", WindowSettings{}, ""},
        {"# a comment\n\npalette = green\nscaling=sharp\n  fullscreen = yes  \nwindow = 800x600\n",
         WindowSettings{Palette::Green, Scaling::Sharp, true, WindowSize{800, 600}}, ""},
        // The smallest side a window takes, and the largest.
        {"window = 100x100\n", sized(100, 100), ""},
        {"window = 16384x16384\n", sized(16384, 16384), ""},
        // A line not understood is left out; the others still count.
        {"palette = blue\nscaling = sharp\n", sharp(),
         "line 1 not used: palette blue: amber, green, white or afterglow"},
        {"palette = white\nvolume = 3\nfullscreen = sideways\n", in(Palette::White),
         "line 2 not used: no setting named volume"},
        {"fullscreen\n", WindowSettings{}, "line 1 not used: no \"name = value\""},
        {"fullscreen = maybe\n", WindowSettings{}, "line 1 not used: fullscreen maybe: yes or no"},
        {"window = 99x600\n", WindowSettings{},
         "line 1 not used: window 99x600: WIDTHxHEIGHT, each 100 to 16384"},
        {"window = 800 x 600\n", WindowSettings{},
         "line 1 not used: window 800 x 600: WIDTHxHEIGHT, each 100 to 16384"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(parse_settings(c.text, error), c.settings) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

// The lines of the settings take their new values where they stand; every
// other line stays, and a setting the file lacked is added.
TEST(WindowSettings, WrittenOverTheLinesThereBefore) {
    const WindowSettings now{Palette::Green, Scaling::Sharp, false, WindowSize{100, 100}};
    EXPECT_EQ(settings_text(now, ""),
              "# The TALWERN window's settings, written as it closes.\n"
              "palette = green\nscaling = sharp\nfullscreen = no\nwindow = 100x100\n");
    EXPECT_EQ(settings_text(now, "# mine\nloudness = 11\n  palette=white\nbogus\npalette = amber\n"),
              "# mine\nloudness = 11\npalette = green\nbogus\nscaling = sharp\nfullscreen = no\nwindow = "
              "100x100\n");
    // A size not known keeps the line that holds one.
    EXPECT_EQ(settings_text(WindowSettings{}, "window = 640x480\nfullscreen = yes\n"),
              "window = 640x480\nfullscreen = no\npalette = amber\nscaling = integer\n");
}

namespace fs = std::filesystem;

fs::path fresh_folder(const std::string& name) {
    const fs::path folder = fs::temp_directory_path() / "talwern-settings-test" / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

std::string contents(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(WindowSettings, WrittenAndReadBackInAFolderMadeForThem) {
    const fs::path folder = fresh_folder("made");
    const std::string path = (folder / "talwern" / "settings").string();
    for (const WindowSettings& settings :
         {WindowSettings{Palette::White, Scaling::Integer, false, WindowSize{1024, 700}},
          WindowSettings{Palette::Green, Scaling::Sharp, true, WindowSize{100, 100}}}) {
        std::string error;
        ASSERT_TRUE(save_settings(path, settings, error)) << error;
        EXPECT_EQ(load_settings(path, error), settings);
        EXPECT_EQ(error, "");
    }
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    std::ofstream(path) << "palette = green\nbogus\n";
    std::string error;
    EXPECT_EQ(load_settings(path, error), in(Palette::Green));
    EXPECT_EQ(error, "settings " + path + " line 2 not used: no \"name = value\"");
    ASSERT_TRUE(save_settings(path, in(Palette::White), error)) << error;
    EXPECT_EQ(contents(path), "palette = white\nbogus\nscaling = integer\nfullscreen = no\n");

    fs::remove(path);
    EXPECT_EQ(load_settings(path, error), WindowSettings{});
    EXPECT_EQ(error, "") << "no file yet is no mistake";
}

// Only a small regular file is read: a FIFO is not waited on, a device or
// a file past the limit is not read at all, and none of them is written
// over.
TEST(WindowSettings, WhatIsNoSettingsFileIsNeitherReadNorReplaced) {
    const fs::path folder = fresh_folder("not-files");
    const std::string fifo = (folder / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string sparse = (folder / "sparse").string();
    std::ofstream(sparse).close();
    fs::resize_file(sparse, std::uintmax_t{1} << 30);
    const fs::path device = folder / "zero";
    fs::create_symlink("/dev/zero", device);
    struct Case {
        std::string path;
        std::string why;
    };
    const Case cases[] = {
        {fifo, "not a regular file"},
        {device.string(), "not a regular file"},
        {sparse, "longer than 65536 bytes"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(load_settings(c.path, error), WindowSettings{}) << c.path;
        EXPECT_EQ(error, "settings " + c.path + " ignored: " + c.why);
        EXPECT_FALSE(save_settings(c.path, WindowSettings{}, error)) << c.path;
        EXPECT_EQ(error, "settings not saved in " + c.path + ": " + c.why);
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(fs::file_size(sparse), std::uintmax_t{1} << 30);
}

// Settings kept in another folder behind a link stay there, the link a
// link; a link planted at the temporary file's name of old is not written
// through.
TEST(WindowSettings, ALinkStaysALinkAndNoPlantedNameIsWrittenThrough) {
    const fs::path folder = fresh_folder("linked");
    fs::create_directories(folder / "dotfiles");
    fs::create_directories(folder / "talwern");
    std::ofstream(folder / "dotfiles" / "settings") << "# from my dotfiles\npalette = green\n";
    fs::create_symlink("../dotfiles/settings", folder / "talwern" / "settings");
    std::ofstream(folder / "victim") << "not yours\n";
    fs::create_symlink(folder / "victim", folder / "talwern" / "settings.new");

    const std::string path = (folder / "talwern" / "settings").string();
    std::string error;
    EXPECT_EQ(load_settings(path, error).palette, Palette::Green);
    ASSERT_TRUE(save_settings(path, in(Palette::White), error)) << error;
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_EQ(contents(folder / "dotfiles" / "settings"),
              "# from my dotfiles\npalette = white\nscaling = integer\nfullscreen = no\n");
    EXPECT_EQ(contents(folder / "victim"), "not yours\n");
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder / "talwern"))
        names.insert(entry.path().filename());
    EXPECT_EQ(names, (std::set<std::string>{"settings", "settings.new"})) << "a temporary file was left";
}

// A variable of the environment set for the while of a scope.
class Setting {
public:
    Setting(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        // Copied before setenv, which may invalidate the pointer getenv returned.
        if (old != nullptr) old_ = old;
        setenv(name, value, 1);
    }
    // A variable that was unset before is removed again, not left empty.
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
    // Only the pointer is kept, so the name must outlive the guard, as a literal does.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(WindowSettings, TheFolderComesFromTheEnvironment) {
    const Setting home("HOME", "/home/someone");
    {
        // The inner scope restores the variable before the second guard saves it.
        const Setting config("XDG_CONFIG_HOME", "/somewhere");
        EXPECT_EQ(settings_path(), "/somewhere/talwern/settings");
    }
    const Setting config("XDG_CONFIG_HOME", "relative");
    EXPECT_EQ(settings_path(), "/home/someone/.config/talwern/settings") << "a relative folder is no folder";
}

}  // namespace
}  // namespace talwern
