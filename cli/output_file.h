// One output of a command: standard output for "-", otherwise a file that appears only when it is complete,
// so an interrupted or failed write never leaves a truncated picture under the requested name.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

namespace tolvex::cli {

class output_file {
  public:
    // Starts writing to path ("-" for standard output); nullopt with the reason in error when it cannot.
    static std::optional<output_file> open(const std::string& path, std::string& error);

    output_file(output_file&& other) noexcept;
    output_file& operator=(output_file&&) = delete;
    output_file(const output_file&) = delete;
    ~output_file();

    FILE* stream() const { return stream_; }
    // Finishes the output: flushes it and puts the file in place. False with the reason when that fails;
    // then nothing is left under the name.
    bool commit(std::string& error);

  private:
    output_file() = default;
    void discard();

    FILE* stream_ = nullptr;
    std::string path_;
    // An unnamed file in the destination's folder, given its name only when complete: an interrupted
    // command leaves nothing behind.
    bool unnamed_ = false;
    // Where the file system has no unnamed files: the temporary name it is written under.
    std::string temporary_;
    bool committed_ = false;
};

// Opens path, lets write fill the stream, and commits it; false with the reason in error when any step fails.
bool write_output(const std::string& path, const std::function<bool(FILE*)>& write, std::string& error);

} // namespace tolvex::cli
