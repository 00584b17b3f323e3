// Batches of preview and thumbnail: inputs from --files-from and -r folder walks, output names that never
// collide (and which input each belongs to), --quiet, and inputs that cannot be worked on.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "tests/cli/command_runner.h"
#include "tests/support/scene_files.h"

namespace tolvex {
namespace {

// Files told apart by their size: a scene of width photosites renders a preview half as wide.
std::vector<uint8_t> scene_of_width(uint16_t width, uint16_t thumbnail_width = 0) {
    test::scene_dng_options o;
    o.width = width;
    o.height = static_cast<uint16_t>(width * 3 / 4);
    o.thumbnail_width = thumbnail_width;
    return test::scene_dng(o);
}

class Batch : public test::command_test {
  protected:
    // The width of the PNG at name, 0 when there is none.
    uint32_t png_width(const std::string& name) const {
        std::optional<test::picture> png = test::read_png(contents(name));
        return png ? png->width : 0;
    }
    // Every file below folder, as paths relative to the scratch folder.
    std::set<std::string> files_below(const std::string& folder) const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path(folder)))
            if (entry.is_regular_file())
                names.insert(std::filesystem::relative(entry.path(), registry_.folder()).string());
        return names;
    }
};

TEST_F(Batch, CollidingOutputNamesGetNumbersInTheOrderOfTheFiles) {
    write("a/x.dng", scene_of_width(64));
    write("b/x.dng", scene_of_width(80));
    write("x.dng", scene_of_width(96));
    write("x-2.dng", scene_of_width(112));
    auto r = run({"preview", "-d", "out", "a/x.dng", "b/x.dng", "x.dng", "x-2.dng"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(files_below("out"), (std::set<std::string>{"out/x.png", "out/x-2.png", "out/x-3.png", "out/x-2-2.png"}));
    EXPECT_EQ(png_width("out/x.png"), 32u);
    EXPECT_EQ(png_width("out/x-2.png"), 40u);
    EXPECT_EQ(png_width("out/x-3.png"), 48u);
    EXPECT_EQ(png_width("out/x-2-2.png"), 56u); // "x-2.png" was taken by then

    // Beside their files: two files of one name in one folder, and a picture that would replace an input.
    write("same/y.dng", scene_of_width(64));
    write("same/y.DNG", scene_of_width(80));
    write("same/z.dng", scene_of_width(96));
    const std::vector<uint8_t> camera_file = scene_of_width(112);
    write("same/z.png", camera_file); // a camera file, whatever its name
    r = run({"preview", "same/y.dng", "same/y.DNG", "same/z.png", "same/z.dng"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(png_width("same/y.png"), 32u);
    EXPECT_EQ(png_width("same/y-2.png"), 40u);
    EXPECT_EQ(png_width("same/z-2.png"), 56u);
    EXPECT_EQ(png_width("same/z-3.png"), 48u);
    EXPECT_EQ(contents("same/z.png"), std::string(camera_file.begin(), camera_file.end())); // left alone

    // Thumbnails follow the same rule, with their own ending.
    write("a/t.dng", scene_of_width(64, 40));
    write("b/t.dng", scene_of_width(64, 24));
    ASSERT_EQ(run({"thumbnail", "-d", "thumbs", "a/t.dng", "b/t.dng"}).status, 0);
    EXPECT_EQ(png_width("thumbs/t.thumbnail.png"), 40u);
    EXPECT_EQ(png_width("thumbs/t-2.thumbnail.png"), 24u);
    ASSERT_EQ(run({"thumbnail", "--raw", "-d", "stored", "a/t.dng", "b/t.dng"}).status, 0);
    EXPECT_EQ(files_below("stored"), (std::set<std::string>{"stored/t.thumbnail.jpg", "stored/t-2.thumbnail.jpg"}));
}

TEST_F(Batch, FilesFromTakesOnePathALineWithSpacesAndAnyBytes) {
    const std::string odd[] = {"with space.dng", " leading and trailing .dng", "ünïcødé ñame.dng", "tab\there.dng"};
    uint16_t width = 64;
    for (const std::string& name : odd) {
        write("in/" + name, scene_of_width(width));
        width = static_cast<uint16_t>(width + 16);
    }
    // Empty lines are skipped, a CR before the line's end is dropped, the last line needs no end.
    const std::string list =
        "in/with space.dng\n\nin/ leading and trailing .dng\r\n\r\nin/ünïcødé ñame.dng\nin/tab\there.dng";
    write("list.txt", std::vector<uint8_t>(list.begin(), list.end()));
    for (bool standard_input : {false, true}) {
        std::filesystem::remove_all(path("out"));
        auto r = standard_input ? run_with_input({"preview", "--files-from", "-", "-d", "out"}, list)
                                : run({"preview", "--files-from", "list.txt", "-d", "out"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(png_width("out/with space.png"), 32u);
        EXPECT_EQ(png_width("out/ leading and trailing .png"), 40u);
        EXPECT_EQ(png_width("out/ünïcødé ñame.png"), 48u);
        EXPECT_EQ(png_width("out/tab\there.png"), 56u);
        EXPECT_EQ(files_below("out").size(), 4u);
    }
    // FILE arguments come first; a listed file that is missing fails alone; a list that cannot be read stops
    // everything.
    const std::string with_missing = "in/missing.dng\nin/with space.dng\n";
    auto r = run_with_input({"preview", "in/ünïcødé ñame.dng", "--files-from", "-", "-d", "two"}, with_missing);
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find("tolvex preview: in/missing.dng: Open file error"), std::string::npos) << r.err;
    EXPECT_EQ(files_below("two"), (std::set<std::string>{"two/ünïcødé ñame.png", "two/with space.png"}));
    r = run({"preview", "--files-from", "no-such-list", "-d", "none"});
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("cannot read the list 'no-such-list'"), std::string::npos) << r.err;
    EXPECT_FALSE(exists("none"));
}

TEST_F(Batch, RecursiveTakesTheCameraFilesBelowFoldersAndSkipsTheRest) {
    write("shots/a.dng", scene_of_width(64));
    write("shots/sub/b.NEF", scene_of_width(80)); // read for what it holds, picked for its name
    write("shots/sub/deeper/c.Dng", scene_of_width(96));
    write("shots/notes.txt", std::vector<uint8_t>(100, 'x'));
    write("shots/sub/picture.png", std::vector<uint8_t>(100, 'x'));
    write("shots/sub/noextension", scene_of_width(112));
    write("shots/._a.dng", std::vector<uint8_t>(100, 'x')); // hidden companions other systems leave
    write("shots/.cache/d.dng", scene_of_width(64));
    std::filesystem::create_directory_symlink(path("shots/sub"), path("shots/link"));
    auto r = run({"preview", "-r", "shots", "-d", "out"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(files_below("out"), (std::set<std::string>{"out/a.png", "out/b.png", "out/c.png"}));
    EXPECT_NE(r.err.find("3 of 3 files previewed"), std::string::npos) << r.err;

    // Without -r, a folder is an input that cannot be read; the other files go on.
    r = run({"preview", "shots", "shots/a.dng", "-d", "flat"});
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("tolvex preview: shots: is a folder"), std::string::npos) << r.err;
    EXPECT_EQ(png_width("flat/a.png"), 32u);

    // A folder without camera files is no failure.
    write("empty/readme.txt", std::vector<uint8_t>(10, 'x'));
    r = run({"thumbnail", "-r", "empty", "-d", "t"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "tolvex thumbnail: no camera files among the inputs\n");
}

TEST_F(Batch, QuietPrintsOnlyErrors) {
    write("a.dng", scene_of_width(64, 32));
    write("b.dng", scene_of_width(80, 32));
    write("notes.txt", std::vector<uint8_t>(100, 'x'));
    auto r = run({"preview", "-q", "a.dng", "b.dng", "-d", "out"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    r = run({"thumbnail", "--quiet", "a.dng", "notes.txt", "-d", "out"});
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.err, "tolvex thumbnail: notes.txt: Unsupported file format (0x80040304)\n");
    // Without it, the summary follows.
    r = run({"preview", "a.dng", "b.dng", "-d", "out"});
    EXPECT_NE(r.err.find("2 of 2 files previewed"), std::string::npos) << r.err;
}

} // namespace
} // namespace tolvex
