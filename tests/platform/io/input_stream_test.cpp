// The input stream must answer exactly as the C runtime's buffered reads do for the engine:
// these cases are the ones parsers rely on (short reads, end flag, seeks past the end).
#include "platform/io/input_stream.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/io/utf16_path.h"
#include "tests/support/byte_writer.h"

namespace tolvex::io {
namespace {

// Checks byte streams made from memory and from files, then the conversion of UTF-16 paths to
// UTF-8. The stream cases follow three things together: the bytes delivered, the position from
// tell, and the end flag. A read that runs short sets the flag and a successful seek clears it.
// The items here are two bytes wide, so five bytes give two whole items and half of a third, which
// the count leaves out.
TEST(InputStream, ShortReadsCopyWhatIsThereAndSetTheEndFlag) {
    auto s = input_stream::from_bytes({1, 2, 3, 4, 5});
    uint16_t items[3] = {0xAAAA, 0xAAAA, 0xAAAA};
    EXPECT_EQ(s->read(items, 2, 3), 2u);
    EXPECT_TRUE(s->at_end());
    // The odd fifth byte lands in the third item, as fread leaves it.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(items)[4], 5);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(items)[5], 0xAA);
    EXPECT_EQ(s->tell(), 5);
}

TEST(InputStream, GetByteGivesMinusOneAtTheEndAndSeekClearsTheFlag) {
    auto s = input_stream::from_bytes({7});
    EXPECT_EQ(s->get_byte(), 7);
    // Reading the last byte does not set the flag; only the next read, which finds nothing, does.
    EXPECT_FALSE(s->at_end());
    EXPECT_EQ(s->get_byte(), -1);
    EXPECT_TRUE(s->at_end());
    EXPECT_EQ(s->seek(0, seek_origin::start), 0);
    EXPECT_FALSE(s->at_end());
    EXPECT_EQ(s->get_byte(), 7);
}

TEST(InputStream, SeeksPastTheEndSucceedAndNegativeTargetsFail) {
    auto s = input_stream::from_bytes({1, 2, 3});
    EXPECT_EQ(s->seek(100, seek_origin::start), 0);
    EXPECT_EQ(s->tell(), 100);
    EXPECT_EQ(s->get_byte(), -1);
    // One before the end is position 2, even though the position was past the end. The byte read
    // there is 3 and the position becomes 3.
    EXPECT_EQ(s->seek(-1, seek_origin::end), 0);
    EXPECT_EQ(s->get_byte(), 3);
    // 3 - 10 is negative, so the seek fails and the position stays at 3.
    EXPECT_EQ(s->seek(-10, seek_origin::current), -1);
    EXPECT_EQ(s->tell(), 3);
    // 3 + INT64_MAX does not fit in 64 bits and must fail instead of wrapping round.
    EXPECT_EQ(s->seek(INT64_MAX, seek_origin::current), -1);
}

TEST(InputStream, OpensRegularFilesOnlyAndMapsTheirContent) {
    std::string dir = ::testing::TempDir();
    std::string path = dir + "/tolvex_stream_test.bin";
    test::write_file(path, {9, 8, 7});
    auto s = input_stream::open_file(path);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->size(), 3u);
    EXPECT_EQ(s->get_byte(), 9);
    std::remove(path.c_str());

    EXPECT_FALSE(input_stream::open_file(path));
    EXPECT_FALSE(input_stream::open_file(dir));

    std::string empty = dir + "/tolvex_stream_empty.bin";
    test::write_file(empty, {});
    // An empty file still opens; its first read simply meets the end.
    auto e = input_stream::open_file(empty);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->get_byte(), -1);
    std::remove(empty.c_str());
}

TEST(InputStream, TellsWhyAFileCannotBeOpened) {
    const std::string dir = ::testing::TempDir();
    const std::string locked = dir + "/tolvex_stream_locked.bin";
    test::write_file(locked, {1});
    ::chmod(locked.c_str(), 0);
    struct reason_case {
        std::string path;
        open_failure expected;
    };
    std::vector<reason_case> cases = {
        {dir + "/tolvex_no_such_file.bin", open_failure::no_such_file},
        {dir + "/tolvex_no_such_dir/file.bin", open_failure::no_such_file},
        {dir, open_failure::is_directory},
        {"/dev/null", open_failure::not_regular_file},
    };
    // Whoever may read any file is never denied.
    if (::geteuid() != 0)
        cases.push_back({locked, open_failure::permission_denied});
    for (const auto& c : cases) {
        open_failure why = open_failure::none;
        EXPECT_FALSE(input_stream::open_file(c.path, &why)) << c.path;
        EXPECT_EQ(why, c.expected) << c.path;
    }
    std::remove(locked.c_str());
}

// Every read counts what it took and what it asked for past the end: the measure of a cut file.
TEST(InputStream, CountsBytesDeliveredAndMissing) {
    auto s = input_stream::from_bytes(std::vector<uint8_t>(10, 1));
    uint8_t buffer[16];
    s->read(buffer, 4, 2);
    EXPECT_EQ(s->counts().delivered, 8u);
    EXPECT_EQ(s->counts().missing, 0u);
    s->read(buffer, 1, 5);
    EXPECT_EQ(s->get_byte(), -1);
    EXPECT_EQ(s->counts().delivered, 10u);
    EXPECT_EQ(s->counts().missing, 4u);
    // A block the file holds part of is read ahead, not missing; one it holds nothing of is.
    s->seek(6, seek_origin::start);
    s->read_ahead(buffer, 16);
    EXPECT_EQ(s->counts().missing, 4u);
    s->read_ahead(buffer, 16);
    EXPECT_EQ(s->counts().missing, 20u);
    s->reset_counts();
    s->count_direct(3, 2);
    s->mark_at_end();
    EXPECT_EQ(s->counts().delivered, 3u);
    EXPECT_EQ(s->counts().missing, 3u);
}

TEST(Utf16Path, ConvertsEveryPlaneAndRefusesMalformedText) {
    // The four characters take 1, 2, 3 and 4 bytes in UTF-8. The last is a surrogate pair in
    // UTF-16, so five units become ten bytes.
    const char16_t mixed[] = u"a\u00e9\u20ac\U0001F600";
    auto text = utf16_to_utf8(mixed, std::char_traits<char16_t>::length(mixed));
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");

    const char16_t lone_high[] = {u'a', 0xD800, u'b'};
    const char16_t lone_low[] = {0xDC00};
    // The length is passed explicitly, so the zero in the middle is seen. It is refused because a
    // C string path would end there.
    const char16_t with_nul[] = {u'a', 0, u'b'};
    EXPECT_FALSE(utf16_to_utf8(lone_high, 3));
    EXPECT_FALSE(utf16_to_utf8(lone_low, 1));
    EXPECT_FALSE(utf16_to_utf8(with_nul, 3));
}

} // namespace
} // namespace tolvex::io
