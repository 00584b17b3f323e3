// Writing and reading the settings document. The reader is lenient by design: absent elements keep their
// fields, absent attributes read as defaults, and text that is no number reads as 0.
#include "settings/raw_settings_xml.h"

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "platform/xml/xml_document.h"

namespace tolvex {

namespace {

using XML::XMLDocumentWrapper;
using XML::XMLNodeWrapper;

// ---- Writing ----

std::string decimal(int32_t value) {
    // to_chars writes no terminator and ignores the locale; the pointer it returns marks the end
    // of the text. The longest value, -2147483648, takes 11 of the 16 characters.
    char text[16];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// Five significant digits, as "%.5g" writes them in the C locale.
std::string five_digits(float value) {
    // 5432.16 becomes 5432.2 and 123456 becomes 1.2346e+05, so a value can come back slightly
    // changed after writing and reading.
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, value, std::chars_format::general, 5).ptr);
}

// Builds the tree and remembers whether every element, attribute and text could be added, so that a document
// cut short by a lack of memory is never handed out.
class tree_writer {
  public:
    bool complete() const { return complete_; }

    XMLNodeWrapper element(XMLNodeWrapper& parent, const char* name) {
        XMLNodeWrapper e = parent.append_element(name);
        complete_ = complete_ && !e.empty();
        return e;
    }
    // T is deduced, so the argument's own type reaches set_attribute. The call stands left of &&
    // so that it is made even after an earlier failure, while the flag can never turn true again.
    template <class T> void attribute(XMLNodeWrapper& e, const char* name, T value) {
        complete_ = e.set_attribute(name, value) && complete_;
    }
    void text(XMLNodeWrapper& e, const std::string& value) { complete_ = e.put_text(value) && complete_; }

    // An element that carries its switch, and maybe more.
    XMLNodeWrapper switch_element(XMLNodeWrapper& parent, const char* name, bool use) {
        XMLNodeWrapper e = element(parent, name);
        attribute(e, "use", use ? 1 : 0);
        return e;
    }
    void int_element(XMLNodeWrapper& parent, const char* name, int32_t value, int32_t max) {
        XMLNodeWrapper e = element(parent, name);
        attribute(e, "max", max);
        text(e, decimal(value));
    }
    // Takes max before min, whereas read_float_triple takes min before max; all of them are
    // floats, so a swapped pair would compile unnoticed.
    void float_element(XMLNodeWrapper& parent, const char* name, float value, float max, float min) {
        XMLNodeWrapper e = element(parent, name);
        attribute(e, "max", max);
        attribute(e, "min", min);
        text(e, five_digits(value));
    }

