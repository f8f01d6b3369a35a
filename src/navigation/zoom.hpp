// src/navigation/zoom.hpp
//
// Zooming as typed bounds. A box over the plot becomes the four bounds
// whose pixels, in the plot as it is drawn now, are the box's edge pixels:
// for each edge the shortest decimal whose single lands on that pixel, so
// the new axis ends where the box did, to the pixel. Zooming in at a point
// is the box of half the plot's size around it, in the same proportions;
// zooming out is the box twice the plot's size around its middle, the
// pixels past the plot counted as the plot's own mapping goes on.
//
// Zooming out stops c at -2 and 0.25: beyond them every orbit escapes, and
// a sweep there ends the program at its first column. A view that already
// reaches past them is not widened further on that side.
#pragma once
#include "navigation/key_plan.hpp"
#include "navigation/plot_bounds.hpp"

namespace talwern {

// The bounded range of c: the orbit of 0 stays within -2 ... 2 for these.
inline constexpr double bounded_c_low = -2.0, bounded_c_high = 0.25;

// The keys for a box dragged over the plot, the sweep included. Nothing
// for a box that misses the plot or, cut to the plot, is smaller than
// 3 x 3 pixels.
[[nodiscard]] KeyPlan zoom_to_box(const PromptParameters& view, PixelBox box,
                                  PlanStart start = PlanStart::Prompt);

// Twice as close, the point staying where it is; nothing outside the plot.
[[nodiscard]] KeyPlan zoom_in_at(const PromptParameters& view, PlanePoint point,
                                 PlanStart start = PlanStart::Prompt);

// Twice as far, around the plot's middle.
[[nodiscard]] KeyPlan zoom_out(const PromptParameters& view, PlanStart start = PlanStart::Prompt);

// The view whose plot is this box of pixels of the plot as drawn now; the
// box may reach past the plot (a pinch that zooms out, a pan). c is kept
// from widening past -2 and 0.25 where the view does not already: the box
// is first moved back inside, as far as it fits, then cut there.
[[nodiscard]] KeyPlan zoom_to_pixels(const PromptParameters& view, PixelBox box,
                                     PlanStart start = PlanStart::Prompt);

// The box that zoom_to_pixels takes the view to: moved back, or cut,
// where it would take c past -2 or 0.25 farther than the view reaches.
[[nodiscard]] PixelBox with_c_bounded(const PromptParameters& view, PixelBox box);

// The picture dragged by whole pixels: its content moves `dx` columns to
// the right and `dy` rows down, and the view with it.
[[nodiscard]] KeyPlan pan_by(const PromptParameters& view, int dx, int dy,
                             PlanStart start = PlanStart::Prompt);

}  // namespace talwern
