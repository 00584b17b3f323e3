// tolvex preview: renders files through the component, in parallel for batches, and writes each preview in
// the format its name or --format asks for, scaled down when --size asks.
#include <optional>

#include "cli/batch.h"
#include "cli/commands.h"
#include "cli/data_present.h"
#include "cli/host.h"
#include "cli/picture_output.h"
#include "cli/settings_document.h"

namespace tolvex::cli {

namespace {

using tolvex3::com_ptr;
using tolvex3::unique_bstr;

// Parsed values are stored under these long names, and read_picture_options looks up "format",
// "quality" and "size" by them, so a renamed entry would no longer be found there. A 0 means there
// is no short form.
const option_definition options[] = {
    {"output", 'o', true}, {"directory", 'd', true}, {"settings", 's', true},   {"jobs", 'j', true},
    {"quiet", 'q', false}, {"files-from", 0, true},  {"recursive", 'r', false}, {"format", 'f', true},
    {"quality", 0, true},  {"size", 0, true},
};

// Declared ahead because preview_command stores its address, while the definition itself needs
// preview_command for its messages.
exit_status run(const parsed_arguments& arguments);

std::string help_text() {
    return std::string(
               "Usage: tolvex preview FILE... [-o OUT | -d DIR] [--settings XML_FILE] [--format FORMAT]\n"
               "                      [--quality N] [--size N] [-j N] [-q] [--files-from LIST] [-r]\n"
               "\n"
               "Opens each camera file, applies the settings document if one is given, and writes its preview: the\n"
               "picture at half the sensor's resolution for colour-filter sensors, turned upright as the camera\n"
               "recorded it.\n"
               "\n"
               "  -o, --output OUT       write the picture to OUT ('-' for standard output); one FILE only\n"
               "  -d, --directory DIR    write each picture into DIR, named after its file (DIR is created if\n"
               "                         needed); without -o or -d, each picture is written beside its file\n"
               "  -s, --settings XML     apply this settings document (as 'tolvex settings' prints it) to every "
               "file\n") +
           picture_options_help +
           "  -j, --jobs N           threads to use (default: the number of processors), shared between files:\n"
           "                         one file gets them all, a batch of at least N files one each\n"
           "  -q, --quiet            print only errors: no progress bar, no summary\n" +
           batch_inputs_help +
           "  -h, --help             show this help\n"
           "\n"
           "Pictures named after their files are NAME.png (or .jpg, .tif, .ppm, .bmp, as the format is).\n" +
           output_names_help +
           "\n"
           "Several files are rendered in parallel; on a terminal a progress bar shows files done, the rate and\n"
           "the time left, and a summary line follows. A file that fails is reported with the component's message\n"
           "and the others go on. The exit status is that of the failures when they all share one class, 1 when\n"
           "they differ (see 'tolvex --help').\n";
}

// Must stand before preview_command, which keeps a pointer into this string: objects of one source
// file are initialised in the order they are defined. Being const, the string never moves its text
// afterwards.
const std::string help = help_text();

} // namespace

const command preview_command = {
    "preview", "render camera files to 8-bit pictures", help.c_str(), options, run,
};

namespace {

// Takes one file from opening to the written picture. Once OpenFile has succeeded, the paths out
// of here all pass through CloseFile, and a new early return must do the same. A null settings
// means that no document was given.
file_outcome render_one(ITolvex3& object, const planned_output& job, BSTR settings, const picture_options& picture) {
    unique_bstr path = path_argument(job.input);
    if (!path.get())
        return {exit_status::input_unreadable, "the file name is not UTF-8"};
    clear_error_info();
    HRESULT result = object.OpenFile(path.get());
    if (FAILED(result))
        return component_failure(result);
    if (settings) {
        result = object.ApplyXML(settings, 0);
        if (FAILED(result)) {
            file_outcome o = component_failure(result, "the settings document was refused");
            // An unavailable component is no fault of the document, so that status is kept; other
            // failures of ApplyXML count as settings_rejected, whatever status the component's
            // error was mapped to.
            o.status = o.status == exit_status::component_unavailable ? o.status : exit_status::settings_rejected;
            object.CloseFile();
            return o;
        }
    }
    com_ptr<IUnknown> frame;
    result = object.GetPreviewImage(frame.put());
    // Read while the file is still open, and before result is tested, so that a single CloseFile
    // serves both success and failure.
    const double present = component_share(object, u"DataPresent");
    object.CloseFile();
    if (FAILED(result))
        return component_failure(result);
    // The pixels are a view described by a pointer and a stride, so held and frame stay in scope
    // until write_picture has returned.
    com_ptr<IUncompressedFrame> held;
    byte_image pixels;
    if (FAILED(frame_pixels(frame.get(), held, pixels)))
        return {exit_status::decode_failed, "the component delivered a frame of an unknown layout"};
    std::string error;
    exit_status written = write_picture(job.output, pixels, picture, error);
    if (written != exit_status::success)
        return {written, error};
    return written_outcome("image data", present);
}

// Command-line mistakes and an unreadable settings document are reported before the component is
// asked for, so they end the command without rendering a file.
exit_status run(const parsed_arguments& a) {
    const command& c = preview_command;
    std::string error;
    // With -d, or with neither -o nor -d, there is no output name to go by: the pictures are PNG
    // unless --format says otherwise, and --quality then needs "--format jpg".
    std::optional<picture_options> picture = read_picture_options(a, a.value("output"), error);
    if (!picture)
        return usage_error(c, error);
    exit_status status;
    // The chosen format supplies the extension for names derived from the inputs. When there is no
    // plan, status already holds the exit status to return.
    std::optional<batch_plan> plan = plan_batch(c, a, std::string(".") + extension_of(picture->format), status);
    if (!plan)
        return status;
    // Loaded once for the whole batch. The jobs share the bare BSTR taken from it below, so this
    // owner has to live until run_batch returns.
    std::optional<unique_bstr> settings;
    if (auto path = a.value("settings")) {
        settings = load_settings_document(*path, error);
        if (!settings) {
            report(c, error);
            return exit_status::input_unreadable;
        }
    }
    // A plan without jobs does not need the component, so its absence is no error then.
    if (!plan->jobs.empty() && !servers_loaded(c))
        return exit_status::component_unavailable;
    BSTR document = settings ? settings->get() : nullptr;
    return run_batch(c, *plan, "previewed", [&](unsigned threads) {
        // The thread share arrives from run_batch, so it goes into a copy of the options. The
        // inner lambda captures that copy by value because the handler is used after this call has
        // returned; the document it takes by reference belongs to run and outlives the batch. With
        // "-j 8" a single file gets all 8 threads for its PNG bands, while in a batch of 8 files
        // each gets one.
        picture_options mine = *picture;
        mine.threads = threads;
        return component_handler(
            [&, mine](ITolvex3& object, const planned_output& job) { return render_one(object, job, document, mine); },
            threads, plan->reuse_buffers);
    });
}

} // namespace

} // namespace tolvex::cli
