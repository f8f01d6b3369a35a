#include "core/main_cycle.hpp"

#include "console/dialogue.hpp"
#include "plot/orbit_run.hpp"
#include "plot/plot_frame.hpp"
#include "services/faults/fault.hpp"

namespace talwern {

namespace {

PromptParameters view_of(const PlotParameters& p) {
    return {p.xlow, p.xhigh, p.ylow, p.yhigh, p.npts, p.from, p.to};
}

// The activity's notices around its work: entered before, left after it
// returns (an end that unwinds out of it has a notice of its own).
template <typename Work>
void within(ProgramNotices& notices, Activity activity, Work&& work) {
    notices.entered(activity);
    work();
    notices.left(activity);
}

}  // namespace

void MainCycle::run() {
    auto next = ReEntry::FullRedraw;
    for (;;) next = (next == ReEntry::FullRedraw) ? full_redraw() : status_refresh();
}

ReEntry MainCycle::full_redraw() {
    // Coming from the plot, the clear erases only the viewport and the mode
    // switch changes nothing: the labels and the dialogue around the plot
    // stay and are overwritten in place.
    screen_.clear();
    screen_.set_mode(ScreenMode::GraphicsHerc);
    compute_tick_lengths(parameters_);
    blank_dialogue_row(screen_, 22);
    blank_dialogue_row(screen_, 21);
    blank_dialogue_row(screen_, 20);
    draw_plot_frame(screen_, parameters_);
    return ReEntry::StatusRefresh;
}

ReEntry MainCycle::status_refresh() {
    compute_sweep_step(parameters_);
    show_status(screen_, parameters_);
    const Text word =
        read_command(screen_, input_, [this] { notices_.waiting_at_prompt(view_of(parameters_)); });
    notices_.left(Activity::Prompt);
    const CommandRow* row = find_command(word);
    if (row == nullptr) {
        // An unknown word's work blanks the dialogue, and the way back
        // blanks the label row once more, as every integer edit does.
        blank_dialogue_row(screen_, 21);
        blank_dialogue_row(screen_, 22);
        blank_dialogue_row(screen_, 20);
        blank_dialogue_row(screen_, 20);
        return ReEntry::StatusRefresh;
    }
    if (!row->label.empty()) {
        screen_.locate(20, 40);
        screen_.print_text(row->label, LineEnd::Yes);
    }
    do_work(row->action);
    if (row->blanks_label_row) blank_dialogue_row(screen_, 20);
    return row->continues_at;
}

void MainCycle::do_work(CommandAction action) {
    PlotParameters& p = parameters_;
    const auto edit = [this](double& value) {
        within(notices_, Activity::ValueEditor, [&] { edit_value(screen_, input_, value); });
    };
    switch (action) {
        case CommandAction::EditXlow: edit(p.xlow); break;
        case CommandAction::EditXhigh: edit(p.xhigh); break;
        case CommandAction::EditYlow: edit(p.ylow); break;
        case CommandAction::EditYhigh: edit(p.yhigh); break;
        case CommandAction::Run:
            within(notices_, Activity::Sweep, [&] { run_orbits(screen_, keyboard_, tones_, p, helpers_); });
            break;
        case CommandAction::Stop: raise_stop();
        case CommandAction::EditNpts: edit_integer(p.npts); break;
        case CommandAction::EditTo: edit_integer(p.to); break;
        case CommandAction::EditFrom: edit_integer(p.from); break;
        case CommandAction::Redraw: break;
        case CommandAction::Help:
            within(notices_, Activity::HelpPage, [&] { show_help(screen_, keyboard_); });
            break;
    }
}

void MainCycle::edit_integer(std::int16_t& field) {
    double value = field;
    within(notices_, Activity::ValueEditor, [&] { edit_value(screen_, input_, value); });
    field = to_int16(value);
}

}  // namespace talwern
