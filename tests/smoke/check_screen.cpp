// Reads a screenshot of the talwern window back into the 720 x 348 pixels of
// the graphics screen and checks them against the stop screen of the window
// journey (window_journey.sh).
//
//   smoke_check_screen SHOT.ppm EXPECTED.txt [SAMPLED.pbm]
//
// The picture fills the largest 4:3 rectangle of the window, centred, the
// rest black; each screen pixel is read at the middle of the window pixels
// it covers, and must be clearly the phosphor colour or black, allowing for
// the blend with its neighbours that linear scaling gives (a blurred or
// misplaced picture fails here). EXPECTED.txt holds the 25 text rows, one
// line each: every cell shows its character's glyph exactly; "`" marks a
// cell that is not compared (the plot area), "#" a cell that shows one of
// the hexadecimal digits (the report's address). The plot frame is checked
// pixel by pixel. Exit status 0 when everything matches, 1 otherwise, with
// the differences on standard error.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "services/screen/glyphs.hpp"

namespace {

constexpr int screen_width = 720, screen_height = 348;
constexpr int columns = 80, rows = 25, cell_width = 9, cell_height = 14;

struct Image {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    [[nodiscard]] const std::uint8_t* at(int x, int y) const {
        return &rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                     static_cast<std::size_t>(x)) *
                    3];
    }
};

bool read_ppm(const char* path, Image& image) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    in >> magic;
    const auto skip_comments = [&] {
        in >> std::ws;
        while (in.peek() == '#') {
            std::string comment;
            std::getline(in, comment);
            in >> std::ws;
        }
    };
    skip_comments();
    in >> image.width;
    skip_comments();
    in >> image.height;
    skip_comments();
    in >> maxval;
    in.get();
    if (!in || magic != "P6" || maxval != 255 || image.width <= 0 || image.height <= 0) return false;
    image.rgb.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 3);
    in.read(reinterpret_cast<char*>(image.rgb.data()), static_cast<std::streamsize>(image.rgb.size()));
    return static_cast<std::size_t>(in.gcount()) == image.rgb.size();
}

enum class Shade { Black, Phosphor, Other };

// The amber phosphor is red with 69% of it green and no blue. Where the
// window's linear scaling blends a pixel with its neighbours the colour is
// a fraction of amber, and at the middle of a pixel that pixel's own share
// is well over half: more than 55% is lit, less than 45% dark. Any other
// hue, or a blend near half, is neither.
Shade shade_of(const std::uint8_t* p) {
    const int r = p[0], g = p[1], b = p[2];
    if (b > 40 || std::abs(g - r * 0xB0 / 0xFF) > 30) return Shade::Other;
    if (r >= 140) return Shade::Phosphor;
    if (r <= 115) return Shade::Black;
    return Shade::Other;
}

class Checker {
public:
    explicit Checker(const Image& image) : image_(image), lit_(screen_width * screen_height, false) {}

    bool sample() {
        // The 4:3 rectangle, worked out here on its own.
        int w = image_.width, h = image_.height;
        if (w * 3 > h * 4) {
            w = h * 4 / 3;
        } else {
            h = w * 3 / 4;
        }
        const int left = (image_.width - w) / 2, top = (image_.height - h) / 2;
        for (int y = 0; y < screen_height; ++y) {
            for (int x = 0; x < screen_width; ++x) {
                const int wx = left + (2 * x + 1) * w / (2 * screen_width);
                const int wy = top + (2 * y + 1) * h / (2 * screen_height);
                const Shade shade = shade_of(image_.at(wx, wy));
                if (shade == Shade::Other) fail("pixel " + at(x, y) + " is neither phosphor nor black");
                lit_[static_cast<std::size_t>(y * screen_width + x)] = shade == Shade::Phosphor;
            }
        }
        // Outside the rectangle the window is black.
        for (int y = 0; y < image_.height; y += 7) {
            for (int x = 0; x < image_.width; x += 7) {
                if ((x < left || x >= left + w || y < top || y >= top + h) &&
                    shade_of(image_.at(x, y)) != Shade::Black)
                    fail("window pixel " + at(x, y) + " outside the picture is not black");
            }
        }
        return failures_ == 0;
    }

    [[nodiscard]] bool lit(int x, int y) const {
        return lit_[static_cast<std::size_t>(y * screen_width + x)];
    }

    void expect(bool lit_wanted, int x, int y, std::string_view what) {
        if (lit(x, y) != lit_wanted)
            fail(std::string(what) + ": pixel " + at(x, y) + (lit_wanted ? " dark" : " lit"));
    }

