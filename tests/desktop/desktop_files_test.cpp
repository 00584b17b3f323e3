// The files that make the desktop faces known: the thumbnailer entry and the loader's file types against
// the system's MIME database and identification's file names, the manual pages against the programs' own
// help (every command and option named, rendered without warnings), and the bash completion.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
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

// The build macros must be string literals, since each path is made by joining adjacent literals.
const std::string build_folder = TOLVEX_BUILD_DIR "/desktop";
const std::string tolvex_program = TOLVEX_BUILD_DIR "/cli/tolvex";
const std::string thumbnailer_program = TOLVEX_BUILD_DIR "/desktop/tolvex-thumbnailer";
const char* const shared_mime_info = "/usr/share/mime/packages/freedesktop.org.xml";

// A file that cannot be read gives an empty string, not an error; the comparison or search made by
// the caller is what fails.
std::string file_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A nonzero exit is recorded without stopping the test, and whatever was printed is still
// returned.
std::string help_of(const std::string& program, const std::vector<std::string>& arguments) {
    test::run_result r = test::run_program(program, arguments, "/");
    EXPECT_EQ(r.status, 0) << program;
    return r.out;
}

// The lines of a text.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The long options a help text lists, as "--name": indented lines that start "-x, --name" or "--name".
std::set<std::string> options_in(const std::string& help) {
    // For "  -s, --size N" the text starts at 2, the four characters "-s, " are skipped, and the
    // name runs up to the first character that is neither a lowercase letter nor a hyphen, giving
    // "--size".
    std::set<std::string> options;
    for (const std::string& line : lines_of(help)) {
        const size_t start = line.find_first_not_of(' ');
        // Skips headings and usage lines, which start in the first column, and blank lines, where
        // no start is found.
        if (start == 0 || start == std::string::npos)
            continue;
        size_t at = start;
        if (line.compare(at, 1, "-") == 0 && line.compare(at + 1, 1, "-") != 0 && line.compare(at + 2, 2, ", ") == 0)
            at += 4;
        if (line.compare(at, 2, "--") != 0)
            continue;
        const size_t end = line.find_first_not_of("abcdefghijklmnopqrstuvwxyz-", at + 2);
        // When the name ends the line, end is npos and the count is merely too large; substr stops
        // at the end of the line.
        options.insert(line.substr(at, end - at));
    }
    return options;
}

// The commands 'tolvex --help' lists: the first words of the lines after "Commands:", up to a blank line.
std::vector<std::string> tolvex_commands() {
    // Command lines are indented by two columns, so the name runs from index 2 to the next space:
    // "  preview  ..." gives "preview". The blank line that ends the list keeps later sections
    // out.
    std::vector<std::string> commands;
    bool listing = false;
    for (const std::string& line : lines_of(help_of(tolvex_program, {"--help"}))) {
        if (line == "Commands:")
            listing = true;
        else if (line.empty())
            listing = false;
        else if (listing)
            commands.push_back(line.substr(2, line.find(' ', 2) - 2));
    }
    return commands;
}

// True when a manual page has an item of its list for command: ".TP", then a line that sets the command in
// bold, alone or before its arguments.
bool has_item_for(const std::string& page, const std::string& command) {
    const std::vector<std::string> lines = lines_of(page);
    // Written as i + 1 < size so that an empty page gives no iterations, where size() - 1 would
    // wrap, and so that the line after ".TP" can always be read.
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i] != ".TP")
            continue;
        const std::string& item = lines[i + 1];
        // Each macro includes its trailing space, so ".B " does not match a ".BI" line.
        for (const std::string macro : {".B ", ".BI ", ".BR "}) {
            if (item.rfind(macro, 0) != 0)
                continue;
            // Skips an opening quote, as in .BI "dump " with the arguments after it.
            size_t at = macro.size();
            if (item.compare(at, 1, "\"") == 0)
                ++at;
            // The name must be followed by the end of the line, a space or a quote, so an item for
            // a longer command does not pass for a shorter one that begins it. The end is tested
            // before item[end] is read.
            const size_t end = at + command.size();
            if (item.compare(at, command.size(), command) == 0 &&
                (end == item.size() || item[end] == ' ' || item[end] == '"'))
                return true;
        }
    }
    return false;
}

