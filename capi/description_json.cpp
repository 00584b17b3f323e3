// The description of a file as JSON, in the one place every face takes it from (the command's info --json,
// the language modules): keys in the manner of common metadata tools, values the file does not hold left out.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

#include "capi/file_handle.h"
#include "engine/core/description.h"
#include "engine/core/local_time.h"
#include "platform/imaging/bitmap.h"

namespace tolvex::capi {

namespace {

using json_object = nlohmann::ordered_json;

// The engine keeps exposure values in single precision; their shortest decimal form is what the file meant
// (1/125 s is 0.008, not 0.00800000037997961).
double as_written(double value) {
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, static_cast<float>(value));
    *written.ptr = 0;
    return std::strtod(text, nullptr);
}

json_object with_source(const char* source_file) {
    json_object o = json_object::object();
    if (source_file)
        o["SourceFile"] = source_file;
    return o;
}

void put_text(json_object& o, const char* key, const std::string& value) {
    if (!value.empty())
        o[key] = value;
}

void put_count(json_object& o, const char* key, int64_t value) {
    if (value > 0)
        o[key] = value;
}

// Whole values print as integers (ISO 200, f/8), as metadata tools print them.
void put_measure(json_object& o, const char* key, double value) {
    if (!(value > 0))
        return;
    const double written = as_written(value);
    if (written == std::floor(written) && written < 9007199254740992.0)
        o[key] = static_cast<int64_t>(written);
    else
        o[key] = written;
}

// Texts go out as UTF-8 whatever bytes the file held; the copy is released with tolvex_free.
int hand_out(const json_object& o, char** json) {
    const std::string text = o.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    char* out = static_cast<char*>(std::malloc(text.size() + 1));
    if (!out)
        return TOLVEX_STATUS_OUT_OF_MEMORY;
    std::memcpy(out, text.c_str(), text.size() + 1);
    *json = out;
    return TOLVEX_OK;
}

} // namespace

} // namespace tolvex::capi

using namespace tolvex::capi;

extern "C" {

int tolvex_describe_json(const tolvex_file* file, const char* source_file, char** json) {
    if (json)
        *json = nullptr;
    if (!file || !json)
        return TOLVEX_STATUS_INVALID_ARGUMENT;
    return guarded([&]() -> int {
        const tolvex::file_description d = file->session.describe();
        json_object o = with_source(source_file);
        put_text(o, "FileType", d.format);
        put_text(o, "Compression", d.coding);
        put_text(o, "Make", d.make);
        put_text(o, "Model", d.model);
        put_count(o, "ImageWidth", d.width);
        put_count(o, "ImageHeight", d.height);
        put_count(o, "SensorWidth", d.raw_width);
        put_count(o, "SensorHeight", d.raw_height);
        put_count(o, "PreviewWidth", d.preview_width);
        put_count(o, "PreviewHeight", d.preview_height);
        o["Orientation"] = tolvex::exif_orientation(d.orientation);
        put_text(o, "DateTimeOriginal", tolvex::local_time_text(d.timestamp));
        put_measure(o, "ISO", d.iso);
        put_measure(o, "ExposureTime", d.shutter);
        put_measure(o, "FNumber", d.aperture);
        put_measure(o, "FocalLength", d.focal_length);
        put_count(o, "ColorComponents", d.colors);
        put_text(o, "CFAColors", d.color_letters);
        o["HasColorData"] = d.has_color_matrix;
        // Shares of cut-short files only: the raw data's once the file was decoded, the stored preview's.
        if (d.data_present < 1)
            o["ImageDataPresent"] = d.data_present;
        const tolvex::stored_thumbnail stored = file->session.thumbnail();
        if (stored.kind != tolvex::thumbnail_kind::none && stored.size > 0) {
            o["ThumbnailType"] = stored.kind == tolvex::thumbnail_kind::ppm ? "PPM" : "JPEG";
            // A JPEG's own header knows its size better than the tags that pointed to it.
            const auto dimensions = stored.kind == tolvex::thumbnail_kind::jpeg
                                        ? tolvex::imaging::jpeg_dimensions(stored.bytes, stored.size)
                                        : std::nullopt;
            put_count(o, "ThumbnailWidth", dimensions ? dimensions->first : d.thumbnail_width);
            put_count(o, "ThumbnailHeight", dimensions ? dimensions->second : d.thumbnail_height);
            o["ThumbnailLength"] = stored.size;
            if (stored.data_present < 1)
                o["ThumbnailDataPresent"] = stored.data_present;
        }
        return hand_out(o, json);
    });
}

int tolvex_failure_json(const char* source_file, int status, char** json) {
    if (json)
        *json = nullptr;
    if (!json || status == TOLVEX_OK)
        return TOLVEX_STATUS_INVALID_ARGUMENT;
    return guarded([&]() -> int {
        json_object o = with_source(source_file);
        o["Error"] = tolvex_message(status);
        return hand_out(o, json);
    });
}

} // extern "C"
