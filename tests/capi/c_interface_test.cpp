// The C interface as a host meets it: files opened from paths and memory, descriptions, previews equal to the
// command's, renders in parallel threads from a C99 host, settings documents, thumbnails as stored and decoded
// upright, directory records, the decoder's samples against the command's dumps, and the status of every refusal.
#include "tolvex3/tolvex.h"

#include <gtest/gtest.h>

#include <turbojpeg.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/cli/command_runner.h"
#include "tests/support/camera_files.h"
#include "tests/support/sample_frames.h"
#include "tests/support/scene_files.h"
#include "tests/support/scratch_folder.h"

namespace {

using tolvex::test::scratch_folder;

// Drives the C interface through real files written to a scratch folder and compares the results
// with an independent source: the command-line program, libjpeg-turbo, or numbers known from how
// the file was built. Handles from successful opens go into file_ptr, which closes them when a
// test ends, while buffers the library allocates are released by hand with tolvex_free. Tables and
// stored thumbnails are only borrowed from the library. Output pointers are often left non-null
// before a call that must fail, to show that the call clears them.
struct file_closer {
    void operator()(tolvex_file* f) const { tolvex_close(f); }
};
using file_ptr = std::unique_ptr<tolvex_file, file_closer>;

// Opens a file and checks the status. It returns a value, so it can only use EXPECT macros; an
// ASSERT needs a void function.
file_ptr open_path(const std::string& path, int expected = TOLVEX_OK) {
    // An address that is not null, so the check below can tell whether a refused open really wrote
    // null.
    tolvex_file* file = reinterpret_cast<tolvex_file*>(0x1);
    EXPECT_EQ(tolvex_open(path.c_str(), &file), expected) << path;
    if (expected != TOLVEX_OK) {
        EXPECT_EQ(file, nullptr);
    }
    return file_ptr(file);
}

// The preview as packed RGB rows.
std::vector<uint8_t> preview(tolvex_file* file, const char* settings = nullptr, int expected = TOLVEX_OK) {
    int w = 0, h = 0;
    EXPECT_EQ(tolvex_preview_size(file, &w, &h), TOLVEX_OK);
    // The width is widened first, so the product is computed in size_t and not in int.
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    // The stride is exactly one row of RGB, so the rows follow each other without padding and
    // whole vectors can be compared.
    EXPECT_EQ(tolvex_render_preview(file, settings, rgb.data(), size_t(w) * 3), expected);
    return rgb;
}

// The common scene is 96 by 64 pixels. A thumbnail width of 0 gives a file without a thumbnail,
// which the thumbnail test relies on.
std::vector<uint8_t> scene(uint16_t orientation = 1, uint16_t thumbnail_width = 0) {
    tolvex::test::scene_dng_options options;
    options.width = 96;
    options.height = 64;
    options.orientation = orientation;
    options.thumbnail_width = thumbnail_width;
    return tolvex::test::scene_dng(options);
}

// Keeps the scratch folder and the paths written into it together. The paths stay in the order of
// the add() calls, which tests use to match results to files by index.
struct written_files {
    scratch_folder folder;
    std::vector<std::string> paths;
    std::string add(const std::string& name, const std::vector<uint8_t>& bytes) {
        paths.push_back(folder.file(name));
        tolvex::test::write_file(paths.back(), bytes);
        return paths.back();
    }
};

TEST(CInterface, ThreadsOfACHostRenderWhatTheCommandRenders) {
    written_files files;
    files.add("scene.dng", scene());
    files.add("turned.dng", scene(6));
    files.add("photo.cr2", tolvex::test::cr2_file(64, 48));
    files.add("photo.nef", tolvex::test::nef_file(64, 48));
    // The host program takes the output folder first and then the files, and names its results by
    // position: the first file gives 0.ppm, the second 1.ppm.
    std::vector<std::string> arguments = {files.folder.path()};
    arguments.insert(arguments.end(), files.paths.begin(), files.paths.end());
    const auto host =
        tolvex::test::run_program(TOLVEX_BUILD_DIR "/tests/render_in_threads", arguments, files.folder.path());
    ASSERT_EQ(host.status, 0) << host.err;
    for (size_t i = 0; i < files.paths.size(); ++i) {
        SCOPED_TRACE(files.paths[i]);
        // The same name is used on each round, so the command's picture is overwritten after it
        // has been compared.
        const std::string expected = files.folder.file("command.ppm");
        const auto command = tolvex::test::run_tolvex({"preview", files.paths[i], "--format", "ppm", "-o", expected},
                                                      files.folder.path());
        ASSERT_EQ(command.status, 0) << command.err;
        EXPECT_EQ(tolvex::test::read_whole_file(files.folder.file(std::to_string(i) + ".ppm")),
                  tolvex::test::read_whole_file(expected));
    }
}

TEST(CInterface, RefusalsCarryTheirStatusAndLeaveNoFile) {
    written_files files;
    const std::string text = files.add("notes.txt", std::vector<uint8_t>(100, 'x'));
    const std::string photo = files.add("photo.jpg", tolvex::test::exif_jpeg_file("Canon", "Canon PowerShot A1"));
    // A status holds its class in the low eight bits and its cause above them. In the rows, <<
    // binds tighter than |, so only the cause is shifted.
    struct row {
        const char* what;
        std::string path;
        int status;
        const char* message;
    } rows[] = {
        {"missing", files.folder.file("missing.dng"), TOLVEX_STATUS_OPEN_FILE | TOLVEX_CAUSE_NO_SUCH_FILE << 8,
         "Open file error: no such file"},
        {"a folder", files.folder.path(), TOLVEX_STATUS_OPEN_FILE | TOLVEX_CAUSE_IS_DIRECTORY << 8,
         "Open file error: is a directory"},
        {"not a camera file", text, TOLVEX_STATUS_UNSUPPORTED_FORMAT, "Unsupported file format"},
        {"a photograph", photo, TOLVEX_STATUS_CANNOT_DECODE | TOLVEX_CAUSE_NOT_RAW_JPEG << 8,
         "Not a camera raw file: a JPEG picture"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // The handle returned is null when the refusal is as expected, so it can be dropped at
        // once.
        open_path(r.path, r.status);
        EXPECT_STREQ(tolvex_message(r.status), r.message);
    }
    tolvex_file* file = nullptr;
    EXPECT_EQ(tolvex_open(nullptr, &file), TOLVEX_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(tolvex_open(text.c_str(), nullptr), TOLVEX_STATUS_INVALID_ARGUMENT);
    // A null pointer with a size of 10 is a wrong argument, but with a size of 0 it is an empty
    // file, which fails later as an unknown format.
    EXPECT_EQ(tolvex_open_memory(nullptr, 10, &file), TOLVEX_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(tolvex_open_memory(nullptr, 0, &file), TOLVEX_STATUS_UNSUPPORTED_FORMAT);
    // A path and a memory block together are refused, even with null options.
    EXPECT_EQ(tolvex_open_with(text.c_str(), "x", 1, nullptr, &file), TOLVEX_STATUS_INVALID_ARGUMENT);
    // The variable started as null, so this shows that none of the refused calls above stored a
    // handle in it.
    EXPECT_EQ(file, nullptr);
    EXPECT_STREQ(tolvex_message(TOLVEX_OK), "Success");
    EXPECT_STREQ(tolvex_message(TOLVEX_STATUS_SETTINGS_REFUSED), "Settings document refused");
    EXPECT_STREQ(tolvex_message(9999), "Unknown status");
    EXPECT_STREQ(tolvex_message(-1), "Unknown status");
    // The class macro has to drop the cause bits: with a cause of 3 added, the plain class comes
    // back.
    EXPECT_EQ(TOLVEX_STATUS_CLASS(TOLVEX_STATUS_CANNOT_DECODE | 3 << 8), TOLVEX_STATUS_CANNOT_DECODE);
    EXPECT_EQ(TOLVEX_STATUS_CAUSE(TOLVEX_STATUS_CANNOT_DECODE | TOLVEX_CAUSE_DATA_MISSING << 8),
              TOLVEX_CAUSE_DATA_MISSING);
    EXPECT_STREQ(tolvex_message(TOLVEX_STATUS_CANNOT_DECODE | TOLVEX_CAUSE_DATA_MISSING << 8),
                 "Cannot decode file: the image data is missing");
    // A cause this build does not know reads as its class.
    EXPECT_STREQ(tolvex_message(TOLVEX_STATUS_CANNOT_DECODE | 200 << 8), "Unknown status");
    // Closing null has to be harmless: the Python file object closes its handle again in its
    // destructor, after close() has set it to null.
    tolvex_close(nullptr);
}

TEST(CInterface, MemoryOpensLikeAPath) {
    written_files files;
    const std::vector<uint8_t> bytes = tolvex::test::cr2_file(64, 48);
    file_ptr from_path = open_path(files.add("photo.cr2", bytes));
    tolvex_file* opened = nullptr;
    ASSERT_EQ(tolvex_open_memory(bytes.data(), bytes.size(), &opened), TOLVEX_OK);
    file_ptr from_memory(opened);
    // One thread here against the library's own choice in the other two opens: the previews must
    // match to the byte, whatever the number of threads.
    const tolvex_options one_thread = {1};
    ASSERT_EQ(tolvex_open_with(nullptr, bytes.data(), bytes.size(), &one_thread, &opened), TOLVEX_OK);
    file_ptr with_options(opened);
    const std::vector<uint8_t> expected = preview(from_path.get());
    EXPECT_EQ(preview(from_memory.get()), expected);
    EXPECT_EQ(preview(with_options.get()), expected);
    const tolvex_options negative = {-1};
    // The variable's earlier handle already belongs to with_options, so this call may overwrite it
    // without losing a file.
    EXPECT_EQ(tolvex_open_with(nullptr, bytes.data(), bytes.size(), &negative, &opened),
              TOLVEX_STATUS_INVALID_ARGUMENT);
}

TEST(CInterface, DescribesWhatIdentificationFound) {
    written_files files;
    file_ptr dng = open_path(files.add("scene.dng", scene(6, 48)));
    tolvex_description d;
    ASSERT_EQ(tolvex_describe(dng.get(), &d), TOLVEX_OK);
    EXPECT_STREQ(d.format, "DNG");
    EXPECT_STREQ(d.coding, "lossless JPEG");
    // The raw size is the stored one, 96 by 64, although the orientation is 6. Only the preview
    // size is turned: half size is 48 by 32, and a quarter turn makes it 32 by 48.
    EXPECT_EQ(d.raw_width, 96);
    EXPECT_EQ(d.raw_height, 64);
    EXPECT_EQ(d.orientation, 6);
    EXPECT_EQ(d.colors, 3);
    EXPECT_EQ(d.thumbnail_kind, TOLVEX_THUMBNAIL_JPEG);
    EXPECT_GT(d.thumbnail_size, 0u);
    EXPECT_EQ(d.data_present, 1.0);
    // Foreseen before decoding, as the preview will be: half size, turned.
    EXPECT_EQ(d.preview_width, 32);
    EXPECT_EQ(d.preview_height, 48);
    // The size asked for directly must equal the size the description gave before any picture was
    // rendered.
    int w = 0, h = 0;
    ASSERT_EQ(tolvex_preview_size(dng.get(), &w, &h), TOLVEX_OK);
    EXPECT_EQ(w, d.preview_width);
    EXPECT_EQ(h, d.preview_height);

    // The same description variable is filled again, so a thumbnail kind of none also shows that
    // the earlier JPEG kind was replaced.
    file_ptr cr2 = open_path(files.add("photo.cr2", tolvex::test::cr2_file(64, 48)));
    ASSERT_EQ(tolvex_describe(cr2.get(), &d), TOLVEX_OK);
    EXPECT_STREQ(d.make, "Canon");
    EXPECT_STREQ(d.format, "CR2");
    EXPECT_EQ(d.thumbnail_kind, TOLVEX_THUMBNAIL_NONE);
    EXPECT_EQ(tolvex_describe(nullptr, &d), TOLVEX_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(tolvex_describe(cr2.get(), nullptr), TOLVEX_STATUS_INVALID_ARGUMENT);
}

TEST(CInterface, SettingsDocumentsApplyOverTheFilesDefaults) {
    written_files files;
    const std::string path = files.add("scene.dng", scene());
    file_ptr file = open_path(path);
    const std::vector<uint8_t> defaults = preview(file.get());
    // The document the command writes for the file renders the defaults; a brighter one does not.
    const std::string document = files.folder.file("look.xml");
    ASSERT_EQ(tolvex::test::run_tolvex({"settings", path, "-o", document}, files.folder.path()).status, 0);
    const std::string text = tolvex::test::read_whole_file(document);
    // Passing the file's own settings as a document must change nothing, down to the last byte.
    EXPECT_EQ(preview(file.get(), text.c_str()), defaults);
    std::string brighter = text;
    // Two edits are needed for a brighter picture: the switch is turned on here, and the value is
    // replaced below. With the switch off the value would not be used.
    const std::string off = "<AdjustBrightness use=\"0\"", on = "<AdjustBrightness use=\"1\"";
    const size_t at = brighter.find(off);
    ASSERT_NE(at, std::string::npos);
    brighter.replace(at, off.size(), on);
    // The position just after the opening tag. The text up to there is kept, a 2 is added, and the
    // rest continues from the next angle bracket, so the old number is cut out and the closing tag
    // stays.
    const size_t value = brighter.find('>', at) + 1;
    std::string edited = brighter.substr(0, value);
    edited += '2';
    edited += brighter.substr(brighter.find('<', value));
    brighter = edited;
    EXPECT_NE(preview(file.get(), brighter.c_str()), defaults);
    preview(file.get(), "<not a settings document", TOLVEX_STATUS_SETTINGS_REFUSED);
    // Three bytes are enough because the call must refuse before it writes: a stride of 2 cannot
    // hold even one RGB pixel.
    std::vector<uint8_t> small(3);
    EXPECT_EQ(tolvex_render_preview(file.get(), nullptr, small.data(), 2), TOLVEX_STATUS_INVALID_ARGUMENT);
    // A stride of 300 is wide enough for a row of this preview, so the null pixel pointer is the
    // only reason left to refuse.
    EXPECT_EQ(tolvex_render_preview(file.get(), nullptr, nullptr, 300), TOLVEX_STATUS_INVALID_ARGUMENT);
}

// The stored JPEG decoded by libjpeg-turbo itself, as RGB rows.
std::vector<uint8_t> reference_decode(const unsigned char* jpeg, size_t size, int& w, int& h) {
    // The header is read first because the buffer is sized from it. The size also goes back to the
    // caller through w and h.
    tjhandle t = tjInitDecompress();
    int subsampling = 0, colour = 0;
    tjDecompressHeader3(t, jpeg, static_cast<unsigned long>(size), &w, &h, &subsampling, &colour);
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    // A pitch of 0 means tightly packed rows in TurboJPEG, the same layout the library's decoded
    // thumbnail has.
    tjDecompress2(t, jpeg, static_cast<unsigned long>(size), rgb.data(), w, 0, h, TJPF_RGB, 0);
    tjDestroy(t);
    return rgb;
}

TEST(CInterface, ThumbnailsAsStoredAndDecodedUpright) {
    written_files files;
    file_ptr upright = open_path(files.add("scene.dng", scene(1, 64)));
    const unsigned char* stored = nullptr;
    size_t size = 0;
    int kind = -1;
    // The pointer refers to memory of the open file and is not freed here; it may be read only
    // while the file stays open.
    ASSERT_EQ(tolvex_thumbnail(upright.get(), &stored, &size, &kind), TOLVEX_OK);
    ASSERT_EQ(kind, TOLVEX_THUMBNAIL_JPEG);
    int w = 0, h = 0;
    const std::vector<uint8_t> expected = reference_decode(stored, size, w, h);
    unsigned char* rgb = nullptr;
    int width = 0, height = 0;
    ASSERT_EQ(tolvex_decode_thumbnail(upright.get(), 0, &rgb, &width, &height), TOLVEX_OK);
    EXPECT_EQ(width, w);
    EXPECT_EQ(height, h);
    // The decoded pixels must equal the reference exactly, with no tolerance.
    EXPECT_EQ(std::vector<uint8_t>(rgb, rgb + size_t(width) * height * 3), expected);
    tolvex_free(rgb);

    // A quarter turn clockwise: output row y is stored column y read from the bottom up.
    file_ptr turned = open_path(files.add("turned.dng", scene(6, 64)));
    ASSERT_EQ(tolvex_decode_thumbnail(turned.get(), 0, &rgb, &width, &height), TOLVEX_OK);
    // After a quarter turn the sides change places: the new width is the stored height.
    ASSERT_EQ(width, h);
    ASSERT_EQ(height, w);
    // For output pixel x = 0, y = 0 the index gives stored row h - 1, column 0, the lower left
    // corner. Moving right in the output moves up in the stored picture. The reference comes from
    // the upright file, so both scenes must hold the same thumbnail.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(rgb[(size_t(y) * width + x) * 3 + k], expected[(size_t(h - 1 - x) * w + y) * 3 + k]);
    tolvex_free(rgb);

    // Scaled: the longest side becomes max_side, never more than stored.
    for (int max_side : {16, 40, 64, 500}) {
        SCOPED_TRACE(max_side);
        ASSERT_EQ(tolvex_decode_thumbnail(upright.get(), max_side, &rgb, &width, &height), TOLVEX_OK);
        // If the stored longest side is 64, the limits 16, 40, 64 and 500 give 16, 40, 64 and 64:
        // a thumbnail is reduced but not enlarged.
        EXPECT_EQ(std::max(width, height), std::min(max_side, std::max(w, h)));
        tolvex_free(rgb);
    }

    // The pointers still hold values from the calls above, so finding them null afterwards shows
    // that the library clears them when there is no thumbnail.
    file_ptr none = open_path(files.add("plain.dng", scene()));
    EXPECT_EQ(tolvex_thumbnail(none.get(), &stored, &size, &kind), TOLVEX_STATUS_NO_THUMBNAIL);
    EXPECT_EQ(stored, nullptr);
    EXPECT_EQ(kind, TOLVEX_THUMBNAIL_NONE);
    EXPECT_EQ(tolvex_decode_thumbnail(none.get(), 0, &rgb, &width, &height), TOLVEX_STATUS_NO_THUMBNAIL);
    EXPECT_EQ(rgb, nullptr);
    // A limit of 0 means the stored size, so only a negative one is a wrong argument.
    EXPECT_EQ(tolvex_decode_thumbnail(upright.get(), -1, &rgb, &width, &height), TOLVEX_STATUS_INVALID_ARGUMENT);
}

TEST(CInterface, ListsTheDirectoriesTheParsersEntered) {
    written_files files;
    file_ptr nef = open_path(files.add("photo.nef", tolvex::test::nef_file(64, 48)));
    const tolvex_ifd* records = nullptr;
    size_t count = 0;
    ASSERT_EQ(tolvex_ifds(nef.get(), &records, &count), TOLVEX_OK);
    // Without this check an empty list would pass the loop below without comparing anything.
    ASSERT_GT(count, 0u);
    const auto listed = tolvex::test::run_tolvex({"ifds", files.paths[0]}, files.folder.path());
    ASSERT_EQ(listed.status, 0) << listed.err;
    // Every record the component lists, by its offset, in the same order.
    size_t at = 0;
    for (size_t i = 0; i < count; ++i) {
        // Each search starts where the last one hit, which is what tests the order. After a miss
        // the position is npos, so the later searches fail as well.
        at = listed.out.find(std::to_string(records[i].offset), at);
        EXPECT_NE(at, std::string::npos) << i;
    }
    // Asking again gives the same records.
    const tolvex_ifd* again = nullptr;
    ASSERT_EQ(tolvex_ifds(nef.get(), &again, &count), TOLVEX_OK);
    // Comparing the pointers, not the contents, shows that the table is kept with the file and not
    // built again. This is also why nobody frees it.
    EXPECT_EQ(again, records);
}

TEST(CInterface, RawSamplesAreWhatTheCommandDumps) {
    written_files files;
    // A row has 36 samples, three for each of 12 pixels, and there are 24 rows. The file is then
    // declared as 12 by 24 with three channels.
    const std::vector<uint16_t> colour = tolvex::test::synthetic_frame(3 * 12, 24, 16, 3);
    // The first two files hold one sample per pixel and are compared with the raw stage. The
    // colour file is compared with the image stage and comes back with four channels, although it
    // stores three.
    struct row {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* stage;
        int channels;
    } rows[] = {
        {"scene.dng", scene(6), "raw", 1},
        {"photo.cr2", tolvex::test::cr2_file(64, 48), "raw", 1},
        {"rgb.dng", tolvex::test::uncompressed_dng_file(colour, 12, 24, 3), "image", 4},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string path = files.add(r.name, r.bytes);
        const auto dumped =
            tolvex::test::run_tolvex({"dump", path, "--stage", r.stage, "-o", "-"}, files.folder.path());
        ASSERT_EQ(dumped.status, 0) << dumped.err;
        const auto expected = tolvex::test::read_netpbm(dumped.out);
        ASSERT_TRUE(expected);
        // From the path and from memory, before and after a preview: the same samples every time.
        file_ptr from_path = open_path(path);
        tolvex_file* opened = nullptr;
        ASSERT_EQ(tolvex_open_memory(r.bytes.data(), r.bytes.size(), &opened), TOLVEX_OK);
        file_ptr from_memory(opened);
        // The file opened from the path comes twice. Its second turn follows the preview at the
        // end of the first, so it shows that rendering does not alter the samples returned later.
        for (tolvex_file* file : {from_path.get(), from_memory.get(), from_path.get()}) {
            uint16_t* samples = nullptr;
            int width = 0, height = 0, channels = 0;
            ASSERT_EQ(tolvex_raw_samples(file, &samples, &width, &height, &channels), TOLVEX_OK);
            EXPECT_EQ(width, static_cast<int>(expected->width));
            EXPECT_EQ(height, static_cast<int>(expected->height));
            EXPECT_EQ(channels, r.channels);
            // The buffer holds width * height * channels values without padding, so its whole
            // range can be compared with the dump at once.
            EXPECT_EQ(std::vector<uint16_t>(samples, samples + size_t(width) * height * channels), expected->samples);
            tolvex_free(samples);
            preview(file);
        }
    }
    // Again a value that is not null, to show that the refused call resets the output pointer.
    uint16_t* samples = reinterpret_cast<uint16_t*>(0x1);
    int width = 0, height = 0, channels = 0;
    EXPECT_EQ(tolvex_raw_samples(nullptr, &samples, &width, &height, &channels), TOLVEX_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(samples, nullptr);
}

TEST(CInterface, NamesTheExtensionsOfCameraFiles) {
    const char* const* extensions = nullptr;
    size_t count = 0;
    ASSERT_EQ(tolvex_camera_file_extensions(&extensions, &count), TOLVEX_OK);
    // Copied into strings so the searches below compare text and not pointers.
    const std::vector<std::string> names(extensions, extensions + count);
    for (const char* expected : {"dng", "cr2", "nef", "raf", "x3f"})
        EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
    // Ordinary picture extensions must be missing, because the command selects files in a folder
    // by this list.
    for (const char* ordinary : {"jpg", "tif", "png"})
        EXPECT_EQ(std::find(names.begin(), names.end(), ordinary), names.end()) << ordinary;
    for (const std::string& name : names)
        EXPECT_TRUE(!name.empty() &&
                    name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789") == std::string::npos)
            << name;
    const char* const* again = nullptr;
    ASSERT_EQ(tolvex_camera_file_extensions(&again, &count), TOLVEX_OK);
    // The same address both times: the table is shared, so callers must not free it.
    EXPECT_EQ(again, extensions);
    EXPECT_EQ(tolvex_camera_file_extensions(nullptr, &count), TOLVEX_STATUS_INVALID_ARGUMENT);
}

TEST(CInterface, DownscalesPicturesAHostHas) {
    // Six rows of 32 bytes: 30 for ten RGB pixels and 2 of padding. With one value everywhere, any
    // average has to give 77 again, however the pixels are weighted.
    std::vector<uint8_t> flat(32 * 6, 77);
    unsigned char* out = nullptr;
    int w = 0, h = 0;
    // The longest side goes from 10 to 5, so the height follows from 6 to 3.
    ASSERT_EQ(tolvex_downscale(flat.data(), 10, 6, 10 * 3 + 2, 5, &out, &w, &h), TOLVEX_OK);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 3);
    for (int i = 0; i < w * h * 3; ++i)
        ASSERT_EQ(out[i], 77);
    tolvex_free(out);
    // One byte less than the 30 that a row of ten pixels needs. The two calls after it pass a
    // width of 0 and a target size of 0, each with a valid stride.
    EXPECT_EQ(tolvex_downscale(flat.data(), 10, 6, 29, 5, &out, &w, &h), TOLVEX_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(tolvex_downscale(flat.data(), 0, 6, 30, 5, &out, &w, &h), TOLVEX_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(tolvex_downscale(flat.data(), 10, 6, 30, 0, &out, &w, &h), TOLVEX_STATUS_INVALID_ARGUMENT);
    // The pointer still held the freed buffer's address before these calls, so null shows that a
    // refusal clears it and a host cannot free it twice.
    EXPECT_EQ(out, nullptr);
}

} // namespace
