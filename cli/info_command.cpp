// tolvex info: the engine's fields after identification (or after the decoder, with --decoded), with the
// result the component's OpenFile gives for the same file and its message.
#include <optional>

#include "cli/commands.h"
#include "cli/engine_fields.h"
#include "cli/host.h"
#include "cli/inspection.h"

namespace tolvex::cli {

namespace {

using tolvex3::com_ptr;
using tolvex3::unique_bstr;

const option_definition options[] = {
    {"json", 0, false},
    {"decoded", 0, false},
    {"output", 'o', true},
};

exit_status run(const parsed_arguments& arguments);

} // namespace

const command info_command = {
    "info",
    "show what identification found in a file",
    "Usage: tolvex info FILE [--json] [--decoded] [-o OUT]\n"
    "\n"
    "Prints the engine's fields, by their names in the engine, as they stand once the file is identified:\n"
    "maker and model, geometry and margins, the colour-filter pattern as an integer, levels, multipliers,\n"
    "colour matrices, exposure data, thumbnail location, and the decoder chosen (by routine name, or null).\n"
    "The sample buffers and the large tables are left out. open_result and open_message are the result\n"
    "of the component's OpenFile for the file and the message of its error info (null when it succeeds).\n"
    "A file that fails identification still shows what identification left.\n"
    "\n"
    "      --json         print one JSON object instead of aligned text\n"
    "      --decoded      show the fields as they stand right after the decoder ran, before assembly\n"
    "                     (decoders set levels and flags)\n"
    "  -o, --output OUT   write to OUT instead of standard output\n"
    "  -h, --help         show this help\n"
    "\n"
    "The exit status is 0 when OpenFile succeeds, otherwise the class of its failure (see 'tolvex --help').\n",
    options,
    run,
};

namespace {

struct open_outcome {
    std::optional<HRESULT> result;
    std::string message;
};

// What a host sees when it opens the file: the full OpenFile through the component.
open_outcome open_through_component(const command& c, const std::string& path) {
    apartment thread_apartment;
    com_ptr<ITolvex3> object;
    if (!start_component(c, object))
        return {};
    unique_bstr name = path_argument(path);
    clear_error_info();
    open_outcome out{object->OpenFile(name.get()), take_error_description()};
    object->CloseFile();
    return out;
}

exit_status run(const parsed_arguments& a) {
    const command& c = info_command;
    if (a.positional.size() != 1)
        return usage_error(c, a.positional.empty() ? "no FILE given" : "one FILE at a time");
    const std::string& path = a.positional[0];

    inspection file;
    const status identified = inspect_file(path, file);
    status decoded;
    if (a.has("decoded") && identified.ok()) {
        decoded = file.file.decode_samples();
        if (!decoded.ok())
            report(c, path + ": the decoder did not run to its end: " + describe_failure(decoded));
    }
    open_outcome opened = open_through_component(c, path);

    member_list fields = {
        {"open_result", opened.result ? structured_value(hex_code(*opened.result)) : structured_value(nullptr)},
        {"open_message", opened.result && FAILED(*opened.result) && !opened.message.empty()
                             ? structured_value(opened.message)
                             : structured_value(nullptr)},
    };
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
    if (written != exit_status::success)
        return written;
    if (!opened.result)
        return exit_status::component_unavailable;
    if (FAILED(*opened.result))
        return status_of(*opened.result);
    return status_of(decoded);
}

} // namespace

} // namespace tolvex::cli
