/*
 * Collects pictures as compressed PNG row data and assembles them into one animated PNG on
 * request. Adding a frame appends its stream to a shared buffer, notes where it lies and widens
 * the canvas to fit. Building the file only reads that state, so it can be done repeatedly, with
 * more frames added in between.
 */
#include "host_common/picture/movie.hpp"

#include <algorithm>
#include <string_view>

#include "host_common/picture/png.hpp"

namespace talwern {

namespace {

// Big-endian, as every number in a PNG file.
void put_u32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

void put_u16(std::string& out, std::uint32_t value) {
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
    out.push_back(static_cast<char>(value & 0xFF));
}

constexpr char dispose_none = 0, blend_source = 0;

}  // namespace

void Movie::add(const Image& frame) {
    // An offset, unlike a pointer, stays good when the buffer grows and reallocates.
    const std::size_t at = packed_.size();
    packed_ += zlib_stream(png_rows(frame));
    frames_.push_back({frame.width, frame.height, at, packed_.size() - at});
    width_ = std::max(width_, frame.width);
    height_ = std::max(height_, frame.height);
}

std::string Movie::file(int frame_ms) const {
    if (frames_.empty()) return {};
    // The delay is written in 16 bits, so a longer time would lose its high bits: 65536 would come
    // out as 0.
    frame_ms = std::clamp(frame_ms, 1, longest_frame_ms);
    std::string file(png_signature);
    append_chunk(file, "IHDR", png_header(width_, height_));
    std::string control;
    put_u32(control, static_cast<std::uint32_t>(frames_.size()));
    put_u32(control, 0);  // played without end
    append_chunk(file, "acTL", control);

    // The first frame is the image a still viewer shows when it fills the
    // canvas; otherwise that image is the canvas in black, outside the
    // animation.
    const Frame& first = frames_.front();
    // A frame smaller than the canvas in either direction cannot be the IDAT image, whose size the
    // IHDR fixes.
    const bool first_is_image = first.width == width_ && first.height == height_;
    if (!first_is_image) {
        const Image black{width_, height_,
                          std::vector<std::uint8_t>(static_cast<std::size_t>(width_) *
                                                    static_cast<std::size_t>(height_) * 3)};
        append_chunk(file, "IDAT", zlib_stream(png_rows(black)));
    }
    // The fcTL and fdAT chunks share this count and IDAT takes no number: two full-canvas frames
    // give fcTL 0, IDAT, fcTL 1, fdAT 2.
    std::uint32_t sequence = 0;
    for (std::size_t i = 0; i < frames_.size(); ++i) {
        const Frame& frame = frames_[i];
        std::string frame_control;
        put_u32(frame_control, sequence++);
        put_u32(frame_control, static_cast<std::uint32_t>(frame.width));
        put_u32(frame_control, static_cast<std::uint32_t>(frame.height));
        put_u32(frame_control, 0);
        put_u32(frame_control, 0);
        put_u16(frame_control, static_cast<std::uint32_t>(frame_ms));
        // The delay is a fraction of a second; over 1000, its numerator counts milliseconds.
        put_u16(frame_control, 1000);
        frame_control += {dispose_none, blend_source};
        append_chunk(file, "fcTL", frame_control);
        const std::string_view packed = std::string_view(packed_).substr(frame.at, frame.size);
        if (i == 0 && first_is_image) {
            append_chunk(file, "IDAT", packed);
        } else {
            std::string data;
            put_u32(data, sequence++);
            data += packed;
            append_chunk(file, "fdAT", data);
        }
    }
    append_chunk(file, "IEND", "");
    return file;
}

}  // namespace talwern
