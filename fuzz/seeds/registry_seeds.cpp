// Seeds for the registry target: the entries a registered server writes, with escapes, a default value, an
// empty key and a few damaged lines, written the way the registry file spells them.
#include <string>

#include "fuzz/seeds/seed_registry.h"

namespace tolvex::fuzz {
namespace {

std::vector<uint8_t> bytes_of(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

seed_list registry_seeds() {
    const std::string clsid = "{230036C9-246F-444B-BDEB-83D90E01496A}";
    std::string server = "# registry\n\n[CLSID\\" + clsid +
                         "]\n@=\"CTolvex3 Object\"\nAppID=\"{79E21B87}\"\n\n[CLSID\\" + clsid +
                         "\\InprocServer32]\n@=\"/usr/lib/libtolvex3.so\"\nThreadingModel=\"apartment\"\n\n[CLSID\\" +
                         clsid + "\\Programmable]\n\n[ZymTolvex3.Tolvex3\\CurVer]\n@=\"ZymTolvex3.Tolvex3.1\"\n";
    std::string escapes = "[Key]\nvalue=\"quote \\\" slash \\\\ newline \\n tab \\t byte \\x01\"\n";
    std::string damaged =
        "orphan=\"x\"\n[Bad\\\\Key]\nlost=\"y\"\n[Ok]\r\n  spaced = \"v\" \r\nbroken=\"\\q\"\n[Unclosed\n";
    return {bytes_of(server), bytes_of(escapes), bytes_of(damaged)};
}

seed_generator registered("registry_fuzz", registry_seeds);

} // namespace
} // namespace tolvex::fuzz
