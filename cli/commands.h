// The subcommands of tolvex: each has a name, a one-line summary for the overview, its --help text, its
// options and the routine that runs it and returns the exit status.
#pragma once

#include <cstdio>
#include <functional>
#include <span>
#include <string>

#include "cli/exit_status.h"
#include "cli/options.h"
#include "tolvex3/com_ptr.h"
#include "tolvex3/tolvex3.h"

namespace tolvex::cli {

struct command {
    const char* name;
    const char* summary;
    const char* help;
    std::span<const option_definition> options;
    exit_status (*run)(const parsed_arguments& arguments);
};

extern const command preview_command;
extern const command thumbnail_command;
extern const command info_command;
extern const command dump_command;
extern const command settings_command;
extern const command ifds_command;
extern const command register_command;
extern const command unregister_command;

// A diagnostic on standard error, prefixed with the command: "tolvex preview: ...".
void report(const command& c, const std::string& message);
// Reports a malformed command line with a pointer to the command's help; returns exit_status::usage.
exit_status usage_error(const command& c, const std::string& message);

// A component object for the command's thread (which must be in an apartment), the servers registered first
// if needed; false after reporting why there is none.
bool start_component(const command& c, tolvex3::com_ptr<ITolvex3>& out);

// Writes one output of the command (see write_output in cli/output_file.h), reporting a failure;
// success or output_unwritable.
exit_status write_command_output(const command& c, const std::string& path, const std::function<bool(FILE*)>& write);

} // namespace tolvex::cli
