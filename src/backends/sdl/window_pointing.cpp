/*
 * Shares one navigation core between the program's thread, which reports prompts, activities and
 * keys, and the main thread, which reports the mouse. A notice goes to the recorder first, when
 * one is set and before the lock is taken; those that concern the core then reach it under the
 * lock. Keys the core plans come back through session_started and type_planned_keys, which play
 * them into the queue, and typing_ remembers that such a plan is under way.
 */
#include "backends/sdl/window_pointing.hpp"

#include "host_common/key_script/script.hpp"

namespace talwern {

void WindowPointing::waiting_at_prompt(const PromptParameters& view) {
    if (recorder_ != nullptr) recorder_->waiting_at_prompt(view);
    const std::lock_guard lock(mutex_);
    navigator_.waiting_at_prompt(view);
}

void WindowPointing::entered(Activity activity) {
    if (recorder_ != nullptr) recorder_->entered(activity);
    if (activity == Activity::KeyPrompt) keys_.key_prompt_shown(true);
    const std::lock_guard lock(mutex_);
    // Set under the lock, since the main thread reads it in start_fresh_at_key_prompt.
    if (activity == Activity::KeyPrompt) at_key_prompt_ = true;
    navigator_.entered(activity);
}

void WindowPointing::left(Activity activity) {
    if (recorder_ != nullptr) recorder_->left(activity);
    if (activity == Activity::KeyPrompt) keys_.key_prompt_shown(false);
    const std::lock_guard lock(mutex_);
    if (activity == Activity::KeyPrompt) at_key_prompt_ = false;
    navigator_.left(activity);
}

void WindowPointing::ended(EndKind kind, int fault_number) {
    if (recorder_ != nullptr) recorder_->ended(kind, fault_number);
    const std::lock_guard lock(mutex_);
    navigator_.ended(kind, fault_number);
}

// The core needs only the key itself; how it was read and after how many empty polls matters to
// the recording alone.
void WindowPointing::key_taken(PcKey key, Wait read, std::uint64_t empty_polls) {
    if (recorder_ != nullptr) recorder_->key_taken(key, read, empty_polls);
    const std::lock_guard lock(mutex_);
    navigator_.key_taken(key);
}

// Runs with the queue's lock held, so it must not take mutex_: type_planned_keys calls into the
// queue while holding mutex_, and taking the two in the opposite order could deadlock.
void WindowPointing::waiting(std::uint64_t empty_polls) {
    if (recorder_ != nullptr) recorder_->waiting(empty_polls);
}

void WindowPointing::found_none_waiting() {
    if (recorder_ != nullptr) recorder_->found_none_waiting();
}

void WindowPointing::discarded() {
    if (recorder_ != nullptr) recorder_->discarded();
}

void WindowPointing::closed(std::uint64_t empty_polls) {
    if (recorder_ != nullptr) recorder_->closed(empty_polls);
}

// The keys go to the queue under the lock, so that the main thread never
// finds a plan given out and not yet playing.
void WindowPointing::session_started() {
    const std::lock_guard lock(mutex_);
    const KeyPlan plan = navigator_.session_started();
    // An empty plan leaves typing_ false, so the core is not told of typed keys that never were.
    typing_ = !plan.empty();
    at_key_prompt_ = false;
    if (typing_) keys_.play(parse_key_script(plan.keys), clock_);
}

void WindowPointing::pressed(PointerButton button, PlanePoint point) {
    const std::lock_guard lock(mutex_);
    navigator_.pressed(button, point);
}

void WindowPointing::moved(PlanePoint point) {
    const std::lock_guard lock(mutex_);
    navigator_.moved(point);
}

void WindowPointing::released(PointerButton button, PlanePoint point) {
    const std::lock_guard lock(mutex_);
    navigator_.released(button, point);
}

void WindowPointing::wheel(int notches, PlanePoint point) {
    const std::lock_guard lock(mutex_);
    navigator_.wheel(notches, point);
}

void WindowPointing::go_home() {
    const std::lock_guard lock(mutex_);
    navigator_.go_home();
}

// The test and the fresh start share one hold of the lock, so the program's thread cannot leave
// the prompt between them. On false the core is untouched.
bool WindowPointing::start_fresh_at_key_prompt() {
    const std::lock_guard lock(mutex_);
    if (!at_key_prompt_) return false;
    navigator_.start_fresh();
    return true;
}

void WindowPointing::type_planned_keys() {
    const std::lock_guard lock(mutex_);
    // The end of the old plan is reported before a new one is asked for. With one plan of three
    // keys, the calls made while they play do nothing here, and the first call after the queue
    // stops playing reports keys_typed once, because typing_ is cleared with it.
    if (typing_ && !keys_.playing()) {
        typing_ = false;
        navigator_.keys_typed();
    }
    if (const std::optional<KeyPlan> plan = navigator_.take_keys()) {
        typing_ = true;
        keys_.play(parse_key_script(plan->keys), clock_);
    }
}

std::optional<PixelBox> WindowPointing::box() {
    const std::lock_guard lock(mutex_);
    return navigator_.box();
}

bool WindowPointing::session_over() {
    const std::lock_guard lock(mutex_);
    return navigator_.session_over();
}

std::optional<std::string> WindowPointing::take_message() {
    const std::lock_guard lock(mutex_);
    return navigator_.take_message();
}

}  // namespace talwern
