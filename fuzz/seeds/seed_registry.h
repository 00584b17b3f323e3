// Seed corpora are written by generators that use the test builders; each registers itself here
// under the name of its fuzz target, and make_seeds writes them all.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tolvex::fuzz {

using seed_list = std::vector<std::vector<uint8_t>>;

struct seed_generator {
    seed_generator(const char* target, std::function<seed_list()> make);
};

} // namespace tolvex::fuzz
