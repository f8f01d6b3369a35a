/*
 * Sets the plot's viewport and window, then draws the box, the edge ticks and the numeric labels.
 * The window must be set before anything is drawn, since the box and ticks are given in world
 * coordinates. Tick lengths come from tick_dx and tick_dy, so compute_tick_lengths has to run
 * first; the spacing between ticks is worked out here.
 */
#include "plot/plot_frame.hpp"

#include <array>

#include "services/numbers/print_using.hpp"

namespace talwern {

namespace {

constexpr std::string_view label_mask = "##.######";

void print_label(Screen& screen, double value) {
    const std::array<UsingItem, 1> items{UsingItem{value}};
    print_using(screen, label_mask, items, LineEnd::Yes);
}

}  // namespace

void draw_plot_frame(Screen& screen, const PlotParameters& p) {
    // Major steps are a fifth of the range, minor ones half of that: the default x range gives
    // 2.25 / 5 = 0.45 and 0.225.
    const double major_x = store_double(divide(static_cast<Extended>(p.xhigh) - p.xlow, 5));
    const double minor_x = store_double(divide(major_x, 2));
    const double major_y = store_double(divide(static_cast<Extended>(p.yhigh) - p.ylow, 5));
    const double minor_y = store_double(divide(major_y, 2));

    screen.set_viewport(50, 0, 500, 222);
    screen.set_window(to_single(p.xlow), to_single(p.ylow), to_single(p.xhigh), to_single(p.yhigh));
    screen.draw_box(to_single(p.xlow), to_single(p.ylow), to_single(p.xhigh), to_single(p.yhigh));

    // Ticks on the bottom and top edges, then on the left and right ones;
    // the minor loops also pass the major positions and redraw part of them.
    const auto horizontal_edge_ticks = [&](double step, Extended length) {
        stepped_loop(p.xlow, p.xhigh, step, [&](double v) {
            screen.draw_line(to_single(v), to_single(p.ylow), to_single(v), to_single(p.ylow + length));
            screen.draw_line(to_single(v), to_single(p.yhigh), to_single(v), to_single(p.yhigh - length));
        });
    };
    const auto vertical_edge_ticks = [&](double step, Extended length) {
        stepped_loop(p.ylow, p.yhigh, step, [&](double v) {
            screen.draw_line(to_single(p.xlow), to_single(v), to_single(p.xlow + length), to_single(v));
            screen.draw_line(to_single(p.xhigh), to_single(v), to_single(p.xhigh - length), to_single(v));
        });
    };
    // Ticks on the horizontal edges extend along y, hence tick_dy here and tick_dx below.
    horizontal_edge_ticks(major_x, p.tick_dy);
    horizontal_edge_ticks(minor_x, divide(p.tick_dy, 2));
    vertical_edge_ticks(major_y, p.tick_dx);
    vertical_edge_ticks(minor_y, divide(p.tick_dx, 2));

    std::int16_t i = 1;
    stepped_loop(p.xlow, p.xhigh, major_x, [&](double v) {
        // Labels start ten text columns apart: 2, 12, 22 and so on.
        screen.locate(static_cast<std::int16_t>(18), static_cast<std::int16_t>(10 * i - 8));
        print_label(screen, v);
        ++i;
    });
    screen.locate(19, 31);
    screen.print_text("X", LineEnd::Yes);

    i = 1;
    stepped_loop(p.ylow, p.yhigh, major_y, [&](double v) {
        // Values rise while rows fall: i = 1 prints on row 16, i = 6 on row 1.
        screen.locate(static_cast<std::int16_t>(19 - 3 * i), 57);
        print_label(screen, v);
        ++i;
    });
    screen.locate(9, 67);
    screen.print_text("Y", LineEnd::Yes);
}

}  // namespace talwern
