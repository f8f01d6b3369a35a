// The numbers of the page's calls in (page_calls.hpp), handed to the page's
// script as it starts (web/page/program.js), so that none of them is
// written down twice. Written out by hand rather than with the standard
// library's strings, which would cost the page's module some kilobytes.
#include <emscripten.h>

#include <cstddef>
#include <initializer_list>

#include "backends/web/page_calls.hpp"
#include "navigation/navigator.hpp"

namespace {

using talwern::PointerButton;
using namespace talwern::page_calls;

struct Named {
    const char* name;
    int number;
};

constexpr int number(auto value) { return static_cast<int>(value); }

// JSON text in a buffer of its own, far larger than the numbers need.
class Json {
public:
    // "key":{"name":number,...}, after a comma where one is due.
    void add_object(const char* key, std::initializer_list<Named> members) {
        add(size_ > 1 ? ",\"" : "\"");
        add(key);
        add("\":{");
        bool first = true;
        for (const Named& member : members) {
            add(first ? "\"" : ",\"");
            first = false;
            add(member.name);
            add("\":");
            add(member.number);
        }
        add("}");
    }
    const char* closed() {
        add("}");
        text_[size_] = '\0';
        return text_;
    }

private:
    void add(const char* text) {
        while (*text != '\0' && size_ + 1 < sizeof text_) text_[size_++] = *text++;
    }
    void add(int value) {
        char digits[12];
        std::size_t count = 0;
        const bool negative = value < 0;
        unsigned magnitude = negative ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
        do {
            digits[count++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (negative) add("-");
        while (count > 0 && size_ + 1 < sizeof text_) text_[size_++] = digits[--count];
    }

    char text_[512] = "{";
    std::size_t size_ = 1;
};

}  // namespace

extern "C" {

// The numbers as JSON text: {"pointer": {...}, "button": {...}, "keyFlags":
// {...}, "navigate": {...}}.
EMSCRIPTEN_KEEPALIVE const char* talwern_call_numbers() {
    static Json json;
    static const char* const numbers = [] {
        json.add_object("pointer", {{"pressed", number(PointerEvent::Pressed)},
                                    {"moved", number(PointerEvent::Moved)},
                                    {"released", number(PointerEvent::Released)},
                                    {"wheel", number(PointerEvent::Wheel)}});
        json.add_object("button", {{"left", number(PointerButton::Left)},
                                   {"right", number(PointerButton::Right)},
                                   {"middle", number(PointerButton::Middle)},
                                   {"back", number(PointerButton::Back)},
                                   {"forward", number(PointerButton::Forward)}});
        json.add_object("keyFlags", {{"shift", key_shift},
                                     {"ctrl", key_ctrl},
                                     {"alt", key_alt},
                                     {"altGraph", key_alt_graph},
                                     {"numLock", key_num_lock},
                                     {"rightAltAlone", key_right_alt_held}});
        json.add_object("navigate", {{"back", number(Navigate::Back)},
                                     {"home", number(Navigate::Home)},
                                     {"forward", number(Navigate::Forward)}});
        return json.closed();
    }();
    return numbers;
}

}  // extern "C"
