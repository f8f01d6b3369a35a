// fuzz/key_script_target.cpp
//
// The key script parser on any bytes: a list of items for talwern-replay to
// run, or a ScriptError, which it reports with exit status 2. An error
// points at the "{" it is about; items come in the order of the bytes they
// stand for, plain bytes typing their own key, line feeds Enter and carriage
// returns nothing.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.hpp"
#include "host_common/key_script/script.hpp"

namespace {

using talwern::ScriptItem;
using talwern::ScriptItemKind;
using talwern::fuzz::require;

constexpr std::uint64_t largest_count = 0xFFFF'FFFF;

void check_items(std::string_view script, const std::vector<ScriptItem>& items) {
    std::size_t covered = 0;  // bytes before this offset belong to earlier items
    for (const ScriptItem& item : items) {
        require(item.offset >= covered && item.offset < script.size(),
                "items come in the order of their bytes");
        for (std::size_t i = covered; i < item.offset; ++i)
            require(script[i] == '\r', "only carriage returns stand between items");
        const char byte = script[item.offset];
        if (byte != '{') {
            require(byte != '\r', "a carriage return is no key");
            require(item.kind == ScriptItemKind::Key, "a plain byte is a key");
            const talwern::PcKey expected =
                byte == '\n' ? talwern::PcKey{13, 28} : talwern::key_of_byte(static_cast<std::uint8_t>(byte));
            require(item.key == expected, "a plain byte types its own key, a line feed Enter");
            covered = item.offset + 1;
            continue;
        }
        if (item.offset + 1 < script.size() && script[item.offset + 1] == '{') {
            require(item.kind == ScriptItemKind::Key && item.key == talwern::key_of_byte('{'),
                    "\"{{\" types \"{\"");
            covered = item.offset + 2;
            continue;
        }
        const std::size_t close = script.find('}', item.offset);
        require(close != std::string_view::npos, "a name is closed");
        const std::string_view name = script.substr(item.offset + 1, close - item.offset - 1);
        require(name.find('\n') == std::string_view::npos, "a name stays on its line");
        require(item.count <= largest_count, "pause counts fit 32 bits");
        if (item.kind == ScriptItemKind::Idle) require(name == "idle", "{idle} is the only idle pause");
        if (item.kind == ScriptItemKind::Polls)
            require(name.starts_with("polls "), "a polls pause is named so");
        if (item.kind == ScriptItemKind::Ticks)
            require(name.starts_with("ticks "), "a ticks pause is named so");
        covered = close + 1;
    }
    for (std::size_t i = covered; i < script.size(); ++i)
        require(script[i] == '\r', "every byte but a carriage return makes an item");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view script(reinterpret_cast<const char*>(data), size);
    std::vector<ScriptItem> items;
    try {
        items = talwern::parse_key_script(script);
    } catch (const talwern::ScriptError& error) {
        require(error.offset() < size && script[error.offset()] == '{', "an error points at its \"{\"");
        require(std::string_view(error.what()).find('\n') == std::string_view::npos, "an error is one line");
        return 0;
    }
    check_items(script, items);
    return 0;
}
