// The batch display. The bar lives on the last line of standard error and is cleared before anything else
// is printed there, so failure lines and the summary never mix with it.
#include "cli/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace tolvex::cli {

namespace {

// Shows the progress of a batch on standard error and gathers its result. Workers call finished
// once for each file; it counts, prints a line for a failure and redraws the bar, all under one
// mutex so that output from several threads does not interleave. finish comes after the last of
// these calls, erases the bar, prints the summary and reduces the failures to one exit status. The
// drawing helpers take no lock themselves and rely on their caller holding it.
int terminal_columns() {
    struct winsize size {};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

// Rounds to the nearest second and shows hours only when needed: 59.6 gives "1:00" and 3725 gives
// "1:02:05".
std::string clock_text(double seconds) {
    long s = static_cast<long>(seconds + 0.5);
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

constexpr auto redraw_interval = std::chrono::milliseconds(100);

} // namespace

bool progress_wanted() {
    return ::isatty(STDERR_FILENO) == 1;
}

batch_reporter::batch_reporter(std::string prefix, size_t total, bool show_bar, bool show_summary)
    : prefix_(std::move(prefix)), total_(total), show_bar_(show_bar), show_summary_(show_summary),
      start_(std::chrono::steady_clock::now()), last_draw_(start_) {
    std::lock_guard lock(mutex_);
    draw_bar(true);
}

void batch_reporter::clear_bar() {
    // Without a drawn bar no escape sequence is sent, which keeps redirected output free of them.
    if (bar_drawn_)
        std::fputs("\r\033[K", stderr);
    bar_drawn_ = false;
}

void batch_reporter::draw_bar(bool force) {
    if (!show_bar_)
        return;
    auto now = std::chrono::steady_clock::now();
    if (!force && now - last_draw_ < redraw_interval)
        return;
    last_draw_ = now;
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    char figures[96];
    // The rate is the average since the start: 10 of 40 files in 5 seconds give 2.0 files/s and
    // "0:15" left. Before the first file is done there is no rate to divide by.
    if (done_ > 0 && elapsed > 0) {
        const double rate = static_cast<double>(done_) / elapsed;
        const double left = static_cast<double>(total_ - done_) / rate;
        std::snprintf(figures, sizeof figures, " %zu/%zu  %.1f files/s  %s left", done_, total_, rate,
                      clock_text(left).c_str());
    } else {
        std::snprintf(figures, sizeof figures, " %zu/%zu", done_, total_);
    }
    // The bar keeps its length while the figures beside it change theirs.
    const int widest = std::snprintf(nullptr, 0, " %zu/%zu  %.1f files/s  %s left", total_, total_, 9999.9, "99:59:59");
    // Two of the 3 columns are the brackets and one stays free. For 40 files the widest figures
    // take 37 columns, so an 80-column terminal gets a bar of 40.
    const int width = std::clamp(terminal_columns() - widest - 3, 10, 60);
    // The cast rounds down, so the bar is full only when the last file is done.
    const int filled =
        total_ ? static_cast<int>(static_cast<double>(width) * static_cast<double>(done_) / static_cast<double>(total_))
               : width;
    std::string bar = "\r[" + std::string(static_cast<size_t>(filled), '#') +
                      std::string(static_cast<size_t>(width - filled), '.') + "]" + figures + "\033[K";
    std::fputs(bar.c_str(), stderr);
    std::fflush(stderr);
    bar_drawn_ = true;
}

void batch_reporter::finished(const std::string& input, exit_status status, const std::string& message) {
    std::lock_guard lock(mutex_);
    ++done_;
    if (status != exit_status::success) {
        ++(status == exit_status::damaged_input ? damaged_ : failed_);
        ++failures_[status];
        clear_bar();
        std::fprintf(stderr, "%s: %s: %s\n", prefix_.c_str(), input.c_str(), message.c_str());
    }
    draw_bar(status != exit_status::success || done_ == total_);
}

exit_status batch_reporter::finish(const char* verb) {
    std::lock_guard lock(mutex_);
    clear_bar();
    if (show_summary_ && total_ > 1) {
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        std::fprintf(stderr, "%s: %zu of %zu files %s in %.1f s (%.1f files/s)", prefix_.c_str(), done_ - failed_,
                     total_, verb, elapsed, elapsed > 0 ? static_cast<double>(done_) / elapsed : 0.0);
        if (damaged_)
            std::fprintf(stderr, ", %zu of them damaged", damaged_);
        if (failed_)
            std::fprintf(stderr, ", %zu failed", failed_);
        std::fputc('\n', stderr);
    }
    if (failures_.empty())
        return exit_status::success;
    return failures_.size() == 1 ? failures_.begin()->first : exit_status::mixed_failures;
}

} // namespace tolvex::cli
