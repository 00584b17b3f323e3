// A small tree of values (numbers, texts, lists, named members) that the inspection commands fill once and
// print either as JSON or as aligned text, so both forms always carry the same content.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace tolvex::cli {

struct structured_value;
using value_list = std::vector<structured_value>;
using member_list = std::vector<std::pair<std::string, structured_value>>;

struct structured_value {
    // Texts are byte strings as the file held them; the printers deal with bytes that are not UTF-8.
    std::variant<std::monostate, int64_t, uint64_t, float, double, std::string, value_list, member_list> v;

    structured_value() = default;
    template <class T>
    requires(!std::is_same_v<std::decay_t<T>, structured_value>) structured_value(T x) : v(convert(x)) {}

  private:
    template <class T> static auto convert(T x) {
        if constexpr (std::is_same_v<T, std::nullptr_t>)
            return std::monostate{};
        else if constexpr (std::is_same_v<T, const char*> || std::is_same_v<T, char*>)
            return std::string(x);
        else if constexpr (std::is_same_v<T, bool>)
            return int64_t{x};
        else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>)
            return int64_t{x};
        else if constexpr (std::is_integral_v<T>)
            return uint64_t{x};
        else
            return x;
    }
};

// JSON, indented by two spaces; lists of plain values stay on one line.
void print_json(FILE* out, const structured_value& value);
// One "name  value" line per member of an object, lists in brackets, nested members as name.member.
void print_text(FILE* out, const member_list& members);

} // namespace tolvex::cli
