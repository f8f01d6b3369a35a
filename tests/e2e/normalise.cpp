// Turns a file that talwern-replay wrote into the form the journeys' expected
// files are written in by hand:
//   normalise text IN OUT    the text screen: checked to be 25 rows of exactly
//                            80 bytes and a line feed, trailing blanks dropped
//   normalise stream IN OUT  standard output: each carriage return spelt \r
//   normalise plot IN OUT    the picture of the graphics screen (binary PBM,
//                            720 x 348): the lit pixels of the plot area,
//                            columns 50 to 500 and rows 0 to 222, and of the
//                            row below it, one line a row, "y: a b-c ...",
//                            the form reference_diagram.py writes
// The first two mask report locations (" at address 1F3A:0C93" reads
// " at address XXXX:XXXX"), which move whenever the sources do.
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

namespace {

std::string mask_addresses(std::string text) {
    constexpr std::string_view marker = " at address ";
    const auto hex = [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F');
    };
    for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) {
        const std::size_t start = at + marker.size();
        if (start + 9 > text.size()) break;
        bool location = text[start + 4] == ':';
        for (std::size_t i = 0; i < 9; ++i) location = location && (i == 4 || hex(text[start + i]));
        if (location) text.replace(start, 9, "XXXX:XXXX");
    }
    return text;
}

bool text_screen(const std::string& in, std::string& out) {
    constexpr std::size_t rows = 25, columns = 80;
    if (in.size() != rows * (columns + 1)) {
        std::cerr << "text screen has " << in.size() << " bytes, not 25 rows of 80 bytes and a line feed\n";
        return false;
    }
    for (std::size_t row = 0; row < rows; ++row) {
        std::string line = in.substr(row * (columns + 1), columns + 1);
        if (line.back() != '\n' || line.find('\n') != columns) {
            std::cerr << "text screen row " << row + 1 << " is not 80 bytes and a line feed\n";
            return false;
        }
        line.pop_back();
        line.erase(line.find_last_not_of(' ') + 1);
        out += line + '\n';
    }
    out = mask_addresses(out);
    return true;
}

std::string stream(const std::string& in) {
    std::string out;
    for (char c : mask_addresses(in)) {
        if (c == '\r') {
            out += "\\r";
        } else {
            out += c;
        }
    }
    return out;
}

// The plot area holds no text, so its pixels are the frame, the ticks and
// the plotted points alone. The row below it is dark, unless a point was
// drawn one row past the viewport's bottom edge.
bool plot_area(const std::string& in, std::string& out) {
    constexpr int width = 720, height = 348, left = 50, top = 0, right = 500, bottom = 223;
    const std::string header = "P4\n" + std::to_string(width) + " " + std::to_string(height) + "\n";
    constexpr std::size_t row_bytes = (width + 7) / 8;
    if (in.compare(0, header.size(), header) != 0 || in.size() != header.size() + row_bytes * height) {
        std::cerr << "the picture is not a binary PBM of the 720 x 348 graphics screen\n";
        return false;
    }
    const auto lit = [&](int x, int y) {
        const auto byte = static_cast<unsigned char>(
            in[header.size() + row_bytes * static_cast<std::size_t>(y) + static_cast<std::size_t>(x / 8)]);
        return (byte & (0x80u >> (x % 8))) != 0;
    };
    for (int y = top; y <= bottom; ++y) {
        out += std::to_string(y) + ":";
        for (int x = left; x <= right; ++x) {
            if (!lit(x, y)) continue;
            int end = x;
            while (end < right && lit(end + 1, y)) ++end;
            out += " " + std::to_string(x);
            if (end > x) out += "-" + std::to_string(end);
            x = end;
        }
        out += '\n';
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: normalise text|stream|plot IN OUT\n";
        return 2;
    }
    const std::string_view mode = argv[1];
    std::ifstream input(argv[2], std::ios::binary);
    if (!input) {
        std::cerr << "cannot read " << argv[2] << "\n";
        return 1;
    }
    const std::string in{std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>()};
    std::string out;
    if (mode == "text") {
        if (!text_screen(in, out)) return 1;
    } else if (mode == "stream") {
        out = stream(in);
    } else if (mode == "plot") {
        if (!plot_area(in, out)) return 1;
    } else {
        std::cerr << "unknown mode " << mode << "\n";
        return 2;
    }
    std::ofstream output(argv[3], std::ios::binary);
    output << out;
    return output ? 0 : 1;
}
