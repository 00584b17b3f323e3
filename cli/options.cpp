// Parsing of subcommand arguments. Every subcommand gets --help from here, so no command can forget it.
#include "cli/options.h"

#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace tolvex::cli {

// Turns a subcommand's arguments into positional arguments and a map of options keyed by long
// name, and reads whole numbers out of option values. parse_arguments goes through the arguments
// once, left to right, and stops at the first malformed one with the reason in error. Options and
// positional arguments may be mixed in any order until "--" is met.
std::optional<std::string> parsed_arguments::value(const std::string& name) const {
    auto it = options.find(name);
    if (it == options.end())
        return std::nullopt;
    return it->second;
}

std::optional<parsed_arguments> parse_arguments(std::span<char* const> arguments,
                                                std::span<const option_definition> definitions, std::string& error) {
    // Looked up ahead of the command's own table, so a definition there named "help" or using 'h'
    // would never be found.
    static constexpr option_definition help{"help", 'h', false};
    auto find_long = [&](std::string_view name) -> const option_definition* {
        if (name == help.long_name)
            return &help;
        for (const option_definition& s : definitions)
            if (name == s.long_name)
                return &s;
        return nullptr;
    };
    auto find_short = [&](char name) -> const option_definition* {
        if (name == help.short_name)
            return &help;
        for (const option_definition& s : definitions)
            if (s.short_name != 0 && s.short_name == name)
                return &s;
        return nullptr;
    };

    parsed_arguments out;
    bool options_ended = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        std::string_view a = arguments[i];
        // The size test makes an empty argument positional and guarantees that a[1] exists below.
        if (options_ended || a == "-" || a.size() < 2 || a[0] != '-') {
            out.positional.emplace_back(a);
            continue;
        }
        if (a == "--") {
            options_ended = true;
            continue;
        }
        const option_definition* definition;
        std::optional<std::string> attached;
        std::string shown;
        if (a[1] == '-') {
            std::string_view body = a.substr(2);
            size_t equals = body.find('=');
            // Without '=' the position is npos and substr takes the whole body. Only the first '='
            // splits: "--output=a=b" gives the value "a=b", and "--output=" gives an empty value
            // that still counts as given.
            definition = find_long(body.substr(0, equals));
            shown = "--" + std::string(body.substr(0, equals));
            if (equals != std::string_view::npos)
                attached = std::string(body.substr(equals + 1));
        } else {
            definition = find_short(a[1]);
            shown = std::string(a.substr(0, 2));
            if (a.size() > 2) {
                // "-j4" carries its value; flags cannot be bundled, which keeps "-x" typos from passing.
                if (definition && !definition->takes_value) {
                    error = "unknown option '" + std::string(a) + "'";
                    return std::nullopt;
                }
                attached = std::string(a.substr(2));
            }
        }
        if (!definition) {
            error = "unknown option '" + shown + "'";
            return std::nullopt;
        }
        if (!definition->takes_value) {
            // Only the long form gets here with a value, as in "--help=yes"; a short flag with
            // text behind it was refused above.
            if (attached) {
                error = "option '" + shown + "' takes no value";
                return std::nullopt;
            }
            out.options[definition->long_name] = std::string();
            continue;
        }
        if (!attached) {
            if (i + 1 >= arguments.size()) {
                error = "option '" + shown + "' needs a value";
                return std::nullopt;
            }
            // The next argument is taken whatever it looks like, so "-o -" means standard output.
            // Advancing i keeps it from being read again as an argument of its own.
            attached = std::string(arguments[++i]);
        }
        out.options[definition->long_name] = *attached;
    }
    return out;
}

std::optional<long> parse_count(const std::string& text, long minimum, long maximum) {
    // strtol would accept a leading sign or space, so these are refused first.
    if (text.empty() || text[0] == '+' || text[0] == '-' || text[0] == ' ')
        return std::nullopt;
    // strtol sets errno on overflow but does not clear it on success, so a stale value would
    // refuse a good number.
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    // A nonzero *end catches both "4x" and text without digits, where end stays at the start.
    if (errno != 0 || *end != 0 || v < minimum || v > maximum)
        return std::nullopt;
    return v;
}

} // namespace tolvex::cli
