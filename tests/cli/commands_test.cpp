// The conventions every subcommand shares (--help, --version, malformed command lines) and the commands
// that talk to the registry and the metadata interface.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/cli/command_runner.h"
#include "tests/support/camera_files.h"

namespace tolvex {
namespace {

class Commands : public test::command_test {};

TEST_F(Commands, EverySubcommandAnswersHelp) {
    // No input file is passed, so help has to be answered before missing arguments are checked: a
    // bare "info" exits with 2 in the next test.
    for (const char* name : {"preview", "thumbnail", "info", "dump", "settings", "ifds", "register", "unregister"}) {
        for (const char* flag : {"--help", "-h"}) {
            auto r = run({name, flag});
            EXPECT_EQ(r.status, 0) << name;
            // Searching backwards from position 0 can match only at the very start, so a result of
            // 0 means the output begins with this text.
            EXPECT_EQ(r.out.rfind(std::string("Usage: tolvex ") + name, 0), 0u) << r.out;
            EXPECT_EQ(r.err, "");
        }
    }
    auto overview = run({"--help"});
    EXPECT_EQ(overview.status, 0);
    EXPECT_NE(overview.out.find("Exit status:"), std::string::npos);
    auto version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("tolvex ", 0), 0u);
}

TEST_F(Commands, MalformedCommandLinesExitWithTwo) {
    // In order: no command, an unknown one, no input, two files with --engine, a misspelt option,
    // a value given to a switch, an option without its value, and an argument register does not
    // take. None of the files exist, so status 2 rather than 3 shows that the command line is
    // refused before an input is opened.
    const std::vector<std::string> cases[] = {
        {},
        {"render", "x.dng"},
        {"info"},
        {"info", "--engine", "a.dng", "b.dng"},
        {"info", "a.dng", "--jsn"},
        {"info", "a.dng", "--json=yes"},
        {"thumbnail", "a.dng", "-o"},
        {"register", "extra"},
    };
    for (const auto& arguments : cases) {
        auto r = run(arguments);
        // The first case is empty and has no arguments[0] to print.
        EXPECT_EQ(r.status, 2) << (arguments.empty() ? "" : arguments[0]);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err, "");
    }
}

TEST_F(Commands, RegisterAndUnregisterShowTheEntries) {
    auto registered = run({"register"});
    ASSERT_EQ(registered.status, 0) << registered.err;
    EXPECT_EQ(registered.out.rfind("# registered in " + registry_.path() + "\n", 0), 0u) << registered.out;
    // The closing quote after each library name pins the end of the value, while the folder before
    // it may vary with the build.
    for (const char* key : {"[CLSID\\{230036C9-246F-444B-BDEB-83D90E01496A}\\InprocServer32]", "[ZymTolvex3.Tolvex3]",
                            "[CLSID\\{A474B1B4-67C3-4AE0-93F3-6F1DB4907AAD}\\InprocServer32]",
                            "ThreadingModel=\"apartment\"", "libtolvex3.so.1\"", "libtolvex3frame.so.1\""})
        EXPECT_NE(registered.out.find(key), std::string::npos) << key;
    EXPECT_NE(test::read_whole_file(registry_.path()).find("ZymTolvex3.Tolvex3"), std::string::npos);

    auto removed = run({"unregister"});
    ASSERT_EQ(removed.status, 0) << removed.err;
    // The first line is a heading, so both outputs are compared from their first line break on:
    // unregister must list exactly the entries register listed.
    EXPECT_EQ(removed.out.substr(removed.out.find('\n')), registered.out.substr(registered.out.find('\n')));
    // A missing file reads as an empty string, so this holds whether the registry file is emptied
    // or deleted.
    EXPECT_EQ(test::read_whole_file(registry_.path()).find("ZymTolvex3"), std::string::npos);
}

TEST_F(Commands, IfdsListsTheDirectoriesOfTheMetadataInterface) {
    write("camera.dng", test::dng_file());
    auto r = run({"ifds", "camera.dng", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto list = nlohmann::json::parse(r.out);
    ASSERT_EQ(list.size(), 2u);
    // Comparing the whole object also catches a key added or dropped.
    EXPECT_EQ(list[0], nlohmann::json({{"index", 0}, {"tag", 0}, {"base", 0}, {"offset", 8}}));
    EXPECT_EQ(list[1]["tag"], 330);
    auto text = run({"ifds", "camera.dng"});
    EXPECT_EQ(text.out.substr(0, text.out.find('\n')), "index    tag       base     offset");
    // The line breaks on both sides make this a complete row, with each number right-aligned under
    // its heading in columns of 5, 7, 11 and 11 characters.
    EXPECT_NE(text.out.find("\n    0      0          0          8\n"), std::string::npos) << text.out;

    write("notes.txt", std::vector<uint8_t>(100, 'x'));
    auto refused = run({"ifds", "notes.txt"});
    EXPECT_EQ(refused.status, 4);
    EXPECT_EQ(refused.err, "tolvex ifds: notes.txt: Unsupported file format (0x80040304)\n");
}

} // namespace
} // namespace tolvex
