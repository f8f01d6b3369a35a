#include "host_common/picture/png.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace talwern {

namespace {

// Each entry is what eight shift steps make of one byte value, so crc32 needs one lookup per byte:
// 128 shifts down to 1 in seven steps, and the eighth gives 0xEDB88320.
constexpr std::array<std::uint32_t, 256> crc_table = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}();

// Deflate writes its bits from the least significant end of each byte.
class BitWriter {
public:
    explicit BitWriter(std::string& out) : out_(out) {}
    // The value must have no bits set at or above `count`, or they would spill into what is
    // written next. Fewer than 8 bits wait in the buffer between calls.
    void bits(std::uint32_t value, int count) {
        buffer_ |= static_cast<std::uint64_t>(value) << filled_;
        filled_ += count;
        while (filled_ >= 8) {
            out_.push_back(static_cast<char>(buffer_ & 0xFF));
            buffer_ >>= 8;
            filled_ -= 8;
        }
    }
    // A Huffman code goes out from its most significant bit.
    void code(std::uint32_t value, int length) {
        // bits() sends the lowest bit first, so the code is turned round: 0000010 of length 7
        // becomes 0100000.
        std::uint32_t reversed = 0;
        for (int i = 0; i < length; ++i) reversed |= ((value >> i) & 1u) << (length - 1 - i);
        bits(reversed, length);
    }
    void flush() {
        if (filled_ > 0) bits(0, 8 - filled_);
    }

private:
    std::string& out_;
    std::uint64_t buffer_ = 0;
    int filled_ = 0;
};

// The fixed Huffman code of a literal/length symbol (RFC 1951, 3.2.6).
void literal_length_symbol(BitWriter& out, int symbol) {
    if (symbol < 144) {
        out.code(0x30 + symbol, 8);
    } else if (symbol < 256) {
        out.code(0x190 + symbol - 144, 9);
    } else if (symbol < 280) {
        out.code(symbol - 256, 7);
    } else {
        out.code(0xC0 + symbol - 280, 8);
    }
}

