// BSTR allocation and the task allocator: a BSTR is a 32-bit byte count, the UTF-16 text and a NUL, and the
// pointer handed out points at the text, so the count sits four bytes before it.
#include <cstdlib>
#include <cstring>

#include "tolvex3/runtime.h"

namespace {

using length_prefix = uint32_t;

// Largest text a BSTR can describe: its byte count must fit the prefix, with room for the NUL.
constexpr uint64_t max_characters = (UINT32_MAX - sizeof(length_prefix) - sizeof(OLECHAR)) / sizeof(OLECHAR);

length_prefix* prefix_of(BSTR s) {
    return reinterpret_cast<length_prefix*>(reinterpret_cast<char*>(s) - sizeof(length_prefix));
}

} // namespace

extern "C" {

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
    if (length > max_characters)
        return nullptr;
    size_t bytes = size_t{length} * sizeof(OLECHAR);
    auto* block = static_cast<char*>(std::malloc(sizeof(length_prefix) + bytes + sizeof(OLECHAR)));
    if (!block)
        return nullptr;
    length_prefix prefix = static_cast<length_prefix>(bytes);
    std::memcpy(block, &prefix, sizeof prefix);
    auto* s = reinterpret_cast<BSTR>(block + sizeof(length_prefix));
    if (text)
        std::memcpy(s, text, bytes);
    else
        std::memset(s, 0, bytes);
    s[length] = 0;
    return s;
}

BSTR SysAllocString(const OLECHAR* text) {
    if (!text)
        return nullptr;
    size_t length = 0;
    while (text[length])
        ++length;
    if (length > max_characters)
        return nullptr;
    return SysAllocStringLen(text, static_cast<UINT>(length));
}

void SysFreeString(BSTR s) {
    if (s)
        std::free(prefix_of(s));
}

UINT SysStringByteLen(BSTR s) {
    return s ? *prefix_of(s) : 0;
}

UINT SysStringLen(BSTR s) {
    return SysStringByteLen(s) / sizeof(OLECHAR);
}

void* CoTaskMemAlloc(size_t bytes) {
    return std::malloc(bytes ? bytes : 1);
}

void CoTaskMemFree(void* block) {
    std::free(block);
}

} // extern "C"
