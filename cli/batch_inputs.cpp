// Input lists and output names for batches. Names are compared after lexical normalisation ("./a.png" is
// "a.png"), which is what tells two outputs apart without touching the file system.
#include "cli/batch_inputs.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <system_error>

#include "cli/image_files.h"
#include "cli/paths.h"
#include "engine/parse/file_extensions.h"

namespace tolvex::cli {

namespace fs = std::filesystem;

// Builds the list of files a batch works on, then gives each one an output path. collect_inputs
// joins the positional arguments with the lines from read_lines, keeps plain names as they stand
// and hands folders to walk when recursion is on; a refused folder is recorded in unreadable and
// the rest goes on. plan_outputs takes a list of inputs and keeps names apart through one set of
// normalised paths. It looks only at the names in the batch, not at what already exists on disk.
const char batch_inputs_help[] =
    "      --files-from LIST  also take the files named in LIST, one path a line ('-': standard input); empty\n"
    "                         lines are skipped and a CR at the end of a line is dropped\n"
    "  -r, --recursive        walk the folders among the files and take the camera files below them, known\n"
    "                         by their extensions (see 'tolvex --help'); everything else is skipped, and so\n"
    "                         are hidden files and folders (named with a leading dot)\n";

const char output_names_help[] =
    "Outputs named after their files that would collide (two files of one name, or an output named like\n"
    "an input) are told apart in the order the files are given: the second gets '-2' after its name\n"
    "('IMG_1-2.png'), the third '-3', and so on, each the first name still free.\n";

namespace {

bool read_lines(std::istream& in, std::vector<std::string>& out) {
    for (std::string line; std::getline(in, line);) {
        // The CR goes before the test for emptiness, so a line holding nothing but a CR is skipped
        // like an empty one.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            out.push_back(std::move(line));
    }
    // Reaching the end of the list sets only the eof and fail bits; bad is set by a real read
    // error, so a list that ends early because of one is not mistaken for a complete list.
    return !in.bad();
}

void walk(const std::string& folder, batch_inputs& out) {
    std::error_code failure;
    fs::directory_iterator entries(folder, failure);
    std::vector<std::string> names;
    for (; !failure && entries != fs::directory_iterator(); entries.increment(failure))
        names.push_back(entries->path().filename().string());
    // A failure part-way through the listing drops the names gathered so far and reports the
    // folder as a whole. In a nested call only that subfolder is lost; the caller carries on with
    // its next name.
    if (failure) {
        out.unreadable.push_back({folder, "cannot read the folder: " + failure.message()});
        return;
    }
    // Directory iteration has no defined order. Sorting makes runs repeatable, which matters
    // because plan_outputs hands out its numbers in the order of the files.
    std::sort(names.begin(), names.end());
    // back() needs a non-empty folder, which holds here: stat fails on an empty name in
    // collect_inputs, and the recursion passes a prefix plus a name.
    const std::string prefix = folder.back() == '/' ? folder : folder + "/";
    for (const std::string& name : names) {
        // Hidden entries are the system's or another program's (a trash folder, the "._" companions other
        // systems leave beside every file), never photographs.
        if (name.front() == '.')
            continue;
        const std::string path = prefix + name;
        // lstat describes a symbolic link itself, so a link to a folder does not count as a folder
        // and cannot lead the walk round in a loop.
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            walk(path, out);
            continue;
        }
        const std::optional<std::string_view> extension = extension_in(name);
        // stat follows links and overwrites st, so a link to a regular camera file is taken, while
        // a link to a folder fails the S_ISREG test.
        if (extension && is_camera_file_extension(*extension) && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            out.files.push_back(path);
    }
}

std::string normal(const std::string& path) {
    return fs::path(path).lexically_normal().string();
}

} // namespace

std::optional<batch_inputs> collect_inputs(const parsed_arguments& a, std::string& error) {
    std::vector<std::string> named = a.positional;
    if (auto list = a.value("files-from")) {
        bool read;
        if (*list == "-") {
            read = read_lines(std::cin, named);
        } else {
            std::ifstream in(*list, std::ios::binary);
            if (!in) {
                error = "cannot read the list '" + *list + "': " + std::strerror(errno);
                return std::nullopt;
            }
            read = read_lines(in, named);
        }
        if (!read) {
            error = "cannot read the list '" + *list + "'";
            return std::nullopt;
        }
    }
    batch_inputs out;
    const bool recursive = a.has("recursive");
    for (const std::string& name : named) {
        struct stat st {};
        if (::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            if (recursive)
                walk(name, out);
            else
                out.unreadable.push_back({name, "is a folder (-r takes the camera files in it)"});
        } else {
            // A name that stat fails on lands here too, so a missing file stays in the list
            // instead of being refused at this point.
            out.files.push_back(name);
        }
    }
    return out;
}

std::optional<std::vector<planned_output>> plan_outputs(const std::vector<std::string>& inputs,
                                                        const std::optional<std::string>& output,
                                                        const std::optional<std::string>& directory,
                                                        const std::string& tail, std::string& error) {
    if (output && directory) {
        error = "-o and -d exclude each other";
        return std::nullopt;
    }
    if (output) {
        // This also refuses an empty list, since -o needs exactly one input.
        if (inputs.size() != 1) {
            error = "-o names one picture, but " + std::to_string(inputs.size()) + " files were given; use -d DIR";
            return std::nullopt;
        }
        if (normal(*output) == normal(inputs[0])) {
            error = "the output of '" + inputs[0] + "' would replace the file itself";
            return std::nullopt;
        }
        return std::vector<planned_output>{{inputs[0], *output}};
    }
    std::set<std::string> taken;
    // All inputs are entered before the first name is chosen, so an output cannot take the name of
    // an input that comes later in the list.
    for (const std::string& input : inputs)
        taken.insert(normal(input));
    std::vector<planned_output> planned;
    for (const std::string& input : inputs) {
        const std::string folder =
            directory ? (directory->empty() || directory->back() == '/' ? *directory : *directory + "/")
                      : directory_of(input);
        const std::string stem = folder + stem_of(input);
        std::string path = stem + tail;
        // With a/IMG_1.x and b/IMG_1.x going to out and the tail .png, the first gets
        // out/IMG_1.png; the second finds that taken and gets out/IMG_1-2.png, or -3 if -2 is
        // taken as well. The set is finite, so a free name turns up.
        for (unsigned n = 2; taken.count(normal(path)) != 0; ++n)
            path = stem + "-" + std::to_string(n) + tail;
        taken.insert(normal(path));
        planned.push_back({input, path});
    }
    return planned;
}

} // namespace tolvex::cli
