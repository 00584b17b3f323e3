// Drives the lossless-JPEG header reader in both modes, the row decoder, and the generic, Canon
// reduced-resolution and DNG decoders over arbitrary bytes. A 24-byte prefix sets up the engine (which
// routine, a capped frame, slices, tiling, DNG version, filter array, sample counts); the rest is the file.
#include <algorithm>
#include <cstring>

#include "engine/core/memory.h"
#include "engine/core/thread_pool.h"
#include "fuzz/support/fuzz_support.h"

using namespace tolvex;

namespace {

constexpr size_t prefix_size = 24;
// Frames and the streams read directly stay small enough for thousands of runs a second.
constexpr int max_side = 384;
constexpr int64_t max_stream_samples = 1 << 20;

// Curves copied in whole: a loop per input would cost more than most decodes.
struct curves {
    uint16_t identity[0x10000], inverted[0x10000];
    curves() {
        for (uint32_t i = 0; i < 0x10000; ++i) {
            identity[i] = static_cast<uint16_t>(i);
            inverted[i] = static_cast<uint16_t>(0xFFFF - i);
        }
    }
};
const curves tone_curves;
thread_pool tile_threads(2);

uint16_t u16_at(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > fuzz::max_input_size || size < prefix_size)
        return 0;
    const uint8_t* p = data;
    auto e = fuzz::engine_over(data + prefix_size, size - prefix_size, p[20] & 1 ? 0x4D4D : 0x4949);
    e->raw_width = static_cast<uint16_t>(1 + u16_at(p + 2) % max_side);
    e->raw_height = static_cast<uint16_t>(1 + u16_at(p + 4) % max_side);
    e->left_margin = p[6] & 7;
    e->top_margin = p[6] >> 3 & 7;
    e->width = static_cast<uint16_t>(std::max(1, e->raw_width - (p[7] & 15)));
    e->height = static_cast<uint16_t>(std::max(1, e->raw_height - (p[7] >> 4)));
    e->canon_slices[0] = p[8] % 5;
    e->canon_slices[1] = static_cast<uint16_t>(u16_at(p + 9) % 2048);
    e->canon_slices[2] = static_cast<uint16_t>(u16_at(p + 11) % 2048);
    e->decoder_flags = p[13] & 1;
    e->dng_version = p[13] & 2 ? (p[13] & 4 ? 0x1000000 : 0x1040000) : 0;
    e->cfa_pattern = p[13] & 8 ? 0x94949494 : 0;
    e->colors = p[13] & 16 ? 1 : 3;
    e->raw_image_count = p[14] & 3;
    e->tiff_samples = p[14] >> 2 & 7;
    static constexpr uint32_t tile_sizes[8] = {0x7FFFFFFF, 0, 1, 8, 16, 64, 0x7FFFFFFE, 0xFFFFFFFF};
    e->tile_width = tile_sizes[p[15] & 7];
    e->tile_length = tile_sizes[p[15] >> 3 & 7];
    static constexpr uint32_t ids[4] = {0x80000218, 0x80000281, 0x80000100, 0x80000300};
    e->unique_id = ids[p[16] & 3];
    std::snprintf(e->model2, sizeof e->model2, "Firmware %d.%d.%d", p[17] & 3, p[17] >> 2 & 3, p[17] >> 4);
    for (int k = 0; k < 4; ++k)
        e->sraw_multipliers[k] = static_cast<uint16_t>(512 + 64 * (p[18] >> (2 * k) & 3));
    std::memcpy(e->tone_curve, p[19] & 1 ? tone_curves.inverted : tone_curves.identity, sizeof e->tone_curve);

    // The processor's buffers: the raw frame with its spare rows, or a full-size working image.
    e->half_size_shift = e->cfa_pattern ? 1 : 0;
    e->image_height = static_cast<uint16_t>((e->height + e->half_size_shift) >> e->half_size_shift);
    e->image_width = static_cast<uint16_t>((e->width + e->half_size_shift) >> e->half_size_shift);
    if (e->cfa_pattern == 0 && e->colors != 1)
        e->image.reset(static_cast<working_pixel*>(
            guarded_calloc(uint64_t{e->image_height} * e->image_width, sizeof(working_pixel))));
    else
        e->allocate_frame();
    if (!e->image && !e->raw_image)
        return 0;

    // A stream far larger than the frame is decoded in full where its lines can still land (interlaced
    // fields start each line anew); the information-only read keeps such streams fuzz-sized. DNG tiles
    // come behind a table, and their decoder stops by itself once a tile cannot land.
    const int mode = p[1] & 3;
    if (mode != 3) {
        ljpeg_descriptor info;
        if (e->read_ljpeg_header(info, 1) &&
            int64_t{info.line_width} * std::max(info.components, 1) * info.line_count > max_stream_samples)
            return 0;
        e->seek_file(0);
    }

    fuzz::inject_failure_from(p[0]);
    try {
        switch (mode) {
        case 0: {
            ljpeg_descriptor d;
            if (e->read_ljpeg_header(d, 0))
                for (int jrow = 0; jrow < d.line_count + 2; ++jrow)
                    e->decode_ljpeg_row(jrow, d);
            break;
        }
        case 1:
            e->decode_lossless_jpeg();
            break;
        case 2:
            e->decode_canon_sraw();
            break;
        default:
            // Tiles on two threads as well as one after another.
            if (p[20] & 2)
                e->pool = &tile_threads;
            e->decode_dng_lossless();
            break;
        }
    } catch (const RawMemException&) {
    }
    inject_allocation_failure(0);
    return 0;
}
