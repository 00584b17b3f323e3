// The two-row form of the ORF prediction: the portable form against the form this processor runs, on rows
// of noise, of steep edges and of residuals that wrap past 16 bits.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/decode/olympus_prediction.h"

namespace tolvex {
namespace {

struct row_pair_result {
    std::vector<uint16_t> rows[2];
    int w[4];
    uint16_t highest;
    int column;
    bool operator==(const row_pair_result&) const = default;
};

template <class Routine> row_pair_result run(Routine routine, const std::vector<int> (&residuals)[2],
                                             const std::vector<uint16_t> (&up)[2], const int (&w)[4], int width) {
    row_pair_result r;
    r.rows[0].assign(width, 0);
    r.rows[1].assign(width, 0);
    std::copy(w, w + 4, r.w);
    r.highest = 0;
    const int* residual_rows[2] = {residuals[0].data(), residuals[1].data()};
    uint16_t* out[2] = {r.rows[0].data(), r.rows[1].data()};
    const uint16_t* up_rows[2] = {up[0].data(), up[1].data()};
    r.column = routine(residual_rows, width, out, up_rows, r.w, r.highest);
    return r;
}

TEST(OlympusPrediction, PortableRowPairAgreesWithThisProcessorsForm) {
    std::mt19937 random(3);
    struct shape {
        int width, sample_range, residual_range;
    };
    // Noise within the small-step limit, full-range samples with steep steps, residuals that wrap.
    for (const shape s : {shape{9, 48, 16}, shape{64, 65535, 200}, shape{33, 65535, 1 << 20}, shape{2, 100, 5}}) {
        std::uniform_int_distribution<int> sample(0, s.sample_range), residual(-s.residual_range, s.residual_range);
        for (int trial = 0; trial < 200; ++trial) {
            std::vector<int> residuals[2];
            std::vector<uint16_t> up[2];
            for (int r = 0; r < 2; ++r) {
                for (int c = 0; c < s.width; ++c) {
                    residuals[r].push_back(residual(random));
                    up[r].push_back(static_cast<uint16_t>(sample(random)));
                }
            }
            const int w[4] = {sample(random), sample(random), sample(random), sample(random)};
            const row_pair_result portable = run(portable_olympus_row_pair, residuals, up, w, s.width);
            ASSERT_EQ(portable, run(olympus_row_pair, residuals, up, w, s.width)) << s.width << " " << trial;
            ASSERT_EQ(portable.column, s.width < 3 ? 2 : 2 + (s.width - 2) / 2 * 2);
        }
    }
}

} // namespace
} // namespace tolvex
