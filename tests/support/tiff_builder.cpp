// The TIFF writer: entries are kept as typed values and encoded when the byte order is known, and every
// offset is patched in once the part it points to has landed.
#include "tests/support/tiff_builder.h"

#include <cmath>
#include <cstring>

namespace tolvex::test {

// Turns a tree of directory descriptions into TIFF bytes in two stages. The tiff_ifd methods only
// collect entries; tiff_writer later writes a directory's table with empty value fields, appends
// the out-of-line parts in entry order and patches their offsets back into the table. Parts with a
// chosen position go to a placement list instead, which finish() copies over the result at the
// end. Maker notes and placed directories get a writer of their own, with its own origin and
// perhaps byte order, but share that list, so one finish() on the outermost writer lays everything
// down.
struct tiff_ifd::entry {
    enum class kind { values, literal, directories, note, blocks };
    kind what = kind::values;
    uint16_t tag = 0;
    uint16_t type = 0;
    // Stays 0 for a maker note until the writer knows the note's size in bytes and patches it in.
    uint32_t count = 0;
    // kind::values: exactly one of these is used, chosen by how the entry was added.
    bool raw = false;
    std::vector<uint8_t> bytes;
    std::vector<int64_t> integers;
    std::vector<double> reals;
    std::vector<std::pair<int64_t, int64_t>> ratios;
    uint32_t value_field = 0;
    std::vector<tiff_ifd> directories;
    // Copies of an entry share one note, which is const and so cannot change under any of them.
    std::shared_ptr<const maker_note> note;
    std::vector<std::vector<uint8_t>> blocks;
    // Set by at(); without it the part follows the directory.
    std::optional<uint32_t> position;
};

uint32_t tiff_type_size(uint16_t type) {
    switch (type) {
    case tiff_short:
    case tiff_sshort:
        return 2;
    case tiff_long:
    case tiff_slong:
    case tiff_float:
    case tiff_ifd_type:
        return 4;
    case tiff_rational:
    case tiff_srational:
    case tiff_double:
        return 8;
    default:
        return 1;
    }
}

namespace {

bool is_rational(uint16_t type) {
    return type == tiff_rational || type == tiff_srational;
}

bool is_floating(uint16_t type) {
    return type == tiff_float || type == tiff_double;
}

// Whole numbers keep denominator 1, so 2.0 gives 2/1, while 1.0 / 60 gives 167/10000. Positive
// values below 0.00005 end up as 0/10000.
std::pair<int64_t, int64_t> as_ratio(double value) {
    if (value == std::floor(value))
        return {static_cast<int64_t>(value), 1};
    return {std::llround(value * 10000), 10000};
}

} // namespace

// Defined here because the header only declares entry, and creating or destroying the vector of
// entries needs the complete type.
tiff_ifd::tiff_ifd() = default;
tiff_ifd::~tiff_ifd() = default;

// next_ is a unique_ptr, so the chain is cloned directory by directory through this same
// constructor.
tiff_ifd::tiff_ifd(const tiff_ifd& other)
    : entries_(other.entries_), next_(other.next_ ? std::make_unique<tiff_ifd>(*other.next_) : nullptr),
      next_position_(other.next_position_), next_offset_(other.next_offset_), declared_count_(other.declared_count_) {}

// The full copy is made before any member changes, so an exception while copying leaves this
// directory as it was.
tiff_ifd& tiff_ifd::operator=(const tiff_ifd& other) {
    if (this != &other) {
        tiff_ifd copy(other);
        entries_ = std::move(copy.entries_);
        next_ = std::move(copy.next_);
        next_position_ = copy.next_position_;
        next_offset_ = copy.next_offset_;
        declared_count_ = copy.declared_count_;
    }
    return *this;
}

// The type decides now which list holds the values; their width and byte order are settled only in
// encode().
tiff_ifd& tiff_ifd::add(uint16_t tag, uint16_t type, const std::vector<int64_t>& values) {
    entry e;
    e.tag = tag;
    e.type = type;
    e.count = static_cast<uint32_t>(values.size());
    for (int64_t v : values) {
        if (is_rational(type))
            e.ratios.push_back({v, 1});
        else if (is_floating(type))
            e.reals.push_back(static_cast<double>(v));
        else
            e.integers.push_back(v);
    }
    entries_.push_back(std::move(e));
    return *this;
}

tiff_ifd& tiff_ifd::add_reals(uint16_t tag, uint16_t type, const std::vector<double>& values) {
    entry e;
    e.tag = tag;
    e.type = type;
    e.count = static_cast<uint32_t>(values.size());
    for (double v : values) {
        if (is_rational(type))
            e.ratios.push_back(as_ratio(v));
        else if (is_floating(type))
            e.reals.push_back(v);
        else
            e.integers.push_back(static_cast<int64_t>(v));
    }
    entries_.push_back(std::move(e));
    return *this;
}

tiff_ifd& tiff_ifd::add_rationals(uint16_t tag, uint16_t type, const std::vector<std::pair<int64_t, int64_t>>& values) {
    entry e;
    e.tag = tag;
    e.type = type;
    e.count = static_cast<uint32_t>(values.size());
    // The type is not checked: encode() writes 8 bytes per pair whatever it says.
    e.ratios = values;
    entries_.push_back(std::move(e));
    return *this;
}

tiff_ifd& tiff_ifd::add_ascii(uint16_t tag, std::string_view text, bool terminate) {
    std::vector<uint8_t> bytes(text.begin(), text.end());
    if (terminate)
        bytes.push_back(0);
    return add_bytes(tag, tiff_ascii, bytes);
}

tiff_ifd& tiff_ifd::add_bytes(uint16_t tag, uint16_t type, const std::vector<uint8_t>& bytes,
                              std::optional<uint32_t> count) {
    entry e;
    e.tag = tag;
    e.type = type;
    e.count = count.value_or(static_cast<uint32_t>(bytes.size()));
    // Makes encode() return the bytes untouched, so multi-byte values must already be in the byte
    // order of the file.
    e.raw = true;
    e.bytes = bytes;
    entries_.push_back(std::move(e));
    return *this;
}

// The value field is written as given, with no base subtracted, and since the entry has no
// out-of-line part, at() has no effect on it.
tiff_ifd& tiff_ifd::add_literal(uint16_t tag, uint16_t type, uint32_t count, uint32_t value_field) {
    entry e;
    e.what = entry::kind::literal;
    e.tag = tag;
    e.type = type;
    e.count = count;
    e.value_field = value_field;
    entries_.push_back(std::move(e));
    return *this;
}

tiff_ifd& tiff_ifd::add_directories(uint16_t tag, const std::vector<tiff_ifd>& directories, uint16_t type) {
    entry e;
    e.what = entry::kind::directories;
    e.tag = tag;
    e.type = type;
    e.count = static_cast<uint32_t>(directories.size());
    e.directories = directories;
    entries_.push_back(std::move(e));
    return *this;
}

tiff_ifd& tiff_ifd::add_maker_note(const maker_note& note, uint16_t tag) {
    entry e;
    e.what = entry::kind::note;
    e.tag = tag;
    e.type = tiff_undefined;
    e.note = std::make_shared<const maker_note>(note);
    entries_.push_back(std::move(e));
    return *this;
}

tiff_ifd& tiff_ifd::add_block_offsets(uint16_t tag, const std::vector<std::vector<uint8_t>>& blocks) {
    entry e;
    e.what = entry::kind::blocks;
    e.tag = tag;
    e.type = tiff_long;
    e.count = static_cast<uint32_t>(blocks.size());
    e.blocks = blocks;
    entries_.push_back(std::move(e));
    return *this;
}

// Does nothing on an empty directory. After add_strip or add_tiles the last entry is the byte
// counts, so at() then moves those counts and not the image data; to place the data, call it right
// after add_block_offsets.
tiff_ifd& tiff_ifd::at(uint32_t position) {
    if (!entries_.empty())
        entries_.back().position = position;
    return *this;
}

// This and next_offset() cancel each other, so the later call decides what the link holds.
tiff_ifd& tiff_ifd::next(const tiff_ifd& directory, std::optional<uint32_t> position) {
    next_ = std::make_unique<tiff_ifd>(directory);
    next_position_ = position;
    next_offset_.reset();
    return *this;
}

tiff_ifd& tiff_ifd::next_offset(uint32_t offset) {
    next_.reset();
    next_offset_ = offset;
    return *this;
}

// Changes the count word alone; the entries that were added are still all written.
tiff_ifd& tiff_ifd::declared_count(uint16_t count) {
    declared_count_ = count;
    return *this;
}

tiff_ifd& tiff_ifd::add_image(uint32_t width, uint32_t height, uint16_t bits, uint16_t samples, uint16_t compression,
                              uint16_t photometric) {
    add(256, tiff_long, {width});
    add(257, tiff_long, {height});
    // One value per sample, and one even when samples is 0. Three samples take 6 bytes, too many
    // for the value field, so they land out of line.
    add(258, tiff_short, std::vector<int64_t>(samples ? samples : 1, bits));
    add(259, tiff_short, {compression});
    add(262, tiff_short, {photometric});
    return add(277, tiff_short, {samples});
}

tiff_ifd& tiff_ifd::add_strip(const std::vector<uint8_t>& data) {
    add_block_offsets(273, {data});
    return add(279, tiff_long, {static_cast<int64_t>(data.size())});
}

tiff_ifd& tiff_ifd::add_tiles(uint32_t tile_width, uint32_t tile_length,
                              const std::vector<std::vector<uint8_t>>& tiles) {
    add(322, tiff_long, {tile_width});
    add(323, tiff_long, {tile_length});
    add_block_offsets(324, tiles);
    // Kept in the order of the tiles, so that count k belongs to offset k of the entry before.
    std::vector<int64_t> counts;
    for (const auto& tile : tiles)
        counts.push_back(static_cast<int64_t>(tile.size()));
    return add(325, tiff_long, counts);
}

tiff_ifd& tiff_ifd::add_cfa_pattern(uint16_t rows, uint16_t columns, const std::vector<uint8_t>& colours) {
    add(33421, tiff_short, {rows, columns});
    return add_bytes(33422, tiff_byte, colours);
}

tiff_ifd& tiff_ifd::add_dng_version(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    return add_bytes(50706, tiff_byte, {a, b, c, d});
}

// Unlike add_reals, whole numbers keep the common denominator too: 1.0 becomes 10000/10000.
tiff_ifd& tiff_ifd::add_dng_matrix(uint16_t tag, const std::vector<double>& values) {
    std::vector<std::pair<int64_t, int64_t>> ratios;
    for (double v : values)
        ratios.push_back({std::llround(v * 10000), 10000});
    return add_rationals(tag, tiff_srational, ratios);
}

maker_note nikon_maker_note(const tiff_ifd& directory, endian order) {
    maker_note note;
    note.header = {'N', 'i', 'k', 'o', 'n', 0, 2, 0x10, 0, 0};
    note.directory = directory;
    note.order = order;
    // The length of the header above, so the base falls exactly on the embedded TIFF header that
    // note_bytes writes next.
    note.base_in_note = 10;
    note.tiff_header = true;
    return note;
}

maker_note olympus_maker_note(const tiff_ifd& directory, endian order) {
    byte_writer header(order);
    // The name with its terminator, the order mark and the version make 12 bytes, so the directory
    // starts at 12 in the note while its offsets still count from 0.
    header.text("OLYMPUS", true).text(order == endian::little ? "II" : "MM").u16(3);
    maker_note note;
    note.header = header.take();
    note.directory = directory;
    note.order = order;
    note.base_in_note = 0;
    return note;
}

maker_note headed_maker_note(std::string_view header, const tiff_ifd& directory, endian order,
                             std::optional<uint32_t> base_in_note) {
    maker_note note;
    note.header.assign(header.begin(), header.end());
    note.directory = directory;
    note.order = order;
    note.base_in_note = base_in_note;
    return note;
}

// Writes directories into bytes whose first byte sits at absolute position origin. Parts placed at chosen
// positions are collected in one list shared with the writers of nested parts and laid down at the end.
class tiff_writer {
  public:
    using placement_list = std::vector<std::pair<uint32_t, std::vector<uint8_t>>>;