// Entry i stands for symbol 257 + i; the extra bits hold how far the length lies above the base.
constexpr std::array<int, 29> length_base{3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                          31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<int, 29> length_extra{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<int, 30> distance_base{1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                            33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                            1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<int, 30> distance_extra{0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                             6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// The last table entry whose base is at most `value`.
template <std::size_t N>
std::size_t bucket(const std::array<int, N>& bases, int value) {
    // A value below the first base would wrap round to a huge index; match passes lengths from 3
    // and distances from 1.
    return static_cast<std::size_t>(std::upper_bound(bases.begin(), bases.end(), value) - bases.begin()) - 1;
}

// Length 14 falls in entry 9 (base 13): symbol 266 and one extra bit, 1. Distance 100 falls in
// entry 13 (base 97): 3 in five extra bits. Extra bits go out lowest first, unlike the codes.
void match(BitWriter& out, int length, int distance) {
    const std::size_t l = bucket(length_base, length);
    literal_length_symbol(out, 257 + static_cast<int>(l));
    out.bits(static_cast<std::uint32_t>(length - length_base[l]), length_extra[l]);
    const std::size_t d = bucket(distance_base, distance);
    out.code(static_cast<std::uint32_t>(d), 5);
    out.bits(static_cast<std::uint32_t>(distance - distance_base[d]), distance_extra[d]);
}

constexpr int window_size = 32768;
constexpr int min_match = 3;
constexpr int max_match = 258;
constexpr int chain_limit = 32;
constexpr int hash_bits = 15;

std::uint32_t hash3(const std::uint8_t* p) {
    const std::uint32_t v =
        static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
    return (v * 2654435761u) >> (32 - hash_bits);
}

// Whether a block ends its stream, or more blocks follow it.
enum class Block : std::uint8_t { More, Last };

// One block of fixed-Huffman codes, the last of its stream or not; each
// position takes the longest match among the last few that began with the
// same three bytes.
void deflate(std::span<const std::uint8_t> data, BitWriter& out, Block block = Block::Last) {
    out.bits(block == Block::Last ? 1 : 0, 1);
    out.bits(1, 2);  // fixed Huffman codes
    const auto n = static_cast<long long>(data.size());
    std::vector<long long> head(std::size_t{1} << hash_bits, -1);
    std::vector<long long> previous(window_size, -1);
    const auto insert = [&](long long at) {
        if (at + min_match > n) return;
        const std::uint32_t h = hash3(data.data() + at);
        previous[static_cast<std::size_t>(at % window_size)] = head[h];
        head[h] = at;
    };
    long long at = 0;
    while (at < n) {
        int best_length = 0;
        long long best_distance = 0;
        if (at + min_match <= n) {
            const int longest = static_cast<int>(std::min<long long>(max_match, n - at));
            long long candidate = head[hash3(data.data() + at)];
            for (int tries = 0; candidate >= 0 && at - candidate <= window_size && tries < chain_limit;
                 ++tries) {
                int length = 0;
                while (length < longest && data[static_cast<std::size_t>(candidate + length)] ==
                                               data[static_cast<std::size_t>(at + length)])
                    ++length;
                if (length > best_length) {
                    best_length = length;
                    best_distance = at - candidate;
                    if (length == longest) break;
                }
                candidate = previous[static_cast<std::size_t>(candidate % window_size)];
            }
        }
        if (best_length >= min_match) {
            match(out, best_length, static_cast<int>(best_distance));
            for (int i = 0; i < best_length; ++i) insert(at + i);
            at += best_length;
        } else {
            literal_length_symbol(out, data[static_cast<std::size_t>(at)]);
            insert(at);
            ++at;
        }
    }
    literal_length_symbol(out, 256);  // end of block
    // The next block follows at the next bit; the stream's end, at a byte.
    if (block == Block::Last) out.flush();
}

void put_u32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

std::span<const std::uint8_t> as_bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

void append_chunk(std::string& file, std::string_view type, std::string_view data) {
    put_u32(file, static_cast<std::uint32_t>(data.size()));
    const std::size_t typed_at = file.size();
    file += type;
    file += data;
    put_u32(file, crc32(as_bytes(file).subspan(typed_at)));
}

ZlibWriter::Packed ZlibWriter::pack(std::span<const std::uint8_t> piece) {
    Packed packed;
    BitWriter bits(packed.bytes);
    deflate(piece, bits, Block::More);
    // An empty stored block brings the stream to a byte boundary, so that
    // the next piece's bytes can be made apart from these.
    bits.bits(0, 3);
    bits.flush();
    packed.bytes += std::string_view("\x00\x00\xFF\xFF", 4);
    packed.adler = adler32(piece);
    packed.length = piece.size();
    return packed;
}

// Deflate with a 32 KiB window; the check bits make the header a multiple of 31.
ZlibWriter::ZlibWriter() : out_("\x78\x01") {}

void ZlibWriter::add(const Packed& packed) {
    out_ += packed.bytes;
    adler_ = adler32_combine(adler_, packed.adler, packed.length);
}

void ZlibWriter::finish() {
    BitWriter bits(out_);
    deflate({}, bits, Block::Last);
    put_u32(out_, adler_);
}

std::string ZlibWriter::take() { return std::exchange(out_, std::string()); }

std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
    // The inversions on the way in and out cancel between calls, so crc32(b, crc32(a)) is the CRC
    // of a followed by b. Empty input returns `crc` unchanged.
    crc = ~crc;
    for (const std::uint8_t byte : bytes) crc = crc_table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

std::uint32_t adler32(std::span<const std::uint8_t> bytes, std::uint32_t adler) {
    constexpr std::uint32_t modulus = 65521;
    std::uint32_t a = adler & 0xFFFF, b = adler >> 16;
    // 5552 bytes is the most that can be summed before b could pass 2^32.
    for (std::size_t start = 0; start < bytes.size(); start += 5552) {
        const std::size_t end = std::min(bytes.size(), start + 5552);
        for (std::size_t i = start; i < end; ++i) {
            a += bytes[i];
            b += a;
        }
        a %= modulus;
        b %= modulus;
    }
    return b << 16 | a;
}

std::uint32_t adler32_combine(std::uint32_t first, std::uint32_t second, std::size_t second_length) {
    // The sums over both: a = a1 + a2 - 1, and b = b1 + b2 + n2 (a1 - 1),
    // since each of the second's n2 running sums of a also holds a1 - 1.
    constexpr std::uint64_t modulus = 65521;
    const std::uint64_t a1 = first & 0xFFFF, b1 = first >> 16;
    const std::uint64_t a2 = second & 0xFFFF, b2 = second >> 16;
    const std::uint64_t a = (a1 + a2 + modulus - 1) % modulus;
    const std::uint64_t b = (b1 + b2 + (second_length % modulus) * ((a1 + modulus - 1) % modulus)) % modulus;
    return static_cast<std::uint32_t>(b << 16 | a);
}

std::string zlib_stream(std::span<const std::uint8_t> bytes) {
    std::string out;
    // Deflate with a 32 KiB window; the check bits make the header a multiple of 31.
    out.push_back(static_cast<char>(0x78));
    out.push_back(static_cast<char>(0x01));
    BitWriter writer(out);
    deflate(bytes, writer);
    put_u32(out, adler32(bytes));
    return out;
}

std::string png_header(int width, int height) {
    std::string header;
    put_u32(header, static_cast<std::uint32_t>(width));
    put_u32(header, static_cast<std::uint32_t>(height));
    header +=
        std::string{'\x08', '\x02', '\x00', '\x00', '\x00'};  // 8-bit RGB, deflate, no filter, no interlace
    return header;
}

std::vector<std::uint8_t> png_rows(const Image& image) {
    const auto row_bytes = static_cast<std::size_t>(image.width) * 3;
    std::vector<std::uint8_t> rows;
    rows.reserve((row_bytes + 1) * static_cast<std::size_t>(image.height));
    for (int y = 0; y < image.height; ++y) {
        rows.push_back(0);  // the row unfiltered
        const auto start =
            image.rgb.begin() + static_cast<std::ptrdiff_t>(row_bytes * static_cast<std::size_t>(y));
        rows.insert(rows.end(), start, start + static_cast<std::ptrdiff_t>(row_bytes));
    }
    return rows;
}

std::string png_file(const Image& image) {
    std::string file(png_signature);
    append_chunk(file, "IHDR", png_header(image.width, image.height));
    append_chunk(file, "IDAT", zlib_stream(png_rows(image)));
    append_chunk(file, "IEND", "");
    return file;
}

}  // namespace talwern
