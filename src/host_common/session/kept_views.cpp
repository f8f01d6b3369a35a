#include "host_common/session/kept_views.hpp"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace talwern {

namespace {

constexpr std::string_view header = "talwern views 1";

std::string number(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

std::string parameters(const PromptParameters& p) {
    return number(p.xlow) + " " + number(p.xhigh) + " " + number(p.ylow) + " " + number(p.yhigh) + " " +
           std::to_string(p.npts) + " " + std::to_string(p.from) + " " + std::to_string(p.to);
}

// The words of a line after its first, each a finite number.
std::optional<std::vector<double>> numbers(std::istringstream& words, std::size_t count) {
    std::vector<double> values;
    std::string word;
    while (words >> word) {
        errno = 0;
        char* end = nullptr;
        const double value = std::strtod(word.c_str(), &end);
        if (end != word.c_str() + word.size() || errno != 0 || !std::isfinite(value)) return std::nullopt;
        values.push_back(value);
    }
    if (values.size() != count) return std::nullopt;
    return values;
}

std::optional<std::int16_t> whole(double value) {
    if (value != std::floor(value) || value < -32768 || value > 32767) return std::nullopt;
    return static_cast<std::int16_t>(value);
}

std::optional<PromptParameters> parameters_of(const std::vector<double>& v) {
    const auto npts = whole(v[4]), from = whole(v[5]), to = whole(v[6]);
    if (!npts || !from || !to) return std::nullopt;
    return PromptParameters{v[0], v[1], v[2], v[3], *npts, *from, *to};
}

}  // namespace

std::string write_kept(const Navigator::Kept& kept) {
    std::string text(header);
    text += "\nat " + std::to_string(kept.at) + "\n";
    for (const PlotBounds& view : kept.history) {
        text += "view " + number(view.xlow) + " " + number(view.xhigh) + " " + number(view.ylow) + " " +
                number(view.yhigh) + "\n";
    }
    if (kept.next_start) text += "next " + parameters(*kept.next_start) + "\n";
    if (kept.swept) text += "swept " + parameters(*kept.swept) + "\n";
    if (kept.offer_sweep) text += "offer\n";
    return text;
}

std::optional<Navigator::Kept> read_kept(std::string_view text) {
    std::istringstream lines{std::string(text)};
    std::string line;
    if (!std::getline(lines, line) || line != header) return std::nullopt;
    Navigator::Kept kept;
    bool at_read = false;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string first;
        words >> first;
        if (first == "at") {
            const auto at = numbers(words, 1);
            if (!at || (*at)[0] < 0 || (*at)[0] != std::floor((*at)[0])) return std::nullopt;
            kept.at = static_cast<std::size_t>((*at)[0]);
            at_read = true;
        } else if (first == "view") {
            const auto v = numbers(words, 4);
            if (!v) return std::nullopt;
            kept.history.push_back({(*v)[0], (*v)[1], (*v)[2], (*v)[3]});
        } else if (first == "next" || first == "swept") {
            const auto v = numbers(words, 7);
            const std::optional<PromptParameters> read = v ? parameters_of(*v) : std::nullopt;
            if (!read) return std::nullopt;
            (first == "next" ? kept.next_start : kept.swept) = read;
        } else if (std::string rest; first == "offer" && !(words >> rest)) {
            kept.offer_sweep = true;
        } else {
            return std::nullopt;
        }
    }
    if (!at_read || kept.at >= kept.history.size()) return std::nullopt;
    return kept;
}

}  // namespace talwern