    // Without a list the writer starts its own; nested writers are handed their parent's.
    tiff_writer(endian order, uint32_t origin, std::shared_ptr<placement_list> placements = nullptr)
        : w_(order), origin_(origin),
          placements_(placements ? std::move(placements) : std::make_shared<placement_list>()) {}

    byte_writer& out() { return w_; }
    uint32_t position() const { return origin_ + static_cast<uint32_t>(w_.size()); }

    // Works in two passes, because the place of a part is known only after the whole table and the
    // parts before it are written. Each computed offset is an absolute position minus base. A
    // directory at 8 with one entry takes 2 + 12 + 4 bytes, so its first out-of-line part lands at
    // 26.
    void directory(const tiff_ifd& d, uint32_t base) {
        const size_t n = d.entries_.size();
        w_.u16(d.declared_count_.value_or(static_cast<uint16_t>(n)));
        // Indexes into this writer's buffer for patching, not absolute positions.
        std::vector<size_t> field_at(n);
        std::vector<std::vector<uint8_t>> encoded(n);
        for (size_t i = 0; i < n; ++i) {
            const tiff_ifd::entry& e = d.entries_[i];
            w_.u16(e.tag).u16(e.type).u32(e.count);
            field_at[i] = w_.size();
            if (e.what == tiff_ifd::entry::kind::literal) {
                w_.u32(e.value_field);
                continue;
            }
            if (e.what == tiff_ifd::entry::kind::values)
                encoded[i] = encode(e);
            // Up to 4 bytes stay in the value field, left-aligned: a big-endian short 3 is 00 03
            // 00 00. Clearing the encoding tells the second pass that the entry is done. A chosen
            // position forces even a short value out of line.
            if (e.what == tiff_ifd::entry::kind::values && encoded[i].size() <= 4 && !e.position) {
                w_.raw(encoded[i]).fill(4 - encoded[i].size());
                encoded[i].clear();
            } else {
                w_.u32(0);
            }
        }
        const size_t next_at = w_.size();
        // A literal link goes in without subtracting base; 0 ends the chain and also serves as
        // placeholder when next_ is set.
        w_.u32(d.next_offset_.value_or(0));

        for (size_t i = 0; i < n; ++i) {
            const tiff_ifd::entry& e = d.entries_[i];
            switch (e.what) {
            case tiff_ifd::entry::kind::values:
                // An empty value counts as out of line only when it has a position.
                if (!encoded[i].empty() || e.position)
                    w_.patch_u32(field_at[i], place(encoded[i], e.position) - base);
                break;
            case tiff_ifd::entry::kind::directories:
                write_directories(e, field_at[i], base);
                break;
            case tiff_ifd::entry::kind::note: {
                // Alignment has to come before the position is read, since the offsets inside the
                // note are computed from where it starts.
                w_.align(2);
                uint32_t at = e.position.value_or(position());
                std::vector<uint8_t> bytes = note_bytes(*e.note, at, base);
                // The count word sits just before the value field; a note's count is its size in
                // bytes, known only now.
                w_.patch_u32(field_at[i] - 4, static_cast<uint32_t>(bytes.size()));
                w_.patch_u32(field_at[i], place_exactly(bytes, e.position) - base);
                break;
            }
            case tiff_ifd::entry::kind::blocks:
                write_blocks(e, field_at[i], base);
                break;
            case tiff_ifd::entry::kind::literal:
                break;
            }
        }
        if (d.next_)
            w_.patch_u32(next_at, directory_at(*d.next_, d.next_position_, base) - base);
    }