  private:
    bool complete_ = true;
};

// Fills a root that the caller has already appended. Element and attribute names must match the
// strings in read_tree: an element renamed on one side only would be skipped by the reader, and
// its fields would keep their old values. Failures are collected in w and reported once, at the
// end.
bool write_tree(const CRawSettings& s, XMLNodeWrapper& root) {
    tree_writer w;
    w.attribute(root, "mode", 0);
    w.attribute(root, "xmlns", settings_namespace);
    XMLNodeWrapper simple = w.element(root, "SimpleMode");
    // Must be 1 or more for the document to be read back: apply_settings_xml refuses 0 and below.
    w.attribute(simple, "ver", s.version);

    w.switch_element(simple, "CameraWhiteBalance", s.camera_wb_use);
    w.switch_element(simple, "AutoWhiteBalance", s.auto_wb_use);

    XMLNodeWrapper box = w.switch_element(simple, "AverageGrayBox", s.gray_box_use);
    w.int_element(box, "X", s.gray_box_x, s.gray_box_x_max);
    w.int_element(box, "Y", s.gray_box_y, s.gray_box_y_max);
    w.int_element(box, "W", s.gray_box_width, s.gray_box_width_max);
    w.int_element(box, "H", s.gray_box_height, s.gray_box_height_max);

    XMLNodeWrapper custom = w.switch_element(simple, "CustomWhiteBalance", s.custom_wb_use);
    // The index order is that of custom_wb, 0 to 3 for R, G1, B, G2. read_tree repeats this list,
    // and the two must agree.
    const char* channels[4] = {"R", "G1", "B", "G2"};
    for (int i = 0; i < 4; ++i)
        w.float_element(custom, channels[i], s.custom_wb[i], s.custom_wb_max[i], s.custom_wb_min[i]);

    XMLNodeWrapper preset = w.switch_element(simple, "PresetWhiteBalance", s.preset_wb_use);
    w.attribute(preset, "max", s.preset_wb_max);
    w.text(preset, decimal(s.preset_wb));

    XMLNodeWrapper temperature = w.switch_element(simple, "Temperature", s.temperature_use);
    w.float_element(temperature, "TemperatureValue", s.temperature_value, s.temperature_max, s.temperature_min);
    w.float_element(temperature, "Green", s.green_value, s.green_max, s.green_min);

    w.switch_element(simple, "CameraMatrix", s.camera_matrix_use);

    XMLNodeWrapper aberration = w.switch_element(simple, "CorrectChromaticAberration", s.aberration_use);
    w.float_element(aberration, "R", s.aberration_red, s.aberration_red_max, s.aberration_red_min);
    w.float_element(aberration, "B", s.aberration_blue, s.aberration_blue_max, s.aberration_blue_min);

    XMLNodeWrapper darkness = w.switch_element(simple, "DarknessLevel", s.darkness_use);
    w.attribute(darkness, "max", s.darkness_max);
    w.attribute(darkness, "min", s.darkness_min);
    w.text(darkness, decimal(s.darkness_level));

    XMLNodeWrapper saturation = w.switch_element(simple, "SaturationLevel", s.saturation_use);
    w.attribute(saturation, "max", s.saturation_max);
    w.attribute(saturation, "min", s.saturation_min);
    w.text(saturation, decimal(s.saturation_level));

    XMLNodeWrapper denoise = w.switch_element(simple, "DenoisingThreshold", s.denoise_use);
    w.attribute(denoise, "max", s.denoise_max);
    w.text(denoise, five_digits(s.denoise_value));

    XMLNodeWrapper highlight = w.switch_element(simple, "HighlightMode", s.highlight_use);
    w.attribute(highlight, "min", s.highlight_min);
    w.attribute(highlight, "max", s.highlight_max);
    w.text(highlight, decimal(s.highlight_value));

    w.switch_element(simple, "NoAutoBrighten", s.no_auto_brighten);

    XMLNodeWrapper brightness = w.switch_element(simple, "AdjustBrightness", s.brightness_use);
    w.attribute(brightness, "max", s.brightness_max);
    w.attribute(brightness, "min", s.brightness_min);
    w.text(brightness, five_digits(s.brightness_value));

    XMLNodeWrapper interpolation = w.switch_element(simple, "InterpolationQuality", s.interpolation_use);
    w.attribute(interpolation, "max", s.interpolation_max);
    w.text(interpolation, decimal(s.interpolation_value));

    XMLNodeWrapper median = w.switch_element(simple, "MedianFilterPasses", s.median_use);
    w.attribute(median, "max", s.median_max);
    w.text(median, decimal(s.median_value));
    return w.complete();
}

// ---- Reading ----

bool is_space(char c) {
    // The range from tab to carriage return also takes in line feed, vertical tab and form feed,
    // the set isspace uses in the C locale.
    return c == ' ' || (c >= '\t' && c <= '\r');
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Leading white space, a sign, then decimal digits up to the first other character; no digits give 0.
// Values beyond 32 bits saturate, as the C runtime's conversion does.
int32_t integer_value(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && is_space(text[i]))
        ++i;
    // The sign is noted before it is skipped, and only one is taken: "-12px" gives -12, while
    // "+-5" finds no digit after the plus and gives 0.
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        ++i;
    int64_t value = 0;
    // Capping at 2147483648 on each step keeps value * 10 + 9 far inside 64 bits however many
    // digits follow. The cap is one above INT32_MAX so that -2147483648 can still be reached.
    for (; i < text.size() && is_digit(text[i]); ++i)
        value = std::min<int64_t>(value * 10 + (text[i] - '0'), int64_t{INT32_MAX} + 1);
    // Only the positive side needs a second cap: 2147483648 becomes 2147483647.
    value = negative ? -value : std::min<int64_t>(value, INT32_MAX);
    return static_cast<int32_t>(value);
}

// The first comma becomes a full stop; then white space, a sign, digits with an optional fraction and
// exponent, up to the first other character; no number gives 0. Converted as the C runtime does in the
// C locale (so whatever locale the host set), then to 32 bits, overflowing to infinity.
float float_value(std::string text) {
    // Lets "5,5" read as 5.5. Only the first comma changes, so "1,234.5" turns into "1.234.5" and
    // reads as 1.234.
    if (size_t comma = text.find(','); comma != std::string::npos)
        text[comma] = '.';
    size_t i = 0;
    while (i < text.size() && is_space(text[i]))
        ++i;
    const size_t start = i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        ++i;
    // Counts digits on both sides of the point, so ".5" and "5." are numbers, while a lone point
    // or sign gives 0.
    size_t digits = 0;
    for (; i < text.size() && is_digit(text[i]); ++i)
        ++digits;
    if (i < text.size() && text[i] == '.')
        for (++i; i < text.size() && is_digit(text[i]); ++i)
            ++digits;
    if (digits == 0)
        return 0;
    // An exponent counts only if a digit follows it, which is why i moves on at the very end:
    // "2e3" gives 2000, but "2e" and "2e+" give 2.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t e = i + 1;
        if (e < text.size() && (text[e] == '-' || text[e] == '+'))
            ++e;
        if (e < text.size() && is_digit(text[e])) {
            while (e < text.size() && is_digit(text[e]))
                ++e;
            i = e;
        }
    }
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
    // Only the characters scanned above reach strtod_l, which by itself would also take
    // hexadecimal, inf and nan. "0x10" is cut to "0" here.
    const std::string number = text.substr(start, i - start);
    const double d = strtod_l(number.c_str(), nullptr, c_locale);
    constexpr float infinity = std::numeric_limits<float>::infinity();
    // Casting a double beyond the float range is undefined behaviour, so the range is tested
    // before the cast. "1e39" gives infinity and "-1e39" minus infinity.
    if (std::fabs(d) > std::numeric_limits<float>::max())
        return d > 0 ? infinity : -infinity;
    return static_cast<float>(d);
}

