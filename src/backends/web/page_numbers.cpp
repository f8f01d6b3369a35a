// The numbers of the page's calls in (page_calls.hpp), handed to the page's
// script as it starts (web/page/program.js), so that none of them is
// written down twice.
#include <emscripten.h>

#include <string>
#include <utility>

#include "backends/web/page_calls.hpp"
#include "navigation/navigator.hpp"

namespace {

using talwern::PointerButton;
using namespace talwern::page_calls;

using Named = std::pair<const char*, int>;

// {"name":number,...}
template <std::size_t count>
std::string object_of(const Named (&members)[count]) {
    std::string text = "{";
    for (const auto& [name, number] : members) {
        if (text.size() > 1) text += ',';
        text += '"';
        text += name;
        text += "\":";
        text += std::to_string(number);
    }
    return text + '}';
}

constexpr int number(auto value) { return static_cast<int>(value); }

}  // namespace

extern "C" {

// The numbers as JSON text: {"pointer": {...}, "button": {...}, "keyFlags":
// {...}, "navigate": {...}}.
EMSCRIPTEN_KEEPALIVE const char* talwern_call_numbers() {
    static const std::string numbers =
        R"({"pointer":)" +
        object_of({Named{"pressed", number(PointerEvent::Pressed)},
                   Named{"moved", number(PointerEvent::Moved)},
                   Named{"released", number(PointerEvent::Released)},
                   Named{"wheel", number(PointerEvent::Wheel)}}) +
        R"(,"button":)" +
        object_of({Named{"left", number(PointerButton::Left)}, Named{"right", number(PointerButton::Right)},
                   Named{"middle", number(PointerButton::Middle)}, Named{"back", number(PointerButton::Back)},
                   Named{"forward", number(PointerButton::Forward)}}) +
        R"(,"keyFlags":)" +
        object_of({Named{"shift", key_shift}, Named{"ctrl", key_ctrl}, Named{"alt", key_alt},
                   Named{"altGraph", key_alt_graph}, Named{"numLock", key_num_lock},
                   Named{"rightAltAlone", key_right_alt_held}}) +
        R"(,"navigate":)" +
        object_of({Named{"back", number(Navigate::Back)}, Named{"home", number(Navigate::Home)},
                   Named{"forward", number(Navigate::Forward)}}) +
        "}";
    return numbers.c_str();
}

}  // extern "C"
