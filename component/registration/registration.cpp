// The registration script of the component, as data: every key and value written, and the key trees removed.
// The type library is registered from its own description (version, locale, interfaces).
#include "component/registration/registration.h"

#include <cstdio>

#include "component/registration/type_library.h"
#include "platform/com/registry.h"
#include "platform/com/text.h"
#include "tolvex3/tolvex3.h"

namespace tolvex {

namespace {

using com::guid_to_string;

const char* const app_id_name = "ZymTolvex3";
// The key that maps the module's file name to its AppID.
const char* const module_app_id_key = "AppID\\ZymTolvex3.DLL";

// The key helpers serve both registration and removal, so the two name the same keys.
std::string class_key() {
    return "CLSID\\" + guid_to_string(CLSID_Tolvex3);
}
std::string type_library_key() {
    return "TypeLib\\" + guid_to_string(*tolvex3_library.id);
}
// Used both as the library's subkey and as each interface's Version value, which must agree for
// COM to find the library from an interface.
std::string version_text() {
    return std::to_string(tolvex3_library.major_version) + "." + std::to_string(tolvex3_library.minor_version);
}
std::string interface_key(const com::interface_description& d) {
    return "Interface\\" + guid_to_string(*d.id);
}

} // namespace

HRESULT register_tolvex3(const std::string& module_path) {
    // Without a path there is nothing to put under InprocServer32, so it fails before writing
    // anything.
    if (module_path.empty())
        return SELFREG_E_CLASS;
    std::string clsid = guid_to_string(CLSID_Tolvex3);
    std::string app_id = guid_to_string(APPID_Tolvex3);
    std::string library_id = guid_to_string(*tolvex3_library.id);
    std::string prog_id = tolvex3_prog_id;
    std::string independent = tolvex3_version_independent_prog_id;
    std::string key = class_key();
    std::string library = type_library_key() + "\\" + version_text();
    char locale[16];
    // Type library locale keys are hexadecimal without a prefix: 1033 is written as 409, and the
    // neutral locale as 0.
    std::snprintf(locale, sizeof locale, "%x", tolvex3_library.locale);
    // Keeps the trailing slash: /opt/a/b.so gives /opt/a/. With no slash, rfind returns npos,
    // adding 1 wraps to 0 and the directory is empty.
    std::string directory = module_path.substr(0, module_path.rfind('/') + 1);

    // An empty value name stands for the key's default value. Programmable has no value name at
    // all, since its presence is what counts.
    std::vector<com::registry_entry> entries = {
        {"AppID\\" + app_id, "", app_id_name},
        {module_app_id_key, "AppID", app_id},
        {prog_id, "", tolvex3_friendly_name},
        {prog_id + "\\CLSID", "", clsid},
        {independent, "", tolvex3_friendly_name},
        {independent + "\\CLSID", "", clsid},
        {independent + "\\CurVer", "", prog_id},
        {key, "", tolvex3_friendly_name},
        {key, "AppID", app_id},
        {key + "\\ProgID", "", prog_id},
        {key + "\\VersionIndependentProgID", "", independent},
        {key + "\\Programmable", std::nullopt, ""},
        {key + "\\InprocServer32", "", module_path},
        {key + "\\InprocServer32", "ThreadingModel", "apartment"},
        {key + "\\TypeLib", "", library_id},
        {library, "", tolvex3_library.help},
        {library + "\\" + locale + "\\linux64", "", module_path},
        {library + "\\FLAGS", "", "0"},
        {library + "\\HELPDIR", "", directory},
    };
    // Each interface in the class description gets its name and a link to the type library, so an
    // interface added there is registered without a change here.
    for (size_t i = 0; i < tolvex3_class_description.member_count; ++i) {
        const com::interface_description& d = *tolvex3_class_description.members[i].member;
        entries.push_back({interface_key(d), "", d.name});
        entries.push_back({interface_key(d) + "\\TypeLib", "", library_id});
        entries.push_back({interface_key(d) + "\\TypeLib", "Version", version_text()});
    }
    // Whatever code the registry write failed with, the caller gets the self-registration error.
    return SUCCEEDED(com::write_registry_entries(entries)) ? S_OK : SELFREG_E_CLASS;
}

// Whole trees are removed, so subkeys such as InprocServer32 need no entry here. The type library
// goes by its id without the version, which takes every version under that id. A new top-level key
// in register_tolvex3 must be added to this list too.
HRESULT unregister_tolvex3() {
    std::vector<std::string> trees = {
        "AppID\\" + guid_to_string(APPID_Tolvex3), module_app_id_key, tolvex3_prog_id,
        tolvex3_version_independent_prog_id,       class_key(),       type_library_key(),
    };
    // Walks the same member list as registration, so the interface keys written there are the ones
    // removed.
    for (size_t i = 0; i < tolvex3_class_description.member_count; ++i)
        trees.push_back(interface_key(*tolvex3_class_description.members[i].member));
    return SUCCEEDED(com::remove_registry_trees(trees)) ? S_OK : SELFREG_E_CLASS;
}

} // namespace tolvex
