// Ordinary use leaves the home folder alone: every command runs with no home folder at all and writes
// nothing into one it is given; only register needs somewhere to write.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/cli/command_runner.h"
#include "tests/support/scene_files.h"

namespace tolvex {
namespace {

class Home : public test::command_test {
  protected:
    // Runs tolvex with HOME set to home (unset for nullopt) and no other way of naming a registry file.
    test::run_result run_with_home(const std::vector<std::string>& arguments, const std::optional<std::string>& home) {
        return test::run_tolvex(arguments, registry_.folder(), "/dev/null",
                                {{"HOME", home}, {"TOLVEX_REGISTRY", std::nullopt}, {"XDG_CONFIG_HOME", std::nullopt}});
    }

    const std::vector<std::vector<std::string>> ordinary_commands = {
        {"preview", "scene.dng", "-o", "preview.png"},
        {"thumbnail", "scene.dng", "-o", "thumbnail.png"},
        {"thumbnail", "scene.dng", "--raw", "-o", "thumbnail.jpg"},
        {"info", "scene.dng"},
        {"dump", "scene.dng", "--stage", "raw", "-o", "raw.pgm"},
        {"settings", "scene.dng"},
        {"ifds", "scene.dng"},
    };
};

std::vector<uint8_t> scene_file() {
    test::scene_dng_options o;
    o.width = 128;
    o.height = 96;
    o.thumbnail_width = 96;
    return test::scene_dng(o);
}

TEST_F(Home, EveryCommandRunsWithoutAHomeFolder) {
    write("scene.dng", scene_file());
    const std::string missing = path("missing-home");
    for (const auto& arguments : ordinary_commands) {
        for (const std::optional<std::string>& home :
             {std::optional<std::string>(missing), std::optional<std::string>()}) {
            auto r = run_with_home(arguments, home);
            EXPECT_EQ(r.status, 0) << arguments[0] << " with HOME " << home.value_or("unset") << ": " << r.err;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(missing));
    // Registering needs a place for the registry file; without one it says so.
    for (const std::optional<std::string>& home :
         {std::optional<std::string>("/dev/null/home"), std::optional<std::string>()}) {
        auto r = run_with_home({"register"}, home);
        EXPECT_EQ(r.status, 9) << home.value_or("unset");
        EXPECT_NE(r.err.find("cannot register"), std::string::npos) << r.err;
    }
}

TEST_F(Home, NothingIsWrittenIntoTheHomeFolder) {
    write("scene.dng", scene_file());
    const std::string home = path("home");
    std::filesystem::create_directory(home);
    ::chmod(home.c_str(), 0555);
    for (const auto& arguments : ordinary_commands) {
        auto r = run_with_home(arguments, home);
        EXPECT_EQ(r.status, 0) << arguments[0] << ": " << r.err;
    }
    EXPECT_TRUE(std::filesystem::is_empty(home));
    // Only when asked: register writes the registry file under the home folder's configuration.
    ::chmod(home.c_str(), 0755);
    auto r = run_with_home({"register"}, home);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::filesystem::exists(home + "/.config/tolvex3/registry"));
}

} // namespace
} // namespace tolvex
