// The files a batch works on and the outputs it writes: FILE arguments, the lines of --files-from, folders
// walked with -r, and output names that never collide.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/options.h"

namespace tolvex::cli {

struct batch_inputs {
    std::vector<std::string> files;
    // Inputs that cannot be worked on (a folder that cannot be read, a folder given without -r), each with
    // the reason; the batch reports them among its failures.
    struct refused {
        std::string input;
        std::string reason;
    };
    std::vector<refused> unreadable;
};

// The --files-from and -r help lines, aligned as the commands' help texts are.
extern const char batch_inputs_help[];

// The FILE arguments, then the lines of --files-from FILE ('-': standard input): each line is one path as it
// stands, spaces included; empty lines are skipped and a CR ending a line is dropped. With -r, a folder among
// them is replaced by the camera files below it, by extension, in name order, folders depth first (links to
// folders are not followed, hidden names are skipped). nullopt with the reason in error when the list cannot be
// read.
std::optional<batch_inputs> collect_inputs(const parsed_arguments& arguments, std::string& error);

struct planned_output {
    std::string input;
    std::string output;
};

// The help lines describing where outputs go and how colliding names are told apart.
extern const char output_names_help[];

// Where each input's output goes: output (-o) for a single input; else into directory (-d) or beside the
// input, named stem + tail ("IMG_1" + ".png"). In the order of the inputs, a name already taken by an
// earlier output or by any input gets "-2", "-3", ... after its stem, the first one free. nullopt with the
// reason in error for a malformed request (-o with several inputs, -o and -d together, -o naming an input).
std::optional<std::vector<planned_output>> plan_outputs(const std::vector<std::string>& inputs,
                                                        const std::optional<std::string>& output,
                                                        const std::optional<std::string>& directory,
                                                        const std::string& tail, std::string& error);

} // namespace tolvex::cli
