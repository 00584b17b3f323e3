// Writes every registered seed corpus into <folder>/<target>/seed-N.
// The generators are linked into this program directly, so registration by static object is safe.
#include <cstdio>
#include <filesystem>
#include <map>

#include "fuzz/seeds/seed_registry.h"
#include "tests/support/byte_writer.h"

namespace tolvex::fuzz {

static std::map<std::string, std::vector<std::function<seed_list()>>>& registry() {
    static std::map<std::string, std::vector<std::function<seed_list()>>> generators;
    return generators;
}

seed_generator::seed_generator(const char* target, std::function<seed_list()> make) {
    registry()[target].push_back(std::move(make));
}

} // namespace tolvex::fuzz

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds FOLDER\n");
        return 2;
    }
    namespace fs = std::filesystem;
    for (auto& [target, makers] : tolvex::fuzz::registry()) {
        fs::path folder = fs::path(argv[1]) / target;
        fs::create_directories(folder);
        int n = 0;
        for (auto& make : makers)
            for (auto& seed : make())
                tolvex::test::write_file((folder / ("seed-" + std::to_string(n++))).string(), seed);
    }
    return 0;
}
