// Maker and model names as cameras write them, reduced to the forms the rules and colour data use.
// Cameras write their names in many forms; the tables only match the reduced ones.
#include <cstring>
#include <gtest/gtest.h>

#include "tests/engine/engine_over_bytes.h"

namespace tolvex {
namespace {

struct naming_case {
    const char* make;
    const char* model;
    const char* expected_make;
    const char* expected_model;
};

TEST(CameraNames, AreReducedToOneMakerSpellingAndABareModel) {
    const naming_case cases[] = {
        // Each spelling is looked for in the text the earlier ones left: "Minolta" replaces the whole
        // text before "Konica" is looked for, so Konica Minolta bodies get the Minolta rules.
        {"Konica Minolta Camera, Inc.", "DiMAGE A2", "Minolta", "DiMAGE A2"},
        {"KONICA MINOLTA", "DYNAX 7D", "MINOLTA", "DYNAX 7D"},
        {"Konica Corporation", "KD-400Z", "Konica", "KD-400Z"},
        {"NIKON CORPORATION", "NIKON D70", "NIKON", "D70"},
        {"Canon", "Canon EOS 5D", "Canon", "EOS 5D"},
        {"OLYMPUS IMAGING CORP.  ", "E-M5    ", "OLYMPUS", "E-M5"},
        {"PENTAX Corporation ", "pentax K-5", "PENTAX", "K-5"},
        {"SAMSUNG TECHWIN", "Digital Camera NX10", "SAMSUNG", "NX10"},
        {"FUJIFILM", "FinePix S5Pro", "FUJIFILM", "S5Pro"},
        {"LEICA CAMERA AG", "M9 Digital Camera", "LEICA", "M9 Digital Camera"},
        // Only the upper-case maker text has its model cut at the camera words.
        {"EASTMAN KODAK COMPANY", "KODAK DCS Pro 14N DIGITAL CAMERA", "KODAK", "DCS Pro 14N"},
        {"EASTMAN KODAK COMPANY", "KODAK P712 ZOOM Digital Camera", "KODAK", "P712 ZOOM"},
        {"KODAK", "DC4800 ZOOM   FILE VERSION 2", "KODAK", "DC4800 ZOOM"},
        {"Eastman Kodak Company", "Kodak EasyShare Z980 Digital Camera", "Kodak", "EasyShare Z980 Digital Camera"},
        // The maker prefix goes only when a space follows it.
        {"NIKON", "NIKOND70", "NIKON", "NIKOND70"},
        {"Phase One A/S", "Phase One P 45", "Phase One", "P 45"},
        {"Sony", "DSLR-A100", "Sony", "DSLR-A100"},
    };
    for (const naming_case& c : cases) {
        auto e = test::engine_over_bytes({});
        std::strcpy(e->make, c.make);
        std::strcpy(e->model, c.model);
        e->normalise_camera_names();
        EXPECT_STREQ(e->make, c.expected_make) << c.make;
        EXPECT_STREQ(e->model, c.expected_model) << c.model;
    }
}

TEST(CameraNames, TextsFilledToTheirLastByteAreTerminatedBeforeTheyAreSearched) {
    auto e = test::engine_over_bytes({});
    std::memset(e->make, 'A', sizeof e->make);
    std::memset(e->model, 'B', sizeof e->model);
    std::memset(e->description, 'C', sizeof e->description);
    std::memset(e->model2, 'D', sizeof e->model2);
    std::memset(e->artist, 'E', sizeof e->artist);
    e->normalise_camera_names();
    EXPECT_EQ(std::strlen(e->make), sizeof e->make - 1);
    EXPECT_EQ(std::strlen(e->model), sizeof e->model - 1);
    EXPECT_EQ(std::strlen(e->description), sizeof e->description - 1);
    EXPECT_EQ(std::strlen(e->model2), sizeof e->model2 - 1);
    EXPECT_EQ(std::strlen(e->artist), sizeof e->artist - 1);
}

} // namespace
} // namespace tolvex
