// src/console/dialogue.hpp
//
// The text dialogue under the plot: the three status lines, the command
// prompt, the value editor and the help page. The dialogue area is columns
// 40 to 78 of rows 20 to 22; blanking a row there leaves the cursor at the
// start of the next row.
#pragma once
#include <cstdint>
#include <functional>

#include "parameters/plot_parameters.hpp"
#include "services/keyboard/line_input.hpp"
#include "services/screen/screen.hpp"

namespace talwern {

void blank_dialogue_row(Screen& screen, std::int16_t row);

void show_status(Screen& screen, const PlotParameters& parameters);
// The prompt "item to change:" and the command word, folded and trimmed.
// `prompt_shown` runs once the prompt stands and before the word is read.
[[nodiscard]] Text read_command(Screen& screen, LineInput& input,
                                const std::function<void()>& prompt_shown = {});
// Shows the value, asks for a new one, and takes it only when it reads as a
// number other than 0 and other than the value itself.
void edit_value(Screen& screen, LineInput& input, double& value);
// The text page, left by any key (Ctrl-Break, which the poll drops, excepted).
void show_help(Screen& screen, Keyboard& keyboard);

}  // namespace talwern
