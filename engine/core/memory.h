// The engine's one allocator: every buffer whose size comes from a file goes through it, so a size
// overflow, a request above the ceiling or an injected failure all come back as a null pointer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tolvex {

// Largest single allocation, in bytes. Defaults to 2 GiB; the environment variable
// TOLVEX_MAX_ALLOCATION (bytes) lowers or raises it for the whole process.
uint64_t allocation_ceiling();

// Null when count * size overflows, exceeds the ceiling, or the system refuses.
void* guarded_malloc(uint64_t count, uint64_t size);
// As guarded_malloc, zero-filled.
void* guarded_calloc(uint64_t count, uint64_t size);
// With keep_spare_blocks(true), a large block may be kept by the freeing thread for its next allocation of
// about its size.
void guarded_free(void* pointer);
// Hands the whole pages of bytes from first, inside a block of this allocator that nothing reads there again,
// back to the system; a thread that keeps spare blocks keeps them instead, for its next file to write.
void release_pages(void* first, size_t bytes);
// Whether the calling thread keeps its last large block for the next file of a batch; false hands back what it
// kept.
void keep_spare_blocks(bool keep);

// Fuzzers and tests make the n-th following allocation of this thread fail (0 = never).
void inject_allocation_failure(uint64_t nth);

} // namespace tolvex
