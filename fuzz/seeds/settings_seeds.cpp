// Seeds for the settings target: documents as the writer makes them, as UTF-8 text and as a host's UTF-16
// string, and a short hand-written one in the lenient forms the reader accepts.
#include "fuzz/seeds/seed_registry.h"
#include "settings/raw_settings_xml.h"

namespace tolvex::fuzz {
namespace {

std::vector<uint8_t> with_selector(uint8_t selector, std::vector<uint8_t> bytes) {
    bytes.insert(bytes.begin(), selector);
    return bytes;
}

seed_list settings_seeds() {
    CRawSettings changed;
    changed.custom_wb_use = true;
    changed.custom_wb[0] = 2.25f;
    changed.darkness_level = 128;
    seed_list seeds;
    for (const CRawSettings& s : {CRawSettings{}, changed}) {
        std::string text;
        write_settings_xml(s, text);
        seeds.push_back(with_selector(0, std::vector<uint8_t>(text.begin(), text.end())));
        // The same as a host's UTF-16 string.
        std::vector<uint8_t> wide;
        for (char c : text)
            wide.insert(wide.end(), {static_cast<uint8_t>(c), 0});
        seeds.push_back(with_selector(1, wide));
    }
    const std::string small = "<Tolvex3 mode=\"0\"><SimpleMode ver=\"1\"><CameraWhiteBalance use=\"true\"/>"
                              "<AdjustBrightness min=\"0,2\">1,5</AdjustBrightness></SimpleMode></Tolvex3>";
    seeds.push_back(with_selector(0, std::vector<uint8_t>(small.begin(), small.end())));
    return seeds;
}

seed_generator registered("settings_xml_fuzz", settings_seeds);

} // namespace
} // namespace tolvex::fuzz
