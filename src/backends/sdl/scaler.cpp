/*
 * Turns a picture of brightness levels into output pixels. configure comes first: it lays out the
 * output and builds a sample table for each axis, and the other steps index by its sizes. take
 * reduces the picture, compares it with the one kept in reduced_, and returns the output rectangle
 * that the difference touches. render then fills a rectangle, asking brightness for each pixel,
 * which blends kept values through the tables.
 */
#include "backends/sdl/scaler.hpp"

#include <algorithm>
#include <cmath>

namespace talwern {

std::vector<Scaler::Sample> Scaler::samples(int reduced, int prescale, int target) {
    std::vector<Sample> axis(static_cast<std::size_t>(std::max(target, 0)));
    const int enlarged = reduced * prescale;
    // With reduced 2, prescale 2 and target 6 there are 4 enlarged pixels. Output 0 falls at -0.17
    // and is clamped to pixel 0; output 2 falls at 1.17, between enlarged pixels 1 and 2, which
    // are reduced pixels 0 and 1, so it takes 43/256 of the second.
    for (int out = 0; out < target; ++out) {
        // The output pixel's centre in the enlarged picture's pixels, less
        // a half: the position between two pixel centres.
        const double at = (out + 0.5) * enlarged / target - 0.5;
        const double floor = std::floor(at);
        const int left = static_cast<int>(floor);
        const int first = std::clamp(left, 0, enlarged - 1);
        const int second = std::clamp(left + 1, 0, enlarged - 1);
        Sample& sample = axis[static_cast<std::size_t>(out)];
        sample.first = first / prescale;
        sample.second = second / prescale;
        // Two neighbours that are copies of one reduced pixel leave nothing to blend.
        sample.weight =
            sample.first == sample.second ? 0 : static_cast<std::uint16_t>(std::lround((at - floor) * 256));
        // A fraction just under 1 rounds to 256, the second pixel alone; storing that one as first
        // keeps span_of from counting a pixel that adds nothing.
        if (sample.weight == 256) {
            sample.first = sample.second;
            sample.weight = 0;
        }
    }
    return axis;
}

void Scaler::configure(int output_width, int output_height, int height, Scaling scaling) {
    output_width_ = std::max(output_width, 0);
    output_height_ = std::max(output_height, 0);
    height_ = height;
    placement_ = place_picture(output_width_, output_height_, height, scaling);
    reduced_width_ = reduced_size(picture_width, placement_.reduce_x);
    reduced_height_ = reduced_size(height, placement_.reduce_y);
    reduced_.assign(static_cast<std::size_t>(reduced_width_) * static_cast<std::size_t>(reduced_height_), 0);
    columns_ = samples(reduced_width_, placement_.prescale_x, placement_.target.w);
    rows_ = samples(reduced_height_, placement_.prescale_y, placement_.target.h);
    // The output may still show an older layout, so the next take reports all of it, even for a
    // picture equal to the zeros just put in reduced_.
    fresh_ = true;
}

OutputRect Scaler::take(const Levels& picture) {
    const int rx = placement_.reduce_x, ry = placement_.reduce_y;
    int changed_x0 = reduced_width_, changed_x1 = -1, changed_y0 = reduced_height_, changed_y1 = -1;
    std::vector<std::uint16_t> row(static_cast<std::size_t>(reduced_width_));
    for (int y = 0; y < reduced_height_; ++y) {
        std::fill(row.begin(), row.end(), 0);
        // The maximum keeps a thin lit line visible after the reduction; the last block may be cut
        // short by the picture's height.
        for (int sy = y * ry; sy < std::min(height_, (y + 1) * ry); ++sy) {
            const std::uint16_t* pixels =
                picture.level.data() + static_cast<std::ptrdiff_t>(sy) * picture_width;
            if (rx == 1) {
                for (int x = 0; x < reduced_width_; ++x)
                    row[static_cast<std::size_t>(x)] = std::max(row[static_cast<std::size_t>(x)], pixels[x]);
            } else {
                for (int x = 0; x < picture_width; ++x) {
                    std::uint16_t& reduced = row[static_cast<std::size_t>(x / rx)];
                    reduced = std::max(reduced, pixels[x]);
                }
            }
        }
        std::uint16_t* kept = reduced_.data() + static_cast<std::ptrdiff_t>(y) * reduced_width_;
        if (std::equal(row.begin(), row.end(), kept)) continue;
        // Changes are gathered into one bounding box: pixels (2, 3) and (10, 7) give columns 2 to
        // 10 and rows 3 to 7, with all that lies between.
        for (int x = 0; x < reduced_width_; ++x) {
            if (row[static_cast<std::size_t>(x)] == kept[x]) continue;
            changed_x0 = std::min(changed_x0, x);
            changed_x1 = std::max(changed_x1, x);
        }
        changed_y0 = std::min(changed_y0, y);
        changed_y1 = y;
        std::copy(row.begin(), row.end(), kept);
    }
    // Tested only after the loop, so that reduced_ already holds this picture for the next
    // comparison.
    if (fresh_) {
        fresh_ = false;
        return {0, 0, output_width_, output_height_};
    }
    if (changed_x1 < 0) return {};
    OutputRect rect;
    span_of(columns_, changed_x0, changed_x1, rect.x0, rect.x1);
    span_of(rows_, changed_y0, changed_y1, rect.y0, rect.y1);
    rect.x0 += placement_.target.x;
    rect.x1 += placement_.target.x;
    rect.y0 += placement_.target.y;
    rect.y1 += placement_.target.y;
    return rect;
}

void Scaler::span_of(const std::vector<Sample>& axis, int from, int to, int& out0, int& out1) {
    out0 = static_cast<int>(axis.size());
    out1 = 0;
    for (std::size_t out = 0; out < axis.size(); ++out) {
        const Sample& s = axis[out];
        if ((s.first >= from && s.first <= to) || (s.weight != 0 && s.second >= from && s.second <= to)) {
            out0 = std::min(out0, static_cast<int>(out));
            out1 = static_cast<int>(out) + 1;
        }
    }
    // Nothing samples the range: both ends become 0, an empty span.
    if (out1 == 0) out0 = 0;
}

int Scaler::brightness(int x, int y) const {
    const PictureRect& target = placement_.target;
    const int tx = x - target.x, ty = y - target.y;
    if (tx < 0 || ty < 0 || tx >= target.w || ty >= target.h) return 0;
    const Sample& column = columns_[static_cast<std::size_t>(tx)];
    const Sample& row = rows_[static_cast<std::size_t>(ty)];
    const auto at = [&](int rx, int ry) {
        return reduced_[static_cast<std::size_t>(ry) * static_cast<std::size_t>(reduced_width_) +
                        static_cast<std::size_t>(rx)];
    };
    // Levels up to 256 give at most 65536 here and 2^24 after the row blend, which fits an int;
    // the final shift by 16 brings full level back to exactly 256.
    const int top =
        at(column.first, row.first) * (256 - column.weight) + at(column.second, row.first) * column.weight;
    const int bottom =
        at(column.first, row.second) * (256 - column.weight) + at(column.second, row.second) * column.weight;
    // The levels are 256ths and so are the weights: three factors of 256.
    return (top * (256 - row.weight) + bottom * row.weight + (1 << 15)) >> 16;
}

void Scaler::render(OutputRect rect, const Shades& shades, std::uint32_t* pixels, int pitch) const {
    rect.x0 = std::max(rect.x0, 0);
    rect.y0 = std::max(rect.y0, 0);
    rect.x1 = std::min(rect.x1, output_width_);
    rect.y1 = std::min(rect.y1, output_height_);
    for (int y = rect.y0; y < rect.y1; ++y) {
        std::uint32_t* out = pixels + static_cast<std::ptrdiff_t>(y) * pitch;
        for (int x = rect.x0; x < rect.x1; ++x) out[x] = shades[static_cast<std::size_t>(brightness(x, y))];
    }
}

}  // namespace talwern
