// The per-user registry: keys named by backslash-separated paths, each with string values, kept in one text file.
// Servers write their entries there when registered; creation reads it to find the library that serves a class.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tolvex3/types.h"

namespace tolvex::com {

// Key paths and value names compare without regard to ASCII case, as hosts expect of class registrations.
struct case_insensitive_less {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

class registry {
  public:
    // The values of one key; the empty name is the key's default value (written "@" in the file).
    using values = std::map<std::string, std::string, case_insensitive_less>;

    // Reads the file's text. Lines that do not parse are skipped, so one damaged line loses only itself.
    static registry parse(std::string_view text);
    std::string serialize() const;

    // Creates the key (and, implicitly, its parents). False when the path is not a valid key path.
    bool create_key(std::string_view key);
    bool set_value(std::string_view key, std::string_view name, std::string_view value);
    std::optional<std::string> value(std::string_view key, std::string_view name = {}) const;
    // True when the key was created or has a descendant.
    bool has_key(std::string_view key) const;
    // Removes the key and everything below it.
    void delete_tree(std::string_view key);
    bool empty() const { return keys_.empty(); }
    // Every key that was created or holds values, in file order.
    std::vector<std::string> key_paths() const;

  private:
    std::map<std::string, values, case_insensitive_less> keys_;
};

// The file in use: $TOLVEX_REGISTRY, else $XDG_CONFIG_HOME/tolvex3/registry, else $HOME/.config/tolvex3/registry.
// Empty when none of these can be formed.
std::string registry_file_path();

// The registry as the file holds it now (empty when the file does not exist).
HRESULT read_registry(registry& out);
// Applies change to the current content and replaces the file atomically; concurrent updates from other
// processes are serialised by a lock file beside it.
HRESULT update_registry(const std::function<void(registry&)>& change);

// One entry a server writes when it is registered: a key, and unless name is absent one value in it.
struct registry_entry {
    std::string key;
    std::optional<std::string> name;
    std::string value;
};
// Writes the entries in one update; REGDB_E_WRITEREGDB when the file cannot be written.
HRESULT write_registry_entries(const std::vector<registry_entry>& entries);
// Removes each key's tree in one update.
HRESULT remove_registry_trees(const std::vector<std::string>& keys);

// Absolute path of the loaded library (or program) that contains address, under the name it was loaded by;
// empty when unknown.
std::string module_path_containing(const void* address);

} // namespace tolvex::com
