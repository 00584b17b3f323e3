// Turning a file: URI back into the path it was made from, refusing anything that names no local file.
#include "desktop/thumbnailer/file_uri.h"

#include <cctype>

namespace tolvex::desktop {

namespace {

// Only text is lowered, so prefix must itself be lower case: "FILE:" matches "file:", but a prefix
// with a capital would never match.
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    return true;
}

// "scheme:" as URIs start: a letter, then letters, digits, '+', '-' or '.'.
bool has_scheme(std::string_view text) {
    // It is "://" that is looked for, not a bare colon, so a path such as "a:b" has no scheme and
    // stays a path.
    const size_t colon = text.find("://");
    if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(text[0])))
        return false;
    for (size_t i = 1; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return true;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

std::optional<std::string> percent_decoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '#')
            return std::nullopt;
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must lie inside text: in "%41" i + 2 is 2, below the size 3, and 4 << 4 | 1
        // gives 65, 'A'. A text ending in "%4" gets -1 here, which skips the read for low.
        const int high = i + 2 < text.size() ? hex_value(text[i + 1]) : -1;
        const int low = high >= 0 ? hex_value(text[i + 2]) : -1;
        if (low < 0 || (high == 0 && low == 0))
            return std::nullopt;
        out += static_cast<char>(high << 4 | low);
        i += 2;
    }
    return out;
}

} // namespace

std::optional<std::string> local_path_of(std::string_view input) {
    // No file name holds a NUL, and a C string of one would name another file.
    if (input.find('\0') != std::string_view::npos)
        return std::nullopt;
    if (!starts_with_ignoring_case(input, "file:")) {
        if (has_scheme(input))
            return std::nullopt;
        // A plain path is not decoded, so a '%' or '#' in a file name keeps its own meaning.
        return std::string(input);
    }
    std::string_view rest = input.substr(5);
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const size_t slash = rest.find('/');
        if (slash == std::string_view::npos)
            return std::nullopt;
        const std::string_view host = rest.substr(0, slash);
        // The prefix test alone would also accept a longer host such as "localhost.example"; the
        // size of 9 makes it an exact match.
        if (!host.empty() && !(host.size() == 9 && starts_with_ignoring_case(host, "localhost")))
            return std::nullopt;
        rest.remove_prefix(slash);
    }
    if (rest.empty() || rest[0] != '/')
        return std::nullopt;
    // Decoding comes last, after the host is split off, so an escaped slash (%2F) cannot move the
    // border between host and path.
    return percent_decoded(rest);
}

} // namespace tolvex::desktop
