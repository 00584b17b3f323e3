// Bounded text reads for the directory readers. Numbers are collected into a small buffer first, so
// the conversion never reads past what was taken from the file.
#include "engine/parse/text_fields.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace tolvex {

namespace {

// A formatted read would skip any run of blanks; a number behind more than this many is not looked for.
constexpr int max_leading_blanks = 4096;

// Collects at most 63 characters of alphabet after the leading blanks; start is where they begin.
size_t collect_number(c_tolvex_core& e, char (&text)[64], const char* alphabet, int64_t& start) {
    int c = e.get_byte();
    for (int blanks = 0; c >= 0 && std::isspace(c) && blanks < max_leading_blanks; ++blanks)
        c = e.get_byte();
    start = e.tell_file() - (c >= 0 ? 1 : 0);
    size_t n = 0;
    while (c > 0 && n < sizeof text - 1 && std::strchr(alphabet, c)) {
        text[n++] = static_cast<char>(c);
        c = e.get_byte();
    }
    text[n] = 0;
    return n;
}

} // namespace

void read_fixed_text(c_tolvex_core& e, char* destination, size_t size) {
    std::memset(destination, 0, size);
    e.read_bytes(destination, 1, size);
    destination[size - 1] = 0;
}

void read_text_line(c_tolvex_core& e, char* destination, size_t capacity) {
    if (capacity == 0)
        return;
    char line[512];
    size_t limit = capacity - 1 < sizeof line - 1 ? capacity - 1 : sizeof line - 1;
    size_t n = 0;
    while (n < limit) {
        int c = e.get_byte();
        if (c < 0)
            break;
        line[n++] = static_cast<char>(c);
        if (c == '\n')
            break;
    }
    if (n == 0 && limit > 0)
        return;
    std::memcpy(destination, line, n);
    destination[n] = 0;
}

bool scan_text_real(c_tolvex_core& e, double& value) {
    char text[64];
    int64_t start;
    collect_number(e, text, "0123456789+-.eE", start);
    char* end;
    double v = std::strtod(text, &end);
    e.seek_file(start + (end - text));
    if (end == text)
        return false;
    value = v;
    return true;
}

bool scan_text_integer(c_tolvex_core& e, int& value) {
    char text[64];
    int64_t start;
    collect_number(e, text, "0123456789+-", start);
    char* end;
    long v = std::strtol(text, &end, 10);
    e.seek_file(start + (end - text));
    if (end == text)
        return false;
    value = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
    return true;
}

int scan_text_integers(c_tolvex_core& e, int* values, int count) {
    int n = 0;
    while (n < count && scan_text_integer(e, values[n]))
        ++n;
    return n;
}

} // namespace tolvex
