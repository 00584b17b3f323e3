// Reads arbitrary bytes as a registry file. Whatever parses must write back to text that parses to the same
// registry, so a damaged file can never grow into something else when a server rewrites it.
#include <cstdlib>
#include <string_view>

#include "fuzz/support/fuzz_support.h"
#include "platform/com/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > tolvex::fuzz::max_input_size)
        return 0;
    using tolvex::com::registry;
    registry first = registry::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    std::string text = first.serialize();
    registry second = registry::parse(text);
    if (second.serialize() != text)
        std::abort();
    for (const auto& key : first.key_paths())
        if (!second.has_key(key))
            std::abort();
    return 0;
}
