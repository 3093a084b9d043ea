#pragma once
#include <string>

namespace platform {

// Opaque handle of a loaded shared library; null means "none".
using LibHandle = void*;

// Opens a library by UTF-8 file name or path with the system's default search
// (no name mapping here; see libraryFileName). On failure returns null and,
// when error is given, stores the loader's error text.
LibHandle openLibrary(const std::string& utf8Name, std::string* error = nullptr);

// Looks up a symbol. On failure returns null and stores the loader's error text.
// A null handle fails with the text "null library handle".
void* findSymbol(LibHandle lib, const char* name, std::string* error = nullptr);

// Handle of an already loaded library (name mapped with libraryFileName, matched
// the way dlopen matches it), without loading it; null when it is not loaded.
// The handle holds a reference: release it with closeLibrary.
LibHandle findLoadedLibrary(const std::string& utf8Name);

// Handle of the main program (symbol lookup searches it and its dependencies).
LibHandle mainProgramHandle();

// Full path of a loaded library (the main program gives mainProgramPath()).
std::string libraryPath(LibHandle lib);

// Drops one reference to the library; a null handle is ignored.
void closeLibrary(LibHandle lib);

// Maps a library name to this system's file name. Only the last path component
// changes: "X.dll" (any case of the extension) -> "libX.so"; a name without an
// extension ("TovarPAL") -> "libTovarPAL.so"; any other name is kept.
std::string libraryFileName(const std::string& name);

// Directory (no trailing '/') of the module that contains address; empty when unknown.
std::string moduleDirectory(const void* address);

// Full path of the module that contains address; empty when unknown.
std::string modulePath(const void* address);

// Full path of the main program; empty when unknown.
std::string mainProgramPath();

}  // namespace platform