std::string attribute_or(const XMLNodeWrapper& e, const char* name, const char* missing) {
    std::string value;
    return e.get_attribute(name, value) ? value : missing;
}

// Exactly "true" means on; any other text is on when its integer value is not 0 (so TRUE and false are off).
bool read_use(const XMLNodeWrapper& e) {
    // Without a use attribute, the mere presence of the element turns the switch on. "true" needs
    // its own test below because integer_value finds no digits in it and gives 0.
    const std::string text = attribute_or(e, "use", "1");
    return text == "true" || integer_value(text) != 0;
}

std::string text_of(const XMLNodeWrapper& e) {
    std::string text;
    // The result is not checked: if get_text leaves the string as it is, int_text and float_text
    // turn it into 0.
    e.get_text(text);
    return text;
}

int32_t int_text(const XMLNodeWrapper& e) {
    return integer_value(text_of(e));
}
float float_text(const XMLNodeWrapper& e) {
    return float_value(text_of(e));
}
// An absent range becomes 0 instead of keeping the old one. A box side X that holds 5 but has no
// max sets gray_box_x to 5 and gray_box_x_max to 0.
int32_t int_range(const XMLNodeWrapper& e, const char* name) {
    return integer_value(attribute_or(e, name, "0"));
}
float float_range(const XMLNodeWrapper& e, const char* name) {
    return float_value(attribute_or(e, name, "0"));
}

