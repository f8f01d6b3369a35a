// src/navigation/navigator.hpp
//
// The one navigation core that every backend uses: it hears the program's
// notices and the keys the program takes, keeps the history of views and
// the state of a box being dragged, and turns pointer gestures into the
// keys a user would type (zoom_to_box and the rest). A backend hands it
// pointer events, types the keys it gives out through the program's own
// key path (so a recording holds them), and draws what it says: the box,
// a message, whether back and forward can be used.
//
// Pointing acts at the prompt and during a sweep only, and not while the
// keys of an earlier gesture are still being typed.
//
// The history of views and the view kept for the next session outlive a
// session: when one ends by a fault or a break, the next begins with the
// parameters the program last showed at its prompt, typed in by the host.
// Nothing here locks; a backend whose notices and pointer events come on
// two threads hands them in under one lock of its own.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "host/key_source.hpp"
#include "host/notices.hpp"
#include "navigation/end_reason.hpp"
#include "navigation/key_plan.hpp"
#include "navigation/plot_bounds.hpp"
#include "navigation/pointer_reading.hpp"

namespace talwern {

enum class PointerButton : std::uint8_t { Left, Right, Middle, Back, Forward };

class Navigator {
public:
    // --- the program, in the order it tells it ----------------------------
    void waiting_at_prompt(const PromptParameters& view);
    void entered(Activity activity);
    void left(Activity activity);
    void ended(EndKind kind, int fault_number);
    void key_taken(PcKey key);

    // --- sessions -----------------------------------------------------------
    // A session begins: the keys that bring back the kept view, from the
    // program's start values (nothing to type when there is none).
    KeyPlan session_started();
    // The next session starts with the program's own start values.
    void start_fresh() {
        next_start_.reset();
        offer_sweep_ = false;
    }
    [[nodiscard]] const std::optional<PromptParameters>& next_start() const { return next_start_; }
    // Keys played from a link or a recording, not typed by the user nor
    // planned here: while they play, only the views they sweep (and the
    // first) join the history, not each bound typed on the way.
    void replaying(bool on);

    // --- pointing -------------------------------------------------------------
    // The left button drags a box to zoom to; the middle one drags the
    // picture (a pan), and either ends it.
    void pressed(PointerButton button, PlanePoint point);
    void moved(PlanePoint point);
    void released(PointerButton button, PlanePoint point);
    // Wheel notches or a pinch: above 0 nearer (at the point), below 0 farther.
    void wheel(int notches, PlanePoint point);
    void go_back();
    void go_forward();
    void go_home();
    // Where a session began again with a view whose points the last one
    // had drawn, and nothing has been done since, the sweep again (as a
    // click or a tap on the plot asks); false when none is offered.
    bool sweep_again();
    [[nodiscard]] bool sweep_offered() const { return sweep_offered_ && pointing_acts(); }
    // Two fingers on the plot, their middle at `from` as they touched and at
    // `now`, their spread `spread` times what it was: the picture under them
    // moves with their middle and grows with their spread, the part of it
    // that will fill the plot drawn as the box. The first call begins the
    // gesture; the lift types its view.
    void fingers(PlanePoint from, PlanePoint now, double spread);
    void fingers_lifted();

    // --- what the backend shows and types ------------------------------------
    [[nodiscard]] bool pointing_acts() const;
    // Whether the session has ended and no other has started.
    [[nodiscard]] bool session_over() const { return ended_; }
    [[nodiscard]] bool can_go_back() const { return pointing_acts() && at_ > 0; }
    [[nodiscard]] bool can_go_forward() const { return pointing_acts() && at_ + 1 < history_.size(); }
    // The box to draw over the picture while one is dragged, cut to the
    // plot; while the picture is dragged or pinched, the part of it that
    // will fill the plot, cut to the plane.
    [[nodiscard]] std::optional<PixelBox> box() const;
    // c and x at a pixel of the plot, in the mapping of the view at the
    // prompt ("c = -1.5, x = 0.25"); nothing off the plot, before the first
    // prompt, where the plot is not shown (the help page) and once the
    // session has ended.
    [[nodiscard]] std::optional<std::string> reading_at(PlanePoint point);
    // The keys of the latest gesture, once; the backend then tells when the
    // program has taken the last of them (or the session ended first).
    std::optional<KeyPlan> take_keys();
    void keys_typed() { pending_.reset(); }
    // A line to show for a while, once.
    std::optional<std::string> take_message();

    // The parameters at this session's last prompt; none before the first.
    [[nodiscard]] const std::optional<PromptParameters>& last_prompt() const { return at_prompt_; }

    [[nodiscard]] const std::vector<PlotBounds>& history() const { return history_; }
    [[nodiscard]] std::size_t history_at() const { return at_; }

    // What outlives a session, to be kept by a host across a reload.
    struct Kept {
        std::vector<PlotBounds> history;
        std::size_t at = 0;
        std::optional<PromptParameters> next_start;
        std::optional<PromptParameters> swept;  // the last view whose sweep ended well
        bool offer_sweep = false;
    };
    // Kept in the middle of a session, the view at the prompt lost its
    // points where a sweep had drawn them (the one under way too).
    [[nodiscard]] Kept kept() const;
    // Before a session begins: takes up what an earlier page kept.
    void take_up(Kept kept);

private:
    enum class Goal : std::uint8_t { NewView, Back, Forward, Restore };
    struct Pending {
        KeyPlan plan;
        Goal goal;
        std::size_t history_index;
        bool handed_out;
    };
    enum class Drag : std::uint8_t { None, Pressed, Dragging, Panning, Fingers };

    void record(const PlotBounds& view);
    void move_in_history(std::size_t index, Goal goal);
    void issue(KeyPlan plan, Goal goal, std::size_t history_index, std::string_view what);
    [[nodiscard]] PlanStart plan_start() const;
    [[nodiscard]] std::optional<PixelBox> view_box(PixelBox box) const;

    SessionWatch watch_;
    std::optional<Activity> activity_;  // none between the activities, and before the first prompt
    bool ended_ = false;
    std::optional<PromptParameters> at_prompt_;
    std::optional<PromptParameters> next_start_;
    std::vector<PlotBounds> history_;
    std::size_t at_ = 0;
    std::optional<Pending> pending_;
    Drag drag_ = Drag::None;
    PlanePoint drag_from_{}, drag_to_{};
    PixelBox fingers_box_{};  // the box the fingers make now
    PointerReader reader_;
    std::optional<std::string> message_;
    std::optional<PromptParameters> swept_;     // the last view whose sweep ended well
    bool offer_sweep_ = false;                  // the next session's view is one a sweep drew
    std::optional<PromptParameters> offer_at_;  // this session offers a sweep once it shows this view
    bool sweep_offered_ = false;                // and it does now
    bool replaying_ = false;
};

}  // namespace talwern
