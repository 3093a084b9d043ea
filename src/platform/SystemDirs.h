#pragma once
#include <string>

namespace platform {

// The system directory (no trailing '/'): $TOVAR_SYSTEM_DIR when set and not
// empty, else the directory of the module holding the platform code (the driver
// library, which links it statically).
std::string systemDirectory();

// Directory of the module holding the platform code (no trailing '/').
std::string libraryDirectory();

// Temporary directory WITH a trailing '/': $TMPDIR, else "/tmp/".
std::string tempDirectory();

// Per-user data directory (no trailing '/'): $XDG_DATA_HOME, else $HOME/.local/share.
// Empty when neither is known.
std::string userDataDirectory();

} // namespace platform
