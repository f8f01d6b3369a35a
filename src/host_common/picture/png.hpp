// src/host_common/picture/png.hpp
//
// A PNG writer of our own, so that every build can save pictures, also
// where no PNG or zlib library is at hand (a cross build, the browser): 8-bit
// RGB, no interlace, rows unfiltered, one zlib stream of fixed-Huffman
// deflate with a plain LZ77 search. The screen's pictures are long runs of
// one colour and rows repeated by scaling, which that packs tightly; a
// general-purpose encoder would win little more.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host_common/picture/picture.hpp"

namespace talwern {

// The whole PNG file.
[[nodiscard]] std::string png_file(const Image& image);

// The pieces, for the tests that check them against independent decoders
// and for pictures made in other forms. Both checksums go on from an
// earlier one.
[[nodiscard]] std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);
[[nodiscard]] std::uint32_t adler32(std::span<const std::uint8_t> bytes, std::uint32_t adler = 1);
// A zlib stream (RFC 1950) holding `bytes` deflated (RFC 1951).
[[nodiscard]] std::string zlib_stream(std::span<const std::uint8_t> bytes);

inline constexpr std::string_view png_signature{"\x89PNG\r\n\x1A\n", 8};
// A chunk of a PNG file (its length, type, data and CRC) added to `file`.
void append_chunk(std::string& file, std::string_view type, std::string_view data);
// IHDR's data for 8-bit RGB of the size; the image's rows, each after its
// filter byte (none), as the zlib stream of IDAT holds them.
[[nodiscard]] std::string png_header(int width, int height);
[[nodiscard]] std::vector<std::uint8_t> png_rows(const Image& image);

// The check of two runs of bytes one after the other, from their own.
[[nodiscard]] std::uint32_t adler32_combine(std::uint32_t first, std::uint32_t second,
                                            std::size_t second_length);

// A zlib stream made a piece at a time, for a picture too large to be held
// unpacked beside its file. Each piece is deflated as a block of its own,
// its matches within it, and ends on a byte, so that pieces can be packed
// on many threads at once and then added in order; the stream's bytes made
// so far can be taken away at any time (into IDAT chunks, which a PNG may
// have many of).
class ZlibWriter {
public:
    struct Packed {
        std::string bytes;
        std::uint32_t adler = 1;  // of the piece unpacked
        std::size_t length = 0;   // of the piece unpacked
    };
    [[nodiscard]] static Packed pack(std::span<const std::uint8_t> piece);

    ZlibWriter();
    void add(const Packed& packed);
    void add(std::span<const std::uint8_t> piece) { add(pack(piece)); }
    // Ends the stream: an empty last block and the check value.
    void finish();
    // The bytes made since the last take.
    [[nodiscard]] std::string take();

private:
    std::string out_;
    std::uint32_t adler_ = 1;
};

}  // namespace talwern