    // The bytes with every placement that falls inside or after them laid down.
    std::vector<uint8_t> finish() {
        std::vector<uint8_t> bytes = w_.take();
        // Laid down in list order, so where two placements overlap the later one wins.
        for (auto& [at, part] : *placements_) {
            // Happens only with a non-zero origin, as in tiff_directory_bytes: the part would lie
            // before the first byte returned.
            if (at < origin_)
                continue;
            size_t index = at - origin_;
            if (bytes.size() < index + part.size())
                bytes.resize(index + part.size());
            std::memcpy(bytes.data() + index, part.data(), part.size());
        }
        return bytes;
    }

  private:
    // Returns the value bytes in this writer's byte order, without padding.
    std::vector<uint8_t> encode(const tiff_ifd::entry& e) const {
        if (e.raw)
            return e.bytes;
        byte_writer v(w_.order());
        for (int64_t x : e.integers) {
            // The casts keep the low bits, which gives signed types their two's complement form:
            // -1 as a signed short is FF FF.
            switch (tiff_type_size(e.type)) {
            case 2:
                v.u16(static_cast<uint16_t>(x));
                break;
            case 4:
                v.u32(static_cast<uint32_t>(x));
                break;
            default:
                v.u8(static_cast<uint8_t>(x));
                break;
            }
        }
        for (auto [numerator, denominator] : e.ratios)
            v.u32(static_cast<uint32_t>(numerator)).u32(static_cast<uint32_t>(denominator));
        for (double x : e.reals) {
            if (e.type == tiff_float)
                v.f32(static_cast<float>(x));
            else
                v.f64(x);
        }
        return v.take();
    }

