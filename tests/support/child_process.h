// For tests that run programs: starts one in a folder with changes to its environment (a program the build
// made under the tests' emulator, if they have one) and captures its streams and exit status.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/emulator.h"

extern char** environ;

namespace tolvex::test {

struct run_result {
    int status = -1;
    std::string out;
    std::string err;
};

// One variable of the child's environment set to value, or removed when value is nullopt.
struct environment_change {
    std::string name;
    std::optional<std::string> value;
};

// The test's own environment with the changes made.
inline std::vector<std::string> changed_environment(const std::vector<environment_change>& changes) {
    std::vector<std::string> variables;
    for (char** v = environ; *v; ++v) {
        const std::string variable = *v;
        bool changed = false;
        for (const environment_change& c : changes)
            changed = changed || variable.compare(0, c.name.size() + 1, c.name + "=") == 0;
        if (!changed)
            variables.push_back(variable);
    }
    for (const environment_change& c : changes)
        if (c.value)
            variables.push_back(c.name + "=" + *c.value);
    return variables;
}

// Runs the command line words (a program's path first) in folder; standard input reads the file input.
inline run_result run_words(std::vector<std::string> words, const std::string& folder, const std::string& input,
                            const std::vector<environment_change>& environment) {
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    // Made before the fork: the child may only make async-signal-safe calls.
    std::vector<std::string> variables = changed_environment(environment);
    std::vector<char*> envp;
    for (std::string& v : variables)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        return {};
    pid_t child = ::fork();
    if (child == 0) {
        int in = ::open(input.c_str(), O_RDONLY);
        ::dup2(in, 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        if (::chdir(folder.c_str()) == 0)
            ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    run_result r;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&r.out, &r.err};
    int open_streams = 2;
    while (open_streams > 0 && ::poll(fds, 2, -1) > 0) {
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            char buffer[65536];
            ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
            } else {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open_streams;
            }
        }
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Runs a program the build made, under the tests' emulator if they have one.
inline run_result run_program(const std::string& program, const std::vector<std::string>& arguments,
                              const std::string& folder, const std::string& input = "/dev/null",
                              const std::vector<environment_change>& environment = {}) {
    std::vector<std::string> words = emulator_words();
    words.push_back(program);
    words.insert(words.end(), arguments.begin(), arguments.end());
    return run_words(std::move(words), folder, input, environment);
}

// Runs a program of the machine the tests run on (a shell, a sandbox, the desktop's own tools).
inline run_result run_system_program(const std::string& program, const std::vector<std::string>& arguments,
                                     const std::string& folder, const std::string& input = "/dev/null",
                                     const std::vector<environment_change>& environment = {}) {
    std::vector<std::string> words = {program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return run_words(std::move(words), folder, input, environment);
}

} // namespace tolvex::test
