// src/core/command_table.hpp
//
// The program's vocabulary: each row names its keywords, the work and where
// the main cycle continues afterwards. Rows are tried in order and the first
// whose keyword equals the folded, trimmed command word wins.
#pragma once
#include <array>
#include <span>
#include <string_view>

namespace talwern {

enum class CommandAction {
    EditXlow,
    EditXhigh,
    EditYlow,
    EditYhigh,
    Run,
    Stop,
    EditNpts,
    EditTo,
    EditFrom,
    Redraw,
    Help
};

enum class ReEntry { FullRedraw, StatusRefresh };

struct CommandRow {
    std::span<const std::string_view> keywords;
    CommandAction action;
    std::string_view label;  // printed on row 20 before the work; empty for none
    ReEntry continues_at;
    bool blanks_label_row;  // row 20 is blanked before the cycle continues
};

namespace keywords {
inline constexpr std::string_view xlow[] = {"xl", "xlo", "xlow", "xmin"};
inline constexpr std::string_view xhigh[] = {"xh", "xhi", "xhigh", "xmax"};
inline constexpr std::string_view ylow[] = {"yl", "ylo", "ylow", "ymin"};
inline constexpr std::string_view yhigh[] = {"yh", "yhi", "yhigh", "ymax"};
inline constexpr std::string_view run[] = {"go", "start", "begin", "plot", "graph", "run", "execute"};
inline constexpr std::string_view stop[] = {"end", "quit", "finish", "stop"};
inline constexpr std::string_view npts[] = {"n", "num", "npt", "npts", "number"};
inline constexpr std::string_view to[] = {"to", "until", "last"};
inline constexpr std::string_view from[] = {"from", "first"};
inline constexpr std::string_view redraw[] = {"clear", "cls", "new"};
inline constexpr std::string_view help[] = {"help", "?"};
}  // namespace keywords

inline constexpr std::array<CommandRow, 11> command_table{{
    {keywords::xlow, CommandAction::EditXlow, "Modifying Xlow", ReEntry::FullRedraw, false},
    {keywords::xhigh, CommandAction::EditXhigh, "Modifying Xhigh", ReEntry::FullRedraw, false},
    {keywords::ylow, CommandAction::EditYlow, "Modifying Ylow", ReEntry::FullRedraw, false},
    {keywords::yhigh, CommandAction::EditYhigh, "Modifying Yhigh", ReEntry::FullRedraw, false},
    {keywords::run, CommandAction::Run, "", ReEntry::StatusRefresh, false},
    {keywords::stop, CommandAction::Stop, "", ReEntry::StatusRefresh, false},
    {keywords::npts, CommandAction::EditNpts, "Modifying npts", ReEntry::StatusRefresh, true},
    {keywords::to, CommandAction::EditTo, "Modifying TO", ReEntry::StatusRefresh, true},
    {keywords::from, CommandAction::EditFrom, "Modifying FROM", ReEntry::StatusRefresh, true},
    {keywords::redraw, CommandAction::Redraw, "", ReEntry::FullRedraw, false},
    {keywords::help, CommandAction::Help, "", ReEntry::FullRedraw, false},
}};

// The first row with a keyword equal to `word`, or nullptr.
[[nodiscard]] inline const CommandRow* find_command(std::string_view word) {
    for (const CommandRow& row : command_table) {
        for (std::string_view keyword : row.keywords) {
            if (keyword == word) return &row;
        }
    }
    return nullptr;
}

}  // namespace talwern
