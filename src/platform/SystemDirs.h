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

// Machine-wide application data directory, shared by every user (no trailing
// separator): $TOVAR_COMMON_DATA_DIR when set to an absolute path, else the
// system's own (/var/lib; on Windows the common application data folder).
// Empty only when the system cannot name one.
std::string commonDataDirectory();

}  // namespace platform