// Calls read with the child element when it exists.
template <class Read> void with_child(const XMLNodeWrapper& parent, const char* name, Read read) {
    // This is how absent elements keep their fields: read is not called, so nothing is assigned.
    XMLNodeWrapper e = parent.select_single_node(name);
    if (!e.empty())
        read(e);
}

void read_switch(const XMLNodeWrapper& parent, const char* name, bool& use) {
    with_child(parent, name, [&](const XMLNodeWrapper& e) { use = read_use(e); });
}

// Value, minimum and maximum of a float element; its use is not read.
void read_float_triple(const XMLNodeWrapper& parent, const char* name, float& value, float& min, float& max) {
    with_child(parent, name, [&](const XMLNodeWrapper& e) {
        value = float_text(e);
        min = float_range(e, "min");
        max = float_range(e, "max");
    });
}

void read_box_side(const XMLNodeWrapper& box, const char* name, int32_t& value, int32_t& max) {
    with_child(box, name, [&](const XMLNodeWrapper& e) {
        value = int_text(e);
        max = int_range(e, "max");
    });
}

// Use, value and maximum of an int element (its minimum, where it has one, is not read).
void read_int_element(const XMLNodeWrapper& parent, const char* name, bool& use, int32_t& value, int32_t& max) {
    with_child(parent, name, [&](const XMLNodeWrapper& e) {
        use = read_use(e);
        value = int_text(e);
        max = int_range(e, "max");
    });
}

void read_level(const XMLNodeWrapper& parent, const char* name, bool& use, int32_t& value, int32_t& min, int32_t& max) {
    with_child(parent, name, [&](const XMLNodeWrapper& e) {
        use = read_use(e);
        value = int_text(e);
        min = int_range(e, "min");
        max = int_range(e, "max");
    });
}

