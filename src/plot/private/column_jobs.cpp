/*
 * Carries a sweep's columns to a helper and back as flat bytes. The geometry goes once, from
 * setup_bytes to from_setup; then each job goes from job_bytes through compute, which runs the
 * lanes, and its result is taken apart by read_result. The layouts exist only as the order and
 * types of the put and get calls, so the two sides of each must change together.
 */
#include "plot/private/column_jobs.hpp"

#include <cstring>

namespace talwern {

namespace {

class Writer {
public:
    template <class Value>
    void put(const Value& value) {
        // Values are packed without padding, so one may start at any offset: in a result the first
        // column's flag is byte 12 and its pixel_x starts at byte 13. Hence the memcpy.
        const std::size_t at = bytes.size();
        bytes.resize(at + sizeof value);
        std::memcpy(bytes.data() + at, &value, sizeof value);
    }
    std::vector<std::byte> bytes;
};

class Reader {
public:
    explicit Reader(std::span<const std::byte> bytes) : bytes_(bytes) {}
    template <class Value>
    bool get(Value& value) {
        // at_ never passes the end, so the subtraction cannot wrap. A failed get changes neither
        // the value nor the position.
        if (bytes_.size() - at_ < sizeof value) return false;
        std::memcpy(&value, bytes_.data() + at_, sizeof value);
        at_ += sizeof value;
        return true;
    }
    [[nodiscard]] bool at_end() const { return at_ == bytes_.size(); }

private:
    std::span<const std::byte> bytes_;
    std::size_t at_ = 0;
};

void put_axis(Writer& out, const Screen::AxisMapping& axis) {
    out.put(axis.edge);
    out.put(axis.scale);
    out.put(axis.origin);
    out.put(axis.span);
}

bool get_axis(Reader& in, Screen::AxisMapping& axis) {
    return in.get(axis.edge) && in.get(axis.scale) && in.get(axis.origin) && in.get(axis.span);
}

// A job's columns are no more than a sweep has.
constexpr std::uint32_t most_columns = 1 << 20;

}  // namespace

std::vector<std::byte> setup_bytes(const SweepGeometry& geometry) {
    Writer out;
    out.put(geometry.iterates.unplotted);
    out.put(geometry.iterates.all);
    put_axis(out, geometry.columns);
    put_axis(out, geometry.rows);
    // A member is not moved by a plain return; without the move the bytes would be copied.
    return std::move(out.bytes);
}

std::vector<std::byte> job_bytes(std::uint64_t first, std::span<const double> cs) {
    Writer out;
    out.put(first);
    // Only the first number is sent, the columns being consecutive: first 7 with three values of c
    // means columns 7, 8 and 9.
    out.put(static_cast<std::uint32_t>(cs.size()));
    for (const double c : cs) out.put(c);
    return std::move(out.bytes);
}

std::unique_ptr<ColumnJobs> ColumnJobs::from_setup(std::span<const std::byte> setup) {
    Reader in(setup);
    std::int32_t unplotted = 0;
    std::int32_t all = 0;
    Screen::AxisMapping columns;
    Screen::AxisMapping rows;
    if (!in.get(unplotted) || !in.get(all) || !get_axis(in, columns) || !get_axis(in, rows) || !in.at_end())
        return nullptr;
    // Checked before the casts below, which would cut larger counts to 16 bits, and before the row
    // span sizes each column's room in compute.
    if (all < 0 || all > INT16_MAX || unplotted < 0 || unplotted > all || rows.span < 1 ||
        rows.span > Screen::height)
        return nullptr;
    const Iterates iterates(static_cast<std::int16_t>(unplotted), static_cast<std::int16_t>(all));
    return std::unique_ptr<ColumnJobs>(new ColumnJobs({iterates, columns, rows}));
}

std::vector<std::byte> ColumnJobs::compute(std::span<const std::byte> job) {
    Reader in(job);
    std::uint64_t first = 0;
    std::uint32_t count = 0;
    // The count is bounded before it sizes the two vectors.
    if (!in.get(first) || !in.get(count) || count > most_columns) return {};
    const auto rows = static_cast<std::size_t>(geometry_.rows.span);
    std::vector<ColumnOrbit> columns(count);
    std::vector<NewPixel> room(count * rows);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!in.get(columns[i].c)) return {};
        columns[i].sequence = first + i;
        // Each column has its own stretch of one shared block: with 200 rows, column 2 starts at
        // place 400. The block must not be resized after this.
        columns[i].new_pixels = room.data() + i * rows;
    }
    if (!in.at_end()) return {};

    // The lanes take the columns in order, each the next as soon as its own
    // is done.
    std::array<ColumnOrbit*, OrbitLanes::most_lanes> finished{};
    std::uint32_t next = 0;
    for (;;) {
        while (lanes_.busy() < lanes_.lanes() && next < count) lanes_.start(columns[next++]);
        // A column that start settles at once takes no lane, so the filling goes on past it; no
        // busy lane therefore means no column is left.
        if (lanes_.busy() == 0) break;
        lanes_.run_block(finished);
    }

    Writer out;
    out.put(first);
    out.put(count);
    for (const ColumnOrbit& column : columns) {
        out.put(static_cast<std::uint8_t>(column.clean ? 1 : 0));
        out.put(column.pixel_x);
        out.put(column.last_y);
        out.put(column.new_pixel_count);
        for (std::uint32_t p = 0; p < column.new_pixel_count; ++p) {
            out.put(column.new_pixels[p].iterate);
            out.put(column.new_pixels[p].row);
        }
    }
    return std::move(out.bytes);
}

// Columns are handed to done as they are read, so a false return can follow calls already made for
// earlier ones.
bool read_result(std::span<const std::byte> result, std::uint32_t most_pixels,
                 const std::function<ColumnOrbit*(std::uint64_t sequence)>& column_of,
                 const std::function<void(ColumnOrbit&)>& done) {
    Reader in(result);
    std::uint64_t first = 0;
    std::uint32_t count = 0;
    if (!in.get(first) || !in.get(count)) return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        ColumnOrbit* column = column_of(first + i);
        std::uint8_t clean = 0;
        // The pixel count is tested before any pixel is stored, since the column has room for no
        // more than most_pixels.
        if (column == nullptr || !in.get(clean) || !in.get(column->pixel_x) || !in.get(column->last_y) ||
            !in.get(column->new_pixel_count) || column->new_pixel_count > most_pixels)
            return false;
        column->clean = clean != 0;
        for (std::uint32_t p = 0; p < column->new_pixel_count; ++p)
            if (!in.get(column->new_pixels[p].iterate) || !in.get(column->new_pixels[p].row)) return false;
        done(*column);
    }
    return in.at_end();
}

}  // namespace talwern
