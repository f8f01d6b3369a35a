/*
 * Works out where a picture lands in an output and by which factors it gets there, from sizes
 * alone. Integer scaling tries whole blocks from the tallest down; when none fits with a good
 * shape, or sharp scaling is asked for, the centred 4:3 rectangle is used with reduction, whole
 * enlargement and a linear step.
 */
#include "host_common/picture/placement.hpp"

#include <algorithm>
#include <cmath>

namespace talwern {

PictureRect picture_rect(int output_width, int output_height) {
    PictureRect rect;
    // Cross-multiplied to compare shapes without fractions: 1920 x 1080 gives 5760 >= 4320, so
    // height limits and the rectangle is 1440 x 1080 at x 240.
    if (static_cast<long>(output_width) * 3 >= static_cast<long>(output_height) * 4) {
        rect.h = output_height;
        rect.w = output_height * 4 / 3;
    } else {
        rect.w = output_width;
        rect.h = output_width * 3 / 4;
    }
    rect.x = (output_width - rect.w) / 2;
    rect.y = (output_height - rect.h) / 2;
    return rect;
}

namespace {

// How far the shape of sx x sy blocks is from 4:3, as a ratio's distance from 1.
double shape_error(int sx, int sy, int height) {
    // Blocks of 2 x 3 at height 348 give 1440 / 1044 = 1.379, an error of 0.034, which passes; 1 x
    // 2 is off by 0.22 and fails.
    const double shape = (static_cast<double>(picture_width) * sx) / (static_cast<double>(height) * sy);
    return std::abs(shape / (4.0 / 3.0) - 1);
}

constexpr double integer_shape_tolerance = 0.05;

// The smallest reduction that leaves at most a factor of 1.5 to shrink linearly.
int reduction(int size, int target) {
    // The target must be at least 1, or room would be a zero divisor. For 720 into 300, room is
    // 450 and the rounded-up quotient 2.
    const int room = target * 3 / 2;
    return room >= size ? 1 : (size + room - 1) / room;
}

}  // namespace

Placement place_picture(int output_width, int output_height, int height, Scaling scaling) {
    Placement placement;
    if (output_width <= 0 || output_height <= 0) return placement;
    if (scaling == Scaling::Integer) {
        // The first height factor with an acceptable width wins, hence the count down.
        for (int sy = output_height / height; sy >= 1; --sy) {
            // The horizontal factor nearest the 4:3 shape, either side.
            const double ideal = sy * (4.0 / 3.0) * height / picture_width;
            int best = 0;
            for (const int sx : {static_cast<int>(std::floor(ideal)), static_cast<int>(std::ceil(ideal))}) {
                if (sx < 1 || sx * picture_width > output_width) continue;
                if (shape_error(sx, sy, height) > integer_shape_tolerance) continue;
                if (best == 0 || shape_error(sx, sy, height) < shape_error(best, sy, height)) best = sx;
            }
            if (best == 0) continue;
            const int w = best * picture_width, h = sy * height;
            placement.target = {(output_width - w) / 2, (output_height - h) / 2, w, h};
            placement.prescale_x = best;
            placement.prescale_y = sy;
            return placement;
        }
    }
    placement.target = picture_rect(output_width, output_height);
    // A tiny output can round a side to 0, as 1 x 1 does; stopping here keeps reduction from
    // dividing by zero.
    if (placement.target.w <= 0 || placement.target.h <= 0) return placement;
    placement.reduce_x = reduction(picture_width, placement.target.w);
    placement.reduce_y = reduction(height, placement.target.h);
    placement.prescale_x = std::max(1, placement.target.w / reduced_size(picture_width, placement.reduce_x));
    placement.prescale_y = std::max(1, placement.target.h / reduced_size(height, placement.reduce_y));
    placement.linear = true;
    return placement;
}

}  // namespace talwern
