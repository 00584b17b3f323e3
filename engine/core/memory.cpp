// The guarded allocator: overflow and ceiling checks in one place, plus failure injection for tests.
// The ceiling is read once from the environment; everything else is per call.
#include "engine/core/memory.h"

#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>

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

} // namespace

uint64_t allocation_ceiling() {
    static const uint64_t ceiling = read_ceiling();
    return ceiling;
}

void* guarded_malloc(uint64_t count, uint64_t size) {
    if (!admit(count, size))
        return nullptr;
    uint64_t bytes = count * size;
    return prefer_huge_pages(std::malloc(bytes ? bytes : 1), bytes);
}

void* guarded_calloc(uint64_t count, uint64_t size) {
    if (!admit(count, size))
        return nullptr;
    return (count && size) ? prefer_huge_pages(std::calloc(count, size), count * size) : std::calloc(1, 1);
}

void guarded_free(void* pointer) {
    std::free(pointer);
}

void inject_allocation_failure(uint64_t nth) {
    failure_countdown = nth;
}

} // namespace tolvex
