// Running a batch: files handed to worker threads as they free up, each outcome reported as it comes, and
// the batch's exit status. Workers that host the component get their own apartment and object each.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/batch_inputs.h"
#include "cli/commands.h"
#include "cli/exit_status.h"

namespace tolvex::cli {

struct file_outcome {
    exit_status status = exit_status::success;
    std::string message;
};

// A failure the component reported, with its message ("during: message (0x...)").
file_outcome component_failure(HRESULT code, const char* during = nullptr);

// What one worker thread does with a file; made on the thread that uses it, and dropped there.
using file_handler = std::function<file_outcome(const planned_output& job)>;

// A handler over the worker's own apartment and component object (created by ProgID once registration
// succeeded), whose files may use threads threads each and, with reuse_buffers, the buffers of the worker's
// last file; when they cannot be had, every file fails with exit_status::component_unavailable.
file_handler component_handler(std::function<file_outcome(ITolvex3& object, const planned_output& job)> work,
                               unsigned threads = 1, bool reuse_buffers = false);

// The processors this process may run on.
unsigned processor_count();

// A batch as its command line asks for it: the inputs and their outputs, -j and -q.
struct batch_plan {
    batch_inputs inputs;
    std::vector<planned_output> jobs;
    // -j: the threads of the whole batch, shared between files and within them (run_batch).
    unsigned workers = 1;
    // Workers that render more than one file keep the buffers of one for the next.
    bool reuse_buffers = false;
    bool quiet = false;
};

// Reads -j, -q, the inputs (collect_inputs) and their outputs (plan_outputs with tail), and creates -d's
// folder. nullopt after reporting why, with the exit status in status (usage; input_unreadable for a
// --files-from list that cannot be read; output_unwritable for a folder that cannot be made).
std::optional<batch_plan> plan_batch(const command& c, const parsed_arguments& arguments, const std::string& tail,
                                     exit_status& status);

// Loads the component's servers into the process before workers create objects; false after reporting why.
bool servers_loaded(const command& c);

// Works through the plan's jobs on up to its workers threads, after reporting its refused inputs among the
// failures. The progress bar (on a terminal, for several files) and the summary line are left out when quiet;
// failures are always reported. Returns success, the one class all failures share, or mixed_failures.
// make_handler is called on each worker thread with that worker's share of -j: workers are as many as -j and
// the files allow, and -j is spread over them so that every thread it grants is used (every processor for one
// file, one thread each for a batch at least as long as -j, two or one each in between).
exit_status run_batch(const command& c, const batch_plan& plan, const char* verb,
                      const std::function<file_handler(unsigned threads)>& make_handler);

} // namespace tolvex::cli
