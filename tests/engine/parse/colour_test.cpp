// Camera colour data: which table row a camera name reaches, the levels it sets, and the camera-to-sRGB
// matrices and multipliers derived from camera-to-XYZ data, checked by multiplying them back.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/core/engine.h"
#include "engine/parse/colour_table.h"

namespace tolvex {
namespace {

// Rows are X, Y and Z, columns linear red, green and blue. The middle row adds up to 1, so sRGB
// white has a luminance of 1.
constexpr double xyz_from_srgb[3][3] = {
    {0.412453, 0.357580, 0.180423},
    {0.212671, 0.715160, 0.072169},
    {0.019334, 0.119193, 0.950227},
};

// An engine as identification leaves it before colour data: identity colour and the parsed levels.
c_tolvex_core& fresh(c_tolvex_core& e, int colors) {
    e.colors = colors;
    e.raw_color = 1;
    // Both levels are placeholders that differ from every value the cases below expect a row to
    // set, so a level still at 111 or 4444 afterwards was left alone.
    e.black_level = 111;
    e.white_level = 4444;
    // Three output rows by four camera columns, so the identity leaves column 3 at zero for the
    // fourth colour.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            e.camera_to_rgb[i][j] = i == j;
    // 7 marks a multiplier as unwritten; later tests look for it to prove that a slot was skipped.
    for (float& m : e.scale_multipliers)
        m = 7;
    // Handing back the same engine lets a test chain the call under test onto the setup.
    return e;
}

TEST(ColourTable, HoldsEveryRowAndReachesTheFirstMatchingPrefix) {
    // An assertion rather than an expectation, because a shorter table would make index 367 below
    // read past its end.
    ASSERT_EQ(sizeof colour_table / sizeof colour_table[0], 368u);
    EXPECT_EQ(colour_table[0].prefix, "AGFAPHOTO DC-833m");
    EXPECT_EQ(colour_table[367].prefix, "SONY SLT-A99");
    struct row {
        const char* name;
        const char* reached; // null: no row
    };
    // A row matches when its prefix starts the camera name, and the first match wins. EOS 5DS
    // therefore lands on EOS 5D, and the Mark III row has to stand before Mark II, whose prefix
    // also starts its name. The bare NIKON 1 finds nothing because the prefix ends in a space that
    // the name lacks. Case matters too.
    const row cases[] = {
        {"Canon EOS 5D Mark III", "Canon EOS 5D Mark III"},
        {"Canon EOS 5D Mark II", "Canon EOS 5D Mark II"},
        {"Canon EOS 5D", "Canon EOS 5D"},
        {"Canon EOS 5DS", "Canon EOS 5D"},
        {"Canon EOS Rebel", "Canon EOS"},
        {"Panasonic DMC-G10", "Panasonic DMC-G10"},
        {"Panasonic DMC-G1", "Panasonic DMC-G1"},
        {"PENTAX K-5 II", "PENTAX K-5"},
        {"PENTAX K-5 IIs", "PENTAX K-5"},
        {"NIKON 1 J1", "NIKON 1 "},
        {"NIKON 1", nullptr},
        {"canon EOS 5D", nullptr},
        {"Ca ", nullptr},
        {"", nullptr},
    };
    for (const row& c : cases) {
        const colour_table_entry* entry = find_colour_entry(c.name);
        if (!c.reached) {
            EXPECT_EQ(entry, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(entry, nullptr) << c.name;
        EXPECT_EQ(entry->prefix, c.reached) << c.name;
    }
}

TEST(ColourTable, LaterDuplicatesOfAPrefixAreNeverReached) {
    for (const char* name : {"SONY NEX-3", "SONY NEX-5"}) {
        int first = -1, count = 0;
        for (int i = 0; i < colour_table_size; ++i)
            if (colour_table[i].prefix == name) {
                first = first < 0 ? i : first;
                ++count;
            }
        EXPECT_EQ(count, 2) << name;
        // Both rows hold the same prefix, so it takes a comparison of addresses to tell the first
        // from the second.
        EXPECT_EQ(find_colour_entry(name), &colour_table[first]) << name;
    }
}

TEST(LookupCameraMatrix, SetsOnlyTheLevelsAndMatrixTheRowCarries) {
    struct row {
        const char* make;
        const char* model;
        int colors;
        uint32_t black, white;
        bool matrix;
    };
    // 111 and 4444 mean that the lookup must leave that level as fresh() set it. The levels are
    // independent of each other: PowerShot Pro70 changes black to 34 and keeps white, while the
    // E950 changes white only.
    const row cases[] = {
        {"Canon", "EOS 5D", 3, 111, 3692, true},    {"Canon", "EOS 5D Mark II", 3, 111, 4444, false},
        {"Panasonic", "DMC-G1", 3, 15, 3988, true}, {"Canon", "PowerShot Pro70", 4, 34, 4444, true},
        {"NIKON", "E950", 4, 111, 989, true},       {"Canon", "PowerShot A530", 3, 111, 4444, false},
        {"Nobody", "Camera", 3, 111, 4444, false},
    };
    for (const row& c : cases) {
        c_tolvex_core e;
        fresh(e, c.colors);
        e.lookup_camera_matrix(c.make, c.model);
        SCOPED_TRACE(std::string(c.make) + " " + c.model);
        EXPECT_EQ(e.black_level, c.black);
        EXPECT_EQ(e.white_level, c.white);
        EXPECT_EQ(e.raw_color, c.matrix ? 0 : 1);
        // Without a matrix the identity and the multiplier marker must survive, which rules out a
        // partial update.
        if (!c.matrix) {
            EXPECT_EQ(e.camera_to_rgb[0][0], 1.0f);
            EXPECT_EQ(e.camera_to_rgb[0][1], 0.0f);
            EXPECT_EQ(e.scale_multipliers[0], 7.0f);
        }
    }
}

// camera_to_rgb x diag(multipliers) x camera_xyz x xyz_from_srgb must give back the identity, and each
// camera_to_rgb row must map the camera's white (all ones after normalising) to white.
void expect_inverts(const c_tolvex_core& e, const colour_table_entry& entry) {
    const int n = e.colors;
    // Rebuilds the sRGB-to-camera matrix from the table row, apart from the engine. Coefficients
    // are stored times 10000, three per camera colour, so colour i starts at element i * 3.
    double camera_rgb[4][3] = {};
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                camera_rgb[i][j] += entry.camera_xyz[i * 3 + k] / 10000.0 * xyz_from_srgb[k][j];
    for (int i = 0; i < 3; ++i) {
        double row_sum = 0;
        for (int c = 0; c < n; ++c)
            row_sum += e.camera_to_rgb[i][c];
        // Each multiplier scales its row of camera_rgb to a sum of 1, so white becomes all ones in
        // camera space and a left inverse must send all ones back to white. That holds for four
        // colours as well as three.
        EXPECT_NEAR(row_sum, 1.0, 1e-5) << "row " << i;
        for (int j = 0; j < 3; ++j) {
            double product = 0;
            // The sum runs over three or four camera colours, yet the product is 3 by 3 either
            // way, so one check covers both the plain inverse and the least-squares one.
            for (int c = 0; c < n; ++c)
                product += e.camera_to_rgb[i][c] * e.scale_multipliers[c] * camera_rgb[c][j];
            EXPECT_NEAR(product, i == j ? 1.0 : 0.0, 1e-5) << i << "," << j;
        }
    }
}

TEST(LookupCameraMatrix, DerivesAnInverseAndDaylightMultipliersForThreeAndFourColours) {
    const struct {
        const char* make;
        const char* model;
        int colors;
    } cases[] = {
        {"Canon", "EOS 5D", 3},        {"SONY", "DSLR-A100", 3}, {"Panasonic", "DMC-G1", 3},
        {"Apple", "QuickTake 150", 3}, {"NIKON", "E950", 4},     {"Canon", "PowerShot Pro70", 4},
    };
    for (const auto& c : cases) {
        c_tolvex_core e;
        fresh(e, c.colors);
        e.lookup_camera_matrix(c.make, c.model);
        SCOPED_TRACE(std::string(c.make) + " " + c.model);
        const colour_table_entry* entry = find_colour_entry(std::string(c.make) + " " + c.model);
        ASSERT_NE(entry, nullptr);
        expect_inverts(e, *entry);
        // Only as many multipliers as there are colours may be written: with three, slot 3 keeps
        // its marker and column 3 of the matrix its zero.
        if (c.colors == 4) {
            EXPECT_NE(e.scale_multipliers[3], 7.0f);
        } else {
            EXPECT_EQ(e.scale_multipliers[3], 7.0f);
            EXPECT_EQ(e.camera_to_rgb[0][3], 0.0f);
        }
    }
    // Worked by hand from the table row: the reciprocal row sums of camera_xyz x xyz_from_srgb.
    c_tolvex_core e;
    fresh(e, 3).lookup_camera_matrix("Canon", "EOS 5D");
    // The multiplier 2.2245578 corresponds to a first row sum of about 0.4495, and 0.9286623 to a
    // second one of about 1.0768.
    EXPECT_FLOAT_EQ(e.scale_multipliers[0], 2.2245578f);
    EXPECT_FLOAT_EQ(e.scale_multipliers[1], 0.9286623f);
    EXPECT_FLOAT_EQ(e.scale_multipliers[2], 1.1643637f);
    EXPECT_EQ(e.scale_multipliers[3], 7.0f);
}

TEST(CameraXyzToRgb, SkipsRowsThatSumToZeroAndSingularPivots) {
    c_tolvex_core e;
    fresh(e, 3);
    // Rows 0 and 2 have no sum to divide by and must keep the multiplier 7. Row 1 is usable: half
    // the total of xyz_from_srgb, 3.05921, gives a sum of about 1.5296. The matrix left to invert
    // has rank one, so dividing by a zero pivot would put infinities or NaNs in the result.
    const double camera_xyz[4][3] = {{0, 0, 0}, {0.5, 0.5, 0.5}, {0, 0, 0}, {}};
    e.camera_xyz_to_rgb(camera_xyz);
    EXPECT_EQ(e.raw_color, 0);
    EXPECT_EQ(e.scale_multipliers[0], 7.0f);
    EXPECT_EQ(e.scale_multipliers[2], 7.0f);
    EXPECT_NE(e.scale_multipliers[1], 7.0f);
    for (auto& row : e.camera_to_rgb)
        for (float v : row)
            EXPECT_TRUE(std::isfinite(v));
}

TEST(PseudoInverse, InvertsSquareMatricesAndSolvesLeastSquaresForFourRows) {
    const double diagonal[3][3] = {{2, 0, 0}, {0, 4, 0}, {0, 0, 5}};
    // Holds one row per input row, which makes it the transposed inverse. It starts uninitialised,
    // so the checks after the size 3 call read rows 0 to 2 only.
    double out[4][3];
    c_tolvex_core::pseudo_inverse(diagonal, out, 3);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(out[i][j], i == j ? 1 / diagonal[i][i] : 0, 1e-12);
    // For a tall matrix of full rank, outT x in is the identity.
    const double tall[4][3] = {{1, 2, 0.5}, {-1, 3, 2}, {0.25, -2, 1}, {4, 0, -1}};
    // The diagonal case looks the same transposed, so this asymmetric input is the one that pins
    // down the layout of the result.
    c_tolvex_core::pseudo_inverse(tall, out, 4);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double product = 0;
            for (int k = 0; k < 4; ++k)
                product += out[k][i] * tall[k][j];
            EXPECT_NEAR(product, i == j, 1e-12) << i << "," << j;
        }
}

TEST(SetSimpleMatrix, ReadsColorsValuesPerRow) {
    // The fourth value of a matrix is element [1][0] with three colours but [0][3] with four, so
    // these cases fail if the row length is taken as fixed.
    const struct {
        int index, colors, row, column;
        float expected;
    } cases[] = {
        {0, 3, 1, 0, -0.5263f}, {0, 3, 1, 2, 0.017f},  {0, 3, 2, 2, 0.9113f},   {1, 4, 0, 3, -0.25f},
        {1, 4, 2, 3, 2.25f},    {2, 3, 2, 0, -1.017f}, {3, 4, 1, 0, 1.405365f}, {3, 4, 2, 3, -1.818705f},
    };
    for (const auto& c : cases) {
        c_tolvex_core e;
        fresh(e, c.colors).set_simple_matrix(c.index);
        EXPECT_EQ(e.raw_color, 0);
        EXPECT_EQ(e.camera_to_rgb[c.row][c.column], c.expected) << c.index << " " << c.row << "," << c.column;
    }
}

TEST(SetRommMatrix, MultipliesInSinglePrecision) {
    // A permutation picks columns of the ROMM-to-sRGB matrix, so every element shows where it went.
    const float swap_first_two[3][3] = {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}};
    c_tolvex_core e;
    // The argument is the right-hand factor, so its swap exchanges columns 0 and 1 of the constant
    // matrix and leaves column 2 in place. As the left-hand factor it would swap rows instead.
    e.set_romm_matrix(swap_first_two);
    EXPECT_EQ(e.camera_matrix[0][0], -0.727420f);
    EXPECT_EQ(e.camera_matrix[0][1], 2.034193f);
    EXPECT_EQ(e.camera_matrix[1][2], -0.002922f);
    EXPECT_EQ(e.camera_matrix[2][0], -0.153273f);
    const float scaled[3][3] = {{0.3f, 0, 0}, {0, 0.3f, 0}, {0.1f, 0.2f, 0.7f}};
    // Reusing the engine shows that the product replaces the old one: [0][0] must be summed from
    // zero again, not from -0.727420.
    e.set_romm_matrix(scaled);
    // The comparison is exact, so summing in double and rounding once at the end could miss by the
    // last digit. The middle term drops out because scaled[1][0] is 0.
    EXPECT_EQ(e.camera_matrix[0][0], 2.034193f * 0.3f + -0.306766f * 0.1f);
    EXPECT_EQ(e.camera_matrix[1][2], -0.002922f * 0.7f);
}

} // namespace
} // namespace tolvex
