// The window's command line: each option and each mistake.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backends/sdl/options.hpp"

namespace talwern {
namespace {

// Drives the option parser from a table. Each row holds an argument list and the action, options
// and error text expected from it; the loop parses the list and compares the results, with the
// options compared only where the window is to run.
struct OptionsCase {
    std::vector<std::string_view> arguments;
    OptionsAction action;
    // Filled by position: fullscreen, scaling, palette, record path, play path. Rows that expect
    // another action than Run leave it {}, and there it is not compared.
    WindowOptions options;
    // The whole message, compared in every row, so a parse that ends in Run, Help or Version must
    // leave it empty.
    std::string_view error;
};

TEST(WindowOptions, EachOptionAndEachMistake) {
    // The rows also fix how arguments interact. Parsing goes on after --help, so a later --bogus
    // is still an error. A repeat is refused even with the same value or the other spelling: -h
    // after --help is "-h given twice". But in "--record --record" the second word is the file
    // name, not a repeat.
    const OptionsCase cases[] = {
        {{}, OptionsAction::Run, {}, ""},
        {{"--fullscreen", "--scale", "sharp", "--palette=green", "--record", "s.keys", "--play", "p.keys"},
         OptionsAction::Run,
         {true, Scaling::Sharp, Palette::Green, "s.keys", "p.keys"},
         ""},
        {{"--scale=integer", "--palette", "white", "--play=z.keys"},
         OptionsAction::Run,
         {false, Scaling::Integer, Palette::White, "", "z.keys"},
         ""},
        {{"--palette", "amber", "--help", "--record", "s.keys"}, OptionsAction::Help, {}, ""},
        {{"--version"}, OptionsAction::Version, {}, ""},
        {{"--help", "--bogus"}, OptionsAction::Error, {}, "unknown option '--bogus'"},
        {{"--scale", "sharp", "--scale=integer"}, OptionsAction::Error, {}, "--scale given twice"},
        {{"--palette=green", "--palette", "green"}, OptionsAction::Error, {}, "--palette given twice"},
        {{"--record", "a.keys", "--fullscreen", "--record", "b.keys"},
         OptionsAction::Error,
         {},
         "--record given twice"},
        {{"--fullscreen", "--fullscreen"}, OptionsAction::Error, {}, "--fullscreen given twice"},
        {{"--help", "-h"}, OptionsAction::Error, {}, "-h given twice"},
        {{"--version", "--version"}, OptionsAction::Error, {}, "--version given twice"},
        {{"--record", "--record"},
         OptionsAction::Run,
         {false, Scaling::Integer, Palette::Amber, "--record", ""},
         ""},
        {{"--bogus"}, OptionsAction::Error, {}, "unknown option '--bogus'"},
        {{"-x"}, OptionsAction::Error, {}, "unknown option '-x'"},
        {{"keys.txt"}, OptionsAction::Error, {}, "unexpected argument 'keys.txt'"},
        {{"--scale"}, OptionsAction::Error, {}, "--scale needs a value: integer or sharp"},
        {{"--scale", "big"}, OptionsAction::Error, {}, "unknown scaling 'big': integer or sharp"},
        {{"--palette=blue"},
         OptionsAction::Error,
         {},
         "unknown palette 'blue': amber, green, white or afterglow"},
        {{"--record"}, OptionsAction::Error, {}, "--record needs a file name"},
        {{"--record="}, OptionsAction::Error, {}, "--record needs a file name"},
        {{"--play"}, OptionsAction::Error, {}, "--play needs a file name"},
        {{"--scaled"}, OptionsAction::Error, {}, "unknown option '--scaled'"},
    };
    for (const OptionsCase& c : cases) {
        std::string line;
        // Joins the arguments only to name the row in a failure; the row without arguments gives
        // an empty line.
        for (const std::string_view argument : c.arguments) line += std::string(argument) + " ";
        const ParsedOptions parsed = parse_window_options(c.arguments);
        EXPECT_EQ(parsed.action, c.action) << line;
        EXPECT_EQ(parsed.error, c.error) << line;
        // Tests the expected action, not the parsed one, so a Run row that parses wrongly still
        // has its options compared.
        if (c.action != OptionsAction::Run) continue;
        EXPECT_EQ(parsed.options.fullscreen, c.options.fullscreen) << line;
        EXPECT_EQ(parsed.options.scaling, c.options.scaling) << line;
        EXPECT_EQ(parsed.options.palette, c.options.palette) << line;
        EXPECT_EQ(parsed.options.record_path, c.options.record_path) << line;
        EXPECT_EQ(parsed.options.play_path, c.options.play_path) << line;
    }
}

}  // namespace
}  // namespace talwern
