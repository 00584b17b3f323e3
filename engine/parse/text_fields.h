// Text the directory readers take from the file: fixed-size fields, line-bounded fields, and numbers
// written as text, each read so that the result is always a terminated string or a value and nothing more.
#pragma once

#include <cstddef>

#include "engine/core/engine.h"

namespace tolvex {

// Reads size bytes into destination (bytes the file cannot deliver become 0) and terminates the last byte.
void read_fixed_text(c_tolvex_core& e, char* destination, size_t size);
// Reads at most capacity - 1 characters, stopping after a line feed, and terminates them; when the file
// ends before the first character, destination is left as it was (the platform's line read does so).
void read_text_line(c_tolvex_core& e, char* destination, size_t capacity);
// A number written as text at the file position (leading blanks skipped, as a formatted read does); the
// file is left right after it. False, with the position back at the number, when none is there.
bool scan_text_real(c_tolvex_core& e, double& value);
bool scan_text_integer(c_tolvex_core& e, int& value);
// Up to count integers in a row; returns how many were read (the first failure ends the row).
int scan_text_integers(c_tolvex_core& e, int* values, int count);

} // namespace tolvex
