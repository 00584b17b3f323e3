// Every real sample file (headers with their image data cut away, complete Kodak files, crafted damaged ones)
// opens and decodes, or is refused with its true reason; none ends in a failure that says nothing of the file.
// Skipped when the sample folder is absent.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "engine/core/session.h"

namespace tolvex {
namespace {

// The open's status, or the decoding's once it opened.
status outcome_of(session& s, const std::string& path) {
    const status opened = s.open_file(path);
    return opened.ok() ? s.decode() : opened;
}

TEST(SessionSamples, EveryRealFileOpensOrIsRefusedWithItsReason) {
    const std::filesystem::path samples(TOLVEX_SAMPLES_DIR);
    if (!std::filesystem::is_directory(samples / "exiftool"))
        GTEST_SKIP() << "no sample folder at " << samples;
    const status missing(status_code::cannot_decode, status_cause::data_missing);
    const status too_short(status_code::cannot_decode, status_cause::file_too_short);
    const status empty(status_code::cannot_decode, status_cause::empty_frame);
    // The files whose reason is known; every JPEG picture is refused as such.
    const std::map<std::string, status> expected = {
        {"P003908.KDC", status()},
        {"P003911.KDC", {status_code::cannot_decode, status_cause::kodak_jpeg_raw}},
        {"CanonRaw.cr3", {status_code::unsupported_format, status_cause::canon_cr3}},
        {"Red.r3d", {status_code::unsupported_format, status_cause::red_r3d}},
        {"CanonRaw.cr2", missing},
        {"KyoceraRaw.raw", missing},
        {"CanonRaw.crw", too_short},
        {"DNG.dng", too_short},
        {"FujiFilm.raf", too_short},
        {"Minolta.mrw", too_short},
        {"Nikon.nef", too_short},
        {"Panasonic.rw2", too_short},
        {"PhaseOne.iiq", too_short},
        {"Sigma.x3f", too_short},
        {"SigmaDP2.x3f", too_short},
        {"kodak-ycbcr-height-65535.bin", empty},
        {"kodak-ycbcr-width-65535.bin", empty},
        {"zero-arri-width.bin", empty},
        {"zero-canon-cr2-width.bin", empty},
        {"zero-jpeg-exif-packed-width.bin", empty},
        {"zero-nokia-width.bin", empty},
        {"zero-phase-one-width.bin", empty},
        {"zero-sony-a100-width.bin", empty},
    };
    for (const char* folder : {"exiftool", "real", "damaged"}) {
        if (!std::filesystem::is_directory(samples / folder))
            continue;
        for (const auto& entry : std::filesystem::directory_iterator(samples / folder)) {
            const std::string name = entry.path().filename().string();
            if (name.ends_with(".json") || name.ends_with(".preview.jpg"))
                continue;
            SCOPED_TRACE(name);
            session s;
            const status got = outcome_of(s, entry.path().string());
            if (auto known = expected.find(name); known != expected.end()) {
                EXPECT_EQ(got, known->second) << got.message();
            } else if (name.ends_with(".jpg")) {
                EXPECT_EQ(got.cause, status_cause::not_raw_jpeg) << got.message();
            }
            // Nothing real ends in a failure that names no reason the file gives.
            for (status_code vague :
                 {status_code::unexpected, status_code::internal_exception, status_code::out_of_memory,
                  status_code::memory_operation, status_code::unexpected_failure})
                EXPECT_NE(got.code, vague) << got.message();
            if (got.ok()) {
                EXPECT_EQ(s.data_present(), 1.0);
            }
        }
    }
}

} // namespace
} // namespace tolvex
