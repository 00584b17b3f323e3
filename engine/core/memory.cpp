// The guarded allocator: overflow and ceiling checks in one place, failure injection for tests, and the large
// blocks of one file kept for the next. The ceiling is read once from the environment; everything else is per call.
#include "engine/core/memory.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace tolvex {

namespace {

constexpr uint64_t default_ceiling = uint64_t{2} << 30;

uint64_t read_ceiling() {
    const char* text = std::getenv("TOLVEX_MAX_ALLOCATION");
    if (!text || !*text)
        return default_ceiling;
    char* end = nullptr;
    unsigned long long value = std::strtoull(text, &end, 10);
    return (end && *end == 0 && value > 0) ? value : default_ceiling;
}

thread_local uint64_t failure_countdown = 0;

bool admit(uint64_t count, uint64_t size) {
    if (failure_countdown && --failure_countdown == 0)
        return false;
    if (size && count > UINT64_MAX / size)
        return false;
    return count * size <= allocation_ceiling();
}

// Frames and working images are tens of megabytes that are written once from end to end: backing
// them with huge pages saves most of the page faults of that first pass.
constexpr uint64_t huge_page = uint64_t{2} << 20;

void* prefer_huge_pages(void* pointer, uint64_t bytes) {
    if (pointer && bytes >= 4 * huge_page) {
        uintptr_t first = (reinterpret_cast<uintptr_t>(pointer) + huge_page - 1) & ~(huge_page - 1);
        uintptr_t last = (reinterpret_cast<uintptr_t>(pointer) + bytes) & ~(huge_page - 1);
        if (last > first)
            madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
    return pointer;
}

// While a thread works through a batch, the last frames and working images it freed are kept for its next
// allocations of about their size instead of being handed back: the batch then reuses the same pages file after
// file, where fresh ones would be faulted in and zeroed by the kernel each time, with every thread of the process
// contending for its memory map. Two blocks (a file's frame and its working image), and only when asked: kept
// blocks are memory a single file's process would not hold. Under the address sanitizer every block is handed
// back, so that a use after free is still caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool keep_spares = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool keep_spares = false;
#else
constexpr bool keep_spares = true;
#endif
#else
constexpr bool keep_spares = true;
#endif
constexpr size_t spare_minimum = size_t{16} << 20;

struct spare_blocks {
    struct block {
        void* pointer = nullptr;
        size_t capacity = 0;
    };
    block kept[2];
    bool wanted = false;
    ~spare_blocks() { release(); }
    void release() {
        for (block& b : kept) {
            std::free(b.pointer);
            b = {};
        }
    }
};
thread_local spare_blocks spares;

// A kept block that holds bytes and wastes at most a quarter of itself.
void* take_spare(uint64_t bytes) {
    if (!keep_spares || bytes < spare_minimum)
        return nullptr;
    for (spare_blocks::block& b : spares.kept)
        if (b.pointer && b.capacity >= bytes && b.capacity - bytes <= b.capacity / 4) {
            void* pointer = b.pointer;
            b = {};
            return pointer;
        }
    return nullptr;
}

bool keep_spare(void* pointer) {
    if (!keep_spares || !spares.wanted)
        return false;
    const size_t capacity = malloc_usable_size(pointer);
    if (capacity < spare_minimum)
        return false;
    for (spare_blocks::block& b : spares.kept)
        if (!b.pointer) {
            b = {pointer, capacity};
            return true;
        }
    return false;
}

} // namespace

uint64_t allocation_ceiling() {
    static const uint64_t ceiling = read_ceiling();
    return ceiling;
}

void* guarded_malloc(uint64_t count, uint64_t size) {
    if (!admit(count, size))
        return nullptr;
    uint64_t bytes = count * size;
    if (void* spare = take_spare(bytes))
        return spare;
    return prefer_huge_pages(std::malloc(bytes ? bytes : 1), bytes);
}

void* guarded_calloc(uint64_t count, uint64_t size) {
    if (!admit(count, size))
        return nullptr;
    if (void* spare = take_spare(count * size))
        return std::memset(spare, 0, count * size);
    return (count && size) ? prefer_huge_pages(std::calloc(count, size), count * size) : std::calloc(1, 1);
}

void guarded_free(void* pointer) {
    if (pointer && keep_spare(pointer))
        return;
    std::free(pointer);
}

void release_pages(void* first, size_t bytes) {
    // A thread that keeps its blocks writes these pages again with the next file: handed back now, they would be
    // faulted in and zeroed by the kernel then, and once more by the next calloc.
    if (keep_spares && spares.wanted)
        return;
    const uintptr_t page = 4096;
    const uintptr_t from = (reinterpret_cast<uintptr_t>(first) + page - 1) & ~(page - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(first) + bytes) & ~(page - 1);
    if (to > from)
        madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
}

void keep_spare_blocks(bool keep) {
    spares.wanted = keep;
    if (!keep)
        spares.release();
}

void inject_allocation_failure(uint64_t nth) {
    failure_countdown = nth;
}

} // namespace tolvex
