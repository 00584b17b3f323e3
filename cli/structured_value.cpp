// Printing value trees. Numbers print in the shortest form that reads back to the same value; texts that
// are not UTF-8 (camera names in other encodings) print their bytes as Latin-1 rather than break the JSON.
#include "cli/structured_value.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace tolvex::cli {

namespace {

// to_chars ignores the locale and works on T itself, so a float of 0.1 prints as 0.1 and not with
// the extra digits it would show as a double. It writes no terminator, so end bounds the string.
// The buffer has ample room for the 64-bit integers and doubles used here.
template <class T> std::string number_text(T x) {
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, x);
    return error == std::errc() ? std::string(buffer, end) : std::string("0");
}

bool valid_utf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte's top bits give the sequence length: 0xC3 >> 5 is 6, so 2 bytes; 0xE2 >> 4
        // is 14, so 3; 0xF0 >> 3 is 30, so 4. A stray continuation byte such as 0x80 fits no case
        // and gives 0.
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // A sequence cut off by the end of the text fails here, which also keeps the reads of s[i
        // + k] within bounds.
        if (n == 0 || i + n > s.size())
            return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2)
                return false;
        i += n;
    }
    return true;
}

// Bytes as UTF-8: unchanged when they already are, else each byte above 0x7F read as its Latin-1 letter.
std::string as_utf8(std::string_view s) {
    // The choice is made for the whole text: a single malformed sequence makes every byte above
    // 0x7F count as Latin-1, including those in well-formed sequences.
    if (valid_utf8(s))
        return std::string(s);
    std::string out;
    for (char ch : s) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
        } else {
            // A Latin-1 byte becomes two bytes, its top two bits in the first and its low six in
            // the second. 0xE9 gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string json_string(std::string_view s) {
    std::string out = "\"";
    for (char ch : as_utf8(s)) {
        // Where char is signed, bytes above 0x7F are negative and would pass the test for control
        // characters below; the unsigned copy prevents that.
        unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", c);
                out += escape;
            } else {
                out += ch;
            }
        }
    }
    return out + "\"";
}

// The caller supplies the word for infinities and NaN because JSON and plain text need different
// ones.
template <class T> std::string real_text(T x, const char* non_finite) {
    return std::isfinite(x) ? number_text(x) : std::string(non_finite);
}

bool is_plain(const structured_value& v) {
    return !std::holds_alternative<value_list>(v.v) && !std::holds_alternative<member_list>(v.v);
}

// Scalars as JSON; non-finite numbers have no JSON form and print as null.
std::string scalar_json(const structured_value& value) {
    // The visitor must compile for every alternative, so lists and members get an empty result.
    // print_json_at handles both before it calls this.
    return std::visit(
        [](const auto& x) -> std::string {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return "null";
            else if constexpr (std::is_same_v<T, std::string>)
                return json_string(x);
            else if constexpr (std::is_floating_point_v<T>)
                return real_text(x, "null");
            else if constexpr (std::is_integral_v<T>)
                return number_text(x);
            else
                return {};
        },
        value.v);
}

void print_json_at(FILE* out, const structured_value& value, int depth) {
    // Children are indented one level deeper than the bracket that closes them: at depth 0, two
    // spaces for the children and none for the bracket.
    const std::string indent(static_cast<size_t>(depth + 1) * 2, ' ');
    const std::string closing(static_cast<size_t>(depth) * 2, ' ');
    if (const auto* list = std::get_if<value_list>(&value.v)) {
        // One nested list or object is enough to put every item on its own line. An empty list
        // counts as flat and prints as [].
        bool flat = true;
        for (const structured_value& item : *list)
            flat = flat && is_plain(item);
        std::fputc('[', out);
        for (size_t i = 0; i < list->size(); ++i) {
            if (flat) {
                std::fputs(i ? ", " : "", out);
            } else {
                // The separator goes before each item, so none trails after the last.
                std::fputs(i ? ",\n" : "\n", out);
                std::fputs(indent.c_str(), out);
            }
            print_json_at(out, (*list)[i], depth + 1);
        }
        if (!flat && !list->empty())
            std::fprintf(out, "\n%s", closing.c_str());
        std::fputc(']', out);
    } else if (const auto* members = std::get_if<member_list>(&value.v)) {
        std::fputc('{', out);
        for (size_t i = 0; i < members->size(); ++i) {
            std::fprintf(out, "%s%s%s: ", i ? ",\n" : "\n", indent.c_str(), json_string((*members)[i].first).c_str());
            print_json_at(out, (*members)[i].second, depth + 1);
        }
        if (!members->empty())
            std::fprintf(out, "\n%s", closing.c_str());
        std::fputc('}', out);
    } else {
        std::fputs(scalar_json(value).c_str(), out);
    }
}

std::string text_of(const structured_value& value) {
    if (const auto* list = std::get_if<value_list>(&value.v)) {
        std::string s = "[";
        for (size_t i = 0; i < list->size(); ++i) {
            if (i)
                s += ' ';
            s += text_of((*list)[i]);
        }
        return s + "]";
    }
    if (const auto* members = std::get_if<member_list>(&value.v)) {
        std::string s = "{";
        for (size_t i = 0; i < members->size(); ++i)
            s += (i ? " " : "") + (*members)[i].first + "=" + text_of((*members)[i].second);
        return s + "}";
    }
    return std::visit(
        [](const auto& x) -> std::string {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return "-";
            else if constexpr (std::is_same_v<T, std::string>)
                return as_utf8(x);
            else if constexpr (std::is_floating_point_v<T>)
                return real_text(x, std::isnan(x) ? "nan" : x > 0 ? "inf" : "-inf");
            else if constexpr (std::is_integral_v<T>)
                return number_text(x);
            else
                return {};
        },
        value.v);
}

} // namespace

void print_json(FILE* out, const structured_value& value) {
    // The recursion leaves the line open after the last bracket, so the final newline is added
    // here.
    print_json_at(out, value, 0);
    std::fputc('\n', out);
}

void print_text(FILE* out, const member_list& members) {
    // The longest name sets the column, counted in bytes. With "iso" and "camera" the width is 6,
    // so "iso" gets three spaces of padding before the two that separate name and value.
    size_t width = 0;
    for (const auto& [name, value] : members)
        width = std::max(width, name.size());
    for (const auto& [name, value] : members)
        std::fprintf(out, "%-*s  %s\n", static_cast<int>(width), name.c_str(), text_of(value).c_str());
}

} // namespace tolvex::cli
