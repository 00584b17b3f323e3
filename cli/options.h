// Command-line parsing for the subcommands: long options with or without "=", short options with attached or
// separate values, "--" to end the options, and "-" as an ordinary argument (standard input or output).
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tolvex::cli {

struct option_definition {
    const char* long_name; // without the leading "--"
    char short_name;       // 0 when the option has no short form
    bool takes_value;
};

struct parsed_arguments {
    std::vector<std::string> positional;
    // By long name; a repeated option keeps its last value. Flags map to an empty value.
    std::map<std::string, std::string> options;

    bool has(const std::string& name) const { return options.count(name) != 0; }
    std::optional<std::string> value(const std::string& name) const;
};

// Parses arguments against definitions; on a malformed command line returns nullopt with the reason in error.
std::optional<parsed_arguments> parse_arguments(std::span<char* const> arguments,
                                                std::span<const option_definition> definitions, std::string& error);

// A whole decimal number in [minimum, maximum], or nullopt.
std::optional<long> parse_count(const std::string& text, long minimum, long maximum);

} // namespace tolvex::cli
