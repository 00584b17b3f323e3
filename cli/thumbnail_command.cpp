// tolvex thumbnail: the camera's embedded preview, delivered by ITolvex3Thumbnail::LoadThumbnail as a frame and
// written in the format asked for, or with --raw the bytes the open copied out of the file, exactly as stored.
#include <optional>

#include "cli/batch.h"
#include "cli/commands.h"
#include "cli/data_present.h"
#include "cli/host.h"
#include "cli/image_files.h"
#include "cli/inspection.h"
#include "cli/output_file.h"
#include "cli/picture_output.h"
#include "tolvex3/tolvex3.h"

namespace tolvex::cli {

namespace {

using tolvex3::com_ptr;
using tolvex3::unique_bstr;

const option_definition options[] = {
    {"output", 'o', true}, {"directory", 'd', true}, {"raw", 0, false},         {"jobs", 'j', true},
    {"quiet", 'q', false}, {"files-from", 0, true},  {"recursive", 'r', false}, {"format", 'f', true},
    {"quality", 0, true},  {"size", 0, true},
};

exit_status run(const parsed_arguments& arguments);

std::string help_text() {
    return std::string("Usage: tolvex thumbnail FILE... [-o OUT | -d DIR] [--format FORMAT] [--quality N] [--size N]\n"
                       "                        [--raw] [-j N] [-q] [--files-from LIST] [-r]\n"
                       "\n"
                       "Writes the thumbnail the camera embedded in each FILE, turned as the component delivers it\n"
                       "(upright for the orientations it applies).\n"
                       "\n"
                       "  -o, --output OUT       write to OUT ('-' for standard output); one FILE only\n"
                       "  -d, --directory DIR    write each thumbnail into DIR (created if needed); without -o or -d,\n"
                       "                         each is written beside its file\n") +
           picture_options_help +
           "      --raw              write the stored thumbnail bytes as extracted (a JPEG stream or a PPM\n"
           "                         picture); goes with none of --format, --quality and --size\n"
           "  -j, --jobs N           files read at once (default: the number of processors)\n"
           "  -q, --quiet            print only errors: no progress bar, no summary\n" +
           batch_inputs_help +
           "  -h, --help             show this help\n"
           "\n"
           "Thumbnails named after their files are NAME.thumbnail.png (or .jpg, .tif, .ppm, .bmp, as the\n"
           "format is); with --raw, NAME.thumbnail.jpg or NAME.thumbnail.ppm, as stored.\n" +
           output_names_help +
           "\n"
           "A file that fails is reported and the others go on; the exit status is that of the failures when\n"
           "they all share one class, 1 when they differ (see 'tolvex --help').\n";
}

const std::string help = help_text();

} // namespace

const command thumbnail_command = {
    "thumbnail", "extract the embedded thumbnails of files", help.c_str(), options, run,
};

namespace {

file_outcome delivered_frame(ITolvex3& object, const planned_output& job, const picture_options& picture) {
    com_ptr<ITolvex3Thumbnail> thumbnails;
    HRESULT result = object.QueryInterface(IID_ITolvex3Thumbnail, thumbnails.put_void());
    if (FAILED(result))
        return {exit_status::component_unavailable, describe_failure(result, "")};
    unique_bstr name = path_argument(job.input);
    if (!name.get())
        return {exit_status::input_unreadable, "the file name is not UTF-8"};
    clear_error_info();
    com_ptr<IUnknown> frame;
    result = thumbnails->LoadThumbnail(name.get(), frame.put());
    if (FAILED(result))
        return component_failure(result);
    com_ptr<IUncompressedFrame> held;
    byte_image pixels;
    if (FAILED(frame_pixels(frame.get(), held, pixels)))
        return {exit_status::no_thumbnail, "the component delivered a frame of an unknown layout"};
    std::string error;
    exit_status written = write_picture(job.output, pixels, picture, error);
    if (written != exit_status::success)
        return {written, error};
    return written_outcome("thumbnail data", component_share(object, u"ThumbnailDataPresent"));
}

// The stored bytes, from the engine session; outputs named after their file get the extension of what is
// stored.
file_outcome stored_bytes(const planned_output& job, bool add_extension) {
    inspection file;
    const status result = inspect_file(job.input, file);
    if (!result.ok())
        return {status_of(result), describe_failure(result)};
    const stored_thumbnail stored = file.file.thumbnail();
    if (!stored.bytes || stored.size == 0)
        return {exit_status::no_thumbnail, describe_failure(status_code::load_thumbnail)};
    const std::string path =
        add_extension ? job.output + (stored.kind == thumbnail_kind::ppm ? ".ppm" : ".jpg") : job.output;
    std::string error;
    if (!write_output(
            path, [&](FILE* out) { return std::fwrite(stored.bytes, 1, stored.size, out) == stored.size; }, error))
        return {exit_status::output_unwritable, error};
    return written_outcome("thumbnail data", stored.data_present);
}

exit_status run(const parsed_arguments& a) {
    const command& c = thumbnail_command;
    const bool raw = a.has("raw");
    if (raw && (a.has("format") || a.has("quality") || a.has("size")))
        return usage_error(c, "--raw writes the stored bytes as they are: no --format, --quality or --size");
    std::string error;
    std::optional<picture_options> picture =
        raw ? picture_options{} : read_picture_options(a, a.value("output"), error);
    if (!picture)
        return usage_error(c, error);
    exit_status status;
    const std::string tail = raw ? ".thumbnail" : std::string(".thumbnail.") + extension_of(picture->format);
    std::optional<batch_plan> plan = plan_batch(c, a, tail, status);
    if (!plan)
        return status;
    if (raw) {
        const bool add_extension = !a.has("output");
        return run_batch(c, *plan, "read", [&](unsigned) -> file_handler {
            return [&](const planned_output& job) { return stored_bytes(job, add_extension); };
        });
    }
    if (!plan->jobs.empty() && !servers_loaded(c))
        return exit_status::component_unavailable;
    return run_batch(c, *plan, "written", [&](unsigned threads) {
        picture_options mine = *picture;
        mine.threads = threads;
        return component_handler(
            [&, mine](ITolvex3& object, const planned_output& job) { return delivered_frame(object, job, mine); });
    });
}

} // namespace

} // namespace tolvex::cli
