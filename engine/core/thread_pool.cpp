// The session's worker threads: they sleep on a condition variable between jobs and take parts of a job from a
// shared counter, so a slow part never holds up the parts behind it while a thread is idle.
#include "engine/core/thread_pool.h"

#include <sched.h>

#include <algorithm>

namespace tolvex {

namespace {

// Set on the pool's own threads and on a caller while it runs a job, so that a job started from inside a part
// runs in turn instead of waiting for threads that are all busy.
thread_local bool inside_job = false;

} // namespace

unsigned available_processors() {
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

thread_pool::thread_pool(unsigned threads) : threads_(threads ? threads : available_processors()) {}

thread_pool::~thread_pool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_)
        t.join();
}

void thread_pool::start_workers() {
    // A thread that cannot be started leaves the work to those that could.
    try {
        while (workers_.size() + 1 < threads_)
            workers_.emplace_back([this] { work(); });
    } catch (...) {
    }
}

void thread_pool::take_parts() {
    for (;;) {
        size_t i;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (next_ >= parts_)
                return;
            i = next_++;
        }
        try {
            (*part_)(i);
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!failure_)
                failure_ = std::current_exception();
        }
    }
}

void thread_pool::work() {
    inside_job = true;
    uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || (generation_ != seen && next_ < parts_); });
            if (stopping_)
                return;
            seen = generation_;
            ++busy_;
        }
        take_parts();
        std::lock_guard<std::mutex> lock(mutex_);
        if (--busy_ == 0)
            done_.notify_all();
    }
}

void thread_pool::run(size_t parts, const std::function<void(size_t)>& part) {
    if (parts == 0)
        return;
    if (threads_ <= 1 || parts == 1 || inside_job) {
        for (size_t i = 0; i < parts; ++i)
            part(i);
        return;
    }
    if (workers_.empty())
        start_workers();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        part_ = &part;
        parts_ = parts;
        next_ = 0;
        failure_ = nullptr;
        ++generation_;
        ++busy_;
    }
    wake_.notify_all();
    inside_job = true;
    take_parts();
    inside_job = false;
    std::exception_ptr failure;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        --busy_;
        done_.wait(lock, [&] { return busy_ == 0; });
        part_ = nullptr;
        parts_ = next_ = 0;
        failure = failure_;
        failure_ = nullptr;
    }
    if (failure)
        std::rethrow_exception(failure);
}

void for_row_bands(thread_pool* pool, int64_t rows, int64_t min_rows,
                   const std::function<void(int64_t first, int64_t last)>& part) {
    if (rows <= 0)
        return;
    // Enough bands for uneven rows to balance out on many threads; the count is fixed, so the bands never
    // depend on how many threads there are.
    constexpr int64_t bands_wanted = 64;
    const int64_t band = std::max<int64_t>({min_rows, 1, (rows + bands_wanted - 1) / bands_wanted});
    const int64_t bands = (rows + band - 1) / band;
    auto run_band = [&](size_t b) {
        const int64_t first = static_cast<int64_t>(b) * band;
        part(first, std::min(rows, first + band));
    };
    if (pool)
        pool->run(static_cast<size_t>(bands), run_band);
    else
        for (int64_t b = 0; b < bands; ++b)
            run_band(static_cast<size_t>(b));
}

} // namespace tolvex
