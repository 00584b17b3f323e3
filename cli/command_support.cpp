// What every subcommand shares: how diagnostics are worded and where they go, and how an output is written.
#include <cstdio>

#include "cli/commands.h"
#include "cli/host.h"
#include "cli/output_file.h"

namespace tolvex::cli {

// Gives the subcommands one wording for failures and turns results into exit statuses. The other
// functions here send their failures through report, so every message carries the command's name.
// start_component creates the object only after the servers have loaded, and both steps leave
// their reason in the same string.
void report(const command& c, const std::string& message) {
    std::fprintf(stderr, "tolvex %s: %s\n", c.name, message.c_str());
}

exit_status usage_error(const command& c, const std::string& message) {
    report(c, message);
    std::fprintf(stderr, "Try 'tolvex %s --help'.\n", c.name);
    return exit_status::usage;
}

bool start_component(const command& c, tolvex3::com_ptr<ITolvex3>& out) {
    std::string problem;
    HRESULT result = load_servers(problem);
    if (SUCCEEDED(result))
        result = create_component(out, problem);
    if (SUCCEEDED(result))
        return true;
    // The empty description makes describe_failure choose the text from the code alone.
    report(c, problem + ": " + describe_failure(result, ""));
    return false;
}

exit_status write_command_output(const command& c, const std::string& path, const std::function<bool(FILE*)>& write) {
    std::string error;
    if (write_output(path, write, error))
        return exit_status::success;
    report(c, error);
    return exit_status::output_unwritable;
}

} // namespace tolvex::cli