    // Appends bytes (word-aligned) or records them for their chosen position; returns where they are.
    uint32_t place(const std::vector<uint8_t>& bytes, std::optional<uint32_t> at) {
        if (!at)
            w_.align(2);
        return place_exactly(bytes, at);
    }

    // Adds no alignment, for callers that have already computed offsets from the current position;
    // padding here would make those offsets wrong.
    uint32_t place_exactly(const std::vector<uint8_t>& bytes, std::optional<uint32_t> at) {
        if (at) {
            placements_->push_back({*at, bytes});
            return *at;
        }
        uint32_t where = position();
        w_.raw(bytes);
        return where;
    }

    // Returns an absolute position, from which the caller subtracts its base.
    uint32_t directory_at(const tiff_ifd& d, std::optional<uint32_t> at, uint32_t base) {
        if (!at) {
            w_.align(2);
            // Read before the recursive call, which moves the position past the directory and all
            // its parts.
            uint32_t where = position();
            directory(d, base);
            return where;
        }
        // With *at as its origin the nested writer computes positions as if already in place, so
        // its bytes can be copied there unchanged. Parts placed from inside it enter the list
        // first, so this directory overwrites them where they overlap.
        tiff_writer sub(w_.order(), *at, placements_);
        sub.directory(d, base);
        placements_->push_back({*at, sub.w_.take()});
        return *at;
    }

