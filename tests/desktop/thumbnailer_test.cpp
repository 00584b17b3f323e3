// tolvex-thumbnailer run as a thumbnail manager runs it: the PNG it writes is the picture the desktop faces
// choose, from a path or a file: URI; each failure has its exit status and leaves no output; and it works with
// no home folder and in a sandbox where only the input can be read and only the output's folder written.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/sized_picture.h"
#include "tests/support/byte_writer.h"
#include "tests/support/child_process.h"
#include "tests/support/scene_files.h"
#include "tests/support/scratch_folder.h"

namespace tolvex::desktop {
namespace {

// Each test starts the built program as a child process in a scratch folder and compares the PNG
// it leaves there with a picture computed in this process. The fixture writes the input and runs
// the program; expected_picture then opens the same input and asks sized_picture for the same
// size, and expect_png_holds decodes the PNG and compares the pixels. The reference is computed
// anew for each comparison, so the tests hold the program to sized_picture's choice and not to
// stored images.
const std::string thumbnailer = TOLVEX_BUILD_DIR "/desktop/tolvex-thumbnailer";

// A 256 x 192 scene, its rendered preview 128 x 96, with a 160 x 120 embedded JPEG or none.
std::vector<uint8_t> scene(uint16_t thumbnail_width = 160) {
    test::scene_dng_options o;
    o.width = 256;
    o.height = 192;
    o.thumbnail_width = thumbnail_width;
    return test::scene_dng(o);
}

// What the thumbnailer should write for size: the desktop's picture of the file.
rgb_picture expected_picture(const std::string& path, int size) {
    // The checks here are EXPECT_ because gtest's ASSERT_ macros return without a value, which a
    // function returning a picture cannot do. A failed open is recorded and the function carries
    // on.
    tolvex_file* file = nullptr;
    EXPECT_EQ(tolvex_open(path.c_str(), &file), TOLVEX_OK);
    rgb_picture picture;
    picture_source source{};
    EXPECT_EQ(sized_picture(file, size, picture, source), TOLVEX_OK);
    tolvex_close(file);
    return picture;
}

// Lets unique_ptr drop the GObject reference, also when an ASSERT_ leaves the function early.
struct pixbuf_unref {
    void operator()(GdkPixbuf* p) const { g_object_unref(p); }
};

// The PNG read back must hold exactly the expected pixels.
void expect_png_holds(const std::string& path, const rgb_picture& expected) {
    GError* error = nullptr;
    std::unique_ptr<GdkPixbuf, pixbuf_unref> png(gdk_pixbuf_new_from_file(path.c_str(), &error));
    ASSERT_TRUE(png) << (error ? error->message : "");
    ASSERT_EQ(gdk_pixbuf_get_width(png.get()), expected.width());
    ASSERT_EQ(gdk_pixbuf_get_height(png.get()), expected.height());
    // The comparison below takes three bytes a pixel, so an alpha channel would put every pixel
    // after the first out of step.
    ASSERT_EQ(gdk_pixbuf_get_n_channels(png.get()), 3);
    // The expected rows are packed, 384 bytes for a width of 128, while GdkPixbuf may pad its
    // rows. Each side therefore steps by its own row length, and only the picture's bytes are
    // compared.
    const size_t row = static_cast<size_t>(expected.width()) * 3;
    for (int y = 0; y < expected.height(); ++y)
        ASSERT_EQ(std::memcmp(gdk_pixbuf_get_pixels(png.get()) + y * gdk_pixbuf_get_rowstride(png.get()),
                              expected.pixels() + y * row, row),
                  0)
            << "row " << y;
}

class Thumbnailer : public ::testing::Test {
  protected:
    // The scratch folder is the working folder, so relative names in the arguments, such as
    // thumbnail.png, resolve inside it.
    test::run_result run(const std::vector<std::string>& arguments,
                         const std::vector<test::environment_change>& environment = {}) {
        return test::run_program(thumbnailer, arguments, folder_.path(), "/dev/null", environment);
    }
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
        test::write_file(folder_.file(name), bytes);
        return folder_.file(name);
    }
    // gtest builds a new fixture for each test, so no test sees another's files.
    test::scratch_folder folder_;
};

TEST_F(Thumbnailer, WritesTheDesktopsPictureOfTheFile) {
    const std::string input = write("scene.dng", scene()), bare = write("bare scene.dng", scene(0));
    // With the preview, 128 gives 128 x 96 and 100 gives 100 x 75; 256 gives the whole 160 x 120,
    // as nothing is enlarged. The case without an option expects the result of 256, which pins the
    // default size. The last case has no preview, so its 100 x 75 comes from the render, and its
    // %20 must be decoded to find the file.
    const struct {
        std::string input;
        std::string path;
        std::vector<std::string> size_option;
        int size;
    } cases[] = {
        {input, input, {"-s", "128"}, 128},
        {"file://" + input, input, {"-s", "256"}, 256},
        {"file://localhost" + input, input, {"--size=100"}, 100},
        {"scene.dng", input, {}, 256},
        {"file://" + folder_.file("bare%20scene.dng"), bare, {"-s", "100"}, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        std::vector<std::string> arguments = c.size_option;
        // All cases write to the same name, so from the second on the program must replace an
        // existing PNG.
        arguments.insert(arguments.end(), {c.input, "thumbnail.png"});
        auto r = run(arguments);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out + r.err, "");
        expect_png_holds(folder_.file("thumbnail.png"), expected_picture(c.path, c.size));
    }
}

TEST_F(Thumbnailer, FailuresHaveTheirExitStatusAndLeaveNoOutput) {
    const std::string input = write("scene.dng", scene());
    write("notes.txt", std::vector<uint8_t>(4000, 'x'));
    // Status 2 answers arguments that are wrong in themselves: a missing or extra name, a size of
    // 0, 16385 or 12x, an unknown option, or -s with no value behind it. Status 3 is an input that
    // is missing or not local, 4 one that is there but is no camera file, and 7 an output that
    // cannot be written.
    const struct {
        std::vector<std::string> arguments;
        int status;
    } cases[] = {
        {{}, 2},
        {{input}, 2},
        {{input, "a.png", "b.png"}, 2},
        {{"-s", "0", input, "out.png"}, 2},
        {{"-s", "16385", input, "out.png"}, 2},
        {{"-s", "12x", input, "out.png"}, 2},
        {{"-x", input, "out.png"}, 2},
        {{input, "out.png", "-s"}, 2},
        {{"missing.dng", "out.png"}, 3},
        {{"smb://server/share/scene.dng", "out.png"}, 3},
        {{"notes.txt", "out.png"}, 4},
        {{input, "missing-folder/out.png"}, 7},
    };
    for (const auto& c : cases) {
        auto r = run(c.arguments);
        std::string line;
        for (const std::string& a : c.arguments)
            line += a + " ";
        EXPECT_EQ(r.status, c.status) << line << r.err;
        EXPECT_NE(r.err, "") << line;
        EXPECT_FALSE(std::filesystem::exists(folder_.file("out.png"))) << line;
    }
    auto help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(help.out.rfind("Usage: tolvex-thumbnailer", 0), 0u);
    auto version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("tolvex-thumbnailer ", 0), 0u);
}