// How roff source writes text with hyphens: "\-".
std::string in_roff(const std::string& text) {
    // The option "--raw" becomes "\-\-raw", the form in which the page source is searched.
    std::string roff;
    for (const char c : text) {
        if (c == '-')
            roff += '\\';
        roff += c;
    }
    return roff;
}

TEST(ThumbnailerEntry, CallsTheThumbnailerForEveryFileType) {
    const std::string entry = file_text(build_folder + "/tolvex.thumbnailer");
    // Each type is followed by a semicolon, the last one too. The entry is compared as a whole, so
    // the order of mime_types matters as well.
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
    // Keeps the extensions of every type in the database, not only the image types, for the lookup
    // by name at the end.
    std::map<std::string, std::set<std::string>> globs;
    for (const pugi::xml_node type : database.child("mime-info").children("mime-type")) {
        const std::string name = type.attribute("type").value();
        for (const pugi::xml_node glob : type.children("glob")) {
            std::string pattern = glob.attribute("pattern").value();
            // Patterns may hold capitals, so they are lowered before the comparison. The unsigned
            // char parameter matters because tolower is undefined for negative values.
            std::transform(pattern.begin(), pattern.end(), pattern.begin(),
                           [](unsigned char c) { return std::tolower(c); });
            // Only patterns of the form "*.nef" name an extension; dropping the first two
            // characters leaves "nef".
            if (pattern.rfind("*.", 0) != 0)
                continue;
            globs[name].insert(pattern.substr(2));
            if (name.rfind("image/", 0) == 0 && is_camera_file_extension(pattern.substr(2)))
                expected.insert(name);
        }
    }
    const std::set<std::string> ours(std::begin(mime_types), std::end(mime_types));
    EXPECT_EQ(ours, expected);
    // The two arrays are parallel, with entry i of one belonging to entry i of the other, so the
    // lengths must agree before the loop indexes both.
    ASSERT_EQ(std::size(mime_types), std::size(extensions));
    for (size_t i = 0; i < std::size(mime_types); ++i)
        EXPECT_TRUE(globs[mime_types[i]].count(extensions[i])) << mime_types[i] << " " << extensions[i];
}

TEST(ManualPages, NameEveryCommandAndOptionOfTheHelp) {
    const std::string tolvex_page = file_text(build_folder + "/man/tolvex.1");
    const std::vector<std::string> commands = tolvex_commands();
    // Guards the loop below: if the command list were not recognised in the help, an empty result
    // would let the test pass without checking anything.
    ASSERT_GE(commands.size(), 8u);
    for (const std::string& command : commands) {
        EXPECT_TRUE(has_item_for(tolvex_page, command)) << command;
        for (const std::string& option : options_in(help_of(tolvex_program, {command, "--help"})))
            EXPECT_NE(tolvex_page.find(in_roff(option)), std::string::npos) << command << " " << option;
    }
    const std::string thumbnailer_page = file_text(build_folder + "/man/tolvex-thumbnailer.1");
    const std::set<std::string> options = options_in(help_of(thumbnailer_program, {"--help"}));
    // The exact set is required for the same reason, and a new thumbnailer option has to be added
    // here.
    ASSERT_EQ(options, (std::set<std::string>{"--help", "--size", "--version"}));
    for (const std::string& option : options)
        EXPECT_NE(thumbnailer_page.find(in_roff(option)), std::string::npos) << option;
}

