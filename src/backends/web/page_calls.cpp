/*
 * Carries calls from the C++ program to the JavaScript objects Module.talwernPage and
 * Module.talwernHelpers. Each public function is a thin wrapper that turns C++ types into the
 * numbers and pointers an Emscripten call can pass, and the JavaScript body rebuilds strings,
 * arrays and objects from them. The waiting calls suspend the C++ stack until a promise settles,
 * while the browser goes on handling its events; the others return at once to the caller.
 */
#include "backends/web/page_calls.hpp"

#include <emscripten.h>

namespace talwern::page_calls {

namespace {

EM_ASYNC_JS(void, js_yield, (), { await Module.talwernPage.nextTask(); });
// Nothing comes back to say whether a key or the timeout ended the wait, so the caller has to look
// for a key itself.
EM_ASYNC_JS(void, js_wait_for_key, (double milliseconds),
            { await Module.talwernPage.keyOrTimeout(milliseconds); });
EM_ASYNC_JS(void, js_sleep, (double milliseconds), { await Module.talwernPage.sleep(milliseconds); });
EM_ASYNC_JS(void, js_wait_for_restart, (), { await Module.talwernPage.restartRequested(); });
EM_ASYNC_JS(void, js_wait_for_helper, (), { await Module.talwernHelpers.wait(); });

// A key ends a wait for the sweep's helpers too: the sweep goes on by
// itself, and its next poll finds the key, whatever became of them.
EM_JS(void, js_key_pushed, (), {
    Module.talwernPage.keyPushed();
    Module.talwernHelpers.interrupt();
});
// The array is a view into the program's memory, not a copy: it starts at the address `colours`
// and covers four bytes a pixel, so 320 by 200 pixels make 256,000 bytes. It holds good only while
// that buffer lives and the memory is not grown. WebAssembly is little-endian, so a colour's
// lowest byte comes first.
EM_JS(void, js_show_plane, (const std::uint32_t* colours, int width, int height, int x, int y, int w, int h),
      {
          Module.talwernPage.showPlane(new Uint8ClampedArray(HEAPU8.buffer, colours, width * height * 4),
                                       width, height, x, y, w, h);
      });
// The size is passed because a string_view need not end in a zero byte; UTF8ToString stops after
// that many bytes, or earlier at a zero.
EM_JS(void, js_show_rows, (const char* rows, int size),
      { Module.talwernPage.showRows(UTF8ToString(rows, size)); });
EM_JS(void, js_tone, (double start_ms, double end_ms, double frequency_hz),
      { Module.talwernPage.tone(start_ms, end_ms, frequency_hz); });
EM_JS(void, js_silence, (), { Module.talwernPage.silence(); });
// slice copies the bytes, so the page may keep them after the C++ buffer is gone. They stay raw
// and may contain zeros, while the kind is decoded as text.
EM_JS(void, js_hand_over, (const char* bytes, int size, const char* kind, int kind_size),
      { Module.talwernPage.handOver(HEAPU8.slice(bytes, bytes + size), UTF8ToString(kind, kind_size)); });
EM_JS(void, js_run_started, (), { Module.talwernPage.runStarted(); });
// The object uses shorthand properties, so these parameter names are the property names the page
// reads; renaming one here changes what the page receives.
EM_JS(void, js_at_prompt, (double xlow, double xhigh, double ylow, double yhigh, int npts, int from, int to),
      {
          Module.talwernPage.atPrompt({xlow, xhigh, ylow, yhigh, npts, from, to});
      });
// No size is passed, so the name must end in a zero byte, as the literals from name_of do.
EM_JS(void, js_activity, (const char* name, int entered),
      { Module.talwernPage.activity(UTF8ToString(name), Boolean(entered)); });
EM_JS(void, js_ended, (const char* how, int size), { Module.talwernPage.ended(UTF8ToString(how, size)); });
EM_JS(void, js_run_over, (), { Module.talwernPage.runOver(); });
EM_JS(void, js_link_done, (const char* why, int size),
      { Module.talwernPage.linkDone(UTF8ToString(why, size)); });

EM_JS(void, js_show_box, (int shown, int left, int top, int right, int bottom), {
    Module.talwernPage.showBox(shown ? {left, top, right, bottom} : null);
});
// Flags cross as 0 or 1 and become real booleans here, so that the page can compare them strictly.
EM_JS(void, js_navigation, (int acts, int back, int forward, int kept), {
    Module.talwernPage.navigation(
        {acts : Boolean(acts), back : Boolean(back), forward : Boolean(forward), kept : Boolean(kept)});
});
EM_JS(void, js_passing_line, (const char* line, int size),
      { Module.talwernPage.passingLine(UTF8ToString(line, size)); });

// The JavaScript side takes an int, so a text has to be shorter than 2 GiB.
int size_of(std::string_view text) { return static_cast<int>(text.size()); }

// The page knows the activities by these names.
const char* name_of(Activity activity) {
    // There is no default, so a compiler that checks switches can point out an activity added
    // without a name.
    switch (activity) {
        case Activity::Prompt: return "prompt";
        case Activity::ValueEditor: return "value-editor";
        case Activity::Sweep: return "sweep";
        case Activity::HelpPage: return "help-page";
        case Activity::KeyPrompt: return "key-prompt";
    }
    return "";
}

}  // namespace

void yield() { js_yield(); }
void wait_for_key(double milliseconds) { js_wait_for_key(milliseconds); }
// EM_JS functions have C linkage even inside a namespace, so the js_ prefix keeps this one apart
// from the C library's sleep.
void sleep(double milliseconds) { js_sleep(milliseconds); }
void wait_for_restart() { js_wait_for_restart(); }
void wait_for_helper() { js_wait_for_helper(); }
void key_pushed() { js_key_pushed(); }

void show_plane(const std::uint32_t* colours, int width, int height, int x, int y, int w, int h) {
    js_show_plane(colours, width, height, x, y, w, h);
}
void show_rows(std::string_view rows) { js_show_rows(rows.data(), size_of(rows)); }

void tone(double start_ms, double end_ms, double frequency_hz) { js_tone(start_ms, end_ms, frequency_hz); }
void silence() { js_silence(); }

void hand_over(std::string_view bytes, std::string_view kind) {
    js_hand_over(bytes.data(), size_of(bytes), kind.data(), size_of(kind));
}

void run_started() { js_run_started(); }
void at_prompt(const PromptParameters& view) {
    js_at_prompt(view.xlow, view.xhigh, view.ylow, view.yhigh, view.npts, view.from, view.to);
}
void activity(Activity activity, bool entered) { js_activity(name_of(activity), entered ? 1 : 0); }
void ended(std::string_view how) { js_ended(how.data(), size_of(how)); }
void run_over() { js_run_over(); }
void link_done(std::string_view why) { js_link_done(why.data(), size_of(why)); }

void show_box(const std::optional<PixelBox>& box) {
    if (box) {
        js_show_box(1, box->left, box->top, box->right, box->bottom);
    } else {
        // The four zeros are never read as a box: the leading 0 makes the page receive null.
        js_show_box(0, 0, 0, 0, 0);
    }
}

void navigation(const NavigationState& state) {
    js_navigation(state.pointing_acts ? 1 : 0, state.can_go_back ? 1 : 0, state.can_go_forward ? 1 : 0,
                  state.next_start_kept ? 1 : 0);
}

void passing_line(std::string_view line) { js_passing_line(line.data(), size_of(line)); }

}  // namespace talwern::page_calls
