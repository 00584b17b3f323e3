// The guarded allocator: overflow and ceiling checks in one place, plus failure injection for tests.
// The ceiling is read once from the environment; everything else is per call.
#include "engine/core/memory.h"

#include <cstdlib>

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

} // namespace

uint64_t allocation_ceiling() {
    static const uint64_t ceiling = read_ceiling();
    return ceiling;
}

void* guarded_malloc(uint64_t count, uint64_t size) {
    if (!admit(count, size))
        return nullptr;
    uint64_t bytes = count * size;
    return std::malloc(bytes ? bytes : 1);
}

void* guarded_calloc(uint64_t count, uint64_t size) {
    if (!admit(count, size))
        return nullptr;
    return (count && size) ? std::calloc(count, size) : std::calloc(1, 1);
}

void guarded_free(void* pointer) {
    std::free(pointer);
}

void inject_allocation_failure(uint64_t nth) {
    failure_countdown = nth;
}

} // namespace tolvex
