// The X3F calibration block: loading it (plain, scrambled or compressed) and finding its named
// parameters and matrices. Every offset inside it comes from the file, so every access is checked.
#include <cstring>

#include "engine/core/bit_readers.h"
#include "engine/core/engine.h"
#include "engine/core/memory.h"

namespace tolvex {

namespace {

// Bounded reads of the loaded block; anything outside it reads as absent or zero.
class camf_view {
  public:
    camf_view(const c_tolvex_core& e) : e_(e), data_(e.meta_buffer.get()), size_(data_ ? e.meta_length : 0) {}

    uint32_t u32(uint64_t at) const {
        uint8_t bytes[4] = {};
        for (int i = 0; i < 4; ++i)
            if (at + i < size_)
                bytes[i] = data_[at + i];
        return e_.sread_u32(bytes);
    }
    // The zero-terminated text at at, or null when it is not wholly inside the block.
    const char* text(uint64_t at) const {
        if (at >= size_ || !std::memchr(data_ + at, 0, size_ - at))
            return nullptr;
        return reinterpret_cast<const char*>(data_ + at);
    }
    // Whether the text at at is expected, looking at no more bytes than expected has.
    bool names(uint64_t at, const char* expected) const {
        const size_t length = std::strlen(expected) + 1;
        return at < size_ && length <= size_ - at && !std::memcmp(data_ + at, expected, length);
    }
    // Calls visit(record start, type letter) for each "CMb" record until it returns true.
    template <class Visit> void walk(Visit visit) const {
        for (uint64_t at = 0; at + 4 <= size_ && !std::memcmp(data_ + at, "CMb", 3);) {
            if (visit(at, static_cast<char>(data_[at + 3])))
                return;
            uint32_t length = u32(at + 8);
            // A record claiming no length would hold the walk in place for ever.
            if (length == 0)
                return;
            at += length;
        }
    }
    uint64_t size() const { return size_; }

