// The thumbnailer's input: plain paths as they stand, file: URIs back to the paths they encode, and every
// input that names no local file refused.
#include "desktop/thumbnailer/file_uri.h"

#include <gtest/gtest.h>

namespace tolvex::desktop {
namespace {

TEST(LocalPathOf, DecodesFileUrisAndKeepsPaths) {
    const struct {
        std::string_view input;
        std::optional<std::string> path;
    } cases[] = {
        {"/photos/IMG_0001.CR2", "/photos/IMG_0001.CR2"},
        {"relative/a b.nef", "relative/a b.nef"},
        {"./file:x.dng", "./file:x.dng"},
        {"c:raw.dng", "c:raw.dng"},
        {"file:///photos/IMG_0001.CR2", "/photos/IMG_0001.CR2"},
        {"FILE:///photos/a.dng", "/photos/a.dng"},
        {"file://localhost/photos/a.dng", "/photos/a.dng"},
        {"file://LocalHost/photos/a.dng", "/photos/a.dng"},
        {"file:/photos/a.dng", "/photos/a.dng"},
        // Percent escapes in either case, bytes of UTF-8 names, and escaped URI characters.
        {"file:///photos/a%20b%2Ec%2ed.dng", "/photos/a b.c.d.dng"},
        {"file:///f%C3%A9vrier/%E2%82%AC.nef", "/f\xC3\xA9vrier/\xE2\x82\xAC.nef"},
        {"file:///a%23b%3Fc%25.dng", "/a#b?c%.dng"},
        {"file:///a?b.dng", "/a?b.dng"},
        // What names no local file.
        {"file://camera.example/photos/a.dng", std::nullopt},
        {"file://localhostx/a.dng", std::nullopt},
        {"file://localhost", std::nullopt},
        {"file:relative.dng", std::nullopt},
        {"file:", std::nullopt},
        {"smb://server/share/a.dng", std::nullopt},
        {"sftp+ssh://host/a.dng", std::nullopt},
        {"file:///a%2.dng", std::nullopt},
        {"file:///a%zz.dng", std::nullopt},
        {"file:///a%", std::nullopt},
        {"file:///a%00b.dng", std::nullopt},
        {std::string_view("a\0b.dng", 7), std::nullopt},
        {"file:///a.dng#fragment", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(local_path_of(c.input), c.path) << c.input;
}

} // namespace
} // namespace tolvex::desktop
