/*
 * Writes the parameter readout, holds the prompt conversation beside it and shows the help page.
 * The main cycle calls show_status, then read_command, and looks the returned word up with
 * find_command; the row found there may lead to edit_value or show_help. Nothing is stored here:
 * an edit changes the caller's variable through its reference.
 */
#include "console/dialogue.hpp"

#include <array>

#include "services/numbers/parse_number.hpp"
#include "services/numbers/print_using.hpp"

namespace talwern {

namespace {

constexpr std::int16_t dialogue_column = 40;
constexpr std::int16_t dialogue_width = 39;

Text normalise(std::string_view line) { return trim_left(trim_right(lower_case(line))); }

}  // namespace

void blank_dialogue_row(Screen& screen, std::int16_t row) {
    screen.locate(row, dialogue_column);
    screen.print_text(Screen::spaces(dialogue_width), LineEnd::Yes);
}

// Each line starts at column 4 and its picture is at most 34 characters wide, so values that fit
// end by column 37, short of the dialogue at column 40.
void show_status(Screen& screen, const PlotParameters& p) {
    screen.locate(21, 4);
    print_using(screen, "Xlow=##.######,   Xhigh=##.######",
                std::array{UsingItem{p.xlow}, UsingItem{p.xhigh}}, LineEnd::Yes);
    screen.locate(22, 4);
    print_using(screen, "Ylow=##.######,   Yhigh=##.######",
                std::array{UsingItem{p.ylow}, UsingItem{p.yhigh}}, LineEnd::Yes);
    screen.locate(23, 4);
    print_using(screen, "  npts=######,    from=###, to=###",
                std::array{UsingItem{p.npts}, UsingItem{p.from}, UsingItem{p.to}}, LineEnd::Yes);
}

Text read_command(Screen& screen, LineInput& input, const std::function<void()>& prompt_shown) {
    screen.locate(21, dialogue_column);
    screen.print_text("item to change:", LineEnd::No);
    // An empty std::function would throw when called.
    if (prompt_shown) prompt_shown();
    // find_command compares exactly, so " GO " has to become "go" here.
    return normalise(input.read_line(""));
}

void edit_value(Screen& screen, LineInput& input, double& value) {
    screen.locate(21, dialogue_column);
    print_using(screen, "old value = ##.######", std::array{UsingItem{value}}, LineEnd::Yes);
    screen.locate(22, dialogue_column);
    screen.print_text("New value is:", LineEnd::No);
    const Text answer = normalise(input.read_item(""));
    if (!answer.empty()) {
        const double candidate = parse_number(answer);
        // With 2.5 held, an answer of 0 leaves 2.5 in place.
        if (candidate != 0 && candidate != value) value = candidate;
    }
    blank_dialogue_row(screen, 21);
    blank_dialogue_row(screen, 22);
}

void show_help(Screen& screen, Keyboard& keyboard) {
    static constexpr std::string_view page[] = {
        "                                   TALWERN",
        " To adjust the parameters, type in the name of the parameter",
        " at the prompt.  You will be asked for a new value.  If you",
        " press enter without giving a value, the program will retain the",
        " current one.",
        "  to start an ITERATION calculation, type the word GO at the",
        " prompt.  to stop it press any key, and then type the word STOP",
        "",
        "press any key to continue:",
    };
    // The mode is still Text80 on return; the help row's FullRedraw brings the graphics mode back.
    screen.set_mode(ScreenMode::Text80);
    screen.clear();
    for (std::string_view line : page) screen.print_text(line, LineEnd::Yes);
    (void)keyboard.poll_until_key();
}

}  // namespace talwern