    void write_directories(const tiff_ifd::entry& e, size_t field_at, uint32_t base) {
        std::vector<uint32_t> offsets;
        std::optional<uint32_t> at = e.position;
        size_t array_at = 0;
        // Several directories need an offset array, reserved here and filled in below once their
        // places are known. It stays with the enclosing directory even if the directories
        // themselves are placed elsewhere.
        if (e.directories.size() > 1) {
            w_.align(2);
            array_at = w_.size();
            w_.patch_u32(field_at, position() - base);
            w_.fill(4 * e.directories.size());
        }
        // Used only with a chosen position: the directories, each followed by its own parts, are
        // packed from there on and recorded as one placement.
        tiff_writer sub(w_.order(), at.value_or(0), placements_);
        for (const tiff_ifd& d : e.directories) {
            if (at) {
                sub.w_.align(2);
                offsets.push_back(sub.position() - base);
                sub.directory(d, base);
            } else {
                offsets.push_back(directory_at(d, std::nullopt, base) - base);
            }
        }
        if (at)
            placements_->push_back({*at, sub.w_.take()});
        // A single offset fits the value field itself; with an empty list the field stays 0.
        if (offsets.size() == 1)
            w_.patch_u32(field_at, offsets[0]);
        for (size_t k = 0; k < offsets.size() && offsets.size() > 1; ++k)
            w_.patch_u32(array_at + 4 * k, offsets[k]);
    }

