// The gdk-pixbuf loader as GTK programs and gdk-pixbuf's thumbnailer use it, over a loader cache and a MIME
// database made for the test: raw files of several formats open by type to the desktop's picture, a size
// asked in the size-prepared callback gets the embedded preview, damaged bytes are refused, and programs that
// look at content alone find the formats that say what they are.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "desktop/sized_picture.h"
#include "tests/support/byte_writer.h"
#include "tests/support/camera_files.h"
#include "tests/support/child_process.h"
#include "tests/support/maker_raw_files.h"
#include "tests/support/olympus_encoder.h"
#include "tests/support/panasonic_encoder.h"
#include "tests/support/sample_frames.h"
#include "tests/support/scene_files.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/tiff_builder.h"

namespace tolvex::desktop {
namespace {

// gdk-pixbuf's own programs, which load the loader built here: a sanitized loader needs the sanitizers'
// runtimes loaded first, and those programs' own leaks are not ours to report.
std::vector<test::environment_change> system_program_environment() {
#ifdef TOLVEX_SANITIZER_PRELOAD
    return {{"LD_PRELOAD", TOLVEX_SANITIZER_PRELOAD}, {"ASAN_OPTIONS", "detect_leaks=0"}};
#else
    return {};
#endif
}

// The test's loader cache (the system's loaders and the one built here) and a MIME database holding the
// project's types, made before anything in this process asks gdk-pixbuf or GIO: both read their environment
// once. Programs the tests start inherit both. A cross build's loader cannot be loaded here: nothing is made.
struct desktop_environment {
    test::scratch_folder folder;
    bool ready = false;

