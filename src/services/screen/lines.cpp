// Lines and boxes in world coordinates. Each end goes through the window to
// a pixel, the segment is clipped to the viewport with exact integer
// intersections, and the pixels are chosen by one closed formula, so that a
// segment lights the same pixels whichever end it is drawn from.
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "services/faults/fault.hpp"
#include "services/screen/screen.hpp"

namespace talwern {

namespace {

__extension__ typedef __int128 Wide;

struct Segment {
    PixelPoint a, b;
};

int outcode(PixelPoint p, const Viewport& v) {
    int code = 0;
    if (p.x < v.left) code |= 1;
    if (p.x > v.right) code |= 2;
    if (p.y < v.top) code |= 4;
    if (p.y > v.bottom) code |= 8;
    return code;
}

// numerator / denominator, to the nearest integer, an exact half away from zero.
std::int64_t round_quotient(Wide numerator, Wide denominator) {
    const bool negative = (numerator < 0) != (denominator < 0);
    const Wide n = numerator < 0 ? -numerator : numerator;
    const Wide d = denominator < 0 ? -denominator : denominator;
    const Wide q = (2 * n + d) / (2 * d);
    return static_cast<std::int64_t>(negative ? -q : q);
}

enum class Edge : bool { Horizontal, Vertical };

// Moves `moved` along the segment towards `other` onto the edge's line:
// x = edge for a vertical edge, y = edge for a horizontal one.
PixelPoint onto_edge(PixelPoint moved, PixelPoint other, std::int32_t edge, Edge kind) {
    if (kind == Edge::Vertical) {
        const std::int64_t y =
            moved.y + round_quotient(Wide{other.y - std::int64_t{moved.y}} * (edge - std::int64_t{moved.x}),
                                     Wide{other.x} - moved.x);
        return {edge, static_cast<std::int32_t>(y)};
    }
    const std::int64_t x =
        moved.x + round_quotient(Wide{other.x - std::int64_t{moved.x}} * (edge - std::int64_t{moved.y}),
                                 Wide{other.y} - moved.y);
    return {static_cast<std::int32_t>(x), edge};
}

// Cohen-Sutherland against the inclusive viewport. Each move puts one end on
// an edge line, so the loop ends after at most four moves per end.
bool clip(Segment& s, const Viewport& v) {
    for (;;) {
        const int code_a = outcode(s.a, v);
        const int code_b = outcode(s.b, v);
        if ((code_a | code_b) == 0) return true;
        if ((code_a & code_b) != 0) return false;
        const bool move_a = code_a != 0;
        PixelPoint& moved = move_a ? s.a : s.b;
        const PixelPoint other = move_a ? s.b : s.a;
        const int code = move_a ? code_a : code_b;
        if (code & 1) {
            moved = onto_edge(moved, other, v.left, Edge::Vertical);
        } else if (code & 2) {
            moved = onto_edge(moved, other, v.right, Edge::Vertical);
        } else if (code & 4) {
            moved = onto_edge(moved, other, v.top, Edge::Horizontal);
        } else {
            moved = onto_edge(moved, other, v.bottom, Edge::Horizontal);
        }
    }
}

}  // namespace

void Screen::draw_segment(PixelPoint p, PixelPoint q) {
    if (p.y == q.y) {
        const auto [from, to] = std::minmax(p.x, q.x);
        for (int x = from; x <= to; ++x) set_pixel(x, p.y);
        return;
    }
    // From the end with the smaller x; along the longer axis one pixel per
    // step, the shorter one advancing by floor((4km + 3M) / 4M).
    const PixelPoint s = p.x <= q.x ? p : q;
    const PixelPoint e = p.x <= q.x ? q : p;
    const int dx = e.x - s.x;
    const int dy = e.y - s.y;
    const bool x_major = std::abs(dx) > std::abs(dy);
    const std::int64_t major = x_major ? std::abs(dx) : std::abs(dy);
    const std::int64_t minor = x_major ? std::abs(dy) : std::abs(dx);
    const int major_sign = (x_major ? dx : dy) < 0 ? -1 : 1;
    const int minor_sign = (x_major ? dy : dx) < 0 ? -1 : 1;
    for (std::int64_t k = 0; k <= major; ++k) {
        const auto along = static_cast<int>(k) * major_sign;
        const auto across = static_cast<int>((4 * k * minor + 3 * major) / (4 * major)) * minor_sign;
        if (x_major) {
            set_pixel(s.x + along, s.y + across);
        } else {
            set_pixel(s.x + across, s.y + along);
        }
    }
}

void Screen::draw_line(float x1, float y1, float x2, float y2, const Here& where) {
    if (mode() == ScreenMode::Text80) raise_fault(FaultNumber::IllegalFunctionCall, where);
    Segment s{world_to_pixel(x1, y1, where), {}};
    s.b = world_to_pixel(x2, y2, where);
    if (clip(s, viewport_)) draw_segment(s.a, s.b);
}

void Screen::draw_box(float x1, float y1, float x2, float y2, const Here& where) {
    if (mode() == ScreenMode::Text80) raise_fault(FaultNumber::IllegalFunctionCall, where);
    const PixelPoint p1 = world_to_pixel(x1, y1, where);
    const PixelPoint p2 = world_to_pixel(x2, y2, where);
    const Segment sides[] = {
        {{p1.x, p2.y}, {p2.x, p2.y}},
        {{p1.x, p1.y}, {p2.x, p1.y}},
        {{p2.x, p1.y}, {p2.x, p2.y}},
        {{p1.x, p1.y}, {p1.x, p2.y}},
    };
    for (Segment side : sides) {
        if (clip(side, viewport_)) draw_segment(side.a, side.b);
    }
}

}  // namespace talwern
