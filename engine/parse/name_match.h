// Comparisons of the engine's NUL-terminated name texts, as the identification rules phrase them.
// "begins" compares only the length of the expected text.
#pragma once

#include <cstring>
#include <strings.h>

namespace tolvex {

inline bool text_is(const char* text, const char* expected) {
    return std::strcmp(text, expected) == 0;
}

inline bool text_begins(const char* text, const char* expected) {
    return std::strncmp(text, expected, std::strlen(expected)) == 0;
}

inline bool text_is_any_case(const char* text, const char* expected) {
    return strcasecmp(text, expected) == 0;
}

inline bool text_begins_any_case(const char* text, const char* expected) {
    return strncasecmp(text, expected, std::strlen(expected)) == 0;
}

inline bool text_contains(const char* text, const char* expected) {
    return std::strstr(text, expected) != nullptr;
}

} // namespace tolvex
