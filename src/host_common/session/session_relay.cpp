/*
 * Serialises the program's notices and the backend's events on one mutex and passes them to the
 * navigation core. A notice goes to the recorder first, before the lock, then to the core and the
 * listener. Most paths end in follow(), which carries what the core now wants to the outputs: keys
 * to type, a message, the box and the button states. Hooks and the listener run with the lock
 * held, and the mutex is not recursive, so they must not call back into a method here that locks.
 */
#include "host_common/session/session_relay.hpp"

#include "host_common/session/kept_views.hpp"

namespace talwern {

// --- between sessions -----------------------------------------------------------

// The keys are handed over under the lock, so that no event finds them
// planned and not yet typing.
void SessionRelay::session_started() {
    const std::lock_guard lock(mutex_);
    const KeyPlan plan = navigator_.session_started();
    // The core learns whether other keys are playing before follow() can ask it for a plan;
    // follow() later tells it when they have stopped.
    replaying_ = outputs_.replaying();
    navigator_.replaying(replaying_);
    at_key_prompt_ = false;
    typing_ = !plan.empty();
    // Handed over before follow(), which asks still_typing() and would otherwise take the keys for
    // already typed.
    if (typing_) outputs_.type_keys(parse_key_script(plan.keys));
    follow();
}

void SessionRelay::start_fresh() {
    const std::lock_guard lock(mutex_);
    navigator_.start_fresh();
    follow();
}

// The test and the change happen under one lock, so the key prompt cannot be left between them.
bool SessionRelay::start_fresh_at_key_prompt() {
    const std::lock_guard lock(mutex_);
    if (!at_key_prompt_) return false;
    navigator_.start_fresh();
    follow();
    return true;
}

// --- the program's notices ----------------------------------------------------------

void SessionRelay::waiting_at_prompt(const PromptParameters& parameters) {
    if (recorder_ != nullptr) recorder_->waiting_at_prompt(parameters);
    const std::lock_guard lock(mutex_);
    navigator_.waiting_at_prompt(parameters);
    listener_.waiting_at_prompt(parameters);
    follow();
}

void SessionRelay::entered(Activity activity) {
    if (recorder_ != nullptr) recorder_->entered(activity);
    const std::lock_guard lock(mutex_);
    // The flag and the keyboard are set before the core and the listener hear of the prompt, so
    // whatever they set off already finds it showing.
    if (activity == Activity::KeyPrompt) {
        at_key_prompt_ = true;
        outputs_.key_prompt_shown(true);
    }
    navigator_.entered(activity);
    listener_.entered(activity);
    follow();
}

void SessionRelay::left(Activity activity) {
    if (recorder_ != nullptr) recorder_->left(activity);
    const std::lock_guard lock(mutex_);
    if (activity == Activity::KeyPrompt) {
        at_key_prompt_ = false;
        outputs_.key_prompt_shown(false);
    }
    navigator_.left(activity);
    // Comes before the listener and follow(), so the hook sees the screen before either can react
    // to the sweep's end. Without an attached screen there is no call.
    if (activity == Activity::Sweep && screen_ != nullptr) outputs_.sweep_ended(*screen_);
    listener_.left(activity);
    follow();
}

// The navigation core says why the session ended, in one line, and whether
// the parameters are kept for the next.
void SessionRelay::ended(EndKind kind, int fault_number) {
    if (recorder_ != nullptr) recorder_->ended(kind, fault_number);
    const std::lock_guard lock(mutex_);
    navigator_.ended(kind, fault_number);
    // Taking the message here hands it to the end's hook alone; left in place, follow() would show
    // it again as a passing line.
    outputs_.session_ended(kind, navigator_.take_message().value_or(""));
    listener_.ended(kind, fault_number);
    follow();
}

// --- the keyboard buffer's reads ---------------------------------------------------------

void SessionRelay::key_taken(PcKey key, Wait read, std::uint64_t empty_polls) {
    // Takes the lock for the core but does not follow, so anything the key changes for the outputs
    // reaches them with the next event, notice or refresh().
    if (recorder_ != nullptr) recorder_->key_taken(key, read, empty_polls);
    const std::lock_guard lock(mutex_);
    navigator_.key_taken(key);
}

void SessionRelay::waiting(std::uint64_t empty_polls) {
    if (recorder_ != nullptr) recorder_->waiting(empty_polls);
}

void SessionRelay::found_none_waiting() {
    if (recorder_ != nullptr) recorder_->found_none_waiting();
}

void SessionRelay::discarded() {
    if (recorder_ != nullptr) recorder_->discarded();
}

void SessionRelay::closed(std::uint64_t empty_polls) {
    if (recorder_ != nullptr) recorder_->closed(empty_polls);
}

// --- the backend's events ------------------------------------------------------------------

void SessionRelay::pressed(PointerButton button, PlanePoint point) {
    const std::lock_guard lock(mutex_);
    follow();  // keys typed meanwhile let the gesture act
    navigator_.pressed(button, point);
    follow();
}

// Follows only afterwards, unlike the other gestures: if the typed keys have just run out, the
// core hears of it after this move.
void SessionRelay::moved(PlanePoint point) {
    const std::lock_guard lock(mutex_);
    navigator_.moved(point);
    follow();
}

void SessionRelay::released(PointerButton button, PlanePoint point) {
    const std::lock_guard lock(mutex_);
    // As in pressed(): the core must know that typed keys have run out before it judges the
    // gesture. The same holds for the events below that follow twice.
    follow();
    navigator_.released(button, point);
    follow();
}

void SessionRelay::wheel(int notches, PlanePoint point) {
    const std::lock_guard lock(mutex_);
    follow();
    navigator_.wheel(notches, point);
    follow();
}

void SessionRelay::go_back() {
    const std::lock_guard lock(mutex_);
    follow();
    navigator_.go_back();
    follow();
}

void SessionRelay::go_forward() {
    const std::lock_guard lock(mutex_);
    follow();
    navigator_.go_forward();
    follow();
}

void SessionRelay::go_home() {
    const std::lock_guard lock(mutex_);
    follow();
    navigator_.go_home();
    follow();
}

bool SessionRelay::sweep_again() {
    const std::lock_guard lock(mutex_);
    follow();
    // The answer is held back until follow() has handed over any keys the core planned for it.
    const bool offered = navigator_.sweep_again();
    follow();
    return offered;
}

void SessionRelay::fingers(PlanePoint from, PlanePoint now, double spread) {
    const std::lock_guard lock(mutex_);
    follow();
    navigator_.fingers(from, now, spread);
    follow();
}

void SessionRelay::fingers_lifted() {
    const std::lock_guard lock(mutex_);
    follow();
    navigator_.fingers_lifted();
    follow();
}

void SessionRelay::refresh() {
    const std::lock_guard lock(mutex_);
    follow();
}

// --- what a backend may ask ------------------------------------------------------------------

bool SessionRelay::session_over() {
    const std::lock_guard lock(mutex_);
    return navigator_.session_over();
}

bool SessionRelay::at_key_prompt() {
    const std::lock_guard lock(mutex_);
    return at_key_prompt_;
}

NavigationState SessionRelay::navigation() {
    const std::lock_guard lock(mutex_);
    return navigation_now();
}

std::optional<PromptParameters> SessionRelay::last_prompt() {
    const std::lock_guard lock(mutex_);
    return navigator_.last_prompt();
}

std::optional<std::string> SessionRelay::reading_at(PlanePoint point) {
    const std::lock_guard lock(mutex_);
    return navigator_.reading_at(point);
}

// Needs the lock held, and is apart from navigation() so that follow() can use it without locking
// twice. Pointing counts as acting only when the core allows it and no typed keys are left.
NavigationState SessionRelay::navigation_now() const {
    return {navigator_.pointing_acts() && !outputs_.still_typing(), navigator_.can_go_back(),
            navigator_.can_go_forward(), navigator_.next_start().has_value()};
}

std::string SessionRelay::kept_views() {
    const std::lock_guard lock(mutex_);
    return write_kept(navigator_.kept());
}

void SessionRelay::take_up(std::string_view kept) {
    const std::lock_guard lock(mutex_);
    // Text that does not read back leaves the core as it was; the outputs are brought up to date
    // either way.
    if (std::optional<Navigator::Kept> read = read_kept(kept)) navigator_.take_up(std::move(*read));
    follow();
}

// Needs the lock held. The order matters: first the core hears that replayed or typed keys are
// done, then its next plan and message are taken, and last the box and buttons are shown as they
// stand after all that. Both of these are sent on every call, changed or not.
void SessionRelay::follow() {
    if (replaying_ && !outputs_.replaying()) {
        replaying_ = false;
        navigator_.replaying(false);
    }
    // The flag makes keys_typed() come once for each batch of keys, however often follow() runs
    // afterwards.
    if (typing_ && !outputs_.still_typing()) {
        typing_ = false;
        navigator_.keys_typed();
    }
    // Asked after keys_typed(), so a plan which that call releases goes out in the same pass.
    if (const std::optional<KeyPlan> plan = navigator_.take_keys()) {
        typing_ = true;
        outputs_.type_keys(parse_key_script(plan->keys));
    }
    if (const std::optional<std::string> line = navigator_.take_message()) outputs_.show_message(*line);
    outputs_.show_box(navigator_.box());
    outputs_.navigation_changed(navigation_now());
}

}  // namespace talwern
