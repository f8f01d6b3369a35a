// src/host_common/picture/png.hpp
//
// A PNG writer of our own, so that every build can save pictures, also
// where no PNG or zlib library is at hand (a cross build, the browser): 8-bit
// RGB, no interlace, rows unfiltered, one zlib stream of fixed-Huffman
// deflate with a plain LZ77 search. The screen's pictures are long runs of
// one colour and rows repeated by scaling, which that packs tightly; a
// general-purpose encoder would win little more.
#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "host_common/picture/picture.hpp"

namespace talwern {

// The whole PNG file.
[[nodiscard]] std::string png_file(const Image& image);

// The pieces, for the tests that check them against independent decoders.
[[nodiscard]] std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);
[[nodiscard]] std::uint32_t adler32(std::span<const std::uint8_t> bytes);
// A zlib stream (RFC 1950) holding `bytes` deflated (RFC 1951).
[[nodiscard]] std::string zlib_stream(std::span<const std::uint8_t> bytes);

}  // namespace talwern