    desktop_environment() {
#ifndef TOLVEX_TEST_EMULATOR
        std::vector<std::string> loaders;
        for (const auto& loader : std::filesystem::directory_iterator(TOLVEX_GDK_PIXBUF_MODULE_DIRECTORY))
            if (loader.path().extension() == ".so")
                loaders.push_back(loader.path().string());
        loaders.push_back(TOLVEX_BUILD_DIR "/desktop/libpixbufloader-tolvex.so");
        const test::run_result cache = test::run_system_program(TOLVEX_GDK_PIXBUF_QUERY_LOADERS, loaders, folder.path(),
                                                                "/dev/null", system_program_environment());
        test::write_file(folder.file("loaders.cache"), std::vector<uint8_t>(cache.out.begin(), cache.out.end()));
        const std::string packages = folder.file("share/mime/packages");
        std::filesystem::create_directories(packages);
        std::filesystem::copy_file(TOLVEX_SOURCE_DIR "/desktop/tolvex3-mime.xml", packages + "/tolvex3-mime.xml");
        const test::run_result mime =
            test::run_system_program("/usr/bin/update-mime-database", {folder.file("share/mime")}, folder.path());
        ready = cache.status == 0 && mime.status == 0;
        ::setenv("GDK_PIXBUF_MODULE_FILE", folder.file("loaders.cache").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (folder.file("share") + ":/usr/share").c_str(), 1);
        ::setenv("XDG_DATA_HOME", folder.file("no-user-data").c_str(), 1);
#endif
    }
};
const desktop_environment environment;

// Loader tests need the environment, which a cross build cannot make.
#ifdef TOLVEX_TEST_EMULATOR
#define NEEDS_DESKTOP_ENVIRONMENT() GTEST_SKIP() << "the loader of a cross build loads into programs of its own kind"
#else
#define NEEDS_DESKTOP_ENVIRONMENT() ASSERT_TRUE(environment.ready)
#endif

struct object_unref {
    void operator()(gpointer p) const { g_object_unref(p); }
};
using loader_ptr = std::unique_ptr<GdkPixbufLoader, object_unref>;

rgb_picture expected_picture(const std::vector<uint8_t>& bytes, int wanted) {
    tolvex_file* file = nullptr;
    EXPECT_EQ(tolvex_open_memory(bytes.data(), bytes.size(), &file), TOLVEX_OK);
    rgb_picture picture;
    picture_source source{};
    EXPECT_EQ(sized_picture(file, wanted, picture, source), TOLVEX_OK);
    tolvex_close(file);
    return picture;
}

void expect_pixbuf_holds(GdkPixbuf* pixbuf, const rgb_picture& expected) {
    ASSERT_TRUE(pixbuf);
    ASSERT_EQ(gdk_pixbuf_get_width(pixbuf), expected.width());
    ASSERT_EQ(gdk_pixbuf_get_height(pixbuf), expected.height());
    ASSERT_EQ(gdk_pixbuf_get_n_channels(pixbuf), 3);
    ASSERT_FALSE(gdk_pixbuf_get_has_alpha(pixbuf));
    const size_t row = static_cast<size_t>(expected.width()) * 3;
    for (int y = 0; y < expected.height(); ++y)
        ASSERT_EQ(std::memcmp(gdk_pixbuf_get_pixels(pixbuf) + y * gdk_pixbuf_get_rowstride(pixbuf),
                              expected.pixels() + y * row, row),
                  0)
            << "row " << y;
}

// Feeds bytes to a loader of mime_type in pieces, as programs that read a stream do; with a size to ask for
// when the loader announces the picture's size. Returns the loader once closed, or null with the error.
loader_ptr load(const char* mime_type, const std::vector<uint8_t>& bytes, int asked_width = 0, int asked_height = 0,
                std::string* failure = nullptr) {
    GError* error = nullptr;
    loader_ptr loader(gdk_pixbuf_loader_new_with_mime_type(mime_type, &error));
    EXPECT_TRUE(loader) << (error ? error->message : "");
    if (!loader)
        return nullptr;
    if (asked_width > 0)
        gdk_pixbuf_loader_set_size(loader.get(), asked_width, asked_height);
    bool ok = true;
    for (size_t at = 0; ok && at < bytes.size(); at += 4096)
        ok =
            gdk_pixbuf_loader_write(loader.get(), bytes.data() + at, std::min<size_t>(4096, bytes.size() - at), &error);
    ok = gdk_pixbuf_loader_close(loader.get(), ok ? &error : nullptr) && ok;
    if (!ok && failure)
        *failure = error ? error->message : "no message";
    if (error)
        g_error_free(error);
    return ok ? std::move(loader) : nullptr;
}

std::vector<uint8_t> scene(uint16_t thumbnail_width = 160) {
    test::scene_dng_options o;
    o.width = 256;
    o.height = 192;
    o.thumbnail_width = thumbnail_width;
    return test::scene_dng(o);
}

// Files of two makers whose headers name their formats: Olympus ORF ("IIRO") and Panasonic RW2 ("IIU").
std::vector<uint8_t> orf_file() {
    return test::orf_file(test::olympus_encode(test::synthetic_frame(64, 48, 12, 21), 64, 48, 64), 64, 48);
}
std::vector<uint8_t> rw2_file() {
    return test::rw2_file(test::panasonic_encode(test::synthetic_frame(70, 48, 12), 70, 48).bytes, 70, 48);
}

TEST(PixbufLoader, OpensRawFilesByTypeToTheRenderedPreview) {
    NEEDS_DESKTOP_ENVIRONMENT();
    const struct {
        const char* mime_type;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"image/x-adobe-dng", scene()},          {"image/x-canon-cr2", test::cr2_file()},
        {"image/x-nikon-nef", test::nef_file()}, {"image/x-olympus-orf", orf_file()},
        {"image/x-panasonic-rw2", rw2_file()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mime_type);
        loader_ptr loader = load(c.mime_type, c.bytes);
        ASSERT_TRUE(loader);
        GdkPixbufFormat* format = gdk_pixbuf_loader_get_format(loader.get());
        ASSERT_TRUE(format);
        std::unique_ptr<gchar, decltype(&g_free)> name(gdk_pixbuf_format_get_name(format), g_free);
        EXPECT_STREQ(name.get(), "tolvex");
        expect_pixbuf_holds(gdk_pixbuf_loader_get_pixbuf(loader.get()), expected_picture(c.bytes, 0));
    }
}

TEST(PixbufLoader, ASmallSizeAskedForGetsTheEmbeddedPreview) {
    NEEDS_DESKTOP_ENVIRONMENT();
    const std::vector<uint8_t> bytes = scene();
    // 100 x 75 is what the embedded 160 x 120 preview reduces to; the render is 128 x 96.
    loader_ptr loader = load("image/x-adobe-dng", bytes, 100, 75);
    ASSERT_TRUE(loader);
    expect_pixbuf_holds(gdk_pixbuf_loader_get_pixbuf(loader.get()), expected_picture(bytes, 100));
    // A size above the preview's asks for nothing smaller: the whole render, which gdk-pixbuf then scales.
    loader = load("image/x-adobe-dng", bytes, 200, 150);
    ASSERT_TRUE(loader);
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
    EXPECT_EQ(gdk_pixbuf_get_width(pixbuf), 200);
    EXPECT_EQ(gdk_pixbuf_get_height(pixbuf), 150);
}

TEST(PixbufLoader, FileInfoAsksForTheSizeAndNoPixels) {
    NEEDS_DESKTOP_ENVIRONMENT();
    test::scratch_folder folder;
    test::write_file(folder.file("scene.dng"), scene());
    int width = 0, height = 0;
    GdkPixbufFormat* format = gdk_pixbuf_get_file_info(folder.file("scene.dng").c_str(), &width, &height);
    ASSERT_TRUE(format);
    std::unique_ptr<gchar, decltype(&g_free)> name(gdk_pixbuf_format_get_name(format), g_free);
    EXPECT_STREQ(name.get(), "tolvex");
    EXPECT_EQ(width, 128);
    EXPECT_EQ(height, 96);
}

TEST(PixbufLoader, RefusesWhatIsNoCameraFile) {
    NEEDS_DESKTOP_ENVIRONMENT();
    const std::vector<uint8_t> file = scene();
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"nothing", {}},
        {"text", std::vector<uint8_t>(3000, 'x')},
        {"a TIFF without a camera", test::tiff_file(test::tiff_ifd().add_ascii(270, "plain"), test::endian::little)},
        {"cut after its header", std::vector<uint8_t>(file.begin(), file.begin() + 16)},
    };
    for (const auto& c : cases) {
        std::string failure;
        EXPECT_FALSE(load("image/x-adobe-dng", c.bytes, 0, 0, &failure)) << c.what;
        EXPECT_NE(failure, "") << c.what;
    }
}

