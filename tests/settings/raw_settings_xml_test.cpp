// The settings document: its exact shape, the round trip over every field, the reading rules (switches,
// missing attributes, comma decimals, names in the wrong case) and the documents refused, record untouched.
#include "settings/raw_settings_xml.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>

namespace tolvex {
namespace {

// A record in which every field differs from its neighbours and from the defaults, floats with more
// than five significant digits.
CRawSettings distinct_record() {
    // Takes settings records to XML text with write_settings_xml and back with apply_settings_xml.
    // This record gives the round trip, refusal and memory tests values that would show a field
    // swapped, lost or left at its default. Reading is tolerant inside SimpleMode, where a bad
    // number becomes 0, but strict about the document, its root, mode and ver. A refused document
    // must leave the record exactly as it was, so the tests compare whole records. A field added
    // to the record has to be given a distinct value here too.
    CRawSettings s;
    s.version = 3;
    s.camera_wb_use = true;
    s.auto_wb_use = false;
    s.gray_box_use = true;
    s.gray_box_x = 11, s.gray_box_y = 12, s.gray_box_width = 1300, s.gray_box_height = 1400;
    s.gray_box_x_max = 2100, s.gray_box_y_max = 2200, s.gray_box_width_max = 2300, s.gray_box_height_max = 2400;
    s.custom_wb_use = true;
    const float wb[4] = {2.1234567f, 1.0f, 1.7654321f, 0.99999f};
    for (int i = 0; i < 4; ++i) {
        s.custom_wb[i] = wb[i];
        s.custom_wb_max[i] = 8.5f + i;
        s.custom_wb_min[i] = 0.0625f * (i + 1);
    }
    s.preset_wb_use = true;
    s.preset_wb = 4, s.preset_wb_max = 9;
    s.temperature_use = true;
    s.temperature_value = 5003.4567f, s.green_value = 1.0123456f;
    s.temperature_max = 14999, s.temperature_min = 2001;
    s.green_max = 2.4f, s.green_min = 0.3f;
    s.camera_matrix_use = true;
    s.aberration_use = true;
    s.aberration_red = 1.000123f, s.aberration_blue = 0.999876f;
    s.aberration_red_min = 0.9983f, s.aberration_blue_min = 0.9984f;
    s.aberration_red_max = 1.0017f, s.aberration_blue_max = 1.0018f;
    s.darkness_use = true;
    s.darkness_level = 128, s.darkness_max = 4095, s.darkness_min = 1;
    s.saturation_use = true;
    s.saturation_level = -7, s.saturation_max = 16383, s.saturation_min = 2;
    s.denoise_use = true;
    s.denoise_value = 123.45678f, s.denoise_max = 1000;
    s.highlight_use = true;
    s.highlight_value = 5, s.highlight_min = 3, s.highlight_max = 9;
    s.no_auto_brighten = true;
    s.brightness_use = true;
    s.brightness_value = 1.23456789f, s.brightness_min = 0.2f, s.brightness_max = 5.0f;
    s.interpolation_use = true;
    s.interpolation_value = 2, s.interpolation_max = 7;
    s.median_use = true;
    s.median_value = 4, s.median_max = 10;
    return s;
}

// A value as five significant digits read back: what a float text carries.
float five_digits(float v) {
    // The longest result, such as -1.2346e-38, has eleven characters, so 32 bytes are ample.
    // 123.45678 becomes 123.46.
    char text[32];
    std::snprintf(text, sizeof text, "%.5g", static_cast<double>(v));
    return std::strtof(text, nullptr);
}

// For records that must be writable; the failing cases call write_settings_xml themselves to see
// its result.
std::string document_of(const CRawSettings& s) {
    std::string text;
    EXPECT_EQ(write_settings_xml(s, text), S_OK);
    return text;
}

// The settings document around the given children of SimpleMode.
std::string with_children(const std::string& children, const std::string& ver = "1") {
    // ver is inserted as plain text, so a test can also pass something that is no positive number.
    // There is no namespace declaration, and the reader accepts that.
    return "<Tolvex3 mode=\"0\"><SimpleMode ver=\"" + ver + "\">" + children + "</SimpleMode></Tolvex3>";
}

TEST(SettingsXml, WritesTheWholeRecordInItsFixedShape) {
    // The text is compared in full, so element order, attribute order, indentation and number
    // format are all part of the contract. Most ranges are written max before min, but
    // HighlightMode has min first.
    EXPECT_EQ(document_of(CRawSettings{}), "<Tolvex3 mode=\"0\" xmlns=\"urn:tolvex3:settings:simple-mode\">\n"
                                           "  <SimpleMode ver=\"1\">\n"
                                           "    <CameraWhiteBalance use=\"0\" />\n"
                                           "    <AutoWhiteBalance use=\"0\" />\n"
                                           "    <AverageGrayBox use=\"0\">\n"
                                           "      <X max=\"0\">0</X>\n"
                                           "      <Y max=\"0\">0</Y>\n"
                                           "      <W max=\"0\">0</W>\n"
                                           "      <H max=\"0\">0</H>\n"
                                           "    </AverageGrayBox>\n"
                                           "    <CustomWhiteBalance use=\"0\">\n"
                                           "      <R max=\"9\" min=\"1\">0</R>\n"
                                           "      <G1 max=\"9\" min=\"1\">0</G1>\n"
                                           "      <B max=\"9\" min=\"1\">0</B>\n"
                                           "      <G2 max=\"9\" min=\"1\">0</G2>\n"
                                           "    </CustomWhiteBalance>\n"
                                           "    <PresetWhiteBalance use=\"0\" max=\"0\">0</PresetWhiteBalance>\n"
                                           "    <Temperature use=\"0\">\n"
                                           "      <TemperatureValue max=\"15000\" min=\"2000\">0</TemperatureValue>\n"
                                           "      <Green max=\"2.5\" min=\"0.2\">0</Green>\n"
                                           "    </Temperature>\n"
                                           "    <CameraMatrix use=\"0\" />\n"
                                           "    <CorrectChromaticAberration use=\"0\">\n"
                                           "      <R max=\"0\" min=\"0\">0</R>\n"
                                           "      <B max=\"0\" min=\"0\">0</B>\n"
                                           "    </CorrectChromaticAberration>\n"
                                           "    <DarknessLevel use=\"0\" max=\"0\" min=\"0\">-1</DarknessLevel>\n"
                                           "    <SaturationLevel use=\"0\" max=\"0\" min=\"0\">-1</SaturationLevel>\n"
                                           "    <DenoisingThreshold use=\"0\" max=\"0\">0</DenoisingThreshold>\n"
                                           "    <HighlightMode use=\"0\" min=\"0\" max=\"0\">0</HighlightMode>\n"
                                           "    <NoAutoBrighten use=\"0\" />\n"
                                           "    <AdjustBrightness use=\"0\" max=\"0\" min=\"0\">1</AdjustBrightness>\n"
                                           "    <InterpolationQuality use=\"0\" max=\"3\">3</InterpolationQuality>\n"
                                           "    <MedianFilterPasses use=\"0\" max=\"0\">0</MedianFilterPasses>\n"
                                           "  </SimpleMode>\n"
                                           "</Tolvex3>\n");
}

TEST(SettingsXml, RoundTripGivesEveryFieldBack) {
    const CRawSettings written = distinct_record();
    CRawSettings read; // defaults everywhere, so every field must be carried to come out right
    // -5 is neither the default 0 nor the written 3, so it can survive only if the reader leaves
    // the field alone.
    read.highlight_min = -5;
    ASSERT_EQ(apply_settings_xml(read, document_of(written)), S_OK);

    // Starts from the written record and changes only what the text cannot carry; all other fields
    // must return unchanged.
    CRawSettings expected = written;
    // Float values travel as five significant digits, float ranges exactly; the minimum of the highlight
    // mode is never read back.
    for (int i = 0; i < 4; ++i)
        expected.custom_wb[i] = five_digits(written.custom_wb[i]);
    expected.temperature_value = five_digits(written.temperature_value);
    expected.green_value = five_digits(written.green_value);
    expected.aberration_red = five_digits(written.aberration_red);
    expected.aberration_blue = five_digits(written.aberration_blue);
    expected.denoise_value = five_digits(written.denoise_value);
    expected.brightness_value = five_digits(written.brightness_value);
    // The 3 in the written record does reach the document, but reading it back must not alter the
    // field.
    expected.highlight_min = -5;
    EXPECT_EQ(read, expected);
    // 1.23456789 is cut to five digits, giving 1.2346. Literal numbers here check the rounding
    // without relying on five_digits.
    EXPECT_EQ(read.brightness_value, 1.2346f);
    EXPECT_EQ(read.temperature_value, 5003.5f);
    // A range keeps its exact value even where the value beside it is rounded.
    EXPECT_EQ(read.aberration_red_min, 0.9983f);

    // A second trip changes nothing more.
    CRawSettings again;
    again.highlight_min = -5;
    // A value already rounded to five digits prints the same way again, so repeated saving cannot
    // drift.
    ASSERT_EQ(apply_settings_xml(again, document_of(read)), S_OK);
    EXPECT_EQ(again, read);
}

TEST(SettingsXml, ReadsEachValueByTheRules) {
    struct case_ {
        const char* what;
        std::string children;
        // Each case judges the fields it is about, on a record that started from the defaults.
        std::function<bool(const CRawSettings&)> holds;
    } cases[] = {
        {"use true", "<CameraWhiteBalance use=\"true\"/>", [](auto& s) { return s.camera_wb_use; }},
        {"use TRUE is no number", "<CameraMatrix use=\"TRUE\"/>", [](auto& s) { return !s.camera_matrix_use; }},
        {"use 2", "<AutoWhiteBalance use=\"2\"/>", [](auto& s) { return s.auto_wb_use; }},
        {"use -1", "<AutoWhiteBalance use=\" -1\"/>", [](auto& s) { return s.auto_wb_use; }},
        {"use false", "<NoAutoBrighten use=\"false\"/>", [](auto& s) { return !s.no_auto_brighten; }},
        {"use 0", "<NoAutoBrighten use=\"0\"/>", [](auto& s) { return !s.no_auto_brighten; }},
        {"a missing use is on", "<CameraWhiteBalance/>", [](auto& s) { return s.camera_wb_use; }},
        {"missing ranges read 0", "<DarknessLevel>77</DarknessLevel>",
         [](auto& s) {
             // An element that is present but has no use attribute counts as switched on, while a
             // missing max or min becomes 0.
             return s.darkness_use && s.darkness_level == 77 && s.darkness_max == 0 && s.darkness_min == 0;
         }},
        {"missing text reads 0", "<SaturationLevel use=\"0\" max=\"5\"/>",
         [](auto& s) { return !s.saturation_use && s.saturation_level == 0 && s.saturation_max == 5; }},
        {"integers stop at the first other character",
         "<MedianFilterPasses max=\"+12x\"> 7 passes</MedianFilterPasses>",
         [](auto& s) { return s.median_value == 7 && s.median_max == 12; }},
        {"integers beyond 32 bits saturate", "<HighlightMode max=\"99999999999\">-99999999999</HighlightMode>",
         [](auto& s) { return s.highlight_max == INT32_MAX && s.highlight_value == INT32_MIN; }},
        {"a comma decimal", "<AdjustBrightness min=\"0,25\">2,5</AdjustBrightness>",
         [](auto& s) { return s.brightness_value == 2.5f && s.brightness_min == 0.25f; }},
        {"only the first comma", "<DenoisingThreshold>1,5,5</DenoisingThreshold>",
         [](auto& s) { return s.denoise_value == 1.5f; }},
        {"exponents, signs and bare fractions",
         "<Temperature><TemperatureValue max=\"1.5e4\" min=\"-2E-1\">.5</TemperatureValue>"
         "<Green max=\"5.\" min=\"3e\">+1e+1x</Green></Temperature>",
         [](auto& s) {
             // 1.5e4 is 15000 and -2E-1 is -0.2. In 3e the exponent has no digits, so the number
             // ends before it and gives 3; +1e+1x stops at the x and gives 10.
             return s.temperature_max == 15000 && s.temperature_min == -0.2f && s.temperature_value == 0.5f &&
                    s.green_max == 5 && s.green_min == 3 && s.green_value == 10;
         }},
        {"no number reads 0", "<DenoisingThreshold max=\"inf\">abc</DenoisingThreshold>",
         [](auto& s) { return s.denoise_value == 0 && s.denoise_max == 0; }},
        {"beyond float is infinity", "<DenoisingThreshold max=\"-1e999\">1e40</DenoisingThreshold>",
         [](auto& s) {
             // 1e40 lies above the largest float, about 3.4e38, and becomes infinity. The word inf
             // in the case before is no number and reads as 0.
             return s.denoise_value == std::numeric_limits<float>::infinity() &&
                    s.denoise_max == -std::numeric_limits<float>::infinity();
         }},
        {"text across comments and CDATA", "<PresetWhiteBalance>1<!-- - -->2<![CDATA[3]]></PresetWhiteBalance>",
         [](auto& s) { return s.preset_wb == 123; }},
        {"a name in the wrong case is not found", "<highlightmode use=\"1\">5</highlightmode>",
         [](auto& s) { return !s.highlight_use && s.highlight_value == 0; }},
        {"box sides read text and max only",
         "<AverageGrayBox use=\"0\"><X use=\"1\" min=\"4\" max=\"90\">8</X><W>30</W></AverageGrayBox>",
         [](auto& s) {
             // The group's own use decides the switch; use and min on X are ignored. W has no max,
             // so its maximum reads 0, and the absent Y keeps its default.
             return !s.gray_box_use && s.gray_box_x == 8 && s.gray_box_x_max == 90 && s.gray_box_width == 30 &&
                    s.gray_box_width_max == 0 && s.gray_box_y == 0;
         }},
        {"children of a missing group are not read", "<R max=\"3\">4</R><X max=\"9\">9</X>",
         [](auto& s) { return s.custom_wb[0] == 0 && s.custom_wb_max[0] == 9 && s.gray_box_x == 0; }},
        {"white-balance channels by name, in any order",
         "<CustomWhiteBalance><G2 min=\"0.5\" max=\"4\">0.75</G2><R>2</R></CustomWhiteBalance>",
         [](auto& s) {
             // R is present without ranges, so its maximum becomes 0, while the absent G1 keeps
             // its default maximum of 9. G2 comes first in the text yet still lands in the last
             // slot, index 3.
             return s.custom_wb_use && s.custom_wb[3] == 0.75f && s.custom_wb_min[3] == 0.5f &&
                    s.custom_wb_max[3] == 4 && s.custom_wb[0] == 2 && s.custom_wb_max[0] == 0 && s.custom_wb[1] == 0 &&
                    s.custom_wb_max[1] == 9;
         }},
        {"the first of repeated elements",
         "<MedianFilterPasses>1</MedianFilterPasses><MedianFilterPasses>2</MedianFilterPasses>",
         [](auto& s) { return s.median_value == 1; }},
        {"the highlight minimum is not read", "<HighlightMode min=\"4\" max=\"8\">2</HighlightMode>",
         [](auto& s) { return s.highlight_min == 0 && s.highlight_max == 8 && s.highlight_value == 2; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CRawSettings s;
        // Each case has to succeed, since an odd or unreadable value inside SimpleMode is no
        // reason to refuse the document.
        ASSERT_EQ(apply_settings_xml(s, with_children(c.children)), S_OK);
        EXPECT_TRUE(c.holds(s));
    }
}

TEST(SettingsXml, ADocumentWithOnlyItsVersionChangesOnlyTheVersion) {
    CRawSettings s = distinct_record();
    CRawSettings expected = s;
    // Elements that are absent leave their fields alone, so only the 3 from distinct_record
    // becomes 1.
    expected.version = 1;
    ASSERT_EQ(apply_settings_xml(s, with_children("")), S_OK);
    EXPECT_EQ(s, expected);
    // The root is matched without its prefix, a missing mode is accepted, and ver stops at the
    // first letter: 12abc gives 12.
    ASSERT_EQ(apply_settings_xml(s, "<x:Tolvex3 xmlns:x=\"urn:a\"><SimpleMode ver=\"12abc\"/></x:Tolvex3>"), S_OK);
    EXPECT_EQ(s.version, 12);
}

TEST(SettingsXml, RefusesDocumentsAndLeavesTheRecord) {
    struct case_ {
        const char* what;
        std::string text;
        // The code tells how far reading got: E_INVALIDARG when the text does not load as a
        // document, E_FAIL when the root or SimpleMode is not found, and E_NOTIMPL when mode is
        // not 0 or ver is below 1.
        HRESULT result;
    } cases[] = {
        {"not XML", "Tolvex3 mode=0", E_INVALIDARG},
        {"not well-formed", "<Tolvex3><SimpleMode ver=\"1\"></Tolvex3>", E_INVALIDARG},
        {"a type declaration", "<!DOCTYPE Tolvex3 [<!ENTITY v \"1\">]>" + with_children(""), E_INVALIDARG},
        {"another root", "<Settings mode=\"0\"><SimpleMode ver=\"1\"/></Settings>", E_FAIL},
        {"a root in the wrong case", "<tolvex3 mode=\"0\"><SimpleMode ver=\"1\"/></tolvex3>", E_FAIL},
        {"mode 1", "<Tolvex3 mode=\"1\"><SimpleMode ver=\"1\"/></Tolvex3>", E_NOTIMPL},
        {"no SimpleMode", "<Tolvex3 mode=\"0\"><simplemode ver=\"1\"/></Tolvex3>", E_FAIL},
        {"ver 0", with_children("<CameraWhiteBalance/>", "0"), E_NOTIMPL},
        {"ver negative", with_children("", "-3"), E_NOTIMPL},
        {"ver missing", "<Tolvex3><SimpleMode><CameraWhiteBalance/></SimpleMode></Tolvex3>", E_NOTIMPL},
        {"ver not a number", with_children("", "one"), E_NOTIMPL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Begins with distinct values, so even one field written before the refusal would show, as
        // would a reset to defaults.
        CRawSettings s = distinct_record();
        EXPECT_EQ(apply_settings_xml(s, c.text), c.result);
        EXPECT_EQ(s, distinct_record());
    }
    // A missing mode reads as empty text, which is 0.
    CRawSettings s;
    EXPECT_EQ(apply_settings_xml(s, "<Tolvex3><SimpleMode ver=\"2\"/></Tolvex3>"), S_OK);
    EXPECT_EQ(s.version, 2);
}

// Makes the document layer's nth allocation from now, and every later one, fail while it lives.
class failing_document_memory {
  public:
    // The count is set before the allocator is installed, so the first allocation through it
    // already sees n. Only pugixml is affected; strings and the test framework keep their normal
    // memory.
    explicit failing_document_memory(int n) {
        left() = n;
        pugi::set_memory_management_functions(allocate, std::free);
    }
    // Puts the normal pair back even when a check ends the test early. Blocks handed out meanwhile
    // came from malloc, so the same free suits them before and after.
    ~failing_document_memory() { pugi::set_memory_management_functions(std::malloc, std::free); }
    // A copy would put the normal allocator back when destroyed, while the first object still
    // counts on its own.
    failing_document_memory(const failing_document_memory&) = delete;
    failing_document_memory& operator=(const failing_document_memory&) = delete;

  private:
    // pugixml takes plain function pointers, so allocate has no object to read from and the count
    // must be static. All instances share it, which is why only one may live at a time.
    static int& left() {
        static int n = 0;
        return n;
    }
    // Counts down before comparing. With n = 3 the calls see 2, 1 and 0, so two succeed and the
    // third fails; with n = 1 the first one fails. Later calls see negative numbers and fail too.
    static void* allocate(size_t size) { return --left() > 0 ? std::malloc(size) : nullptr; }
};

TEST(SettingsXml, ShortOfMemoryFailsWhollyOrNotAtAll) {
    const CRawSettings record = distinct_record();
    const std::string full = document_of(record);
    // The reference for a successful read. The record itself will not do, because its float values
    // lose digits in the text and its highlight minimum is not read.
    CRawSettings applied;
    ASSERT_EQ(apply_settings_xml(applied, full), S_OK);
    int failures = 0;
    // Moves the point of failure one allocation further each time, so that it falls in different
    // steps of writing and reading.
    for (int n = 1; n <= 64; ++n) {
        SCOPED_TRACE(n);
        // The count is not renewed between writing and reading. The reader gets only what the
        // writer left over, and once writing has run out the reader gets nothing.
        failing_document_memory short_of_memory(n);
        std::string text;
        HRESULT written = write_settings_xml(record, text);
        // Success has to mean the complete text: a document that lost an element or attribute for
        // want of memory must be reported as E_FAIL.
        if (written == S_OK)
            EXPECT_EQ(text, full);
        else
            EXPECT_EQ(written, E_FAIL);
        CRawSettings s;
        HRESULT read = apply_settings_xml(s, full);
        if (read == S_OK) {
            EXPECT_EQ(s, applied);
        } else {
            // Lack of memory while loading gives the same code as text that is not XML, and the
            // record must still hold its defaults.
            EXPECT_EQ(read, E_INVALIDARG);
            EXPECT_EQ(s, CRawSettings{});
        }
        failures += written != S_OK;
    }
    // Makes sure the loop tested something. If the allocator were never reached, each write would
    // succeed and the checks above would pass without meaning.
    EXPECT_GT(failures, 0);
}

} // namespace
} // namespace tolvex
