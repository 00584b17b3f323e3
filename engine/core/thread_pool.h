// The threads one session shares out among the parts of its work: a decoder's tiles, a stage's row bands.
// The calling thread works too, so a pool of one thread runs every part in turn with no thread of its own.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tolvex {

class thread_pool {
  public:
    // threads counts the caller: 1 runs everything on the calling thread; 0 means one for every processor
    // this process may run on. Worker threads start with the first job that can use them.
    explicit thread_pool(unsigned threads = 1);
    ~thread_pool();
    thread_pool(const thread_pool&) = delete;
    thread_pool& operator=(const thread_pool&) = delete;

    unsigned threads() const { return threads_; }

    // Runs part(i) for every i below parts, each exactly once, on the pool's threads and the caller's, and
    // returns when all are done. Parts must not depend on the order they run in. An exception of a part is
    // thrown again here once every part has ended (the first one caught); a run from inside a part runs its
    // parts in turn on that thread.
    void run(size_t parts, const std::function<void(size_t)>& part);

  private:
    void start_workers();
    void work();
    void take_parts();

    unsigned threads_;
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    // The job being run: its parts, the next part to take, how many threads are still inside it.
    const std::function<void(size_t)>* part_ = nullptr;
    size_t parts_ = 0, next_ = 0;
    unsigned busy_ = 0;
    uint64_t generation_ = 0;
    bool stopping_ = false;
    std::exception_ptr failure_;
};

// Splits rows into about bands equal bands of at least min_rows rows and runs part(first, last) for each,
// on pool when there is one. The bands depend on rows and bands alone, never on the number of threads.
void for_row_bands(thread_pool* pool, int64_t rows, int64_t min_rows,
                   const std::function<void(int64_t first, int64_t last)>& part);

// How many threads threads = 0 stands for.
unsigned available_processors();

} // namespace tolvex
