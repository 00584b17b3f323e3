// tolvex register / unregister: writes or removes the registry entries of the component and of the frame
// server it creates frames with, and prints those entries as the registry file holds them.
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "cli/host.h"
#include "platform/com/registry.h"
#include "platform/com/text.h"

namespace tolvex::cli {

namespace {

// Both handlers are declared ahead because the command constants below hold their addresses, while
// their bodies refer back to those constants for usage errors and reports.
exit_status register_servers(const parsed_arguments& arguments);
exit_status unregister_servers(const parsed_arguments& arguments);

} // namespace

const command register_command = {
    "register",
    "register the component in the per-user registry file",
    "Usage: tolvex register\n"
    "\n"
    "Registers the component library (libtolvex3.so) and the frame server it creates frames with\n"
    "(libtolvex3frame.so) in the per-user registry file, and prints their entries, so that other hosts\n"
    "find the component. The other commands load it themselves and never need this.\n"
    "\n"
    "  -h, --help   show this help\n",
    {},
    register_servers,
};

const command unregister_command = {
    "unregister",
    "remove the component's entries from the registry file",
    "Usage: tolvex unregister\n"
    "\n"
    "Removes the entries of the component and of its frame server from the per-user registry file and\n"
    "prints what was removed.\n"
    "\n"
    "  -h, --help   show this help\n",
    {},
    unregister_servers,
};

namespace {

// The registry's ordering ignores case, so two texts are equal when neither sorts before the
// other. Key paths and GUID text are compared this way because their letter case may differ
// between entries.
bool same_text(std::string_view a, std::string_view b) {
    return !com::case_insensitive_less()(a, b) && !com::case_insensitive_less()(b, a);
}

// The key trees that belong to a class: its CLSID key, the ProgIDs and AppID it names, the keys that map a
// module to that AppID, its type library and the interfaces described by that library.
std::vector<std::string> class_trees(const com::registry& r, const CLSID& clsid) {
    const std::string key = "CLSID\\" + com::guid_to_string(clsid);
    std::vector<std::string> trees;
    // The other keys are found through values of the CLSID key. Without it the list stays empty,
    // so nothing is printed or removed for this class.
    if (!r.has_key(key))
        return trees;
    trees.push_back(key);
    // Each ProgID is the default value of a subkey and is itself the path of a top-level key. A
    // missing or empty value names no key and is skipped.
    for (const char* name : {"\\ProgID", "\\VersionIndependentProgID"})
        if (auto prog_id = r.value(key + name); prog_id && !prog_id->empty())
            trees.push_back(*prog_id);
    // The AppID is a named value of the class key, while the type library is the default value of
    // its TypeLib subkey. Either may be absent, which switches off the matching test in the loop.
    auto app_id = r.value(key, "AppID");
    auto library = r.value(key + "\\TypeLib");
    for (const std::string& k : r.key_paths()) {
        // "AppID\" is 6 characters long, so the rest starts at index 6. A key matches when that
        // rest is the AppID itself, or when its own AppID value names it, as a module's key does.
        const bool app_key = app_id && k.size() > 6 && same_text(k.substr(0, 6), "AppID\\") &&
                             (same_text(k.substr(6), *app_id) || same_text(r.value(k, "AppID").value_or(""), *app_id));
        // "Interface\" takes 10 characters. A further backslash marks a subkey, which is left out
        // because listing the interface key already covers everything below it.
        const bool interface_key = library && k.size() > 10 && same_text(k.substr(0, 10), "Interface\\") &&
                                   k.find('\\', 10) == std::string::npos &&
                                   same_text(r.value(k + "\\TypeLib").value_or(""), *library);
        if (app_key || interface_key)
            trees.push_back(k);
    }
    if (library)
        trees.push_back("TypeLib\\" + *library);
    return trees;
}

// A tree that both classes name may be listed twice. Printing is unaffected, as the match in
// within stops at the first hit.
std::vector<std::string> server_trees(const com::registry& r) {
    std::vector<std::string> trees = class_trees(r, CLSID_Tolvex3);
    for (std::string& t : class_trees(r, CLSID_UncompressedFrame))
        trees.push_back(std::move(t));
    return trees;
}

// A key belongs to a tree when it is the root or lies below it. The backslash test keeps out
// siblings sharing a prefix: for the tree "App.Doc", "App.Doc\CLSID" has a backslash at index 7
// and matches, while "App.Doc.1" has a dot there and does not.
bool within(std::string_view key, const std::vector<std::string>& trees) {
    for (const std::string& t : trees)
        if (same_text(key, t) ||
            (key.size() > t.size() && key[t.size()] == '\\' && same_text(key.substr(0, t.size()), t)))
            return true;
    return false;
}

// The sections of the registry's text whose keys lie in trees: "[key]" lines with their values below.
std::string sections_within(const com::registry& r, const std::vector<std::string>& trees) {
    const std::string text = r.serialize();
    std::string out;
    bool keep = false;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        // end moves past the newline, so copied lines keep theirs. A last line without one ends at
        // the end of the text, which also ends the loop.
        end = end == std::string::npos ? text.size() : end + 1;
        std::string_view line(text.data() + start, end - start);
        if (!line.empty() && line[0] == '[') {
            // The last bracket is searched for, so a bracket inside the key does not cut it short
            // and whatever follows the header's end is ignored. A header without a closing bracket
            // turns copying off.
            size_t close = line.rfind(']');
            keep = close != std::string_view::npos && within(line.substr(1, close - 1), trees);
        } else if (!line.empty() && line[0] == '#') {
            // A comment line ends the current section, so it is not copied, and neither are lines
            // after it until the next matching header.
            keep = false;
        }
        if (keep)
            out.append(line);
        start = end;
    }
    return out;
}

// The heading starts with '#', the same mark that sections_within treats as a comment. With no
// entries, the heading line is the whole output.
exit_status print_entries(const command& c, const std::string& heading, const std::string& entries) {
    std::string text = "# " + heading + " " + com::registry_file_path() + "\n" + entries;
    return write_command_output(
        c, "-", [&](FILE* out) { return std::fwrite(text.data(), 1, text.size(), out) == text.size(); });
}

exit_status register_servers(const parsed_arguments& a) {
    const command& c = register_command;
    if (!a.positional.empty())
        return usage_error(c, "no arguments expected");
    apartment thread_apartment;
    server_libraries libraries = find_server_libraries();
    // The component is registered before the frame server, and the first failure ends the command.
    // An empty path means the library was not found; it gets its own error code without a
    // registration call.
    for (const std::string& library : {libraries.component, libraries.frame}) {
        HRESULT result = library.empty() ? CO_E_DLLNOTFOUND : TolvexRegisterServer(library.c_str());
        if (FAILED(result)) {
            report(c, "cannot register " + (library.empty() ? std::string("the component libraries") : library) + ": " +
                          describe_failure(result, ""));
            return exit_status::component_unavailable;
        }
    }
    // The registry is read after both registrations, so the printed entries come from the stored
    // file rather than from what was meant to be written.
    com::registry r;
    if (FAILED(com::read_registry(r))) {
        report(c, "cannot read " + com::registry_file_path());
        return exit_status::component_unavailable;
    }
    return print_entries(c, "registered in", sections_within(r, server_trees(r)));
}

exit_status unregister_servers(const parsed_arguments& a) {
    const command& c = unregister_command;
    if (!a.positional.empty())
        return usage_error(c, "no arguments expected");
    com::registry r;
    if (FAILED(com::read_registry(r))) {
        report(c, "cannot read " + com::registry_file_path());
        return exit_status::component_unavailable;
    }
    std::vector<std::string> trees = server_trees(r);
    // The text comes from r, which was read before the removal, so it can still show the entries
    // that are about to go. With no trees, the removal is skipped and the output has just its
    // heading.
    std::string removed = sections_within(r, trees);
    // The trees are removed directly, so entries left by a library that no longer exists go too.
    if (!trees.empty() && FAILED(com::remove_registry_trees(trees))) {
        report(c, "cannot write " + com::registry_file_path());
        return exit_status::component_unavailable;
    }
    return print_entries(c, "removed from", removed);
}

} // namespace

} // namespace tolvex::cli
