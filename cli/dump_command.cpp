// tolvex dump: the samples of one stage of an open as 16-bit files, for tests and for people who process
// raw data further: the decoder's raw frame, its full-colour image, or the backup every preview starts from.
#include <algorithm>
#include <optional>

#include "cli/commands.h"
#include "cli/image_files.h"
#include "cli/inspection.h"

namespace tolvex::cli {

namespace {

// Opens one file, decodes it as far as the chosen stage needs and writes the samples as 16-bit PGM
// or PAM. run checks the arguments before it touches the file, then identifies it through
// inspect_file. The backup stage goes through decode, the raw and image stages through
// decode_samples. The write callbacks capture locals of run by reference, so they must be called
// before run returns.
const option_definition options[] = {
    {"stage", 0, true},
    {"output", 'o', true},
};

// Declared ahead because dump_command stores its address, while the definition further down refers
// back to dump_command.
exit_status run(const parsed_arguments& arguments);

} // namespace

const command dump_command = {
    "dump",
    "write the decoded samples of a file as 16-bit PGM or PAM",
    "Usage: tolvex dump FILE --stage raw|image|backup -o OUT\n"
    "\n"
    "Writes the samples of one stage of opening FILE, 16 bits per sample, big-endian:\n"
    "  raw      the decoder's raw frame, raw_width x raw_height stored samples, as a binary PGM\n"
    "           (files with a colour-filter array)\n"
    "  image    the decoder's full-colour image, as a PAM of DEPTH 4 (files without a colour-filter array)\n"
    "  backup   the working image every preview starts from (assembled, black-subtracted, white-balanced),\n"
    "           as a PAM of DEPTH 4; channel k holds colour k of the file's color_letters\n"
    "\n"
    "      --stage STAGE  raw, image or backup\n"
    "  -o, --output OUT   the file to write ('-' for standard output)\n"
    "  -h, --help         show this help\n",
    options,
    run,
};

namespace {

// Rows of width pixels that fit in a buffer of bytes, at most height of them.
uint32_t rows_within(uint64_t bytes, uint32_t width, uint32_t height) {
    // Integer division drops an incomplete last row: with 8-byte pixels, a width of 100 and 4100
    // bytes, 512 pixels give 5 rows. A width of zero gives no rows instead of a division by zero.
    // The minimum is taken in 64 bits and cannot exceed height, so the cast loses nothing.
    return width ? static_cast<uint32_t>(std::min<uint64_t>(height, bytes / sizeof(working_pixel) / width)) : 0;
}

exit_status run(const parsed_arguments& a) {
    const command& c = dump_command;
    if (a.positional.size() != 1)
        return usage_error(c, a.positional.empty() ? "no FILE given" : "one FILE at a time");
    std::optional<std::string> stage = a.value("stage"), output = a.value("output");
    if (!stage)
        return usage_error(c, "--stage raw|image|backup is required");
    // Once this check has passed, a stage that is neither backup nor raw must be image, which the
    // end of the routine relies on.
    if (*stage != "raw" && *stage != "image" && *stage != "backup")
        return usage_error(c, "unknown stage '" + *stage + "' (raw, image or backup)");
    if (!output)
        return usage_error(c, "-o OUT is required ('-' for standard output)");
    const std::string& path = a.positional[0];

    inspection file;
    status result = inspect_file(path, file);
    if (!result.ok()) {
        report(c, path + ": " + describe_failure(result));
        return status_of(result);
    }
    const c_tolvex_core& e = *file.engine();
    if (*stage == "backup") {
        result = file.file.decode();
        if (!result.ok()) {
            report(c, path + ": " + describe_failure(result));
            return status_of(result);
        }
        // e is a reference, so the sizes are read as they stand after decode. The row count is
        // held to what the backup buffer contains, so the writer is not told to read past its end.
        const uint32_t rows = rows_within(file.file.backup_bytes(), e.image_width, e.image_height);
        return write_command_output(
            c, *output, [&](FILE* out) { return write_pam16(out, file.file.backup(), e.image_width, rows); });
    }
    result = file.file.decode_samples();
    if (!result.ok()) {
        report(c, path + ": " + describe_failure(result));
        return status_of(result);
    }
    const session::decoder_output decoded = file.file.decoder_samples();
    if (*stage == "raw") {
        // The channel count tells which kind of samples the decoder wrote. A mismatch with the
        // stage is refused with a hint at the other one, before any output is opened.
        if (decoded.channels != 1) {
            report(c, path + ": the file has no colour-filter array, so its decoder writes a full-colour image; "
                             "use --stage image");
            return exit_status::unsupported_file;
        }
        return write_command_output(c, *output, [&](FILE* out) {
            return write_pgm16(out, decoded.samples, decoded.width, decoded.height, decoded.width);
        });
    }
    if (decoded.channels != 4) {
        report(c, path + ": the file has a colour-filter array, so its decoder writes a raw frame; use --stage raw");
        return exit_status::unsupported_file;
    }
    // With four channels, each run of four 16-bit samples is viewed as one working_pixel, the type
    // write_pam16 takes.
    return write_command_output(c, *output, [&](FILE* out) {
        return write_pam16(out, reinterpret_cast<const working_pixel*>(decoded.samples), decoded.width, decoded.height);
    });
}

} // namespace

} // namespace tolvex::cli
