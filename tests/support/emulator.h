// What a test puts before the command line of a program it starts: the emulator of a cross build, which
// runs the test itself too, or nothing on the build's own machine.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace tolvex::test {

inline std::vector<std::string> emulator_words() {
    std::vector<std::string> words;
#ifdef TOLVEX_TEST_EMULATOR
    std::istringstream line(TOLVEX_TEST_EMULATOR);
    for (std::string word; line >> word;)
        words.push_back(word);
#endif
    return words;
}

} // namespace tolvex::test
