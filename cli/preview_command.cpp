// tolvex preview: renders files through the component, in parallel for batches. Each worker thread has its
// own apartment and its own component object, as the component's threading model asks of a host.
#include <sched.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <thread>
#include <vector>

#include "cli/commands.h"
#include "cli/host.h"
#include "cli/image_files.h"
#include "cli/output_file.h"
#include "cli/paths.h"
#include "cli/progress.h"
#include "cli/settings_document.h"

namespace tolvex::cli {

namespace {

using tolvex3::com_ptr;
using tolvex3::unique_bstr;

const option_definition options[] = {
    {"output", 'o', true}, {"directory", 'd', true}, {"settings", 's', true},
    {"format", 'f', true}, {"jobs", 'j', true},
};

exit_status run(const parsed_arguments& arguments);

} // namespace

const command preview_command = {
    "preview",
    "render camera files to 8-bit pictures",
    "Usage: tolvex preview FILE... [-o OUT | -d DIR] [--settings XML_FILE] [--format png|ppm|bmp] [-j N]\n"
    "\n"
    "Opens each camera file, applies the settings document if one is given, and writes its preview: the\n"
    "picture at half the sensor's resolution for colour-filter sensors, turned upright as the camera\n"
    "recorded it.\n"
    "\n"
    "  -o, --output OUT       write the picture to OUT ('-' for standard output); one FILE only\n"
    "  -d, --directory DIR    write each picture into DIR, named after its file (DIR is created if needed)\n"
    "                         without -o or -d, each picture is written beside its file\n"
    "  -s, --settings XML     apply this settings document (as 'tolvex settings' prints it) to every file\n"
    "  -f, --format FORMAT    png (the default), ppm or bmp; without it, the extension of OUT decides\n"
    "  -j, --jobs N           files rendered at once (default: the number of processors)\n"
    "  -h, --help             show this help\n"
    "\n"
    "Several files are rendered in parallel; on a terminal a progress bar shows files done, the rate and\n"
    "the time left, and a summary line follows. A file that fails is reported with the component's message\n"
    "and the others go on. The exit status is that of the failures when they all share one class, 1 when\n"
    "they differ (see 'tolvex --help').\n",
    options,
    run,
};

namespace {

struct job {
    std::string input;
    std::string output;
};

unsigned processor_count() {
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

struct file_outcome {
    exit_status status = exit_status::success;
    std::string message;
};

file_outcome failure(exit_status status, std::string message) {
    return {status, std::move(message)};
}

file_outcome component_failure(HRESULT code, const char* during = nullptr) {
    std::string message = describe_failure(code, take_error_description());
    if (during)
        message = std::string(during) + ": " + message;
    return {status_of(code), message};
}

file_outcome render_one(ITolvex3& object, const job& j, BSTR settings, image_format format) {
    unique_bstr path = path_argument(j.input);
    if (!path.get())
        return failure(exit_status::input_unreadable, "the file name is not UTF-8");
    clear_error_info();
    HRESULT result = object.OpenFile(path.get());
    if (FAILED(result))
        return component_failure(result);
    if (settings) {
        result = object.ApplyXML(settings, 0);
        if (FAILED(result)) {
            file_outcome o = component_failure(result, "the settings document was refused");
            o.status = o.status == exit_status::component_unavailable ? o.status : exit_status::settings_rejected;
            object.CloseFile();
            return o;
        }
    }
    com_ptr<IUnknown> frame;
    result = object.GetPreviewImage(frame.put());
    object.CloseFile();
    if (FAILED(result))
        return component_failure(result);
    com_ptr<IUncompressedFrame> held;
    byte_image pixels;
    if (FAILED(frame_pixels(frame.get(), held, pixels)))
        return failure(exit_status::decode_failed, "the component delivered a frame of an unknown layout");
    std::string error;
    if (!write_output(
            j.output, [&](FILE* out) { return write_image(out, pixels, format); }, error))
        return failure(exit_status::output_unwritable, error);
    return {};
}

// One worker: an apartment, a component object, and files taken from the shared counter until none is left.
void work(const std::vector<job>& jobs, std::atomic<size_t>& next, BSTR settings, image_format format,
          batch_reporter& reporter) {
    apartment thread_apartment;
    com_ptr<ITolvex3> object;
    std::string problem;
    HRESULT created = FAILED(thread_apartment.result()) ? thread_apartment.result() : create_component(object, problem);
    for (size_t i; (i = next.fetch_add(1)) < jobs.size();) {
        file_outcome o = SUCCEEDED(created) ? render_one(*object.get(), jobs[i], settings, format)
                                            : failure(exit_status::component_unavailable,
                                                      problem + ": " + describe_failure(created, ""));
        reporter.finished(jobs[i].input, o.status, o.message);
    }
}

std::optional<std::vector<job>> plan_outputs(const command& c, const parsed_arguments& a, image_format format,
                                             exit_status& status) {
    const std::vector<std::string>& inputs = a.positional;
    std::optional<std::string> output = a.value("output"), directory = a.value("directory");
    status = exit_status::usage;
    if (inputs.empty()) {
        usage_error(c, "no FILE given");
        return std::nullopt;
    }
    if (output && directory) {
        usage_error(c, "-o and -d exclude each other");
        return std::nullopt;
    }
    if (output && inputs.size() > 1) {
        usage_error(c, "-o names one picture, but " + std::to_string(inputs.size()) + " files were given; use -d DIR");
        return std::nullopt;
    }
    std::vector<job> jobs;
    std::map<std::string, std::string> taken;
    for (const std::string& input : inputs) {
        std::string name = stem_of(input) + "." + extension_of(format);
        std::string path = output ? *output
                           : directory
                               ? (directory->empty() || directory->back() == '/' ? *directory : *directory + "/") + name
                               : directory_of(input) + name;
        if (path == input) {
            usage_error(c, "the picture of '" + input + "' would replace the file itself");
            return std::nullopt;
        }
        auto [it, fresh] = taken.emplace(path, input);
        if (!fresh) {
            usage_error(c, "'" + it->second + "' and '" + input + "' would both be written to '" + path + "'");
            return std::nullopt;
        }
        jobs.push_back({input, path});
    }
    if (directory && !directory->empty() && ::mkdir(directory->c_str(), 0777) != 0 && errno != EEXIST) {
        report(c, "cannot create directory '" + *directory + "': " + std::strerror(errno));
        status = exit_status::output_unwritable;
        return std::nullopt;
    }
    status = exit_status::success;
    return jobs;
}

exit_status run(const parsed_arguments& a) {
    const command& c = preview_command;
    std::optional<image_format> format = image_format::png;
    if (auto name = a.value("format")) {
        format = image_format_named(*name);
        if (!format)
            return usage_error(c, "unknown format '" + *name + "' (png, ppm or bmp)");
    } else if (auto output = a.value("output")) {
        format = image_format_of_path(*output).value_or(image_format::png);
    }
    long jobs_wanted = processor_count();
    if (auto text = a.value("jobs")) {
        auto n = parse_count(*text, 1, 4096);
        if (!n)
            return usage_error(c, "-j wants a number of jobs from 1 to 4096, not '" + *text + "'");
        jobs_wanted = *n;
    }
    exit_status status;
    std::optional<std::vector<job>> jobs = plan_outputs(c, a, *format, status);
    if (!jobs)
        return status;

    std::optional<unique_bstr> settings;
    if (auto path = a.value("settings")) {
        std::string error;
        settings = load_settings_document(*path, error);
        if (!settings) {
            report(c, error);
            return exit_status::input_unreadable;
        }
    }
    {
        apartment main_apartment;
        std::string problem;
        HRESULT loaded = load_servers(problem);
        if (FAILED(loaded)) {
            report(c, problem + ": " + describe_failure(loaded, ""));
            return exit_status::component_unavailable;
        }
    }

    const size_t workers = std::min(jobs->size(), static_cast<size_t>(jobs_wanted));
    batch_reporter reporter("tolvex preview", jobs->size(), jobs->size() > 1 && progress_wanted());
    std::atomic<size_t> next{0};
    BSTR document = settings ? settings->get() : nullptr;
    std::vector<std::thread> threads;
    for (size_t i = 1; i < workers; ++i)
        threads.emplace_back(work, std::cref(*jobs), std::ref(next), document, *format, std::ref(reporter));
    work(*jobs, next, document, *format, reporter);
    for (std::thread& t : threads)
        t.join();
    return reporter.finish("previewed");
}

} // namespace

} // namespace tolvex::cli
