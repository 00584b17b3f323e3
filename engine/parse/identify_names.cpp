// Maker and model names as the camera wrote them become one spelling per maker and a bare model name,
// so that the per-camera rules and the colour table can compare them exactly.
#include <cstring>

#include "engine/core/engine.h"
#include "engine/parse/camera_tables.h"
#include "engine/parse/name_match.h"

namespace tolvex {

namespace {

template <size_t n> void terminate(char (&text)[n]) {
    text[n - 1] = 0;
}

void cut_at(char* text, const char* marker) {
    if (char* found = std::strstr(text, marker))
        *found = 0;
}

void remove_trailing_spaces(char* text) {
    for (size_t length = std::strlen(text); length > 0 && text[length - 1] == ' ';)
        text[--length] = 0;
}

void remove_prefix(char* text, size_t length) {
    std::memmove(text, text + length, std::strlen(text + length) + 1);
}

} // namespace

void c_tolvex_core::normalise_camera_names() {
    // Parsers copy fixed-size blocks into these texts; a terminator must stand before anything searches them.
    terminate(description);
    terminate(make);
    terminate(model);
    terminate(model2);
    terminate(artist);

    // Each spelling is looked for in the text as earlier ones left it: "Konica Minolta" becomes "Minolta",
    // which the Minolta rules and colour data expect.
    for (const char* name : maker_names)
        if (text_contains(make, name))
            std::strcpy(make, name);
    if (text_begins(make, "KODAK")) {
        if (text_contains(model, " DIGITAL CAMERA"))
            cut_at(model, " DIGITAL CAMERA");
        else if (text_contains(model, " Digital Camera"))
            cut_at(model, " Digital Camera");
        else
            cut_at(model, "FILE VERSION");
    }
    remove_trailing_spaces(make);
    remove_trailing_spaces(model);
    size_t make_length = std::strlen(make);
    if (strncasecmp(model, make, make_length) == 0 && model[make_length] == ' ')
        remove_prefix(model, make_length + 1);
    if (text_begins(model, "FinePix "))
        remove_prefix(model, 8);
    if (text_begins(model, "Digital Camera "))
        remove_prefix(model, 15);
}

} // namespace tolvex
