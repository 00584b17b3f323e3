// tolvex settings: the settings document of a component object, as constructed or after opening a file and
// applying a document, in the form --settings of the preview command takes back.
#include <optional>

#include "cli/commands.h"
#include "cli/host.h"
#include "cli/settings_document.h"
#include "platform/com/text.h"

namespace tolvex::cli {

namespace {

using tolvex3::com_ptr;
using tolvex3::unique_bstr;

// Each row gives the long name, the short letter and whether the option takes a value.
const option_definition options[] = {
    {"apply", 'a', true},
    {"output", 'o', true},
};

exit_status run(const parsed_arguments& arguments);

} // namespace

const command settings_command = {
    "settings",
    "print the settings document",
    "Usage: tolvex settings [FILE] [--apply XML_FILE] [-o OUT]\n"
    "\n"
    "Prints the component's settings document (GetXML): the defaults of a new object, or, with FILE, the\n"
    "values and ranges that opening FILE derives from it. With --apply the document in XML_FILE is applied\n"
    "first (after the open), so the output shows what a preview with those settings would use.\n"
    "\n"
    "  -a, --apply XML    apply this settings document before printing\n"
    "  -o, --output OUT   write to OUT instead of standard output\n"
    "  -h, --help         show this help\n",
    options,
    run,
};

namespace {

exit_status run(const parsed_arguments& a) {
    const command& c = settings_command;
    if (a.positional.size() > 1)
        return usage_error(c, "at most one FILE");
    std::optional<unique_bstr> document;
    // The document is loaded before the component starts, so an unreadable or wrongly encoded file
    // is reported without creating an object. Without --apply the optional stays empty and the
    // apply step is skipped.
    if (auto path = a.value("apply")) {
        std::string error;
        document = load_settings_document(*path, error);
        if (!document) {
            report(c, error);
            return exit_status::input_unreadable;
        }
    }
    // Declared before the object so that it is destroyed after it: the component's interface is
    // released while the apartment still exists.
    apartment thread_apartment;
    com_ptr<ITolvex3> object;
    if (!start_component(c, object))
        return exit_status::component_unavailable;
    HRESULT result;
    // Error text left over from earlier calls is dropped here, so a description taken below
    // belongs to a call made by this command.
    clear_error_info();
    if (!a.positional.empty()) {
        const std::string& input = a.positional[0];
        unique_bstr name = path_argument(input);
        // Opening comes before applying, so the document's values are laid over the defaults
        // derived from the file rather than replaced by them.
        result = object->OpenFile(name.get());
        if (FAILED(result)) {
            report(c, input + ": " + describe_failure(result, take_error_description()));
            return status_of(result);
        }
    }
    if (document) {
        result = object->ApplyXML(document->get(), 0);
        if (FAILED(result)) {
            report(c, "the settings document was refused: " + describe_failure(result, take_error_description()));
            // An unavailable component keeps its own status. Any other failure to apply counts as
            // rejected settings, even where status_of would put it in a different class.
            return status_of(result) == exit_status::component_unavailable ? exit_status::component_unavailable
                                                                           : exit_status::settings_rejected;
        }
    }
    unique_bstr xml;
    result = object->GetXML(xml.put(), 0);
    if (FAILED(result)) {
        report(c, "no settings document: " + describe_failure(result, take_error_description()));
        return status_of(result);
    }
    std::string text = com::utf8_from_bstr(xml.get()).value_or(std::string());
    // The empty test must come first, since back() needs at least one character. Exactly one
    // newline is added when the text does not already end in one.
    if (text.empty() || text.back() != '\n')
        text += '\n';
    // Without --output the destination is "-", standard output. A short write returns false, so it
    // is not taken for success.
    return write_command_output(c, a.value("output").value_or("-"), [&](FILE* out) {
        return std::fwrite(text.data(), 1, text.size(), out) == text.size();
    });
}

} // namespace

} // namespace tolvex::cli