    void write_blocks(const tiff_ifd::entry& e, size_t field_at, uint32_t base) {
        size_t array_at = 0;
        if (e.blocks.size() > 1) {
            w_.align(2);
            array_at = w_.size();
            w_.patch_u32(field_at, position() - base);
            w_.fill(4 * e.blocks.size());
        }
        std::vector<uint8_t> joined;
        std::vector<uint32_t> offsets;
        // Must follow the reservation of the array, or the offsets would point into it. Blocks are
        // joined without gaps: two blocks of 5 and 7 bytes starting at 200 get offsets 200 and 205
        // with base 0. A single block is not aligned and may start at an odd position.
        uint32_t start = e.position.value_or(position());
        for (const auto& block : e.blocks) {
            offsets.push_back(start + static_cast<uint32_t>(joined.size()) - base);
            joined.insert(joined.end(), block.begin(), block.end());
        }
        place_exactly(joined, e.position);
        if (offsets.size() == 1)
            w_.patch_u32(field_at, offsets[0]);
        for (size_t k = 0; k < offsets.size() && offsets.size() > 1; ++k)
            w_.patch_u32(array_at + 4 * k, offsets[k]);
    }

    // at is the note's absolute start, so offsets come out right although the bytes are built in a
    // separate buffer. Parts placed from inside the note still use positions counted from the
    // file's header, not from the note's base.
    std::vector<uint8_t> note_bytes(const maker_note& note, uint32_t at, uint32_t enclosing_base) {
        tiff_writer sub(note.order, at, placements_);
        sub.w_.raw(note.header);
        uint32_t base = note.base_in_note ? at + *note.base_in_note : enclosing_base;
        // C++17 evaluates the last argument after the chained writes before it, so position()
        // already includes the mark and 42. For a Nikon note at 100 the base is 110, and 114 + 4 -
        // 110 gives 8, the start of the directory.
        if (note.tiff_header)
            sub.w_.text(note.order == endian::little ? "II" : "MM").u16(42).u32(sub.position() + 4 - base);
        sub.directory(note.directory, base);
        return sub.w_.take();
    }

    byte_writer w_;
    uint32_t origin_;
    // Holds absolute positions, so entries from writers with different origins can be mixed.
    std::shared_ptr<placement_list> placements_;
};

std::vector<uint8_t> tiff_file(const tiff_ifd& first, tiff_header header) {
    tiff_writer writer(header.order, 0);
    // These 8 bytes put the first directory at offset 8, which the last word states.
    writer.out().text(header.order == endian::little ? "II" : "MM").u16(header.magic).u32(8);
    writer.directory(first, 0);
    return writer.finish();
}

std::vector<uint8_t> tiff_file(const tiff_ifd& first, endian order) {
    return tiff_file(first, tiff_header{order, 42});
}

// Built apart with origin 0, so offsets and at() positions count from this header whatever w
// already holds.
void append_tiff(byte_writer& w, const tiff_ifd& first, tiff_header header) {
    w.raw(tiff_file(first, header));
}

// With origin 100 and base 40, the first out-of-line value of a one-entry directory sits at 118
// and its field holds 78.
std::vector<uint8_t> tiff_directory_bytes(const tiff_ifd& directory, endian order, uint32_t origin, uint32_t base) {
    tiff_writer writer(order, origin);
    writer.directory(directory, base);
    return writer.finish();
}

} // namespace tolvex::test
