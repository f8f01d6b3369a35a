// The movie as an APNG decoder of the test's own reads it: the chunks in
// the order the format wants, each with its CRC, the sequence numbers of
// the frames' chunks one after another, the frames' sizes, times and
// operations; each frame's data is exactly the IDAT of the PNG of the same
// picture, and where zlib is at hand it unpacks to that picture's rows.
#include "host_common/picture/movie.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "host_common/picture/png.hpp"

#ifdef TALWERN_TEST_WITH_LIBPNG
#include <zlib.h>
#endif

namespace talwern {
namespace {

std::uint32_t be32(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
    return value;
}
std::uint32_t be16(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at])) << 8 |
           static_cast<std::uint8_t>(bytes[at + 1]);
}

struct Chunk {
    std::string type;
    std::string data;
};

// The chunks of a PNG file, each CRC checked (by the published polynomial,
// bit by bit, not by the writer's table).
std::vector<Chunk> chunks_of(std::string_view file) {
    std::vector<Chunk> chunks;
    EXPECT_EQ(file.substr(0, 8), std::string_view("\x89PNG\r\n\x1A\n", 8));
    for (std::size_t at = 8; at + 12 <= file.size();) {
        const std::uint32_t length = be32(file, at);
        const std::string_view typed = file.substr(at + 4, 4 + length);
        std::uint32_t crc = 0xFFFFFFFFu;
        for (const char byte : typed) {
            crc ^= static_cast<std::uint8_t>(byte);
            for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
        }
        EXPECT_EQ(be32(file, at + 8 + length), ~crc) << typed.substr(0, 4);
        chunks.push_back({std::string(typed.substr(0, 4)), std::string(typed.substr(4))});
        at += 12 + length;
    }
    return chunks;
}

struct Frame {
    std::uint32_t width = 0, height = 0, x = 0, y = 0, delay_num = 0, delay_den = 0;
    int dispose = -1, blend = -1;
    std::string data;  // the zlib stream of its rows
};

struct Apng {
    std::uint32_t width = 0, height = 0, frames = 0, plays = 0;
    bool default_image_in_animation = false;
    std::vector<Frame> frame;
};

// The animation's frames, the sequence numbers checked.
Apng read_apng(std::string_view file) {
    Apng apng;
    std::uint32_t sequence = 0;
    bool seen_idat = false;
    const std::vector<Chunk> chunks = chunks_of(file);
    EXPECT_FALSE(chunks.empty());
    if (chunks.empty()) return apng;
    EXPECT_EQ(chunks.front().type, "IHDR");
    EXPECT_EQ(chunks.back().type, "IEND");
    for (const Chunk& chunk : chunks) {
        if (chunk.type == "IHDR") {
            apng.width = be32(chunk.data, 0);
            apng.height = be32(chunk.data, 4);
            EXPECT_EQ(chunk.data.substr(8), std::string("\x08\x02\x00\x00\x00", 5)) << "8-bit RGB";
        } else if (chunk.type == "acTL") {
            EXPECT_FALSE(seen_idat) << "acTL comes before the image data";
            apng.frames = be32(chunk.data, 0);
            apng.plays = be32(chunk.data, 4);
        } else if (chunk.type == "fcTL") {
            EXPECT_EQ(chunk.data.size(), 26u);
            EXPECT_EQ(be32(chunk.data, 0), sequence++);
            Frame frame{be32(chunk.data, 4),  be32(chunk.data, 8),  be32(chunk.data, 12),
                        be32(chunk.data, 16), be16(chunk.data, 20), be16(chunk.data, 22),
                        chunk.data[24],       chunk.data[25],       {}};
            if (!seen_idat && apng.frame.empty()) apng.default_image_in_animation = true;
            EXPECT_LE(frame.x + frame.width, apng.width);
            EXPECT_LE(frame.y + frame.height, apng.height);
            apng.frame.push_back(frame);
        } else if (chunk.type == "IDAT") {
            seen_idat = true;
            if (apng.default_image_in_animation) apng.frame.back().data += chunk.data;
        } else if (chunk.type == "fdAT") {
            EXPECT_EQ(be32(chunk.data, 0), sequence++);
            EXPECT_FALSE(apng.frame.empty());
            if (!apng.frame.empty()) apng.frame.back().data += chunk.data.substr(4);
        }
    }
    EXPECT_EQ(apng.frame.size(), apng.frames);
    return apng;
}

// The IDAT data of the PNG of one picture.
std::string png_data(const Image& image) {
    std::string data;
    for (const Chunk& chunk : chunks_of(png_file(image)))
        if (chunk.type == "IDAT") data += chunk.data;
    return data;
}

