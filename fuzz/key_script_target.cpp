// fuzz/key_script_target.cpp
//
// The key script parser on any bytes: the keys and pauses for
// talwern-replay to run, or a ScriptError, which it reports with exit
// status 2. An error points at the "{" it is about; items come in the order
// of the bytes they stand for, plain bytes typing their own key, line feeds
// Enter and carriage returns nothing.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "host_common/key_script/script.hpp"

namespace {

using talwern::KeyScript;
using talwern::Pause;
using talwern::PauseKind;
using talwern::fuzz::require;

constexpr std::uint64_t largest_count = 0xFFFF'FFFF;

// Walks the bytes beside the parsed keys and pauses: each plain byte is the
// next key, each "{...}" the next key or the next pause, standing after the
// keys before it.
void check_items(std::string_view text, const KeyScript& script) {
    std::size_t key = 0;
    std::size_t pause = 0;
    const auto next_key = [&](talwern::PcKey expected, std::string_view what) {
        require(key < script.keys().size() && script.keys()[key] == expected, what);
        ++key;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char byte = text[i];
        if (byte == '\r') continue;
        if (byte != '{') {
            next_key(
                byte == '\n' ? talwern::PcKey{13, 28} : talwern::key_of_byte(static_cast<std::uint8_t>(byte)),
                "a plain byte types its own key, a line feed Enter");
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '{') {
            next_key(talwern::key_of_byte('{'), "\"{{\" types \"{\"");
            ++i;
            continue;
        }
        const std::size_t close = text.find('}', i);
        require(close != std::string_view::npos, "a name is closed");
        const std::string_view name = text.substr(i + 1, close - i - 1);
        require(name.find('\n') == std::string_view::npos, "a name stays on its line");
        const bool is_pause =
            name == "idle" || name == "wait" || name.starts_with("polls ") || name.starts_with("ticks ");
        if (is_pause) {
            require(pause < script.pauses().size(), "a pause name is a pause");
            const Pause& found = script.pauses()[pause++];
            require(found.offset == i && found.keys_before == key, "a pause stands where it was written");
            require(found.count <= largest_count, "pause counts fit 32 bits");
            if (found.kind == PauseKind::Idle) require(name == "idle", "{idle} is the only idle pause");
            if (found.kind == PauseKind::Wait) require(name == "wait", "{wait} is the only wait pause");
            if (found.kind == PauseKind::Polls)
                require(name.starts_with("polls "), "a polls pause is named so");
            if (found.kind == PauseKind::Ticks)
                require(name.starts_with("ticks "), "a ticks pause is named so");
        } else {
            require(key < script.keys().size(), "a key name is a key");
            ++key;
        }
        i = close;
    }
    require(key == script.keys().size() && pause == script.pauses().size(),
            "every item comes from its bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    KeyScript script;
    try {
        script = talwern::parse_key_script(text);
    } catch (const talwern::ScriptError& error) {
        require(error.offset() < size && text[error.offset()] == '{', "an error points at its \"{\"");
        require(std::string_view(error.what()).find('\n') == std::string_view::npos, "an error is one line");
        return 0;
    }
    check_items(text, script);
    return 0;
}
