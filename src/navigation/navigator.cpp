#include "navigation/navigator.hpp"

#include <algorithm>

#include "navigation/zoom.hpp"

namespace talwern {

namespace {

// The ends after which the next session takes up the view where this one
// left it: the ones a user did not choose.
bool keeps_the_view(EndKind kind) { return kind == EndKind::Fault || kind == EndKind::Break; }

// The plane's pixels.
constexpr PixelBox plane_box{0, 0, 719, 347};

PixelBox cut_to(PixelBox box, PixelBox within) {
    return {std::max(box.left, within.left), std::max(box.top, within.top), std::min(box.right, within.right),
            std::min(box.bottom, within.bottom)};
}

// The part of a box on the plane, if any.
std::optional<PixelBox> on_plane(PixelBox box) {
    const PixelBox cut = cut_to(box, plane_box);
    if (cut.left > cut.right || cut.top > cut.bottom) return std::nullopt;
    return cut;
}

// The spread of two fingers beyond which the box they make would be
// thinner than three rows, and the one below which it would reach eight
// plots away.
constexpr double widest_spread = 74, narrowest_spread = 0.125;

// The part of the picture that two fingers bring to fill the plot: the
// pixel under their first middle goes under their middle now, and the
// picture grows by their spread. Rounded to whole pixels of the box, its
// size first, so that a drag with no change of spread moves the view by
// whole pixels and keeps its size.
PixelBox fingers_box(PlanePoint from, PlanePoint now, double spread) {
    spread = std::clamp(spread, narrowest_spread, widest_spread);
    const auto along = [spread](int low, int high, int was, int is) {
        const long span = std::lround((high - low) / spread);
        const long first = std::lround(was + (low - is) / spread);
        return std::pair<int, int>{static_cast<int>(first), static_cast<int>(first + span)};
    };
    const auto [left, right] = along(plot_box.left, plot_box.right, from.x, now.x);
    const auto [top, bottom] = along(plot_box.top, plot_box.bottom, from.y, now.y);
    return {left, top, right, bottom};
}

}  // namespace

void Navigator::waiting_at_prompt(const PromptParameters& view) {
    watch_.waiting_at_prompt(view);
    activity_ = Activity::Prompt;
    at_prompt_ = view;
    next_start_ = view;
    if (offer_at_ && view == *offer_at_) {
        offer_at_.reset();
        sweep_offered_ = true;
        message_ = "The view is back without its points: a click or a tap on the plot sweeps it again";
    }
    if (replaying_) {
        if (history_.empty()) record(bounds_of(view));
    } else if (!pending_) {
        record(bounds_of(view));
    } else if (view == pending_->plan.target) {
        // The steps on the way there are no views of their own.
        if (pending_->goal == Goal::Back || pending_->goal == Goal::Forward) {
            at_ = pending_->history_index;
        } else {
            record(bounds_of(view));
        }
    }
}

void Navigator::entered(Activity activity) {
    watch_.entered(activity);
    activity_ = activity;
    sweep_offered_ = false;
    if (activity == Activity::Sweep) {
        offer_at_.reset();
        if (replaying_ && at_prompt_) record(bounds_of(*at_prompt_));
    }
}

void Navigator::left(Activity activity) {
    watch_.left(activity);
    activity_.reset();
    if (activity == Activity::Prompt) sweep_offered_ = false;
    // A sweep that ran to its end or was stopped by a key drew its view.
    if (activity == Activity::Sweep && !ended_) swept_ = at_prompt_;
}

void Navigator::replaying(bool on) {
    if (replaying_ && !on && activity_ == Activity::Prompt && at_prompt_) record(bounds_of(*at_prompt_));
    replaying_ = on;
}

void Navigator::ended(EndKind kind, int fault_number) {
    const bool in_sweep = activity_ == Activity::Sweep;
    ended_ = true;
    activity_.reset();
    pending_.reset();
    drag_ = Drag::None;
    sweep_offered_ = false;
    offer_at_.reset();
    std::string line = watch_.explain(kind, fault_number);
    if (!keeps_the_view(kind)) {
        next_start_.reset();
    } else if (kind == EndKind::Fault && in_sweep) {
        // The same sweep would fault again at the same column: the next
        // session takes up the last view whose sweep ended well.
        next_start_ = swept_;
        line += swept_ && *swept_ != start_parameters()
                    ? "; the last view whose sweep ended well is kept for the next session"
                    : "; the next session starts with the start values";
    } else if (next_start_ && *next_start_ != start_parameters()) {
        line += "; the view is kept for the next session";
    }
    // The points of the view kept are lost with the screen; the next
    // session offers to draw them again where a sweep had drawn them.
    offer_sweep_ =
        next_start_ && ((swept_ && *next_start_ == *swept_) || (kind == EndKind::Break && in_sweep));
    if (!line.empty()) message_ = std::move(line);
}

void Navigator::key_taken(PcKey key) {
    watch_.key_taken(key);
    sweep_offered_ = false;
}

bool Navigator::sweep_again() {
    if (!sweep_offered()) return false;
    sweep_offered_ = false;
    KeyPlan plan;
    plan.keys = watch_.prompt_line_touched() ? "{Esc}go\n" : "go\n";
    plan.target = *at_prompt_;
    issue(std::move(plan), Goal::NewView, 0, "No sweep");
    return true;
}

Navigator::Kept Navigator::kept() const {
    const bool offer =
        ended_ ? offer_sweep_
               : next_start_ && (activity_ == Activity::Sweep || (swept_ && *next_start_ == *swept_));
    return {history_, at_, next_start_, swept_, offer};
}

void Navigator::take_up(Kept kept) {
    if (kept.history.empty() || kept.at >= kept.history.size()) return;
    history_ = std::move(kept.history);
    at_ = kept.at;
    next_start_ = kept.next_start;
    swept_ = kept.swept;
    offer_sweep_ = kept.offer_sweep && next_start_.has_value();
}

KeyPlan Navigator::session_started() {
    watch_ = SessionWatch{};
    activity_.reset();
    ended_ = false;
    at_prompt_.reset();
    pending_.reset();
    drag_ = Drag::None;
    sweep_offered_ = false;
    offer_at_.reset();
    if (offer_sweep_ && next_start_) offer_at_ = next_start_;
    offer_sweep_ = false;
    if (!next_start_) return {};
    KeyPlan plan = plan_view(start_parameters(), *next_start_, PlanStart::Prompt, AfterEdits::Wait);
    if (plan.empty()) return plan;
    // Typed once the program shows its prompt, where the user sees it.
    plan.keys.insert(0, "{idle}");
    pending_ = Pending{plan, Goal::Restore, at_, true};
    return plan;
}

void Navigator::record(const PlotBounds& view) {
    if (!history_.empty() && history_[at_] == view) return;
    if (!history_.empty())
        history_.erase(history_.begin() + static_cast<std::ptrdiff_t>(at_) + 1, history_.end());
    history_.push_back(view);
    at_ = history_.size() - 1;
}

bool Navigator::pointing_acts() const {
    return !ended_ && !pending_ && at_prompt_ &&
           (activity_ == Activity::Prompt || activity_ == Activity::Sweep);
}

PlanStart Navigator::plan_start() const {
    if (activity_ == Activity::Sweep) return PlanStart::Sweep;
    return watch_.prompt_line_touched() ? PlanStart::PromptWithKeys : PlanStart::Prompt;
}

void Navigator::issue(KeyPlan plan, Goal goal, std::size_t history_index, std::string_view what) {
    if (!plan.refused.empty()) {
        message_ = std::string(what) + ": " + plan.refused;
        return;
    }
    if (plan.empty()) return;
    if (!plan.note.empty()) message_ = std::string(what) + ": " + plan.note;
    pending_ = Pending{std::move(plan), goal, history_index, false};
}

void Navigator::pressed(PointerButton button, PlanePoint point) {
    switch (button) {
        case PointerButton::Left:
            if (!pointing_acts() || !plot_box.contains(point)) return;
            drag_ = Drag::Pressed;
            drag_from_ = drag_to_ = point;
            break;
        case PointerButton::Right:
        case PointerButton::Back: go_back(); break;
        case PointerButton::Forward: go_forward(); break;
        case PointerButton::Middle:
            if (!pointing_acts() || !plot_box.contains(point) || drag_ != Drag::None) return;
            drag_ = Drag::Panning;
            drag_from_ = drag_to_ = point;
            break;
    }
}

void Navigator::moved(PlanePoint point) {
    if (drag_ == Drag::None || drag_ == Drag::Fingers) return;
    drag_to_ = point;
    if (drag_ == Drag::Pressed && point != drag_from_) drag_ = Drag::Dragging;
}

void Navigator::fingers(PlanePoint from, PlanePoint now, double spread) {
    if (drag_ != Drag::Fingers) {
        if (!pointing_acts() || !plot_box.contains(from)) return;
        drag_ = Drag::Fingers;
    }
    if (!(spread > 0)) spread = 1;
    fingers_box_ = fingers_box(from, now, spread);
}

void Navigator::fingers_lifted() {
    if (drag_ != Drag::Fingers) return;
    drag_ = Drag::None;
    if (!pointing_acts()) return;
    issue(zoom_to_pixels(*at_prompt_, fingers_box_, plan_start()), Goal::NewView, 0, "No zoom");
}

std::optional<std::string> Navigator::reading_at(PlanePoint point) {
    if (ended_ || !at_prompt_ || activity_ == Activity::HelpPage || activity_ == Activity::KeyPrompt)
        return std::nullopt;
    return reader_.line_at(*at_prompt_, point);
}

void Navigator::released(PointerButton button, PlanePoint point) {
    if (drag_ == Drag::Panning && (button == PointerButton::Middle || button == PointerButton::Left)) {
        drag_ = Drag::None;
        if (point == drag_from_ || !pointing_acts()) return;
        issue(pan_by(*at_prompt_, point.x - drag_from_.x, point.y - drag_from_.y, plan_start()),
              Goal::NewView, 0, "No pan");
        return;
    }
    if (button != PointerButton::Left || drag_ == Drag::None || drag_ == Drag::Fingers) return;
    const bool dragged = drag_ == Drag::Dragging || point != drag_from_;
    drag_ = Drag::None;
    if (!dragged) {
        sweep_again();
        return;
    }
    if (!pointing_acts()) return;
    issue(zoom_to_box(*at_prompt_, box_between(drag_from_, point), plan_start()), Goal::NewView, 0,
          "No zoom");
}

void Navigator::wheel(int notches, PlanePoint point) {
    if (notches == 0 || !pointing_acts()) return;
    issue(notches > 0 ? zoom_in_at(*at_prompt_, point, plan_start()) : zoom_out(*at_prompt_, plan_start()),
          Goal::NewView, 0, "No zoom");
}

void Navigator::move_in_history(std::size_t index, Goal goal) {
    issue(plan_view(*at_prompt_, with_bounds(*at_prompt_, history_[index]), plan_start(), AfterEdits::Sweep),
          goal, index, "Cannot go there");
}

void Navigator::go_back() {
    if (can_go_back()) move_in_history(at_ - 1, Goal::Back);
}

void Navigator::go_forward() {
    if (can_go_forward()) move_in_history(at_ + 1, Goal::Forward);
}

void Navigator::go_home() {
    if (!pointing_acts()) return;
    const PlotBounds home = bounds_of(start_parameters());
    if (bounds_of(*at_prompt_) == home) return;
    issue(plan_view(*at_prompt_, with_bounds(*at_prompt_, home), plan_start(), AfterEdits::Sweep),
          Goal::NewView, 0, "Cannot go home");
}

// The part of the picture that a drag or two fingers take the view to, as
// zoom_to_pixels will, on the plane; none where the view stays.
std::optional<PixelBox> Navigator::view_box(PixelBox box) const {
    if (!at_prompt_) return std::nullopt;
    box = with_c_bounded(*at_prompt_, box);
    if (box == plot_box) return std::nullopt;
    return on_plane(box);
}

std::optional<PixelBox> Navigator::box() const {
    switch (drag_) {
        case Drag::Dragging: return cut_to(box_between(drag_from_, drag_to_), plot_box);
        case Drag::Panning: {
            const int dx = drag_to_.x - drag_from_.x, dy = drag_to_.y - drag_from_.y;
            return view_box(
                {plot_box.left - dx, plot_box.top - dy, plot_box.right - dx, plot_box.bottom - dy});
        }
        case Drag::Fingers: return view_box(fingers_box_);
        case Drag::None:
        case Drag::Pressed: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<KeyPlan> Navigator::take_keys() {
    if (!pending_ || pending_->handed_out) return std::nullopt;
    pending_->handed_out = true;
    return pending_->plan;
}

std::optional<std::string> Navigator::take_message() {
    std::optional<std::string> message = std::move(message_);
    message_.reset();
    return message;
}

}  // namespace talwern