TEST(PixbufLoader, ContentAloneTellsTheFormatsThatSayWhatTheyAre) {
    NEEDS_DESKTOP_ENVIRONMENT();
    // Canon's own header form, which the builders' CR2 files leave out: the first directory at 16 behind "CR".
    std::vector<uint8_t> cr2_header = {'I', 'I', 42, 0, 16, 0, 0, 0, 'C', 'R', 2, 0};
    cr2_header.resize(512);
    const struct {
        std::vector<uint8_t> bytes;
        const char* mime_type;
    } cases[] = {
        {scene(), "image/x-adobe-dng"},
        {cr2_header, "image/x-canon-cr2"},
        {test::mrw_file(), "image/x-minolta-mrw"},
        {orf_file(), "image/x-olympus-orf"},
        // The builder puts its first directory at 8, where Panasonic's earlier RAW files have it.
        {rw2_file(), "image/x-panasonic-rw"},
        // Other TIFF-shaped files stay TIFF until their name says otherwise.
        {test::nef_file(), "image/tiff"},
        {test::tiff_file(test::tiff_ifd().add_ascii(270, "plain"), test::endian::big), "image/tiff"},
    };
    for (const auto& c : cases) {
        gboolean uncertain = TRUE;
        std::unique_ptr<gchar, decltype(&g_free)> type(
            g_content_type_guess(nullptr, c.bytes.data(), std::min<size_t>(c.bytes.size(), 4096), &uncertain), g_free);
        EXPECT_STREQ(type.get(), c.mime_type);
        EXPECT_FALSE(uncertain) << c.mime_type;
    }
}

TEST(PixbufLoader, GdkPixbufsThumbnailerMakesThumbnailsThroughIt) {
    NEEDS_DESKTOP_ENVIRONMENT();
    test::scratch_folder folder;
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"scene.dng", scene()},
        {"camera.orf", orf_file()},
        {"camera.rw2", rw2_file()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::write_file(folder.file(c.name), c.bytes);
        auto r = test::run_system_program("/usr/bin/gdk-pixbuf-thumbnailer",
                                          {"-s", "64", folder.file(c.name), folder.file("thumbnail.png")},
                                          folder.path(), "/dev/null", system_program_environment());
        ASSERT_EQ(r.status, 0) << r.err;
        GError* error = nullptr;
        std::unique_ptr<GdkPixbuf, object_unref> png(
            gdk_pixbuf_new_from_file(folder.file("thumbnail.png").c_str(), &error));
        ASSERT_TRUE(png) << (error ? error->message : "");
        EXPECT_EQ(std::max(gdk_pixbuf_get_width(png.get()), gdk_pixbuf_get_height(png.get())), 64);
        std::filesystem::remove(folder.file("thumbnail.png"));
    }
}

} // namespace
} // namespace tolvex::desktop