TEST_F(Thumbnailer, NeedsNoHomeFolder) {
    const std::string input = write("scene.dng", scene());
    const std::string missing = folder_.file("missing-home");
    for (const std::optional<std::string>& home : {std::optional<std::string>(missing), std::optional<std::string>()}) {
        auto r = run({"-s", "128", input, "thumbnail.png"}, {{"HOME", home}, {"XDG_CONFIG_HOME", std::nullopt}});
        EXPECT_EQ(r.status, 0) << r.err;
        expect_png_holds(folder_.file("thumbnail.png"), expected_picture(input, 128));
    }
    // The program must not create the folder HOME names either.
    EXPECT_FALSE(std::filesystem::exists(missing));
}

// The system's folders read-only, as a thumbnail manager's sandbox has them.
std::vector<std::string> system_binds() {
    std::vector<std::string> words = {"--ro-bind", "/usr", "/usr"};
    for (const char* name : {"/bin", "/lib", "/lib64", "/sbin"}) {
        // The error_code overloads do not throw, so a name this system lacks is passed over.
        std::error_code error;
        // The link test comes first because exists follows links. Where /bin is a link into /usr,
        // the link is made again in the sandbox with its stored target, which the /usr bind
        // satisfies.
        if (std::filesystem::is_symlink(name, error))
            words.insert(words.end(), {"--symlink", std::filesystem::read_symlink(name).string(), name});
        else if (std::filesystem::exists(name, error))
            words.insert(words.end(), {"--ro-bind", name, name});
    }
    return words;
}

TEST_F(Thumbnailer, RunsWhereOnlyTheInputIsReadableAndOnlyTheOutputsFolderWritable) {
#ifdef TOLVEX_TEST_EMULATOR
    GTEST_SKIP() << "the sandbox runs programs of this machine only";
#endif
    const std::string bwrap = "/usr/bin/bwrap";
    std::vector<std::string> sandbox = system_binds();
    sandbox.insert(sandbox.end(), {"--proc", "/proc", "--dev", "/dev", "--unshare-all", "--die-with-parent"});
    // Trying /bin/true with the same binds separates a machine that cannot make sandboxes, which
    // skips, from a thumbnailer that fails in one.
    std::vector<std::string> probe = sandbox;
    probe.push_back("/bin/true");
    if (test::run_system_program(bwrap, probe, folder_.path()).status != 0)
        GTEST_SKIP() << "bubblewrap cannot make a sandbox here";
    const std::string input = write("scene.dng", scene());
    const std::string output_folder = folder_.file("thumbnails");
    std::filesystem::create_directory(output_folder);
    // The build's programs and libraries stand for the installation: read-only, like the input. The home
    // folder is bound read-only too, and the working folder is the root.
    const std::string home = folder_.file("home");
    std::filesystem::create_directory(home);
    std::vector<std::string> words = sandbox;
    // Every path is bound under its own name, so the arguments mean the same inside as outside.
    // bwrap stops reading options at the first word that is not one, the thumbnailer's path, so -s
    // and what follows reach the thumbnailer.
    words.insert(words.end(), {"--ro-bind",
                               TOLVEX_BUILD_DIR,
                               TOLVEX_BUILD_DIR,
                               "--ro-bind",
                               input,
                               input,
                               "--bind",
                               output_folder,
                               output_folder,
                               "--ro-bind",
                               home,
                               home,
                               "--setenv",
                               "HOME",
                               home,
                               "--chdir",
                               "/",
                               thumbnailer,
                               "-s",
                               "128",
                               "file://" + input,
                               output_folder + "/thumbnail.png"});
    auto r = test::run_system_program(bwrap, words, folder_.path());
    ASSERT_EQ(r.status, 0) << r.err;
    expect_png_holds(output_folder + "/thumbnail.png", expected_picture(input, 128));
    EXPECT_TRUE(std::filesystem::is_empty(home));
}

} // namespace
} // namespace tolvex::desktop
