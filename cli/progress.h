// What a batch shows while it runs: one line per failed file, a progress bar on a terminal (files done, rate,
// time left) and a summary line at the end. Workers report from their own threads.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>

#include "cli/exit_status.h"

namespace tolvex::cli {

class batch_reporter {
  public:
    // prefix starts every line ("tolvex preview"); the bar is drawn only when show_bar is set, the summary
    // only when show_summary is.
    batch_reporter(std::string prefix, size_t total, bool show_bar, bool show_summary);

    // One file done: status success, or its failure class with the message naming what went wrong. A damaged
    // input whose output was written counts as done, with its message as a warning.
    void finished(const std::string& input, exit_status status, const std::string& message);
    // Removes the bar and, for more than one file, prints the summary (if shown). Returns the batch's exit status:
    // success, the one class every failure had, or mixed_failures.
    exit_status finish(const char* verb);

  private:
    void draw_bar(bool force);
    void clear_bar();

    std::mutex mutex_;
    std::string prefix_;
    size_t total_;
    size_t done_ = 0;
    size_t failed_ = 0;
    size_t damaged_ = 0;
    std::map<exit_status, size_t> failures_;
    bool show_bar_;
    bool show_summary_;
    bool bar_drawn_ = false;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_draw_;
};

// True when standard error is a terminal, where a bar that redraws itself can be shown.
bool progress_wanted();

} // namespace tolvex::cli
