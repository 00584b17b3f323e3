// The same file gives the same bytes on every processor and with every build of the vector kernels: the
// decoded frame, the backup, the default preview and the thumbnail of the bundled sample and of one
// builder-made file per common coding, hashed and compared with hashes pinned on x86-64.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <ostream>

#include "engine/core/engine.h"
#include "engine/core/session.h"
#include "tests/engine/core/open_bytes.h"
#include "tests/support/camera_files.h"
#include "tests/support/ciff_writer.h"
#include "tests/support/crw_encoder.h"
#include "tests/support/maker_raw_files.h"
#include "tests/support/nikon_encoder.h"
#include "tests/support/olympus_encoder.h"
#include "tests/support/panasonic_encoder.h"
#include "tests/support/pentax_encoder.h"
#include "tests/support/sample_frames.h"
#include "tests/support/sony_encoder.h"

namespace tolvex {
namespace {

using test::endian;

// 64-bit FNV-1a over bytes; 16-bit values are hashed low byte first, whatever the host's order.
struct fnv {
    // A hash that is fed nothing keeps this starting value, 0xcbf29ce484222325. That is why the
    // same number stands in the expected thumbnail column for files that store no thumbnail.
    uint64_t value = 0xCBF29CE484222325u;
    // The byte goes in before the multiplication, which is the 1a order; swapping the two steps
    // would change every pinned hash. The product wraps modulo 2^64, which is well defined for an
    // unsigned type.
    void byte(uint8_t b) { value = (value ^ b) * 0x100000001B3u; }
    void bytes(const uint8_t* p, size_t n) {
        for (size_t i = 0; i < n; ++i)
            byte(p[i]);
    }
    // The count n is in 16-bit values, not bytes, so callers holding a byte size must halve it.
    // The value 0x1234 is fed as 0x34, then 0x12.
    void words(const uint16_t* p, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            byte(static_cast<uint8_t>(p[i]));
            byte(static_cast<uint8_t>(p[i] >> 8));
        }
    }
};

// Equality covers all four hashes, so one comparison per kernel checks every output. The stream
// operator lets a failed expectation print both sides in hexadecimal, the form used in the table
// of pinned values.
struct hashes {
    uint64_t frame, backup, preview, thumbnail;
    bool operator==(const hashes&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const hashes& h) {
        return out << std::hex << "frame " << h.frame << " backup " << h.backup << " preview " << h.preview
                   << " thumbnail " << h.thumbnail << std::dec;
    }
};

struct named_file {
    const char* name;
    std::vector<uint8_t> bytes;
    hashes expected;
};

// A missing sample does not fail here: the stream simply yields no bytes, and the test's check for
// an empty file reports it under the entry's name.
std::vector<uint8_t> bundled_sample() {
    std::ifstream in(TOLVEX_SOURCE_DIR "/samples/scene.dng", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Several entries check each other. The two cr2 files differ only in byte order and pin the same
// four hashes. The compressed nef, pef, orf and arw entries encode the same frame and pin one
// frame hash, 0xf54bf6fe651c1d68. Changing the shared frame therefore means pinning all four
// again.
std::vector<named_file> files() {
    const int w = 64, h = 48;
    const auto frame = test::synthetic_frame(w, h, 12, 21);
    test::nikon_meta meta;
    // The same seeds go into the meta block and into the encoder below, and the two have to agree
    // for the file to decode to the original frame.
    const uint16_t seeds[2][2] = {{2048, 2048}, {2048, 2048}};
    std::memcpy(meta.seeds, seeds, sizeof seeds);
    auto pef = test::pentax_encode(frame, w, h, endian::big);
    const uint16_t knots[4] = {1000 << 2, 2000 << 2, 3000 << 2, 3500 << 2};
    // The 256 x 24 recorded here has to match the frame encoded for the crw entry, and the 1 is
    // the same number its encoder settings carry.
    test::ciff_heap properties;
    properties.data(0x1031, test::ciff_sensor_size(256, 24)).data(0x1835, test::ciff_u32(1));
    return {
        {"scene.dng",
         bundled_sample(),
         {0xd32a4a9b9a535268u, 0x587e2962ecc3dfbbu, 0x67f623ade6feca9fu, 0x80789fbf5601fa2du}},
        {"dng", test::dng_file(), {0xfaf07d88d1962325u, 0xfaf07d88d1962325u, 0x7d94ea0fbac36825u, 0xcbf29ce484222325u}},
        {"cr2 little",
         test::cr2_file(),
         {0x3fe8e2f191fe0275u, 0x674705aa81aae494u, 0x946db6165fa8e836u, 0xcbf29ce484222325u}},
        {"cr2 big",
         test::cr2_file(64, 48, endian::big),
         {0x3fe8e2f191fe0275u, 0x674705aa81aae494u, 0x946db6165fa8e836u, 0xcbf29ce484222325u}},
        {"nef", test::nef_file(), {0x83c2c5a5b6ab1b25u, 0x5496fc4e096644c5u, 0x010228c041eaba55u, 0xcbf29ce484222325u}},
        {"crw",
         test::canon_camera_file("PowerShot S30",
                                 test::encode_crw_raw_data(test::synthetic_frame(256, 24, 10, 7), 256, 24, {1, false}),
                                 properties),
         {0x8bcb1df282b62420u, 0x0bf39bbc5c39771eu, 0x3c53e2f99fcf2ed5u, 0xcbf29ce484222325u}},
        {"nef compressed",
         test::nef_compressed_file(test::nikon_meta_block(meta, endian::big),
                                   test::nikon_encode(frame, w, h, seeds, 2).bytes, w, h, 12),
         {0xf54bf6fe651c1d68u, 0xf9a66e33d584d2b4u, 0x9308a4b0ed9b9245u, 0xcbf29ce484222325u}},
        {"pef",
         test::pef_file(pef.maker_data, pef.bytes, w, h),
         {0xf54bf6fe651c1d68u, 0x6dbd7a3ee89ad283u, 0x2dc3f6ce254b3ca9u, 0xcbf29ce484222325u}},
        {"rw2",
         test::rw2_file(test::panasonic_encode(test::synthetic_frame(70, h, 12), 70, h).bytes, 70, h),
         {0xe78e148d73576324u, 0x5c5c4b8ac87a3e3bu, 0xd0965802854b4582u, 0xcbf29ce484222325u}},
        {"orf",
         test::orf_file(test::olympus_encode(frame, w, h, w), w, h),
         {0xf54bf6fe651c1d68u, 0x6dbd7a3ee89ad283u, 0x2dc3f6ce254b3ca9u, 0xcbf29ce484222325u}},
        {"arw",
         test::arw_file(test::arw_encode(frame, w, h), w, h - 8),
         {0xf54bf6fe651c1d68u, 0x6dbd7a3ee89ad283u, 0x2dc3f6ce254b3ca9u, 0xcbf29ce484222325u}},
        {"arw2",
         test::arw2_file(test::arw2_encode(test::synthetic_frame(w, h, 11), w, h).bytes, w, h, knots, 5),
         {0xfcfc9a451920f9d7u, 0xd58c8a2f87c0b28du, 0x712a1b97fac2d78cu, 0xcbf29ce484222325u}},
        {"srf",
         test::srf_camera_file(test::synthetic_frame(3360, 24, 14), 3360, 24, 3, 4),
         {0x4ca58f1f82ff1421u, 0x41d4465a9eaa4d92u, 0xc58d9e589454e2bau, 0xcbf29ce484222325u}},
    };
}

// Each file is first decoded once for its frame hash, then opened afresh for every kernel. A new
// session per kernel keeps one kernel's preview from affecting the next. An ASSERT ends the whole
// test at the first file that cannot be opened or rendered.
TEST(IdentityHashes, EveryFileGivesThePinnedBytesWithEveryColourKernel) {
    const std::vector<colour_routine> kernels = colour_routines();
    for (named_file& f : files()) {
        SCOPED_TRACE(f.name);
        ASSERT_FALSE(f.bytes.empty());
        // The frame as its decoder left it, which the open's later steps release.
        uint64_t frame = 0;
        {
            session p;
            ASSERT_EQ(p.open_memory(f.bytes.data(), f.bytes.size()), status());
            ASSERT_EQ(p.decode_samples(), status());
            const c_tolvex_core& e = *p.engine();
            fnv samples;
            // Decoders leave their samples in one of two places: one value per photosite in the
            // raw image, or four channels per pixel in the working image. The element count
            // differs accordingly.
            if (e.raw_image)
                samples.words(e.raw_image.get(), size_t{e.raw_width} * e.raw_height);
            else if (e.image)
                samples.words(e.image.get()[0], size_t{e.width} * e.height * 4);
            // The frame hash is computed before any kernel is chosen, so every kernel's result
            // below shares it.
            frame = samples.value;
        }
        for (const colour_routine& kernel : kernels) {
            session p;
            ASSERT_EQ(test::open_and_decode(p, f.bytes), status());
            hashes got{};
            got.frame = frame;
            fnv backup;
            // The backup holds four 16-bit channels per pixel in one run, so its byte size halved
            // is the number of values to hash from the first pixel on.
            backup.words(p.backup()[0], p.backup_bytes() / 2);
            got.backup = backup.value;
            // The kernel is set after decoding and before rendering. Within this loop only the
            // preview can depend on it, and setting it after the render would leave the preview
            // hash untested for this kernel.
            p.engine()->colour_conversion = kernel.convert;
            int columns = 0, rows = 0;
            ASSERT_EQ(p.preview_size(columns, rows), status());
            std::vector<uint8_t> preview(size_t{3} * columns * rows);
            // The stride is exactly three bytes per column, so rows have no padding and every byte
            // hashed below belongs to a pixel.
            ASSERT_EQ(p.render_preview({}, preview.data(), size_t{3} * columns, channel_order::bgr), status());
            fnv picture;
            picture.bytes(preview.data(), preview.size());
            got.preview = picture.value;
            fnv thumbnail;
            if (const stored_thumbnail stored = p.thumbnail(); stored.bytes)
                thumbnail.bytes(stored.bytes, stored.size);
            got.thumbnail = thumbnail.value;
            // The hashes are printed on success too, in the order of the expected initialisers, so
            // that runs on different processors can be compared directly.
            std::printf("%-16s %-8s frame %016" PRIx64 " backup %016" PRIx64 " preview %016" PRIx64
                        " thumbnail %016" PRIx64 "\n",
                        f.name, kernel.name, got.frame, got.backup, got.preview, got.thumbnail);
            // A mismatch does not stop the loop, so one run shows every kernel and file that
            // differs.
            EXPECT_EQ(got, f.expected) << kernel.name;
        }
    }
}

} // namespace
} // namespace tolvex
