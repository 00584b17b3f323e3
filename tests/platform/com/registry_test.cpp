// The registry file: its text form survives damage and odd values, keys behave as a case-blind tree, the file
// is found where hosts expect it, and concurrent updates lose nothing.
#include "platform/com/registry.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/com_host.h"

namespace tolvex::com {
namespace {

// Checks the registry on two levels: the key tree in memory with its text form, and the file
// behind the read, write and remove functions. The tree tests work on registry objects alone and
// touch no file. The RegistryFile tests first declare a temporary registry and some then change
// environment variables, which are process-wide, to steer where the file is looked for. Updates
// are confirmed by reading the file again, as a registry or as raw text.
std::string file_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(Registry, RoundTripsValuesWithEveryAwkwardCharacter) {
    registry r;
    // The value holds characters that the text form itself uses, such as quotes, backslashes and a
    // line break; written unescaped, they would end the value early or split its line.
    ASSERT_TRUE(r.set_value("CLSID\\{X}\\InprocServer32", "", "/path with \"quotes\"\\and\nnewline\t\x01"));
    ASSERT_TRUE(r.set_value("CLSID\\{X}\\InprocServer32", "ThreadingModel", "apartment"));
    // A key without values has to survive the round trip too.
    ASSERT_TRUE(r.create_key("CLSID\\{X}\\Programmable"));
    registry back = registry::parse(r.serialize());
    EXPECT_EQ(back.value("clsid\\{x}\\inprocserver32"), "/path with \"quotes\"\\and\nnewline\t\x01");
    EXPECT_EQ(back.value("CLSID\\{X}\\InprocServer32", "threadingmodel"), "apartment");
    EXPECT_TRUE(back.has_key("CLSID\\{X}\\Programmable"));
    // Equal text after a parse means that rewriting the file again and again does not change it.
    EXPECT_EQ(back.serialize(), r.serialize());
}

TEST(Registry, SkipsDamagedLinesAndKeepsTheRest) {
    registry r = registry::parse("# comment\n"
                                 "orphan=\"before any key\"\n"
                                 "[Good]\n"
                                 "@=\"default\"\n"
                                 "broken=\"unterminated\n"
                                 "bad=\"escape \\q\"\n"
                                 "noequals\n"
                                 "[Bad\\\\Key]\n"
                                 "lost=\"belongs to no valid key\"\n"
                                 "[Also\\Good]\r\n"
                                 "  name = \"spaced\"  \r\n");
    // Both bad value lines are dropped singly, while the default value of the same key stays.
    EXPECT_EQ(r.value("Good"), "default");
    EXPECT_EQ(r.value("Good", "broken"), std::nullopt);
    EXPECT_EQ(r.value("Good", "bad"), std::nullopt);
    EXPECT_EQ(r.value("Also\\Good", "name"), "spaced");
    // The header with the doubled backslash names no valid key, and the value under it must not
    // slip into Good, the key before it. The parent "Also" is not listed, since only the full path
    // was written.
    EXPECT_EQ(r.key_paths(), (std::vector<std::string>{"Also\\Good", "Good"}));
}

TEST(Registry, RefusesPathsAndNamesTheFileCannotHold) {
    registry r;
    // Empty path segments are refused, as are a bracket, which would close the header line early,
    // and a line break, which would split it.
    for (const char* key : {"", "\\Leading", "Trailing\\", "Double\\\\Slash", "Bracket]", "New\nline"})
        EXPECT_FALSE(r.create_key(key)) << key;
    EXPECT_FALSE(r.set_value("Key", "@", "reserved for the default value"));
    EXPECT_FALSE(r.set_value("Key", "a=b", "x"));
    // A refused value must not leave its key behind, so "Key" does not exist either.
    EXPECT_TRUE(r.empty());
}

TEST(Registry, DeletesWholeSubtreesOnly) {
    registry r;
    r.set_value("CLSID\\{A}", "", "a");
    r.set_value("CLSID\\{A}\\InprocServer32", "", "lib");
    r.set_value("CLSID\\{A}x", "", "a sibling that shares the prefix");
    r.set_value("CLSID\\{B}", "", "b");
    // CLSID was never set by itself; a key counts as present once something lies below it.
    EXPECT_TRUE(r.has_key("CLSID"));
    // Matching goes by whole path segments and ignores case. Comparing bare prefixes would also
    // take the sibling "{A}x".
    r.delete_tree("clsid\\{a}");
    EXPECT_FALSE(r.has_key("CLSID\\{A}"));
    EXPECT_FALSE(r.has_key("CLSID\\{A}\\InprocServer32"));
    EXPECT_EQ(r.value("CLSID\\{A}x"), "a sibling that shares the prefix");
    EXPECT_EQ(r.value("CLSID\\{B}"), "b");
}

TEST(RegistryFile, IsFoundThroughTheEnvironment) {
    test::temporary_registry scope;
    EXPECT_EQ(registry_file_path(), scope.path());
    ::unsetenv("TOLVEX_REGISTRY");
    const char* old_config = std::getenv("XDG_CONFIG_HOME");
    // Copied into a string because a later setenv may invalidate the pointer that getenv returned.
    std::string saved_config = old_config ? old_config : "";
    ::setenv("XDG_CONFIG_HOME", "/config", 1);
    EXPECT_EQ(registry_file_path(), "/config/tolvex3/registry");
    ::setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    ::setenv("HOME", std::getenv("HOME") ? std::getenv("HOME") : "/home/someone", 1);
    // A relative XDG_CONFIG_HOME is passed over, and the path falls back to .config under HOME.
    EXPECT_EQ(registry_file_path(), std::string(std::getenv("HOME")) + "/.config/tolvex3/registry");
    if (old_config)
        ::setenv("XDG_CONFIG_HOME", saved_config.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

TEST(RegistryFile, UpdatesCreateTheFolderAndReplaceTheFileWhole) {
    test::temporary_registry scope;
    std::string nested = scope.folder() + "/a/b/registry";
    ::setenv("TOLVEX_REGISTRY", nested.c_str(), 1);
    registry empty;
    // A file that does not exist yet reads as an empty registry, not as an error.
    ASSERT_EQ(read_registry(empty), S_OK);
    EXPECT_TRUE(empty.empty());
    // An entry with std::nullopt for its value name creates only the key.
    ASSERT_EQ(write_registry_entries({{"Key", "", "value"}, {"Key\\Sub", std::nullopt, ""}}), S_OK);
    EXPECT_NE(file_text(nested).find("[Key]\n@=\"value\""), std::string::npos);
    // A malformed entry writes none of the others.
    EXPECT_EQ(write_registry_entries({{"Other", "", "x"}, {"Bad\\\\Key", "", "y"}}), E_INVALIDARG);
    registry r;
    ASSERT_EQ(read_registry(r), S_OK);
    EXPECT_FALSE(r.has_key("Other"));
    EXPECT_TRUE(r.has_key("Key\\Sub"));
    // Removing "Key" takes "Key\Sub" with it, which is why the registry ends up empty.
    ASSERT_EQ(remove_registry_trees({"Key"}), S_OK);
    ASSERT_EQ(read_registry(r), S_OK);
    EXPECT_TRUE(r.empty());
}

TEST(RegistryFile, ConcurrentUpdatesAreSerialised) {
    test::temporary_registry scope;
    std::vector<std::thread> writers;
    for (int t = 0; t < 6; ++t)
        writers.emplace_back([t] {
            // Each thread writes keys of its own, W0\0 to W5\14, so no write may replace another.
            // If two updates started from the same file contents, the later would drop the earlier
            // one's key and the total would fall below 6 x 15 = 90.
            for (int i = 0; i < 15; ++i) {
                std::string key = "W";
                key += std::to_string(t);
                key += '\\';
                key += std::to_string(i);
                EXPECT_EQ(write_registry_entries({{key, "", "v"}}), S_OK);
            }
        });
    for (auto& w : writers)
        w.join();
    registry r;
    ASSERT_EQ(read_registry(r), S_OK);
    EXPECT_EQ(r.key_paths().size(), 90u);
}

TEST(RegistryFile, UnreadableOrUnwritableLocationsFailWithRegistryCodes) {
    test::temporary_registry scope;
    ::setenv("TOLVEX_REGISTRY", scope.folder().c_str(), 1);
    registry r;
    // The path names a folder, which exists but cannot be read as a file; unlike a missing file,
    // that is an error.
    EXPECT_EQ(read_registry(r), REGDB_E_READREGDB);
    EXPECT_EQ(write_registry_entries({{"Key", "", "v"}}), REGDB_E_WRITEREGDB);
}

} // namespace
} // namespace tolvex::com
