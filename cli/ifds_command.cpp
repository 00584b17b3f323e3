// tolvex ifds: the TIFF directories of a file as ITolvex3Metadata lists them, for people who read EXIF and
// maker data with their own tools: each directory's index, the tag it was entered through, base and offset.
#include <optional>
#include <vector>

#include "cli/commands.h"
#include "cli/host.h"
#include "cli/structured_value.h"

namespace tolvex::cli {

namespace {

using tolvex3::com_ptr;
using tolvex3::unique_bstr;

// Lists a file's TIFF directories: it asks the component for its metadata interface, has it read
// the file, and copies each directory's numbers into a local array. Output begins only after that
// copy, so a file that cannot be read produces a message and no listing. The JSON and the table
// forms both print from the same array.
const option_definition options[] = {
    {"json", 0, false},
    {"output", 'o', true},
};

// Declared ahead because ifds_command points to run, and run passes ifds_command along with its
// messages.
exit_status run(const parsed_arguments& arguments);

} // namespace

const command ifds_command = {
    "ifds",
    "list the TIFF directories of a file",
    "Usage: tolvex ifds FILE [--json] [-o OUT]\n"
    "\n"
    "Lists the image file directories the component found in FILE (ITolvex3Metadata), one per line:\n"
    "its index, the tag it was entered through (0 for the chain of IFD0, 34665 for EXIF, 37500 for a\n"
    "maker note, 330 for SubIFDs, ...), the base its offsets count from, and its file offset.\n"
    "\n"
    "      --json         print a JSON list of objects with the keys index, tag, base and offset\n"
    "  -o, --output OUT   write to OUT instead of standard output\n"
    "  -h, --help         show this help\n",
    options,
    run,
};

namespace {

exit_status run(const parsed_arguments& a) {
    const command& c = ifds_command;
    if (a.positional.size() != 1)
        return usage_error(c, a.positional.empty() ? "no FILE given" : "one FILE at a time");
    const std::string& input = a.positional[0];
    // Declared before the interface pointers so that it is destroyed after them: they must be
    // released before the thread leaves its apartment.
    apartment thread_apartment;
    com_ptr<ITolvex3> object;
    com_ptr<ITolvex3Metadata> metadata;
    if (!start_component(c, object))
        return exit_status::component_unavailable;
    HRESULT result = object.query(IID_ITolvex3Metadata, metadata);
    // A component without this interface is classed like a missing one. The text comes from the
    // code alone, so E_NOINTERFACE reads "Interface not supported (0x80004002)".
    if (FAILED(result)) {
        report(c, describe_failure(result, ""));
        return exit_status::component_unavailable;
    }
    unique_bstr name = path_argument(input);
    clear_error_info();
    result = metadata->GetMetaData(name.get());
    if (FAILED(result)) {
        report(c, input + ": " + describe_failure(result, take_error_description()));
        return status_of(result);
    }
    struct directory {
        USHORT tag = 0;
        ULONG base = 0, offset = 0;
    };
    // If the count stays zero, the array is empty and the loops do nothing; the table is then its
    // heading line alone.
    ULONG count = 0;
    metadata->IFDCount(0, &count);
    std::vector<directory> directories(count);
    for (ULONG i = 0; i < count; ++i) {
        metadata->IFDTag(i, &directories[i].tag);
        metadata->BaseOffset(i, &directories[i].base);
        metadata->IFDOffset(i, &directories[i].offset);
    }
    return write_command_output(c, a.value("output").value_or("-"), [&](FILE* out) {
        if (a.has("json")) {
            value_list list;
            for (size_t i = 0; i < directories.size(); ++i)
                list.push_back(member_list{{"index", i},
                                           {"tag", directories[i].tag},
                                           {"base", directories[i].base},
                                           {"offset", directories[i].offset}});
            print_json(out, list);
            return true;
        }
        // The widths here and in the row format must match. Ten columns hold the largest 32-bit
        // value, 4294967295, and six are enough for the five digits of a 16-bit tag.
        std::fprintf(out, "%5s %6s %10s %10s\n", "index", "tag", "base", "offset");
        for (size_t i = 0; i < directories.size(); ++i)
            std::fprintf(out, "%5zu %6u %10u %10u\n", i, directories[i].tag, directories[i].base,
                         directories[i].offset);
        return true;
    });
}

} // namespace

} // namespace tolvex::cli
