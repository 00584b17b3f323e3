// The session's thread pool: every part runs once whatever the thread count, failures come back to the caller
// after all parts ended, a run from inside a part does not wait for busy threads, and row bands never depend on
// how many threads there are.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "engine/core/thread_pool.h"

namespace tolvex {
namespace {

TEST(ThreadPool, RunsEveryPartOnceForAnyThreadCount) {
    for (unsigned threads : {1u, 2u, 5u, 16u})
        for (size_t parts : {size_t{0}, size_t{1}, size_t{3}, size_t{1000}}) {
            thread_pool pool(threads);
            std::vector<std::atomic<int>> runs(parts);
            // Twice on the same pool: its threads wait for the next job between the two.
            for (int round = 0; round < 2; ++round)
                pool.run(parts, [&](size_t i) { runs[i].fetch_add(1); });
            for (size_t i = 0; i < parts; ++i)
                ASSERT_EQ(runs[i].load(), 2) << threads << " threads, part " << i << " of " << parts;
        }
}

TEST(ThreadPool, ThrowsThePartsFailureOnceAllPartsEnded) {
    thread_pool pool(4);
    std::atomic<int> ended{0};
    EXPECT_THROW(pool.run(64,
                          [&](size_t i) {
                              ended.fetch_add(1);
                              if (i % 16 == 5)
                                  throw std::runtime_error("part failed");
                          }),
                 std::runtime_error);
    EXPECT_EQ(ended.load(), 64);
    // The pool goes on working after a failure.
    std::atomic<int> later{0};
    pool.run(8, [&](size_t) { later.fetch_add(1); });
    EXPECT_EQ(later.load(), 8);
}

TEST(ThreadPool, ARunInsideAPartRunsItsPartsInTurn) {
    thread_pool pool(3);
    std::atomic<int> inner{0};
    pool.run(6, [&](size_t) { pool.run(10, [&](size_t) { inner.fetch_add(1); }); });
    EXPECT_EQ(inner.load(), 60);
}

TEST(RowBands, CoverEveryRowOnceInBandsThatOnlyTheRowsDecide) {
    for (int64_t rows : {int64_t{1}, int64_t{7}, int64_t{64}, int64_t{1000}, int64_t{4001}}) {
        std::vector<std::pair<int64_t, int64_t>> serial;
        for_row_bands(nullptr, rows, 16, [&](int64_t first, int64_t last) { serial.emplace_back(first, last); });
        int64_t covered = 0;
        for (auto [first, last] : serial) {
            EXPECT_EQ(first, covered);
            EXPECT_TRUE(last - first >= std::min<int64_t>(16, rows) || last == rows);
            covered = last;
        }
        EXPECT_EQ(covered, rows);
        for (unsigned threads : {2u, 9u}) {
            thread_pool pool(threads);
            std::vector<std::atomic<int64_t>> last_of(static_cast<size_t>(rows));
            for_row_bands(&pool, rows, 16, [&](int64_t first, int64_t last) { last_of[size_t(first)] = last; });
            for (auto [first, last] : serial)
                EXPECT_EQ(last_of[size_t(first)].load(), last) << rows << " rows on " << threads << " threads";
        }
    }
    int calls = 0;
    for_row_bands(nullptr, 0, 16, [&](int64_t, int64_t) { ++calls; });
    EXPECT_EQ(calls, 0);
}

} // namespace
} // namespace tolvex
