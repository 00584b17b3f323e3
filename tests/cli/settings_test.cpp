// tolvex settings and preview --settings: the document of a new object and of an opened file, a document
// applied and shown back, its effect on a preview, and documents the component refuses.
#include <gtest/gtest.h>

#include "tests/cli/command_runner.h"
#include "tests/support/scene_files.h"

namespace tolvex {
namespace {

// Feeds settings documents to the settings and preview commands and checks both the XML that comes
// back and the pixels that result. Each test starts from the scene file the fixture writes in
// SetUp, and adds its own documents through this conversion from text to the bytes that write
// takes. Exit statuses keep a refused document apart from one that cannot be read.
std::vector<uint8_t> bytes_of(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The adjacent literals join into one document without whitespace. Its value, 2.5, lies inside the
// stated range of 0.2 to 5.
const char* const brighter = "<Tolvex3 mode=\"0\"><SimpleMode ver=\"1\">"
                             "<AdjustBrightness use=\"1\" max=\"5\" min=\"0.2\">2.5</AdjustBrightness>"
                             "</SimpleMode></Tolvex3>";

class Settings : public test::command_test {
  protected:
    void SetUp() override {
        test::scene_dng_options o;
        o.width = 128;
        o.height = 96;
        write("scene.dng", test::scene_dng(o));
    }
};

TEST_F(Settings, PrintsTheDocumentOfANewObjectAndOfAnOpenedFile) {
    auto fresh = run({"settings"});
    ASSERT_EQ(fresh.status, 0) << fresh.err;
    // The prefix stops before the closing bracket, so further attributes on the root element do
    // not fail the test.
    EXPECT_EQ(fresh.out.rfind("<Tolvex3 mode=\"0\"", 0), 0u) << fresh.out;
    EXPECT_NE(fresh.out.find("<DarknessLevel use=\"0\" max=\"0\" min=\"0\">-1</DarknessLevel>"), std::string::npos);
    EXPECT_EQ(fresh.out.back(), '\n');

    // The open writes the file's levels and size.
    auto opened = run({"settings", "scene.dng"});
    ASSERT_EQ(opened.status, 0) << opened.err;
    EXPECT_NE(opened.out.find("<SaturationLevel use=\"0\" max=\"16383\" min=\"0\">16383</SaturationLevel>"),
              std::string::npos)
        << opened.out;
    // The width comes from the 128 set in SetUp; changing the scene there means changing it here.
    EXPECT_NE(opened.out.find("<W max=\"128\">128</W>"), std::string::npos);
}

TEST_F(Settings, AppliedDocumentShowsAndChangesThePreview) {
    write("brighter.xml", bytes_of(brighter));
    auto applied = run({"settings", "scene.dng", "--apply", "brighter.xml", "-o", "now.xml"});
    ASSERT_EQ(applied.status, 0) << applied.err;
    EXPECT_NE(contents("now.xml").find("<AdjustBrightness use=\"1\" max=\"5\" min=\"0.2\">2.5</AdjustBrightness>"),
              std::string::npos);

    ASSERT_EQ(run({"preview", "scene.dng", "-o", "plain.ppm"}).status, 0);
    ASSERT_EQ(run({"preview", "scene.dng", "--settings", "brighter.xml", "-o", "bright.ppm"}).status, 0);
    auto plain = test::read_netpbm(contents("plain.ppm"));
    auto bright = test::read_netpbm(contents("bright.ppm"));
    ASSERT_TRUE(plain && bright);
    // The loop below indexes both pictures by the plain one's length, so unequal sizes must stop
    // the test first.
    ASSERT_EQ(plain->samples.size(), bright->samples.size());
    uint64_t plain_sum = 0, bright_sum = 0;
    for (size_t i = 0; i < plain->samples.size(); ++i) {
        plain_sum += plain->samples[i];
        bright_sum += bright->samples[i];
    }
    // Brighter has to mean more than a fifth brighter in total: a plain sum of 1000 needs a bright
    // sum above 1200.
    EXPECT_GT(bright_sum, plain_sum + plain_sum / 5);
}

TEST_F(Settings, RefusedAndUnreadableDocumentsHaveTheirOwnStatus) {
    // One document is well formed but has a different root element; the other breaks off inside
    // its opening tag. Both must end in status 8.
    write("other.xml", bytes_of("<Options><SimpleMode ver=\"1\"/></Options>"));
    write("broken.xml", bytes_of("<Tolvex3"));
    for (const char* document : {"other.xml", "broken.xml"}) {
        auto shown = run({"settings", "--apply", document});
        EXPECT_EQ(shown.status, 8) << document;
        EXPECT_NE(shown.err.find("the settings document was refused"), std::string::npos) << shown.err;
        auto previewed = run({"preview", "scene.dng", "--settings", document, "-o", "x.png"});
        EXPECT_EQ(previewed.status, 8) << document;
        EXPECT_FALSE(exists("x.png"));
    }
    EXPECT_EQ(run({"settings", "--apply", "missing.xml"}).status, 3);
    EXPECT_EQ(run({"preview", "scene.dng", "--settings", "missing.xml"}).status, 3);
}

} // namespace
} // namespace tolvex
