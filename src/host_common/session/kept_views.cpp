/*
 * Turns the navigator's kept state into lines of words and back. Writing goes straight through,
 * with bounds as bit patterns and counts in decimal. Reading splits the text into lines and each
 * line into words, picks a case by the first word and the number of words, and gives up on the
 * whole text at the first thing it does not know, so a caller never gets half a history. The word
 * readers return none rather than throw.
 */
#include "host_common/session/kept_views.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace talwern {

namespace {

// No streams and no float formatting: the page's program carries neither.
constexpr std::string_view header = "talwern views 2";

// A double as the 16 hex digits of its bits, which read back to it exactly.
std::string bits_of(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    std::string text(16, '0');
    // The lowest four bits go to the last place, so the text reads from the highest digit down:
    // 1.0 becomes 3ff0000000000000.
    for (int i = 0; i < 16; ++i) text[15 - i] = "0123456789abcdef"[(bits >> (4 * i)) & 15];
    return text;
}

// The reverse of bits_of: exactly 16 lower-case hex digits, each shifting the earlier ones up by
// four bits, so the first digit ends up highest. Patterns that spell an infinity or a NaN are
// refused, and no such bound reaches the navigator.
std::optional<double> double_of(std::string_view word) {
    if (word.size() != 16) return std::nullopt;
    std::uint64_t bits = 0;
    for (const char c : word) {
        int digit = 0;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else {
            return std::nullopt;
        }
        bits = (bits << 4) | static_cast<std::uint64_t>(digit);
    }
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

// A decimal whole number from low to high, both included, with an optional minus sign. A lone "-"
// is empty once its sign is removed and is refused like an empty word; a plus sign or a space is
// refused as a non-digit.
std::optional<long> whole_of(std::string_view word, long low, long high) {
    bool negative = false;
    if (!word.empty() && word.front() == '-') {
        negative = true;
        word.remove_prefix(1);
    }
    if (word.empty() || word.size() > 10) return std::nullopt;
    long value = 0;
    for (const char c : word) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (negative) value = -value;
    if (value < low || value > high) return std::nullopt;
    return value;
}

// Gives one part more than there are separators, so never an empty vector: "" yields one empty
// part and "a\n" yields "a" and "". That is what lets read_kept take front() of any line. The
// parts point into the text and are valid only as long as it is.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

std::string parameters(const PromptParameters& p) {
    return bits_of(p.xlow) + " " + bits_of(p.xhigh) + " " + bits_of(p.ylow) + " " + bits_of(p.yhigh) + " " +
           std::to_string(p.npts) + " " + std::to_string(p.from) + " " + std::to_string(p.to);
}

// The four bounds in words 1 to 4.
std::optional<PlotBounds> bounds_of_words(const std::vector<std::string_view>& words) {
    const auto xlow = double_of(words[1]), xhigh = double_of(words[2]), ylow = double_of(words[3]),
               yhigh = double_of(words[4]);
    if (!xlow || !xhigh || !ylow || !yhigh) return std::nullopt;
    return PlotBounds{*xlow, *xhigh, *ylow, *yhigh};
}

// Bounds from words 1 to 4 and npts, from and to from words 5 to 7, in the order parameters()
// writes them. The caller must have checked that there are eight words. The range asked of
// whole_of is that of int16_t, so the casts below lose nothing.
std::optional<PromptParameters> parameters_of_words(const std::vector<std::string_view>& words) {
    const std::optional<PlotBounds> bounds = bounds_of_words(words);
    std::optional<long> wholes[3];
    for (int i = 0; i < 3; ++i) wholes[i] = whole_of(words[5 + static_cast<std::size_t>(i)], -32768, 32767);
    if (!bounds || !wholes[0] || !wholes[1] || !wholes[2]) return std::nullopt;
    return PromptParameters{bounds->xlow,
                            bounds->xhigh,
                            bounds->ylow,
                            bounds->yhigh,
                            static_cast<std::int16_t>(*wholes[0]),
                            static_cast<std::int16_t>(*wholes[1]),
                            static_cast<std::int16_t>(*wholes[2])};
}

}  // namespace

// Views are written in the order of the history, because the place in the "at" line is an index
// into it. The optional lines are left out altogether when there is nothing to say, and their
// absence reads back as none or false.
std::string write_kept(const Navigator::Kept& kept) {
    std::string text(header);
    text += "\nat " + std::to_string(kept.at) + "\n";
    for (const PlotBounds& view : kept.history) {
        text += "view " + bits_of(view.xlow) + " " + bits_of(view.xhigh) + " " + bits_of(view.ylow) + " " +
                bits_of(view.yhigh) + "\n";
    }
    if (kept.next_start) text += "next " + parameters(*kept.next_start) + "\n";
    if (kept.swept) text += "swept " + parameters(*kept.swept) + "\n";
    if (kept.offer_sweep) text += "offer\n";
    return text;
}

std::optional<Navigator::Kept> read_kept(std::string_view text) {
    std::vector<std::string_view> lines = split(text, '\n');
    if (lines.empty() || lines.front() != header) return std::nullopt;
    // Every line written ends in a newline, so the split leaves one empty part at the end. Only
    // that one is dropped; an empty line elsewhere matches no case below and refuses the text.
    if (lines.back().empty()) lines.pop_back();
    Navigator::Kept kept;
    bool at_read = false;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string_view> words = split(lines[i], ' ');
        const std::string_view first = words.front();
        if (first == "at" && words.size() == 2) {
            // Only a rough limit: the views may not have been read yet, so the place is held
            // against the history after the loop.
            const std::optional<long> at = whole_of(words[1], 0, 1'000'000'000);
            if (!at) return std::nullopt;
            kept.at = static_cast<std::size_t>(*at);
            at_read = true;
        } else if (first == "view" && words.size() == 5) {
            const std::optional<PlotBounds> view = bounds_of_words(words);
            if (!view) return std::nullopt;
            kept.history.push_back(*view);
        } else if ((first == "next" || first == "swept") && words.size() == 8) {
            const std::optional<PromptParameters> read = parameters_of_words(words);
            if (!read) return std::nullopt;
            (first == "next" ? kept.next_start : kept.swept) = read;
        } else if (first == "offer" && words.size() == 1) {
            kept.offer_sweep = true;
        } else {
            return std::nullopt;
        }
    }
    // The place must be an index of a view read: with three views, 0 to 2. A text without views is
    // therefore refused whatever its place.
    if (!at_read || kept.at >= kept.history.size()) return std::nullopt;
    return kept;
}

}  // namespace talwern