  private:
    const c_tolvex_core& e_;
    const uint8_t* data_;
    uint64_t size_;
};

} // namespace

void c_tolvex_core::read_camf_data() {
    seek_file(meta_offset);
    uint32_t type = read_u32();
    read_u32();
    read_u32();
    uint32_t wide = read_u32();
    uint32_t high = read_u32();
    if (type == 2 && meta_buffer) {
        read_bytes(meta_buffer.get(), 1, meta_length);
        uint32_t s = high;
        for (uint32_t i = 0; i < meta_length; ++i) {
            s = (s * 2148 + 35154) % 581776;
            uint32_t t = static_cast<uint32_t>(uint64_t{s} * 775706214 >> 24);
            meta_buffer[i] ^= static_cast<uint8_t>(((((s << 8) - t) >> 1) + t) >> 17);
        }
        return;
    }
    if (type == 4) {
        meta_buffer.reset();
        meta_length = 0;
        // Every value takes at least one bit of the file, so a size beyond that is no block of this file.
        const uint64_t values = uint64_t{wide} * high;
        const uint64_t left = file->size() > static_cast<uint64_t>(tell_file()) ? file->size() - tell_file() : 0;
        // An empty block has nothing to decode, whatever its other dimension says.
        if (values == 0 || values > left * 8)
            return;
        const uint64_t bytes = values * 3 / 2;
        // Zeroed: an odd width leaves the last column of every row out of the pairs written below.
        meta_buffer.reset(static_cast<uint8_t*>(guarded_calloc(bytes, 1)));
        fail_memory(meta_buffer.get(), "memory error");
        meta_length = static_cast<uint32_t>(bytes);
        uint16_t table[257];
        read_foveon_code_table(table);
        read_u32();
        read_bits(-1);
        int seed[2][2] = {{512, 512}, {512, 512}};
        uint64_t out = 0;
        for (uint32_t row = 0; row < high; ++row) {
            int h[2] = {0, 0};
            for (uint32_t col = 0; col < wide; ++col) {
                int diff = read_ljpeg_difference(table);
                if (col < 2)
                    h[col] = seed[row & 1][col] += diff;
                else
                    h[col & 1] += diff;
                if (col & 1) {
                    meta_buffer[out++] = static_cast<uint8_t>(h[0] >> 4);
                    meta_buffer[out++] = static_cast<uint8_t>(h[0] << 4 | h[1] >> 8);
                    meta_buffer[out++] = static_cast<uint8_t>(h[1]);
                }
            }
        }
        return;
    }
    // A block of another kind holds nothing this system can read: cleared, it names nothing.
    if (meta_buffer)
        std::memset(meta_buffer.get(), 0, meta_length);
}

const char* c_tolvex_core::find_camf_parameter(const char* block, const char* name) const {
    camf_view camf(*this);
    const char* found = nullptr;
    camf.walk([&](uint64_t at, char type) {
        if (type != 'P' || !camf.names(at + camf.u32(at + 12), block))
            return false;
        const uint64_t descriptor = at + camf.u32(at + 16);
        const uint32_t count = camf.u32(descriptor);
        const uint64_t strings = at + camf.u32(descriptor + 4);
        for (uint64_t i = 0; i < count && descriptor + 16 + 8 * i <= camf.size(); ++i)
            if (camf.names(strings + camf.u32(descriptor + 8 + 8 * i), name)) {
                found = camf.text(strings + camf.u32(descriptor + 12 + 8 * i));
                return true;
            }
        return false;
    });
    return found;
}

owned_buffer<uint32_t[]> c_tolvex_core::find_camf_matrix(uint32_t dims[3], const char* name) {
    camf_view camf(*this);
    owned_buffer<uint32_t[]> matrix;
    camf.walk([&](uint64_t at, char type) {
        if (type != 'M' || !camf.names(at + camf.u32(at + 12), name))
            return false;
        dims[0] = dims[1] = dims[2] = 1;
        const uint64_t descriptor = at + camf.u32(at + 16);
        const uint32_t element_type = camf.u32(descriptor);
        const uint32_t dimensions = camf.u32(descriptor + 4);
        if (dimensions > 3)
            return true;
        const uint64_t data = at + camf.u32(descriptor + 8);
        for (uint32_t k = 0; k < dimensions; ++k)
            dims[dimensions - 1 - k] = camf.u32(descriptor + 12 + 12 * k);
        const double size = double(dims[0]) * dims[1] * dims[2];
        if (size > meta_length / 4)
            return true;
        const uint64_t count = uint64_t{dims[0]} * dims[1] * dims[2];
        matrix.reset(static_cast<uint32_t*>(guarded_malloc(count, sizeof(uint32_t))));
        fail_memory(matrix.get(), "memory error");
        const bool short_values = element_type == 0 || element_type == 6;
        for (uint64_t i = 0; i < count; ++i)
            matrix[i] = short_values ? camf.u32(data + 2 * i) & 0xFFFF : camf.u32(data + 4 * i);
        return true;
    });
    return matrix;
}

int c_tolvex_core::copy_camf_matrix(void* destination, int count, const char* name) {
    if (!name)
        return 0;
    uint32_t dims[3];
    owned_buffer<uint32_t[]> matrix = find_camf_matrix(dims, name);
    if (!matrix)
        return 0;
    // A matrix smaller than the values asked for gives what it has, and zeros for the rest, so that no
    // caller computes with values the file never held.
    const uint64_t wanted = count > 0 ? static_cast<uint64_t>(count) : 0;
    const uint64_t n = std::min<uint64_t>(wanted, uint64_t{dims[0]} * dims[1] * dims[2]);
    std::memcpy(destination, matrix.get(), n * sizeof(uint32_t));
    std::memset(static_cast<uint8_t*>(destination) + n * sizeof(uint32_t), 0, (wanted - n) * sizeof(uint32_t));
    return 1;
}

} // namespace tolvex