// A picture with a pattern of its own in each of its pixels.
Image picture(int width, int height, int seed) {
    Image image{width, height, {}};
    for (int i = 0; i < width * height; ++i)
        for (int c = 0; c < 3; ++c)
            image.rgb.push_back(static_cast<std::uint8_t>((i * (c + 1) + seed) % 7 * 40));
    return image;
}

void expect_rows(const std::string& data, const Image& image) {
#ifdef TALWERN_TEST_WITH_LIBPNG
    const std::size_t row = static_cast<std::size_t>(image.width) * 3 + 1;
    std::vector<Bytef> rows(row * static_cast<std::size_t>(image.height));
    uLongf size = rows.size();
    ASSERT_EQ(uncompress(rows.data(), &size, reinterpret_cast<const Bytef*>(data.data()), data.size()), Z_OK);
    ASSERT_EQ(size, rows.size());
    for (int y = 0; y < image.height; ++y) {
        ASSERT_EQ(rows[y * row], 0) << "row " << y << " unfiltered";
        EXPECT_TRUE(std::equal(image.rgb.begin() + static_cast<std::ptrdiff_t>(y * (row - 1)),
                               image.rgb.begin() + static_cast<std::ptrdiff_t>((y + 1) * (row - 1)),
                               rows.begin() + static_cast<std::ptrdiff_t>(y * row + 1)))
            << "row " << y;
    }
#else
    (void)data;
    (void)image;
#endif
}

TEST(Movie, FramesOfOneSizeAfterTheStillImage) {
    const Image first = picture(9, 4, 1), second = picture(9, 4, 2);
    Movie movie;
    movie.add(first);
    movie.add(second);
    movie.add(first);
    const Apng apng = read_apng(movie.file(250));
    EXPECT_EQ(apng.width, 9u);
    EXPECT_EQ(apng.height, 4u);
    EXPECT_EQ(apng.frames, 3u);
    EXPECT_EQ(apng.plays, 0u) << "played without end";
    EXPECT_TRUE(apng.default_image_in_animation) << "a still viewer shows the first frame";
    const Image* shown[] = {&first, &second, &first};
    for (std::size_t i = 0; i < apng.frame.size(); ++i) {
        const Frame& frame = apng.frame[i];
        EXPECT_EQ(std::vector<std::uint32_t>({frame.width, frame.height, frame.x, frame.y}),
                  std::vector<std::uint32_t>({9, 4, 0, 0}))
            << i;
        EXPECT_EQ(frame.delay_num * 1000, 250 * frame.delay_den) << i;
        EXPECT_EQ(frame.dispose, 0) << "kept";
        EXPECT_EQ(frame.blend, 0) << "drawn over what was there";
        EXPECT_EQ(frame.data, png_data(*shown[i])) << "frame " << i << " is its PNG's data";
        expect_rows(frame.data, *shown[i]);
    }
}

// A smaller first frame cannot be the still image, which fills the
// canvas: that is black, outside the animation, and every frame follows.
TEST(Movie, FramesOfTwoSizes) {
    const Image text = picture(6, 5, 3), graphics = picture(6, 3, 4);
    Movie movie;
    movie.add(graphics);
    movie.add(text);
    const Apng apng = read_apng(movie.file(10));
    EXPECT_EQ(apng.width, 6u);
    EXPECT_EQ(apng.height, 5u);
    EXPECT_FALSE(apng.default_image_in_animation);
    ASSERT_EQ(apng.frame.size(), 2u);
    EXPECT_EQ(apng.frame[0].height, 3u);
    EXPECT_EQ(apng.frame[1].height, 5u);
    EXPECT_EQ(apng.frame[0].data, png_data(graphics));
    EXPECT_EQ(apng.frame[1].data, png_data(text));
    expect_rows(apng.frame[1].data, text);
}

TEST(Movie, FrameTimesAndNoFrames) {
    EXPECT_TRUE(Movie{}.file().empty());
    Movie movie;
    movie.add(picture(2, 2, 0));
    for (const auto& [asked, shown] : {std::pair{default_frame_ms, 500}, {0, 1}, {70000, 65535}}) {
        const Frame frame = read_apng(movie.file(asked)).frame.at(0);
        EXPECT_EQ(frame.delay_num, static_cast<std::uint32_t>(shown)) << asked;
        EXPECT_EQ(frame.delay_den, 1000u) << asked;
    }
}

}  // namespace
}  // namespace talwern