    // The frame of the plot, two text rows scrolled up by the report: the
    // viewport (50, 0) to (500, 222) of the window c from -2 to 0.5, x from
    // -4 to 4, moved up 28 pixel rows, so its top edge is gone. One unit of c
    // is 450 / 2.5 = 180 pixels, one unit of x 222 / 8 = 27.75.
    void check_frame() {
        constexpr int bottom = 222 - 28;
        for (int y = 0; y <= bottom; ++y) {
            expect(true, 50, y, "left edge");
            expect(true, 500, y, "right edge");
        }
        for (int x = 50; x <= 500; ++x) expect(true, x, bottom, "bottom edge");
        // Ticks up from the bottom edge every 0.25 of c (45 pixels): the
        // major ones (every 0.5) 0.2 high, 216.45 -> pixel row 216, the minor
        // ones 0.1 high, 219.225 -> 219.
        for (int k = 1; k < 10; ++k) {
            const int x = 50 + 45 * k;
            for (int y = 216 - 28; y <= 218 - 28; ++y)
                expect(k % 2 == 0, x, y, "major tick on the bottom edge");
            for (int y = 219 - 28; y <= bottom; ++y) expect(true, x, y, "tick on the bottom edge");
            expect(false, x, 215 - 28, "above a tick on the bottom edge");
        }
        // Ticks in from the side edges every 0.8 of x (22.2 pixels): the
        // major ones at x = -2.4 (row 177.6 -> 178) are 0.0625 of c long
        // (11.25 pixels), the minor ones at x = -3.2 (row 199.8 -> 200) half
        // that (5.625).
        expect(true, 61, 178 - 28, "major tick on the left edge");
        expect(false, 62, 178 - 28, "past the major tick on the left edge");
        expect(true, 56, 200 - 28, "minor tick on the left edge");
        expect(false, 57, 200 - 28, "past the minor tick on the left edge");
        expect(true, 489, 178 - 28, "major tick on the right edge");
        expect(false, 488, 178 - 28, "past the major tick on the right edge");
        expect(true, 494, 200 - 28, "minor tick on the right edge");
        expect(false, 493, 200 - 28, "past the minor tick on the right edge");
        // The redraw after the edit of xhigh erased the sweep's points: the
        // inside of the frame is dark where no tick reaches.
        for (int y = 0; y < 216 - 28; ++y)
            for (int x = 62; x <= 488; ++x) expect(false, x, y, "inside the frame");
    }

    void check_text(const std::vector<std::string>& expected) {
        for (int row = 1; row <= rows; ++row) {
            const std::string& line = expected[static_cast<std::size_t>(row - 1)];
            for (int column = 1; column <= columns; ++column) {
                const char wanted = static_cast<std::size_t>(column) <= line.size()
                                        ? line[static_cast<std::size_t>(column - 1)]
                                        : ' ';
                if (wanted == '`') continue;
                if (wanted == '#') {
                    bool any = false;
                    for (const char digit : std::string_view("0123456789ABCDEF"))
                        any = any || cell_shows(row, column, digit);
                    if (!any) {
                        fail("row " + std::to_string(row) + " column " + std::to_string(column) +
                             " is no hexadecimal digit");
                    }
                } else if (!cell_shows(row, column, wanted)) {
                    fail("row " + std::to_string(row) + " column " + std::to_string(column) +
                         " does not show '" + std::string(1, wanted) + "'");
                }
            }
        }
    }

    void write_pbm(const char* path) const {
        std::ofstream out(path, std::ios::binary);
        out << "P1\n" << screen_width << ' ' << screen_height << '\n';
        for (int y = 0; y < screen_height; ++y) {
            for (int x = 0; x < screen_width; ++x) out << (lit(x, y) ? '1' : '0');
            out << '\n';
        }
    }

    [[nodiscard]] int failures() const { return failures_; }

private:
    bool cell_shows(int row, int column, char character) const {
        const int top = (row - 1) * cell_height;
        for (int line = 0; line < cell_height && top + line < screen_height; ++line) {
            const std::uint16_t bits = talwern::glyph_row(static_cast<std::uint8_t>(character), line);
            for (int dot = 0; dot < cell_width; ++dot) {
                const bool glyph = ((bits >> (cell_width - 1 - dot)) & 1u) != 0;
                if (lit((column - 1) * cell_width + dot, top + line) != glyph) return false;
            }
        }
        return true;
    }

    static std::string at(int x, int y) { return "(" + std::to_string(x) + ", " + std::to_string(y) + ")"; }

    void fail(const std::string& message) {
        if (++failures_ <= 40) std::cerr << message << '\n';
    }

    const Image& image_;
    std::vector<bool> lit_;
    int failures_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: smoke_check_screen SHOT.ppm EXPECTED.txt [SAMPLED.pbm]\n";
        return 2;
    }
    Image image;
    if (!read_ppm(argv[1], image)) {
        std::cerr << argv[1] << ": not a readable 8-bit PPM picture\n";
        return 2;
    }
    std::ifstream text(argv[2]);
    std::vector<std::string> expected;
    for (std::string line; std::getline(text, line);) expected.push_back(line);
    if (expected.size() != rows) {
        std::cerr << argv[2] << ": " << expected.size() << " rows, not " << rows << '\n';
        return 2;
    }

    Checker checker(image);
    if (checker.sample()) {
        checker.check_frame();
        checker.check_text(expected);
    }
    if (argc > 3) checker.write_pbm(argv[3]);
    if (checker.failures() > 0) {
        std::cerr << checker.failures() << " differences from the expected screen\n";
        return 1;
    }
    return 0;
}
