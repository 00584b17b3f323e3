// Construction defaults, the failure signals and teardown of the engine object.
// Everything later Parts rely on about a fresh object and about failing is pinned here.
#include "engine/core/engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "engine/core/memory.h"
#include "tests/engine/engine_over_bytes.h"

namespace tolvex {
namespace {

// The non-zero defaults are checked first, then the fields that must start empty. The later checks
// reach deep into arrays (entry 9, entry 2047), so clearing just the front of an array would not
// pass.
TEST(Engine, StartsWithTheRenderingDefaultsAndEverythingElseZero) {
    auto e = std::make_unique<c_tolvex_core>();
    EXPECT_EQ(e->raw_image_count, 0u);
    EXPECT_EQ(e->brightness, 1.0f);
    EXPECT_EQ(e->output_color, 1);
    EXPECT_EQ(e->gamma_params[0], 0.45);
    EXPECT_EQ(e->gamma_params[1], 4.5);
    EXPECT_EQ(e->gray_box[2], 0xFFFFFFFFu);
    EXPECT_EQ(e->gray_box[3], 0xFFFFFFFFu);
    for (double scale : e->aberration_scale)
        EXPECT_EQ(scale, 1.0);
    EXPECT_EQ(e->raw_decoder, decoder_id::none);
    EXPECT_EQ(e->thumbnail_extractor, extractor_id::none);
    EXPECT_EQ(e->thumbnail_decoder, decoder_id::none);
    EXPECT_FALSE(e->file);
    EXPECT_FALSE(e->raw_image);
    EXPECT_FALSE(e->image);
    EXPECT_TRUE(e->ifd_records.empty());
    // Fields that identification may leave alone must never hold stale memory.
    EXPECT_EQ(e->meta_offset, 0u);
    EXPECT_EQ(e->exif_cfa_pattern, 0u);
    EXPECT_EQ(e->sraw_multipliers[3], 0u);
    EXPECT_EQ(e->tiff_ifds[9].tile_length, 0);
    EXPECT_EQ(e->foveon_tree[2047].branch[0], nullptr);
}

// data_error is a flag and not a count, so tests of damaged files can compare it with exactly 1.
TEST(Engine, DataErrorsAreRecordedOnceAndNeverInterrupt) {
    c_tolvex_core e;
    for (int i = 0; i < 3; ++i)
        e.signal_data_error();
    EXPECT_EQ(e.data_error, 1);
}

TEST(Engine, FailMemoryThrowsOnlyForNull) {
    c_tolvex_core e;
    // Only the address matters here: fail_memory is given a pointer to judge, and a local variable
    // is enough to be non-null.
    int something = 0;
    EXPECT_NO_THROW(e.fail_memory(&something, "memory error"));
    try {
        e.fail_memory(nullptr, "memory error");
        FAIL() << "no exception";
    } catch (const RawMemException& error) {
        EXPECT_STREQ(error.message, "memory error");
    }
}

TEST(Engine, TeardownReleasesAnOpenFileAndEveryBuffer) {
    auto e = test::engine_over_bytes({1, 2, 3});
    e->raw_image.reset(static_cast<uint16_t*>(guarded_calloc(16, 2)));
    e->image.reset(static_cast<working_pixel*>(guarded_calloc(4, sizeof(working_pixel))));
    // The image is installed by hand, so its byte count has to be set by hand too; otherwise the
    // later check for 0 would prove nothing.
    e->image_bytes = 4 * sizeof(working_pixel);
    e->meta_buffer.reset(static_cast<uint8_t*>(guarded_malloc(8, 1)));
    e->release_resources();
    EXPECT_FALSE(e->file);
    EXPECT_FALSE(e->image);
    EXPECT_EQ(e->image_bytes, 0u);
    EXPECT_FALSE(e->meta_buffer);
    EXPECT_FALSE(e->raw_image);
    e->release_resources(); // after decoding the file is already gone
}

TEST(Engine, SlotsNameTheirRoutines) {
    EXPECT_STREQ(routine_name(decoder_id::decode_lossless_jpeg), "decode_lossless_jpeg");
    EXPECT_STREQ(routine_name(decoder_id::decode_kodak_thumb), "decode_kodak_thumb");
    EXPECT_STREQ(routine_name(extractor_id::extract_ppm_thumbnail), "extract_ppm_thumbnail");
    EXPECT_EQ(routine_name(decoder_id::none), nullptr);
    EXPECT_EQ(c_tolvex_core::decoder_routine_of(decoder_id::none), nullptr);
    // This decoder has a name but no routine in this lookup, so a caller must be ready for null
    // even when the slot is not none.
    EXPECT_EQ(c_tolvex_core::decoder_routine_of(decoder_id::decode_kodak_thumb), nullptr);
}

TEST(GuardedAllocator, RefusesOverflowsCeilingsAndInjectedFailures) {
    // The product is 2^65 - 4, which does not fit in 64 bits, so the request has to be refused
    // before any multiplied size is used.
    EXPECT_EQ(guarded_malloc(UINT64_MAX / 2, 4), nullptr);
    EXPECT_EQ(guarded_calloc(allocation_ceiling() + 1, 1), nullptr);
    // The argument counts allocations from here: the first succeeds, the second fails, and the
    // third succeeds again because the injected failure is used up.
    inject_allocation_failure(2);
    void* first = guarded_malloc(1, 1);
    void* second = guarded_malloc(1, 1);
    void* third = guarded_malloc(1, 1);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_NE(third, nullptr);
    guarded_free(first);
    guarded_free(third);
    // A request for zero items still gives a pointer, so null can be read as failure alone. That
    // pointer must be freed like the others.
    void* zero = guarded_calloc(0, 4);
    EXPECT_NE(zero, nullptr);
    guarded_free(zero);
}

TEST(GuardedAllocator, AKeptBlockComesBackZeroedForCallocAndOnlyWhereItIsLargeEnough) {
    // Whether or not this build keeps blocks (sanitizer builds never do), what comes back behaves as fresh.
    keep_spare_blocks(true);
    constexpr size_t big = size_t{24} << 20;
    auto* first = static_cast<uint8_t*>(guarded_malloc(big, 1));
    ASSERT_NE(first, nullptr);
    std::memset(first, 0xA5, big);
    guarded_free(first);
    // Seven eighths of it: small enough to be served by the kept block.
    constexpr size_t most = big / 16 * 7;
    auto* zeroed = static_cast<uint8_t*>(guarded_calloc(most, 2));
    ASSERT_NE(zeroed, nullptr);
    EXPECT_EQ(std::count(zeroed, zeroed + 2 * most, 0), static_cast<ptrdiff_t>(2 * most));
    guarded_free(zeroed);
    // A request larger than the kept block is never served by it.
    auto* larger = static_cast<uint8_t*>(guarded_malloc(2 * big, 1));
    ASSERT_NE(larger, nullptr);
    std::memset(larger, 1, 2 * big);
    guarded_free(larger);
    keep_spare_blocks(false);
}

} // namespace
} // namespace tolvex