TEST(ManualPages, RenderWithoutWarnings) {
    if (!std::filesystem::exists("/usr/bin/man"))
        GTEST_SKIP() << "man is not installed";
    for (const char* page : {"tolvex.1", "tolvex-thumbnailer.1"}) {
        // The fixed width and cat as the pager keep the output independent of the user's settings
        // and stop man from waiting for a key. Warnings go to the error stream, which must
        // therefore be empty.
        test::run_result r =
            test::run_system_program("/usr/bin/man", {"--warnings", "-l", build_folder + "/man/" + page}, "/",
                                     "/dev/null", {{"MANWIDTH", "80"}, {"MANPAGER", "cat"}, {"PAGER", "cat"}});
        EXPECT_EQ(r.status, 0) << page;
        EXPECT_EQ(r.err, "") << page;
        // Shows that the page's text was really rendered, since an empty output would also have no
        // warnings.
        EXPECT_NE(r.out.find("EXIT STATUS"), std::string::npos) << page;
    }
}

// What the completion offers for a command line whose last word is being typed.
std::vector<std::string> completed(const std::string& script, const std::string& function,
                                   const std::vector<std::string>& words) {
    // Does what bash does on a Tab press: it sets COMP_WORDS and the index of the last word, calls
    // the function and prints COMPREPLY. For {p, "pr"} the index is 1. The list must not be empty,
    // and no word may contain a single quote, since each is set in single quotes.
    std::string line = "source '" + script + "'; COMP_WORDS=(";
    for (const std::string& w : words)
        line += "'" + w + "' ";
    line +=
        "); COMP_CWORD=" + std::to_string(words.size() - 1) + "; " + function + "; printf '%s\\n' \"${COMPREPLY[@]}\"";
    test::run_result r = test::run_system_program("/bin/bash", {"-c", line}, "/");
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> offered;
    // With nothing to offer, printf still prints one empty line, so empty words are dropped.
    std::istringstream lines(r.out);
    for (std::string word; std::getline(lines, word);)
        if (!word.empty())
            offered.push_back(word);
    // Sorted, so the expected lists in the tests have to be in alphabetical order.
    std::sort(offered.begin(), offered.end());
    return offered;
}

TEST(Completion, OffersCommandsOptionsAndValues) {
#ifdef TOLVEX_TEST_EMULATOR
    GTEST_SKIP() << "the completion runs the command, which only the emulator runs here";
#endif
    const std::string tolvex_script = TOLVEX_SOURCE_DIR "/desktop/completion/tolvex";
    const std::string p = tolvex_program;
    using words = std::vector<std::string>;
    EXPECT_EQ(completed(tolvex_script, "_tolvex", {p, "pr"}), words{"preview"});
    EXPECT_EQ(completed(tolvex_script, "_tolvex", {p, "thumbnail", "x.nef", "--r"}), (words{"--raw", "--recursive"}));
    // The last word is empty and the one before it is the option, so all of the option's values
    // are offered.
    EXPECT_EQ(completed(tolvex_script, "_tolvex", {p, "preview", "-f", ""}),
              (words{"bmp", "jpg", "png", "ppm", "tif"}));
    EXPECT_EQ(completed(tolvex_script, "_tolvex", {p, "dump", "x.nef", "--stage", "b"}), words{"backup"});
    // Every option a command's help lists is offered.
    for (const std::string& command : tolvex_commands()) {
        const std::set<std::string> options = options_in(help_of(tolvex_program, {command, "--help"}));
        const words offered = completed(tolvex_script, "_tolvex", {p, command, "--"});
        // Equality works both ways: an option missing from the completion fails, and so does one
        // the help no longer lists.
        EXPECT_EQ(std::set<std::string>(offered.begin(), offered.end()), options) << command;
    }
    // The values offered for --format are the formats preview's help names.
    const std::string preview_help = help_of(tolvex_program, {"preview", "--help"});
    // The comma makes the name end there, so "tif" is not found inside "tiff".
    for (const char* format : {"png", "jpg", "tif", "ppm", "bmp"})
        EXPECT_NE(preview_help.find(std::string(format) + ","), std::string::npos) << format;

    const std::string thumbnailer_script = TOLVEX_SOURCE_DIR "/desktop/completion/tolvex-thumbnailer";
    EXPECT_EQ(completed(thumbnailer_script, "_tolvex_thumbnailer", {"tolvex-thumbnailer", "--"}),
              (words{"--help", "--size", "--version"}));
}

} // namespace
} // namespace tolvex::desktop
