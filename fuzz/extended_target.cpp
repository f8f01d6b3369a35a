// fuzz/extended_target.cpp
//
// The software extended type against the x87's long double, on any bytes:
// every result must have the same bits, every fault the same number. The
// first byte, shifted right by one, modulo 5, chooses what is compared;
// the rest is its input:
//
//   0  operations: pairs of 10-byte x87 values (significand, then sign and
//      exponent) through +, -, *, /, the comparisons, the stores to double
//      and single, the rounding to an integer and times_power_of_two, and
//      the same bytes read as a double, a single and integers widened into
//      the format, and as two doubles x and c through the iterate x*x + c:
//      square_add, and square_add_pair wherever it vouches for its result;
//   1  orbits: up to four values of c (8 bytes each, mapped into -2.25
//      ... 0.5 unless bit 0 of the first byte keeps them as they are),
//      each iterated as x = x*x + c from x = 0 and compared at every
//      iterate, up to 8192 of them or the first that leaves the double
//      range: the operators, square_add, and square_add_pair with two
//      orbits side by side as the sweep's lanes run them;
//   2  stepped loops: start, limit and step (8 bytes each), the values
//      passed (up to 4096) and the fault that ended the loop;
//   3  parse_number of the rest;
//   4  print_using of one to three items through a mask, as the
//      print_using target reads them.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "fuzz_check.hpp"
#include "services/numbers/soft_extended.hpp"
#include "services/numbers/square_add_pairs.hpp"

#define EXTENDED_MODEL x87_model
#include "extended_model.hpp"
#undef EXTENDED_MODEL
#define EXTENDED_MODEL soft_model
#include "extended_model.hpp"
#undef EXTENDED_MODEL

static_assert(LDBL_MANT_DIG == 64, "the differential target needs the x87's long double as its reference");

