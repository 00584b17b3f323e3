// The tolvex command: picks the subcommand, parses its arguments, answers --help and --version, and turns
// the subcommand's outcome into the process's exit status.
#include <cstdio>
#include <cstring>
#include <string_view>

#include "cli/commands.h"
#include "engine/parse/file_extensions.h"

namespace tolvex::cli {

namespace {

// Looks up the first argument in a table of subcommands and hands the remaining ones to the entry
// that matches. Requests for help or the version are answered before the lookup. For a subcommand
// the order is parsing, then its own --help, then its run function, whose status becomes the
// process's. The overview prints the same table in this order, so an entry here makes a command
// both callable and listed.
const command* const commands[] = {
    &preview_command,  &thumbnail_command, &info_command,     &dump_command,
    &settings_command, &ifds_command,      &register_command, &unregister_command,
};

void print_overview(FILE* out) {
    std::fputs("Usage: tolvex COMMAND [OPTIONS] [FILE...]\n"
               "\n"
               "Opens camera raw files through the Tolvex3 component and writes what it delivers.\n"
               "\n"
               "Commands:\n",
               out);
    for (const command* c : commands)
        std::fprintf(out, "  %-11s %s\n", c->name, c->summary);
    // The extensions -r takes, wrapped as the rest of the text.
    int column = std::fprintf(out, "\nCamera files, as -r picks them out of folders, end in");
    for (std::string_view extension : camera_file_extensions()) {
        // The 2 covers the space and the dot: at column 96 a three-letter extension would reach
        // 101 and moves to a new line. There the newline is subtracted from the two characters
        // written, leaving column 1.
        if (column + static_cast<int>(extension.size()) + 2 > 100)
            column = std::fprintf(out, "\n ") - 1;
        // A string_view need not end in a null character, so its length is passed as the
        // precision, which printf takes as an int.
        column += std::fprintf(out, " .%.*s", static_cast<int>(extension.size()), extension.data());
    }
    std::fputs(" (any case).\n", out);
    std::fputs("\n"
               "'tolvex COMMAND --help' describes a command. 'tolvex --version' prints the version.\n"
               "Outputs named '-' go to standard output; diagnostics always go to standard error.\n"
               "The command loads the component's libraries itself and writes nothing into your home folder;\n"
               "'tolvex register' makes them known to other hosts in the per-user registry file\n"
               "($TOLVEX_REGISTRY, else $XDG_CONFIG_HOME/tolvex3/registry, else ~/.config/tolvex3/registry).\n"
               "\n"
               "Exit status:\n"
               "  0  success\n"
               "  1  files of one batch failed for different reasons\n"
               "  2  the command line is malformed\n"
               "  3  an input file cannot be opened or read\n"
               "  4  the file is not a camera file this build supports\n"
               "  5  the file was identified but could not be decoded or rendered\n"
               "  6  the file has no thumbnail that can be delivered\n"
               "  7  an output cannot be written\n"
               "  8  the settings document was refused\n"
               "  9  the component cannot be loaded, created or registered, or does not offer the call\n"
               " 10  the output was written, but the input is damaged: the file ends before all of its image data\n"
               "     (the missing part is filled in flat); a warning names the share that was there\n",
               out);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        // Goes to standard error with a failing status, so that a pipe or script does not take the
        // text for output.
        print_overview(stderr);
        return to_int(exit_status::usage);
    }
    std::string_view name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        // A name that matches no command falls through to the overview, still with status 0.
        if (name == "help" && argc > 2)
            for (const command* c : commands)
                if (std::strcmp(c->name, argv[2]) == 0) {
                    std::fputs(c->help, stdout);
                    return 0;
                }
        print_overview(stdout);
        return 0;
    }
    if (name == "--version") {
        std::printf("tolvex %s\n", TOLVEX_VERSION);
        return 0;
    }
    for (const command* c : commands) {
        if (name != c->name)
            continue;
        std::string error;
        auto arguments =
            parse_arguments(std::span<char* const>(argv + 2, static_cast<size_t>(argc - 2)), c->options, error);
        if (!arguments)
            return to_int(usage_error(*c, error));
        if (arguments->has("help")) {
            std::fputs(c->help, stdout);
            // Flushing now lets a write that fails late, as on a full disk, show in the exit
            // status instead of being lost at exit.
            return std::fflush(stdout) == 0 ? 0 : to_int(exit_status::output_unwritable);
        }
        return to_int(c->run(*arguments));
    }
    // Reached only when no entry matched, since a match returns on every path through the loop.
    std::fprintf(stderr, "tolvex: unknown command '%s'\nTry 'tolvex --help'.\n", argv[1]);
    return to_int(exit_status::usage);
}

} // namespace tolvex::cli

// A main inside a namespace is an ordinary function, so the program needs this global one as its
// entry point.
int main(int argc, char** argv) {
    return tolvex::cli::main(argc, argv);
}
