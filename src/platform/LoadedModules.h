#pragma once
// Queries over the modules loaded in this process (the main program included),
// by their loader handle. None of them loads a module or keeps a reference.

#include <cstdint>

#include "platform/DynLib.h"

namespace platform {

// Identity word of a loaded module: equal for two copies of one binary,
// different for different binaries; never 0. ELF: the GNU build id, else the
// file's device and inode; PE: the image's link time stamp, size and checksum.
uint32_t moduleIdentity(LibHandle module);

// Whether the handle still names a loaded module. Safe on stale handles.
bool moduleIsLoaded(LibHandle module);

// True when the symbol is defined by the module itself (not by a library it
// depends on or that was loaded globally, nor forwarded to another image).
bool moduleDefinesSymbol(LibHandle module, const char* name);

// Handle of an already loaded library by name (mapped with libraryFileName):
// as findLoadedLibrary, and else (ELF) by the file name of its path, wherever
// it was loaded from and whatever its SONAME. No reference is kept; null when
// absent.
LibHandle loadedLibraryByFileName(const char* name);

}  // namespace platform