namespace {

using talwern::DoublePair;
using talwern::MaskPair;
using talwern::SoftExtended;
using talwern::square_add_margin;
using talwern::square_add_pair;
using talwern::fuzz::broken;

class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    [[nodiscard]] bool has(std::size_t count) const { return size_ - at_ >= count; }
    template <class Value>
    Value take() {
        Value value;
        std::memcpy(&value, data_ + at_, sizeof value);
        at_ += sizeof value;
        return value;
    }
    [[nodiscard]] std::string_view rest() const {
        return {reinterpret_cast<const char*>(data_ + at_), size_ - at_};
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

SoftExtended::Parts parts_of(long double value) {
    unsigned char bytes[sizeof(long double)];
    std::memcpy(bytes, &value, sizeof value);
    SoftExtended::Parts p{};
    std::uint16_t sign_exponent;
    std::memcpy(&p.significand, bytes, 8);
    std::memcpy(&sign_exponent, bytes + 8, 2);
    p.biased_exponent = sign_exponent & 0x7FFF;
    p.negative = (sign_exponent & 0x8000) != 0;
    return p;
}

long double x87_of(const SoftExtended::Parts& p) {
    unsigned char bytes[sizeof(long double)] = {};
    const auto sign_exponent = static_cast<std::uint16_t>(p.biased_exponent | (p.negative ? 0x8000 : 0));
    std::memcpy(bytes, &p.significand, 8);
    std::memcpy(bytes + 8, &sign_exponent, 2);
    long double value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

std::string shown(long double value) {
    const SoftExtended::Parts p = parts_of(value);
    char text[80];
    std::snprintf(text, sizeof text, "%La (%s%016llx biased %u)", value, p.negative ? "-" : "+",
                  static_cast<unsigned long long>(p.significand), static_cast<unsigned>(p.biased_exponent));
    return text;
}

void expect_same(SoftExtended soft, long double x87, const char* what, long double a, long double b = 0) {
    const SoftExtended::Parts s = soft.parts();
    const SoftExtended::Parts x = parts_of(x87);
    const bool same = std::isnan(x87)
                          ? soft.is_nan()
                          : s.significand == x.significand && s.biased_exponent == x.biased_exponent &&
                                s.negative == x.negative;
    if (same) return;
    std::fprintf(stderr, "%s of %s and %s: software %s, x87 %s\n", what, shown(a).c_str(), shown(b).c_str(),
                 shown(x87_of(s)).c_str(), shown(x87).c_str());
    broken("the software type gives the x87's bits");
}

template <class Binary>
void expect_same_bits(Binary soft, Binary x87, const char* what, long double a) {
    if (std::memcmp(&soft, &x87, sizeof soft) == 0 || (std::isnan(soft) && std::isnan(x87))) return;
    std::fprintf(stderr, "%s of %s: software %a, x87 %a\n", what, shown(a).c_str(), static_cast<double>(soft),
                 static_cast<double>(x87));
    broken("the software type stores as the x87 does");
}

void expect(bool same, const char* what, long double a, long double b = 0) {
    if (same) return;
    std::fprintf(stderr, "%s of %s and %s differs\n", what, shown(a).c_str(), shown(b).c_str());
    broken("the software type gives the x87's results");
}

// Ten bytes as a value the x87 accepts: the explicit leading bit set for
// every exponent but the least, where it is clear (a denormal or zero).
SoftExtended::Parts take_value(Bytes& bytes) {
    SoftExtended::Parts p{};
    p.significand = bytes.take<std::uint64_t>();
    const auto sign_exponent = bytes.take<std::uint16_t>();
    p.biased_exponent = sign_exponent & 0x7FFF;
    p.negative = (sign_exponent & 0x8000) != 0;
    constexpr std::uint64_t top = std::uint64_t{1} << 63;
    p.significand = p.biased_exponent == 0 ? p.significand & ~top : p.significand | top;
    return p;
}

void compare_operations(Bytes& bytes) {
    while (bytes.has(20)) {
        const SoftExtended::Parts pa = take_value(bytes);
        const SoftExtended::Parts pb = take_value(bytes);
        const long double a = x87_of(pa);
        const long double b = x87_of(pb);
        const SoftExtended sa = SoftExtended::from_parts(pa);
        const SoftExtended sb = SoftExtended::from_parts(pb);
        expect_same(sa + sb, a + b, "sum", a, b);
        expect_same(sa - sb, a - b, "difference", a, b);
        expect_same(sa * sb, a * b, "product", a, b);
        expect_same(sa / sb, a / b, "quotient", a, b);
        expect((sa < sb) == (a < b) && (sa == sb) == (a == b) && (sa <= sb) == (a <= b), "order", a, b);
        expect_same_bits(static_cast<double>(sa), static_cast<double>(a), "store to double", a);
        expect_same_bits(static_cast<float>(sa), static_cast<float>(a), "store to single", a);
        expect(round_to_integer(sa) == std::llrint(a), "rounding to an integer", a);
        const int power = static_cast<int>(pb.significand % 40000) - 20000;
        expect_same(times_power_of_two(sa, power), std::ldexp(a, power), "times a power of two", a, power);

        // The same bytes as the formats that widen into the extended one.
        double d;
        float f;
        std::memcpy(&d, &pa.significand, sizeof d);
        std::memcpy(&f, &pb.significand, sizeof f);
        expect_same(SoftExtended{d}, d, "a double widened", d);
        expect_same(SoftExtended{f}, f, "a single widened", f);
        const auto integer = static_cast<std::int64_t>(pb.significand);
        expect_same(SoftExtended{integer}, static_cast<long double>(integer), "a 64-bit integer widened", 0);
        const auto narrow = static_cast<std::int32_t>(integer);
        expect_same(SoftExtended{narrow}, static_cast<long double>(narrow), "a 32-bit integer widened", 0);
        const auto half = static_cast<std::int16_t>(integer);
        expect_same(SoftExtended{half}, static_cast<long double>(half), "a 16-bit integer widened", 0);

        // The same two doubles as an iterate's x and c, and the pair step
        // with them in one lane and the reverse in the other.
        double c;
        std::memcpy(&c, &pb.significand, sizeof c);
        const double x87 = static_cast<double>(static_cast<long double>(d) * d + c);
        expect_same_bits(SoftExtended::square_add(d, c), x87, "square_add", d);
        const double x87_reverse = static_cast<double>(static_cast<long double>(c) * c + d);
        MaskPair unsure;
        const DoublePair pair =
            square_add_pair(DoublePair{d, c}, DoublePair{c, d},
                            DoublePair{square_add_margin(c), square_add_margin(d)}, unsure);
        if (unsure[0] == 0) expect_same_bits(pair[0], x87, "square_add_pair", d);
        if (unsure[1] == 0) expect_same_bits(pair[1], x87_reverse, "square_add_pair", c);
    }
}

void expect_same_iterate(double soft, double x87, double c, int j, const char* how) {
    if (std::memcmp(&x87, &soft, sizeof x87) == 0) return;
    std::fprintf(stderr, "c = %a, iterate %d, %s: software %a, x87 %a\n", c, j, how, soft, x87);
    broken("the software orbit is the x87's at every iterate");
}

void compare_orbits(Bytes& bytes, bool raw) {
    constexpr int most_iterates = 8192;
    constexpr int most_orbits = 4;
    std::vector<double> cs;
    while (static_cast<int>(cs.size()) < most_orbits && bytes.has(8)) {
        double c = bytes.take<double>();
        if (!raw) {
            std::uint64_t bits;
            std::memcpy(&bits, &c, sizeof bits);
            c = -2.25 + static_cast<double>(bits >> 11) * 0x1p-53 * 2.75;
        }
        if (std::isfinite(c)) cs.push_back(c);
    }
    // The orbits two at a time, a lane each, as the sweep runs them; an odd
    // one out pairs with itself.
    for (std::size_t first = 0; first < cs.size(); first += 2) {
        const double c[2] = {cs[first], cs[std::min(first + 1, cs.size() - 1)]};
        double x87[2] = {0, 0};
        double soft[2] = {0, 0};
        double fused[2] = {0, 0};
        DoublePair lanes = {0, 0};
        const DoublePair c_pair = {c[0], c[1]};
        const DoublePair margin = {square_add_margin(c[0]), square_add_margin(c[1])};
        bool going[2] = {true, true};
        for (int j = 1; j <= most_iterates && (going[0] || going[1]); ++j) {
            MaskPair unsure;
            const DoublePair before = lanes;
            lanes = square_add_pair(lanes, c_pair, margin, unsure);
            for (int k = 0; k < 2; ++k) {
                if (unsure[k] != 0) lanes[k] = SoftExtended::square_add(before[k], c[k]);
                if (!going[k]) continue;
                x87[k] = static_cast<double>(static_cast<long double>(x87[k]) * x87[k] + c[k]);
                soft[k] = static_cast<double>(static_cast<SoftExtended>(soft[k]) * soft[k] + c[k]);
                fused[k] = SoftExtended::square_add(fused[k], c[k]);
                expect_same_iterate(soft[k], x87[k], c[k], j, "the operators");
                expect_same_iterate(fused[k], x87[k], c[k], j, "square_add");
                expect_same_iterate(lanes[k], x87[k], c[k], j, "square_add_pair");
                going[k] = std::isfinite(x87[k]);
            }
        }
    }
}

void compare_stepped_loops(Bytes& bytes) {
    if (!bytes.has(24)) return;
    const auto start = bytes.take<double>();
    const auto limit = bytes.take<double>();
    const auto step = bytes.take<double>();
    if (!std::isfinite(start) || !std::isfinite(limit) || !std::isfinite(step)) return;
    if (!(x87_model::stepped_passes(start, limit, step, 4096) ==
          soft_model::stepped_passes(start, limit, step, 4096))) {
        std::fprintf(stderr, "start %a, limit %a, step %a\n", start, limit, step);
        broken("a stepped loop passes the same values with either type");
    }
}

void compare_parse_number(Bytes& bytes) {
    const std::string_view text = bytes.rest();
    const auto x87 = x87_model::parse(text);
    const auto soft = soft_model::parse(text);
    if (x87 == soft) return;
    std::fprintf(stderr, "text \"%.*s\": software %a fault %d, x87 %a fault %d\n",
                 static_cast<int>(text.size()), text.data(), soft.value, soft.fault, x87.value, x87.fault);
    broken("parse_number reads the same with either type");
}

void compare_print_using(Bytes& bytes) {
    if (!bytes.has(1)) return;
    const auto kinds = bytes.take<std::uint8_t>();
    const int count = (kinds & 3) == 0 ? 1 : kinds & 3;
    std::vector<std::variant<double, std::int16_t>> items;
    for (int i = 0; i < count; ++i) {
        if ((kinds >> (2 + i) & 1) != 0) {
            if (!bytes.has(2)) return;
            items.emplace_back(bytes.take<std::int16_t>());
        } else {
            if (!bytes.has(8)) return;
            const auto value = bytes.take<double>();
            if (!std::isfinite(value)) return;  // the program hands over finite values only
            items.emplace_back(value);
        }
    }
    const std::string_view mask = bytes.rest();
    const auto x87 = x87_model::format(mask, items);
    const auto soft = soft_model::format(mask, items);
    if (x87 == soft) return;
    std::fprintf(stderr, "mask \"%.*s\": software \"%s\" fault %d, x87 \"%s\" fault %d\n",
                 static_cast<int>(mask.size()), mask.data(), soft.value.c_str(), soft.fault,
                 x87.value.c_str(), x87.fault);
    broken("print_using writes the same with either type");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    Bytes bytes(data + 1, size - 1);
    switch ((data[0] >> 1) % 5) {
        case 0: compare_operations(bytes); break;
        case 1: compare_orbits(bytes, (data[0] & 1) != 0); break;
        case 2: compare_stepped_loops(bytes); break;
        case 3: compare_parse_number(bytes); break;
        case 4: compare_print_using(bytes); break;
        default: break;
    }
    return 0;
}
