// What the thumbnailer is given as its input: a path, or the file: URI that thumbnail managers pass (%u in
// their thumbnailer entries), which names a local path with its special bytes percent-encoded.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvex::desktop {

// The local path input names. Input that starts with "file:" (in any case) is a URI: "file:///path",
// "file://localhost/path" or "file:/path", percent-decoded. Any other "scheme://" input names no local file.
// Anything else is a path as it stands ("./file:x" names a file called "file:x"). nullopt for a URI of another
// scheme or host, a NUL (escaped or not), a malformed escape, or a fragment ('#'), which no file name holds.
std::optional<std::string> local_path_of(std::string_view input);

} // namespace tolvex::desktop
