// The files that make the desktop faces known: the thumbnailer entry and the loader's file types against
// the system's MIME database and identification's file names, the manual pages against the programs' own
// help (every command and option named, rendered without warnings), and the bash completion.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "desktop/mime_types.h"
#include "engine/parse/file_extensions.h"
#include "tests/support/child_process.h"
#include "tests/support/scratch_folder.h"

namespace tolvex::desktop {
namespace {

const std::string build_folder = TOLVEX_BUILD_DIR "/desktop";
const std::string tolvex_program = TOLVEX_BUILD_DIR "/cli/tolvex";
const std::string thumbnailer_program = TOLVEX_BUILD_DIR "/desktop/tolvex-thumbnailer";
const char* const shared_mime_info = "/usr/share/mime/packages/freedesktop.org.xml";

std::string file_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string help_of(const std::string& program, const std::vector<std::string>& arguments) {
    test::run_result r = test::run_program(program, arguments, "/");
    EXPECT_EQ(r.status, 0) << program;
    return r.out;
}

// The long options a help text lists, as "--name".
std::set<std::string> options_in(const std::string& help) {
    std::set<std::string> options;
    const std::regex line("(^|\\n) +(-[a-zA-Z], )?(--[a-z-]+)");
    for (auto it = std::sregex_iterator(help.begin(), help.end(), line); it != std::sregex_iterator(); ++it)
        options.insert((*it)[3]);
    return options;
}

// The commands 'tolvex --help' lists.
std::vector<std::string> tolvex_commands() {
    const std::string help = help_of(tolvex_program, {"--help"});
    const std::string list = help.substr(help.find("Commands:\n"), help.find("\n\n", help.find("Commands:\n")));
    std::vector<std::string> commands;
    const std::regex line("\\n  ([a-z]+) ");
    for (auto it = std::sregex_iterator(list.begin(), list.end(), line); it != std::sregex_iterator(); ++it)
        commands.push_back((*it)[1]);
    return commands;
}

// How roff source writes text with hyphens: "\-".
std::string in_roff(std::string text) {
    for (size_t at = 0; (at = text.find('-', at)) != std::string::npos; at += 2)
        text.insert(at, "\\");
    return text;
}

TEST(ThumbnailerEntry, CallsTheThumbnailerForEveryFileType) {
    const std::string entry = file_text(build_folder + "/tolvex.thumbnailer");
    std::string types;
    for (const char* type : mime_types)
        types += std::string(type) + ";";
    EXPECT_EQ(entry, "[Thumbnailer Entry]\n"
                     "TryExec=tolvex-thumbnailer\n"
                     "Exec=tolvex-thumbnailer -s %s %u %o\n"
                     "MimeType=" +
                         types + "\n");
}

TEST(FileTypes, AreTheSystemsTypesOfTheFormatsIdentificationReads) {
    pugi::xml_document database;
    if (!database.load_file(shared_mime_info))
        GTEST_SKIP() << "no shared-mime-info database at " << shared_mime_info;
    // Every image type whose glob names an extension identification reads is ours; every type of ours is one
    // of those, with the extension the loader announces for it.
    std::set<std::string> expected;
    std::map<std::string, std::set<std::string>> globs;
    for (const pugi::xml_node type : database.child("mime-info").children("mime-type")) {
        const std::string name = type.attribute("type").value();
        for (const pugi::xml_node glob : type.children("glob")) {
            std::string pattern = glob.attribute("pattern").value();
            std::transform(pattern.begin(), pattern.end(), pattern.begin(),
                           [](unsigned char c) { return std::tolower(c); });
            if (pattern.rfind("*.", 0) != 0)
                continue;
            globs[name].insert(pattern.substr(2));
            if (name.rfind("image/", 0) == 0 && is_camera_file_extension(pattern.substr(2)))
                expected.insert(name);
        }
    }
    const std::set<std::string> ours(std::begin(mime_types), std::end(mime_types));
    EXPECT_EQ(ours, expected);
    ASSERT_EQ(std::size(mime_types), std::size(extensions));
    for (size_t i = 0; i < std::size(mime_types); ++i)
        EXPECT_TRUE(globs[mime_types[i]].count(extensions[i])) << mime_types[i] << " " << extensions[i];
}

TEST(ManualPages, NameEveryCommandAndOptionOfTheHelp) {
    const std::string tolvex_page = file_text(build_folder + "/man/tolvex.1");
    const std::vector<std::string> commands = tolvex_commands();
    ASSERT_GE(commands.size(), 8u);
    for (const std::string& command : commands) {
        // An item of the command list: ".TP", then the command in bold, alone or before its arguments.
        const std::regex item("\\n\\.TP\\n\\.B[IR]? \"?" + command + "[ \"\\n]");
        EXPECT_TRUE(std::regex_search(tolvex_page, item)) << command;
        for (const std::string& option : options_in(help_of(tolvex_program, {command, "--help"})))
            EXPECT_NE(tolvex_page.find(in_roff(option)), std::string::npos) << command << " " << option;
    }
    const std::string thumbnailer_page = file_text(build_folder + "/man/tolvex-thumbnailer.1");
    const std::set<std::string> options = options_in(help_of(thumbnailer_program, {"--help"}));
    ASSERT_EQ(options, (std::set<std::string>{"--help", "--size", "--version"}));
    for (const std::string& option : options)
        EXPECT_NE(thumbnailer_page.find(in_roff(option)), std::string::npos) << option;
}

TEST(ManualPages, RenderWithoutWarnings) {
    if (!std::filesystem::exists("/usr/bin/man"))
        GTEST_SKIP() << "man is not installed";
    for (const char* page : {"tolvex.1", "tolvex-thumbnailer.1"}) {
        test::run_result r =
            test::run_program("/usr/bin/man", {"--warnings", "-l", build_folder + "/man/" + page}, "/", "/dev/null",
                              {{"MANWIDTH", "80"}, {"MANPAGER", "cat"}, {"PAGER", "cat"}});
        EXPECT_EQ(r.status, 0) << page;
        EXPECT_EQ(r.err, "") << page;
        EXPECT_NE(r.out.find("EXIT STATUS"), std::string::npos) << page;
    }
}

// What the completion offers for a command line whose last word is being typed.
std::vector<std::string> completed(const std::string& script, const std::string& function,
                                   const std::vector<std::string>& words) {
    std::string line = "source '" + script + "'; COMP_WORDS=(";
    for (const std::string& w : words)
        line += "'" + w + "' ";
    line +=
        "); COMP_CWORD=" + std::to_string(words.size() - 1) + "; " + function + "; printf '%s\\n' \"${COMPREPLY[@]}\"";
    test::run_result r = test::run_program("/bin/bash", {"-c", line}, "/");
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> offered;
    std::istringstream lines(r.out);
    for (std::string word; std::getline(lines, word);)
        if (!word.empty())
            offered.push_back(word);
    std::sort(offered.begin(), offered.end());
    return offered;
}

TEST(Completion, OffersCommandsOptionsAndValues) {
    const std::string tolvex_script = TOLVEX_SOURCE_DIR "/desktop/completion/tolvex";
    const std::string p = tolvex_program;
    using words = std::vector<std::string>;
    EXPECT_EQ(completed(tolvex_script, "_tolvex", {p, "pr"}), words{"preview"});
    EXPECT_EQ(completed(tolvex_script, "_tolvex", {p, "thumbnail", "x.nef", "--r"}), (words{"--raw", "--recursive"}));
    EXPECT_EQ(completed(tolvex_script, "_tolvex", {p, "preview", "-f", ""}),
              (words{"bmp", "jpg", "png", "ppm", "tif"}));
    EXPECT_EQ(completed(tolvex_script, "_tolvex", {p, "dump", "x.nef", "--stage", "b"}), words{"backup"});
    // Every option a command's help lists is offered.
    for (const std::string& command : tolvex_commands()) {
        const std::set<std::string> options = options_in(help_of(tolvex_program, {command, "--help"}));
        const words offered = completed(tolvex_script, "_tolvex", {p, command, "--"});
        EXPECT_EQ(std::set<std::string>(offered.begin(), offered.end()), options) << command;
    }
    // The values offered for --format are the formats preview's help names.
    const std::string preview_help = help_of(tolvex_program, {"preview", "--help"});
    for (const char* format : {"png", "jpg", "tif", "ppm", "bmp"})
        EXPECT_NE(preview_help.find(std::string(format) + ","), std::string::npos) << format;

    const std::string thumbnailer_script = TOLVEX_SOURCE_DIR "/desktop/completion/tolvex-thumbnailer";
    EXPECT_EQ(completed(thumbnailer_script, "_tolvex_thumbnailer", {"tolvex-thumbnailer", "--"}),
              (words{"--help", "--size", "--version"}));
}

} // namespace
} // namespace tolvex::desktop
