// Operating-system services the tracing linker needs: the system directory and
// loading the service library. Private to src/tracing.
#pragma once

#include <string>

namespace iotracetools {
namespace detail {

// $TOVAR_SYSTEM_DIR when set and not empty, else the directory holding the module
// this code is linked into. Empty when neither is known.
std::string systemDirectory();

bool fileExists(const std::string& path);

// Loads a library that stays loaded for the life of the process; null on failure.
void* openLibrary(const std::string& path);

void* findSymbol(void* library, const char* name);

}  // namespace detail
}  // namespace iotracetools
