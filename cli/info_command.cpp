// tolvex info: a short summary of each file, or the same as a JSON array of one object per file as the C
// interface describes it; with --engine, the engine's fields after identification (or after the decoder), with
// the result the component's OpenFile gives for the same file.
#include <cmath>
#include <optional>

#include <nlohmann/json.hpp>

#include "cli/batch_inputs.h"
#include "cli/commands.h"
#include "cli/data_present.h"
#include "cli/engine_fields.h"
#include "cli/host.h"
#include "cli/inspection.h"
#include "cli/progress.h"
#include "tolvex3/tolvex.h"

namespace tolvex::cli {

namespace {

using nlohmann::ordered_json;
using tolvex3::com_ptr;
using tolvex3::unique_bstr;

// Describes files in one of two ways that share the option table and the output helper. The
// summary opens each file through the C interface, turns it into a JSON object, tells a reporter
// how it went, and prints the whole list, as JSON or text, once the last file is done. The engine
// listing takes a single file and opens it twice: in a session of its own for the fields, and
// through the component for the result a host would get. In both, a failure to write the output
// outranks the files' own failures in the exit status.
const option_definition options[] = {
    {"json", 0, false},    {"engine", 0, false},    {"decoded", 0, false},
    {"output", 'o', true}, {"files-from", 0, true}, {"recursive", 'r', false},
};

// Declared ahead of its body because info_command, defined before the functions it leads to, needs
// its address.
exit_status run(const parsed_arguments& arguments);

std::string help_text() {
    return std::string("Usage: tolvex info FILE... [--decoded] [--json] [-o OUT] [--files-from LIST] [-r]\n"
                       "       tolvex info --engine FILE [--decoded] [--json] [-o OUT]\n"
                       "\n"
                       "Prints what identification found in each file: the camera, the format and how the samples\n"
                       "are coded, the sensor's and the preview's sizes, the date, the exposure, the orientation, the\n"
                       "embedded thumbnail, and whether the camera's colour data calibrates the colours. Nothing is\n"
                       "decoded, so a folder of files is described in moments; --decoded decodes the samples too, to\n"
                       "tell whether each file holds all of its image data and can be decoded at all.\n"
                       "\n"
                       "      --json             print a JSON array with one object per file, in the order of the\n"
                       "                         files: \"SourceFile\" first, then keys as metadata tools name them\n"
                       "                         (Make, Model, ImageWidth, ISO, ExposureTime, ...); a file that\n"
                       "                         cannot be read has \"Error\" in place of the description, one whose\n"
                       "                         samples cannot be decoded has it beside the description, and a\n"
                       "                         file cut short has \"ImageDataPresent\", the share that is there\n"
                       "      --engine           print the engine's fields instead, by their names in the engine,\n"
                       "                         for one FILE: geometry and margins, the colour-filter pattern as\n"
                       "                         an integer, levels, multipliers, colour matrices, exposure data,\n"
                       "                         thumbnail location and the decoder chosen (by routine name, or\n"
                       "                         null), with open_result and open_message, the result of the\n"
                       "                         component's OpenFile and its message; a file that fails\n"
                       "                         identification still shows what identification left\n"
                       "      --decoded          decode the samples as well: a file cut short is told so (and\n"
                       "                         \"ImageDataPresent\" in JSON), one whose samples cannot be decoded\n"
                       "                         gets its reason; with --engine, the fields right after the decoder\n"
                       "                         ran, before assembly (decoders set levels and flags)\n"
                       "  -o, --output OUT       write to OUT instead of standard output\n") +
           batch_inputs_help +
           "  -h, --help             show this help\n"
           "\n"
           "A file that cannot be read or decoded is reported on standard error and the others go on; so is\n"
           "one cut short, as a warning. The exit status is 0 when every file was read whole, otherwise the\n"
           "class of the failures (10 for files cut short), 1 when they differ (see 'tolvex --help'); with\n"
           "--engine, the class of OpenFile's failure.\n";
}

// Must stay above info_command, which keeps the pointer from c_str(): objects of one source file
// are initialised in the order of their definitions, and the string has to live unchanged as long
// as the command does.
const std::string help = help_text();

} // namespace

const command info_command = {
    "info", "show what identification found in files", help.c_str(), options, run,
};

namespace {

// --- The engine's fields -------------------------------------------------------------------------------------

struct open_outcome {
    // Empty when the component could not be started, which is a different outcome from an OpenFile
    // that ran and failed.
    std::optional<HRESULT> result;
    std::string message;
};

// What a host sees when it opens the file: the full OpenFile through the component.
open_outcome open_through_component(const command& c, const std::string& path) {
    // Declared first so that it is destroyed last, after the object and the string that are used
    // inside it.
    apartment thread_apartment;
    com_ptr<ITolvex3> object;
    if (!start_component(c, object))
        return {};
    unique_bstr name = path_argument(path);
    // Clears what an earlier call may have left, so that the description taken below belongs to
    // this OpenFile.
    clear_error_info();
    // Members in a braced list are evaluated from left to right, so OpenFile has run before its
    // error description is taken. The same two calls as function arguments would have no such
    // order.
    open_outcome out{object->OpenFile(name.get()), take_error_description()};
    // Comes after the description is taken, so that this call cannot disturb it, and runs whether
    // or not OpenFile succeeded.
    object->CloseFile();
    return out;
}

exit_status engine_listing(const command& c, const parsed_arguments& a) {
    // Several files, a list and a recursive search are all refused, since the output is one flat
    // set of fields with no place for a second file.
    if (a.positional.size() != 1 || a.has("files-from") || a.has("recursive"))
        return usage_error(c, a.positional.empty() ? "no FILE given" : "--engine shows one FILE at a time");
    const std::string& path = a.positional[0];

    inspection file;
    // A failure here is not reported and does not end the listing: it only rules out decoding. The
    // exit status comes from OpenFile's result further down.
    const status identified = inspect_file(path, file);
    status decoded;
    if (a.has("decoded") && identified.ok()) {
        // Runs before the fields are read, so the listing shows the engine as the decoder left it.
        // If it fails, the reason goes out as a report and the listing carries on with whatever
        // the engine holds.
        decoded = file.file.decode_samples();
        if (!decoded.ok())
            report(c, path + ": the decoder did not run to its end: " + describe_failure(decoded));
    }
    open_outcome opened = open_through_component(c, path);

    // Both members are present in every listing, null where there is nothing to say, and come
    // before the engine's own fields. The message is kept only for a failed result, even if a
    // successful call left some text.
    member_list fields = {
        {"open_result", opened.result ? structured_value(hex_code(*opened.result)) : structured_value(nullptr)},
        {"open_message", opened.result && FAILED(*opened.result) && !opened.message.empty()
                             ? structured_value(opened.message)
                             : structured_value(nullptr)},
    };
    // Null when the file could not be read at all; the listing then consists of the two members
    // above.
    if (const c_tolvex_core* engine = file.engine())
        for (auto& field : engine_fields(*engine))
            fields.push_back(std::move(field));

    exit_status written = write_command_output(c, a.value("output").value_or("-"), [&](FILE* out) {
        if (a.has("json"))
            print_json(out, fields);
        else
            print_text(out, fields);
        return true;
    });
    // The first failure in this order decides the status: the output, the component's start,
    // OpenFile, then the separate decoding. A file that OpenFile accepts but whose decoding failed
    // above therefore still ends with the decoder's status.
    if (written != exit_status::success)
        return written;
    if (!opened.result)
        return exit_status::component_unavailable;
    if (FAILED(*opened.result))
        return status_of(*opened.result);
    return status_of(decoded);
}

// --- The summary ---------------------------------------------------------------------------------------------

// The C interface's object for one file, and its status (0 when it was read).
struct described_file {
    // A code of the C interface, not an exit status; summaries reduces it to its class before
    // converting it.
    int status = TOLVEX_OK;
    // The ordered variant keeps keys as they were inserted, so the output follows the order of the
    // description instead of the alphabet.
    ordered_json object;
};

// Each path through here yields an object, so the JSON array has an entry for every file. A file
// that does not open gets the failure object; one that opens but fails the later check keeps its
// description and gains an "Error" beside it.
described_file describe(const std::string& path, bool decode) {
    described_file d;
    tolvex_file* file = nullptr;
    d.status = tolvex_open(path.c_str(), &file);
    // Only the samples tell how much of them the file holds, and whether they can be decoded at all; a file
    // whose samples cannot be is still described, with the reason as its error.
    int decoded = TOLVEX_OK;
    if (d.status == TOLVEX_OK && decode) {
        int width = 0, height = 0;
        // Called for its status alone, as asking for the preview's size makes the samples be
        // decoded; the two sizes are dropped.
        decoded = tolvex_preview_size(file, &width, &height);
    } else if (d.status == TOLVEX_OK) {
        // What can be told without decoding: a frame that no decoding could fill.
        decoded = tolvex_check(file);
    }
    char* text = nullptr;
    // Made after the decoding above, so that the description can include what only the samples
    // tell.
    const int made = d.status == TOLVEX_OK ? tolvex_describe_json(file, path.c_str(), &text)
                                           : tolvex_failure_json(path.c_str(), d.status, &text);
    // Reached with a null file too, when the open failed. The text is parsed after this point and
    // released separately by tolvex_free.
    tolvex_close(file);
    // Not even the description could be made, so a minimal object is built by hand, and this later
    // failure replaces the status of the open.
    if (made != TOLVEX_OK) {
        d.status = made;
        d.object = {{"SourceFile", path}, {"Error", tolvex_message(made)}};
    } else {
        d.object = ordered_json::parse(text);
        if (decoded != TOLVEX_OK) {
            d.status = decoded;
            d.object["Error"] = tolvex_message(decoded);
        }
    }
    tolvex_free(text);
    return d;
}

std::string text_of(const ordered_json& o, const char* key) {
    // The type is tested first because get throws on a value that is not a string. Missing and
    // mistyped keys both come back empty, which print_summary treats as nothing to show.
    return o.contains(key) && o[key].is_string() ? o[key].get<std::string>() : std::string();
}

// The format must take exactly one double; a result over 63 characters is cut.
std::string number_text(double value, const char* format) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// "1/125 s" below a quarter second, as cameras show short times; "2.5 s" above.
std::string exposure_time_text(double seconds) {
    if (seconds < 0.25)
        return "1/" + number_text(std::round(1 / seconds), "%.0f") + " s";
    return number_text(seconds, "%g") + " s";
}

const char* orientation_text(int exif) {
    // The empty first entry lets the EXIF values 1 to 8 serve as indexes directly; the range is
    // tested before the table is read.
    static const char* const names[] = {"",
                                        "as stored",
                                        "mirrored left to right",
                                        "turned half a turn",
                                        "mirrored top to bottom",
                                        "mirrored along the diagonal",
                                        "turned a quarter clockwise",
                                        "turned half a turn and mirrored along the diagonal",
                                        "turned a quarter anticlockwise"};
    return exif >= 1 && exif <= 8 ? names[exif] : "unknown";
}

// Works from the JSON object alone, so text and JSON cannot disagree. Keys may be missing: their
// lines are dropped, except for the thumbnail, which says "none". Optional values are tested with
// contains first, because reading an absent key from a const object is undefined in this library.
void print_summary(FILE* out, const ordered_json& o) {
    auto line = [&](const char* label, const std::string& value) {
        if (!value.empty())
            std::fprintf(out, "  %-12s %s\n", label, value.c_str());
    };
    auto size = [&](const char* width, const char* height) {
        // Needs both sides; with only one of them the size is empty and its line disappears.
        return o.contains(width) && o.contains(height)
                   ? std::to_string(o[width].get<int64_t>()) + " x " + std::to_string(o[height].get<int64_t>())
                   : std::string();
    };
    std::fprintf(out, "%s\n", text_of(o, "SourceFile").c_str());
    std::string camera = text_of(o, "Make");
    const std::string model = text_of(o, "Model");
    // The condition covers the whole expression: a space goes in only when both make and model are
    // there, and either one alone is printed as it is.
    camera += camera.empty() || model.empty() ? model : " " + model;
    line("Camera", camera);
    std::string format = text_of(o, "FileType");
    if (const std::string coding = text_of(o, "Compression"); !coding.empty())
        format += ", " + coding;
    line("Format", format);
    std::string sensor = size("SensorWidth", "SensorHeight");
    if (!sensor.empty()) {
        sensor += " photosites";
        // The visible area is named only when it differs from the sensor: 6048 x 4024 with an
        // image of 6000 x 4000 reads "6048 x 4024 photosites, 6000 x 4000 visible", while equal
        // sizes appear once.
        if (const std::string visible = size("ImageWidth", "ImageHeight");
            !visible.empty() && visible != size("SensorWidth", "SensorHeight"))
            sensor += ", " + visible + " visible";
        if (o.contains("ColorComponents"))
            sensor += ", " + std::to_string(o["ColorComponents"].get<int>()) + " colours";
        if (const std::string letters = text_of(o, "CFAColors"); !letters.empty())
            sensor += " (" + letters + ")";
    }
    line("Sensor", sensor);
    line("Preview", size("PreviewWidth", "PreviewHeight"));
    line("Date", text_of(o, "DateTimeOriginal"));
    std::string exposure;
    // Puts a comma only between parts, so any of them may be missing: "ISO 200, 1/125 s, f/2.8, 50
    // mm" without an aperture is "ISO 200, 1/125 s, 50 mm".
    auto add = [&](const std::string& part) { exposure += (exposure.empty() ? "" : ", ") + part; };
    if (o.contains("ISO"))
        add("ISO " + number_text(o["ISO"].get<double>(), "%g"));
    if (o.contains("ExposureTime"))
        add(exposure_time_text(o["ExposureTime"].get<double>()));
    if (o.contains("FNumber"))
        add("f/" + number_text(o["FNumber"].get<double>(), "%.1f"));
    if (o.contains("FocalLength"))
        add(number_text(o["FocalLength"].get<double>(), "%g") + " mm");
    line("Exposure", exposure);
    if (o.contains("Orientation"))
        line("Orientation", orientation_text(o["Orientation"].get<int>()));
    std::string thumbnail = "none";
    // The type stands for the whole group: ThumbnailLength is read below without a test of its
    // own, so the description has to supply the two together.
    if (o.contains("ThumbnailType")) {
        thumbnail = text_of(o, "ThumbnailType");
        if (const std::string dimensions = size("ThumbnailWidth", "ThumbnailHeight"); !dimensions.empty())
            thumbnail += " " + dimensions;
        thumbnail += ", " + std::to_string(o["ThumbnailLength"].get<uint64_t>()) + " bytes";
    }
    line("Thumbnail", thumbnail);
    if (o.contains("ImageDataPresent"))
        line("Image data", "cut short: " + share_text(o["ImageDataPresent"].get<double>()));
    // Three cases: true and false each have a wording, and a missing key prints no line.
    if (o.contains("HasColorData"))
        line("Colour", o["HasColorData"].get<bool>() ? "calibrated by the camera's colour data"
                                                     : "not calibrated: no colour data for this camera");
}

exit_status summaries(const command& c, const parsed_arguments& a) {
    if (a.positional.empty() && !a.has("files-from"))
        return usage_error(c, "no FILE given");
    std::string error;
    std::optional<batch_inputs> inputs = collect_inputs(a, error);
    // No list of inputs at all ends the command before any file is opened. Single inputs that were
    // refused arrive in unreadable instead and do not stop the others.
    if (!inputs) {
        report(c, error);
        return exit_status::input_unreadable;
    }
    // The reporter words the failures as batches do and gives the batch's status; it draws nothing else.
    batch_reporter reporter("tolvex info", inputs->unreadable.size() + inputs->files.size(), false, false);
    ordered_json described = ordered_json::array();
    // Refused inputs come first in the report and in the array, wherever they stood on the command
    // line.
    for (const batch_inputs::refused& r : inputs->unreadable) {
        reporter.finished(r.input, exit_status::input_unreadable, r.reason);
        described.push_back({{"SourceFile", r.input}, {"Error", r.reason}});
    }
    for (const std::string& path : inputs->files) {
        described_file d = describe(path, a.has("decoded"));
        // A failure wins over missing data: its code is reduced to a class and then to an exit
        // status. Otherwise a share in ImageDataPresent makes the outcome that of a file cut
        // short, and a file with neither gets the default outcome.
        const file_outcome o =
            d.status != TOLVEX_OK
                ? file_outcome{status_of(status(static_cast<status_code>(TOLVEX_STATUS_CLASS(d.status)))),
                               tolvex_message(d.status)}
            : d.object.contains("ImageDataPresent")
                ? written_outcome("image data", d.object["ImageDataPresent"].get<double>())
                : file_outcome{};
        reporter.finished(path, o.status, o.message);
        // Moves the object out, so it has to follow the last use of d.object.
        described.push_back(std::move(d.object));
    }
    const bool json = a.has("json");
    // Runs once, after all files have been described, so the output is opened a single time for
    // the whole batch.
    exit_status written = write_command_output(c, a.value("output").value_or("-"), [&](FILE* out) {
        if (json) {
            // Paths may hold bytes that are not valid UTF-8. With the replace handler they become
            // replacement characters, where the default would throw and lose the whole array.
            std::fprintf(out, "%s\n", described.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
            return true;
        }
        bool first = true;
        for (const ordered_json& o : described) {
            // Such a file has already been reported by its message. This also leaves out a file
            // whose samples failed but whose description exists; that description appears only in
            // the JSON form.
            if (o.contains("Error"))
                continue;
            // The blank line goes before each summary but the first, so skipped files leave no
            // gaps.
            if (!first)
                std::fputc('\n', out);
            first = false;
            print_summary(out, o);
        }
        return true;
    });
    // Called even when the output failed, so the reporter is closed in both cases; its status
    // counts only if the writing succeeded.
    const exit_status outcome = reporter.finish("described");
    return written != exit_status::success ? written : outcome;
}

exit_status run(const parsed_arguments& a) {
    // With --engine the batch path is never entered, so engine_listing refuses the batch options
    // itself.
    return a.has("engine") ? engine_listing(info_command, a) : summaries(info_command, a);
}

} // namespace

} // namespace tolvex::cli
