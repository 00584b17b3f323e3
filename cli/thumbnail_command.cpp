// tolvex thumbnail: the camera's embedded preview, delivered by ITolvex3Thumbnail::LoadThumbnail as a frame and
// written as PNG, or with --raw the bytes the open copied out of the file, exactly as stored.
#include <algorithm>
#include <optional>

#include "cli/commands.h"
#include "cli/host.h"
#include "cli/image_files.h"
#include "cli/inspection.h"
#include "cli/paths.h"
#include "tolvex3/tolvex3.h"

namespace tolvex::cli {

namespace {

using tolvex3::com_ptr;
using tolvex3::unique_bstr;

const option_definition options[] = {
    {"output", 'o', true},
    {"raw", 0, false},
};

exit_status run(const parsed_arguments& arguments);

} // namespace

const command thumbnail_command = {
    "thumbnail",
    "extract the embedded thumbnail of a file",
    "Usage: tolvex thumbnail FILE [-o OUT] [--raw]\n"
    "\n"
    "Writes the thumbnail the camera embedded in FILE as PNG, turned as the component delivers it (upright\n"
    "for the orientations it applies).\n"
    "\n"
    "  -o, --output OUT   write to OUT ('-' for standard output); without it, the thumbnail is written\n"
    "                     beside FILE as NAME.thumbnail.png (NAME.thumbnail.jpg or .ppm with --raw)\n"
    "      --raw          write the stored thumbnail bytes as extracted (a JPEG stream or a PPM picture)\n"
    "  -h, --help         show this help\n",
    options,
    run,
};

namespace {

exit_status stored_bytes(const command& c, const std::string& input, std::optional<std::string> output) {
    inspection file;
    const status result = inspect_file(input, file);
    if (!result.ok()) {
        report(c, input + ": " + describe_failure(result));
        return status_of(result);
    }
    const stored_thumbnail stored = file.file.thumbnail();
    const uint8_t* bytes = stored.bytes;
    const size_t size = stored.size;
    if (!bytes || size == 0) {
        report(c, input + ": " + describe_failure(status_code::load_thumbnail));
        return exit_status::no_thumbnail;
    }
    const std::string path = output.value_or(directory_of(input) + stem_of(input) + ".thumbnail." +
                                             (stored.kind == thumbnail_kind::ppm ? "ppm" : "jpg"));
    return write_command_output(c, path, [&](FILE* out) { return std::fwrite(bytes, 1, size, out) == size; });
}

exit_status delivered_frame(const command& c, const std::string& input, std::optional<std::string> output) {
    apartment thread_apartment;
    com_ptr<ITolvex3> object;
    com_ptr<ITolvex3Thumbnail> thumbnails;
    if (!start_component(c, object))
        return exit_status::component_unavailable;
    HRESULT result = object.query(IID_ITolvex3Thumbnail, thumbnails);
    if (FAILED(result)) {
        report(c, describe_failure(result, ""));
        return exit_status::component_unavailable;
    }
    unique_bstr name = path_argument(input);
    if (!name.get()) {
        report(c, input + ": the file name is not UTF-8");
        return exit_status::input_unreadable;
    }
    clear_error_info();
    com_ptr<IUnknown> frame;
    result = thumbnails->LoadThumbnail(name.get(), frame.put());
    if (FAILED(result)) {
        report(c, input + ": " + describe_failure(result, take_error_description()));
        return status_of(result);
    }
    com_ptr<IUncompressedFrame> held;
    byte_image pixels;
    if (FAILED(frame_pixels(frame.get(), held, pixels))) {
        report(c, input + ": the component delivered a frame of an unknown layout");
        return exit_status::no_thumbnail;
    }
    const std::string path = output.value_or(directory_of(input) + stem_of(input) + ".thumbnail.png");
    return write_command_output(c, path, [&](FILE* out) { return write_image(out, pixels, image_format::png); });
}

exit_status run(const parsed_arguments& a) {
    const command& c = thumbnail_command;
    if (a.positional.size() != 1)
        return usage_error(c, a.positional.empty() ? "no FILE given" : "one FILE at a time");
    return a.has("raw") ? stored_bytes(c, a.positional[0], a.value("output"))
                        : delivered_frame(c, a.positional[0], a.value("output"));
}

} // namespace

} // namespace tolvex::cli
