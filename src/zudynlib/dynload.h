#pragma once
#include "zuerr/Status.h"

namespace zudynlib {

using Handle = void*;

// Loads a library by UTF-8 name with the system's default search. The name is
// mapped to this system's file name first ("X.dll" -> "libX.so", "X" -> "libX.so";
// see platform::libraryFileName). On failure returns null and sets status to -52005
// with "error_constant", "file", "line", "component" and a "zudynlib_debug" group
// ("debug", "path", and "internal_error" = {"api", "code", "string"}).
// Does nothing and returns null when status already holds an error.
Handle load(const char* utf8Name, zuerr::Status& status);

// Looks up a symbol; failure as for load, with "zudynlib_symbol" instead of "path".
// Does nothing and returns null when status already holds an error.
void* getSymbol(Handle library, const char* name, zuerr::Status& status);

// Typed lookup: getFunction<int (*)(int)>(lib, "f", status).
template <typename Fn>
Fn getFunction(Handle library, const char* name, zuerr::Status& status) {
    return reinterpret_cast<Fn>(getSymbol(library, name, status));
}

// Drops one reference to the library; null is ignored.
void unload(Handle library);

}  // namespace zudynlib