// Values are stored as read; the ranges are kept beside them and do not limit them. Each group
// stands alone, so a document with only DarknessLevel changes that switch, its level and its two
// limits, and nothing else here.
void read_tree(const XMLNodeWrapper& simple, CRawSettings& s) {
    read_switch(simple, "CameraWhiteBalance", s.camera_wb_use);
    read_switch(simple, "AutoWhiteBalance", s.auto_wb_use);

    // The sides are looked up inside the box, and each is optional: a box that holds only W
    // changes the switch, the width and the width's maximum.
    with_child(simple, "AverageGrayBox", [&](const XMLNodeWrapper& box) {
        s.gray_box_use = read_use(box);
        read_box_side(box, "X", s.gray_box_x, s.gray_box_x_max);
        read_box_side(box, "Y", s.gray_box_y, s.gray_box_y_max);
        read_box_side(box, "W", s.gray_box_width, s.gray_box_width_max);
        read_box_side(box, "H", s.gray_box_height, s.gray_box_height_max);
    });

    with_child(simple, "CustomWhiteBalance", [&](const XMLNodeWrapper& custom) {
        s.custom_wb_use = read_use(custom);
        const char* channels[4] = {"R", "G1", "B", "G2"};
        for (int i = 0; i < 4; ++i)
            read_float_triple(custom, channels[i], s.custom_wb[i], s.custom_wb_min[i], s.custom_wb_max[i]);
    });

    read_int_element(simple, "PresetWhiteBalance", s.preset_wb_use, s.preset_wb, s.preset_wb_max);

    with_child(simple, "Temperature", [&](const XMLNodeWrapper& temperature) {
        s.temperature_use = read_use(temperature);
        read_float_triple(temperature, "TemperatureValue", s.temperature_value, s.temperature_min, s.temperature_max);
        read_float_triple(temperature, "Green", s.green_value, s.green_min, s.green_max);
    });

    read_switch(simple, "CameraMatrix", s.camera_matrix_use);

    // R and B are also names of white-balance channels; searching from this element instead of
    // from simple keeps the two pairs apart.
    with_child(simple, "CorrectChromaticAberration", [&](const XMLNodeWrapper& aberration) {
        s.aberration_use = read_use(aberration);
        read_float_triple(aberration, "R", s.aberration_red, s.aberration_red_min, s.aberration_red_max);
        read_float_triple(aberration, "B", s.aberration_blue, s.aberration_blue_min, s.aberration_blue_max);
    });

    read_level(simple, "DarknessLevel", s.darkness_use, s.darkness_level, s.darkness_min, s.darkness_max);
    read_level(simple, "SaturationLevel", s.saturation_use, s.saturation_level, s.saturation_min, s.saturation_max);

    // A float value with a switch and a maximum but no minimum fits none of the helpers above, so
    // it is read directly.
    with_child(simple, "DenoisingThreshold", [&](const XMLNodeWrapper& e) {
        s.denoise_use = read_use(e);
        s.denoise_value = float_text(e);
        s.denoise_max = float_range(e, "max");
    });

    // The minimum is written but never read back.
    read_int_element(simple, "HighlightMode", s.highlight_use, s.highlight_value, s.highlight_max);

    read_switch(simple, "NoAutoBrighten", s.no_auto_brighten);

    // read_float_triple would fill the value and its range but leave the switch unread.
    with_child(simple, "AdjustBrightness", [&](const XMLNodeWrapper& e) {
        s.brightness_use = read_use(e);
        s.brightness_value = float_text(e);
        s.brightness_min = float_range(e, "min");
        s.brightness_max = float_range(e, "max");
    });

    read_int_element(simple, "InterpolationQuality", s.interpolation_use, s.interpolation_value, s.interpolation_max);
    read_int_element(simple, "MedianFilterPasses", s.median_use, s.median_value, s.median_max);
}

} // namespace

// text is handed over only to get_xml at the end, so the earlier failures leave it as it was.
HRESULT write_settings_xml(const CRawSettings& settings, std::string& text) {
    XMLDocumentWrapper document;
    if (!document.create())
        return E_FAIL;
    XMLNodeWrapper root = document.append_element("Tolvex3");
    if (root.empty() || !write_tree(settings, root))
        return E_FAIL;
    return document.get_xml(text) ? S_OK : E_FAIL;
}

// The checks run from the outside in, and the first to fail decides the result: a document with
// both a wrong root and a wrong mode gives E_FAIL, not E_NOTIMPL.
HRESULT apply_settings_xml(CRawSettings& settings, std::string_view text) {
    XMLDocumentWrapper document;
    if (!document.create() || !document.load(text))
        return E_INVALIDARG;
    const XMLNodeWrapper root = document.document_element();
    std::string name;
    if (!root.get_base_name(name) || name != "Tolvex3")
        return E_FAIL;
    // Compared as a number, so "0", "00" and text without leading digits pass, while "1" is
    // refused.
    if (integer_value(attribute_or(root, "mode", "")) != 0)
        return E_NOTIMPL;
    const XMLNodeWrapper simple = root.select_single_node("SimpleMode");
    if (simple.empty())
        return E_FAIL;
    // Any positive version is accepted and read by the same rules. Text such as "v2" converts to 0
    // and is refused.
    const int32_t version = integer_value(attribute_or(simple, "ver", ""));
    if (version <= 0)
        return E_NOTIMPL;
    // Read into a copy: running out of memory half-way must leave the record as it was.
    CRawSettings read = settings;
    // The document's version replaces the record's, and the next write_settings_xml puts it out
    // again.
    read.version = version;
    read_tree(simple, read);
    // The record holds only numbers, switches and arrays of numbers, so this assignment cannot
    // throw part-way.
    settings = read;
    return S_OK;
}

} // namespace tolvex
