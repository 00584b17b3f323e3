// The Sony key stream: its values from a key, its big-endian view of the data, and how it runs on
// across calls until the next start.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/engine.h"

namespace tolvex {
namespace {

// The stream XORed over zero bytes, read back as the big-endian numbers the stream is defined on.
std::vector<uint32_t> stream_words(c_tolvex_core& engine, int count, int start, uint32_t key) {
    std::vector<uint32_t> words(count);
    engine.apply_sony_keystream(words.data(), count, start, key);
    std::vector<uint32_t> values;
    for (uint32_t w : words) {
        uint8_t b[4];
        std::memcpy(b, &w, 4);
        values.push_back(uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3]);
    }
    return values;
}

// Reference values computed independently from the stream's recurrence with multiplier 48828125;
// the multiplier 96081980 would give 0x15E1A63C first for key 0.
TEST(SonyKeystream, ProducesTheStreamOfTheKey) {
    struct {
        uint32_t key;
        std::vector<uint32_t> first;
    } cases[] = {
        {0, {0x729318FF, 0x5E5A83AE, 0x99E2FCD0, 0x8C6DAD1F}},
        {0x12345678, {0x14C5E9BB, 0xA232DC7D, 0x9139894E}},
    };
    for (auto& c : cases) {
        c_tolvex_core engine;
        EXPECT_EQ(stream_words(engine, static_cast<int>(c.first.size()), 1, c.key), c.first) << c.key;
    }

    // Past the 128-word pad the recurrence feeds on its own output.
    c_tolvex_core engine;
    auto words = stream_words(engine, 200, 1, 0x12345678);
    EXPECT_EQ(words[127], 0x9513E9E4u);
    EXPECT_EQ(words[128], 0xF3E32A58u);
    EXPECT_EQ(words[199], 0xB30D65CBu);
}

TEST(SonyKeystream, RunsOnAcrossCallsUntilTheNextStart) {
    c_tolvex_core whole;
    auto expected = stream_words(whole, 200, 1, 77);

    c_tolvex_core pieces;
    stream_words(pieces, 0, 1, 77); // a count of 0 only starts the stream
    auto got = stream_words(pieces, 130, 0, 0);
    auto rest = stream_words(pieces, 70, 0, 0);
    got.insert(got.end(), rest.begin(), rest.end());
    EXPECT_EQ(got, expected);

    auto restarted = stream_words(pieces, 4, 1, 77);
    EXPECT_EQ(restarted, std::vector<uint32_t>(expected.begin(), expected.begin() + 4));
}

TEST(SonyKeystream, DecryptsWhatItEncrypted) {
    const char text[] = "sixteen bytes ok";
    uint32_t words[4];
    std::memcpy(words, text, 16);
    c_tolvex_core engine;
    engine.apply_sony_keystream(words, 4, 1, 0xCAFEF00D);
    EXPECT_NE(std::memcmp(words, text, 16), 0);
    engine.apply_sony_keystream(words, 4, 1, 0xCAFEF00D);
    EXPECT_EQ(std::memcmp(words, text, 16), 0);
}

} // namespace
} // namespace tolvex
