// Drives the open-time pipeline stages (assembly, zero repair, black folding, white balance) with
// geometry, levels and samples taken from the input, as a damaged file could leave them after decoding.
#include <fuzzer/FuzzedDataProvider.h>

#include <iterator>

#include "engine/core/memory.h"
#include "fuzz/support/fuzz_support.h"

using namespace tolvex;

namespace {

// Small frames keep each run fast; the stages' bounds do not depend on the size.
constexpr int max_side = 96;

// The index is drawn up to std::size of this table, so a new entry needs no other edit, but it
// changes which decoder a saved input selects.
constexpr decoder_id interesting_decoders[] = {
    decoder_id::decode_lossless_jpeg, decoder_id::decode_canon_crw,   decoder_id::decode_canon_600,
    decoder_id::decode_sony_srf,      decoder_id::decode_eight_bit,   decoder_id::decode_kodak_262,
    decoder_id::decode_packed,        decoder_id::decode_nokia_10bit, decoder_id::decode_unpacked,
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > fuzz::max_input_size)
        return 0;
    FuzzedDataProvider input(data, size);
    c_tolvex_core e;
    e.raw_height = input.ConsumeIntegralInRange<uint16_t>(0, max_side);
    e.raw_width = input.ConsumeIntegralInRange<uint16_t>(0, max_side);
    e.height = input.ConsumeIntegralInRange<uint16_t>(0, max_side + 8);
    e.width = input.ConsumeIntegralInRange<uint16_t>(0, max_side + 8);
    e.top_margin = input.ConsumeIntegralInRange<uint16_t>(0, max_side + 8);
    e.left_margin = input.ConsumeIntegralInRange<uint16_t>(0, max_side + 8);
    e.cfa_pattern =
        input.ConsumeBool() ? input.ConsumeIntegralInRange<uint32_t>(0, 2) : input.ConsumeIntegral<uint32_t>();
    e.fuji_diagonal_width = input.ConsumeBool() ? input.ConsumeIntegralInRange<uint16_t>(1, max_side) : 0;
    e.fuji_layout = input.ConsumeBool();
    e.raw_decoder = interesting_decoders[input.ConsumeIntegralInRange<size_t>(0, std::size(interesting_decoders) - 1)];
    e.decoder_flags = input.ConsumeIntegral<uint8_t>();
    e.model[0] = input.ConsumeBool() ? 'D' : 'X';
    e.model[1] = 'C';
    e.model[2] = '2';
    e.zeroes_are_bad = input.ConsumeBool();
    e.colors = input.ConsumeIntegralInRange<int>(1, 4);
    if (input.ConsumeBool())
        for (auto& area : e.masked_areas)
            for (int32_t& edge : area)
                edge = input.ConsumeIntegralInRange<int32_t>(-8, max_side + 8);
    for (uint32_t& black : e.channel_black)
        black = input.ConsumeIntegral<uint16_t>();
    e.black_level = input.ConsumeIntegral<uint16_t>();
    e.white_level = input.ConsumeIntegral<uint16_t>();
    for (float& m : e.camera_multipliers)
        m = input.ConsumeBool() ? -1.0f : input.ConsumeFloatingPoint<float>();
    for (float& m : e.scale_multipliers)
        m = input.ConsumeFloatingPoint<float>();
    for (auto& row : e.white_block)
        for (uint16_t& cell : row)
            cell = input.ConsumeIntegral<uint8_t>() * 16u;

    // Sizes as the open computes them, buffers as it allocates them.
    e.half_size_shift = e.cfa_pattern != 0;
    const int s = e.half_size_shift;
    e.image_height = static_cast<uint16_t>((e.height + s) >> s);
    e.image_width = static_cast<uint16_t>((e.width + s) >> s);
    // Over the frame when the input asks for it and the rows allow it, as the open assembles wherever they do.
    const bool over_frame = input.ConsumeBool();
    if (!e.allocate_frame())
        return 0;
    if (!over_frame || !e.assembles_in_place()) {
        e.image.reset(static_cast<working_pixel*>(guarded_calloc(size_t{e.image_height} * e.image_width, 8)));
        if (!e.image)
            return 0;
    }
    for (uint64_t i = 0; i < e.frame_samples() && input.remaining_bytes(); ++i)
        e.raw_image[i] = input.ConsumeIntegral<uint16_t>();

    e.assemble_working_image();
    e.raw_image.reset();
    if (e.zeroes_are_bad)
        e.remove_zero_pixels();
    e.fold_channel_black();
    try {
        e.apply_white_balance();
    } catch (const c_tolvex_core::c_tolvex_internal_exception&) {
    }
    return 0;
}
