// src/host_common/picture/movie.hpp
//
// An animated PNG (APNG) of the screen's pictures, one frame each time the
// host adds one, every frame shown for the same time and the whole played
// over and over. A viewer that knows no animation shows the first frame.
// Each frame is packed as it comes (the PNG writer's deflate), so a long
// session keeps its movie small; the file is the frames put together.
//
// Each frame is the whole picture at its own size, placed at the corner of
// the movie's canvas (the largest of them) and drawn over what was there:
// every frame is, pixel for pixel, the PNG of the same picture.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host_common/picture/picture.hpp"

namespace talwern {

// How long each frame is shown by default, and the longest time an APNG
// frame can hold in milliseconds.
inline constexpr int default_frame_ms = 500;
inline constexpr int longest_frame_ms = 65535;

class Movie {
public:
    void add(const Image& frame);

    [[nodiscard]] std::size_t frames() const { return frames_.size(); }
    [[nodiscard]] bool empty() const { return frames_.empty(); }

    // The APNG file, each frame shown `frame_ms` (1 to longest_frame_ms);
    // none without a frame.
    [[nodiscard]] std::string file(int frame_ms = default_frame_ms) const;

private:
    // Where each frame's zlib stream lies in `packed_`, all of them one
    // after another.
    struct Frame {
        int width = 0, height = 0;
        std::size_t at = 0, size = 0;
    };
    std::vector<Frame> frames_;
    std::string packed_;
    int width_ = 0, height_ = 0;  // the canvas
};

}  // namespace talwern
