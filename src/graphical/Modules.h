#pragma once
// What the run-time engine binding needs to know about loaded modules. A
// module is the loader's handle of a loaded shared object (the main program
// included); the graphical environment hands such handles to the driver.

#include <cstdint>

namespace graphical {

using Module = void*;

class ModuleInspectorInterface {
public:
    virtual ~ModuleInspectorInterface() = default;
    // Identity word of a loaded module: equal for two copies of one binary,
    // different for different binaries; never 0.
    virtual uint32_t identity(Module module) const = 0;
    // Whether the handle still names a loaded module. Safe on stale handles.
    virtual bool isLoaded(Module module) const = 0;
    // Address of an exported symbol of the module, null when absent.
    virtual void* lookup(Module module, const char* name) const = 0;
};

// The inspector over the process's real modules.
const ModuleInspectorInterface& systemModules();

// The main program's module.
Module mainProgramModule();

// True when the symbol is defined by the module itself (not by a library it
// depends on or that was loaded globally).
bool definesSymbol(Module module, const char* name);

// Handle of an already loaded library, named by its Windows file name
// ("fdrt.dll"), which platform::libraryFileName maps to this system's file
// name ("libfdrt.so"); matched by that file name wherever the library was
// loaded from; nothing is loaded and no reference is kept. Null when absent.
Module loadedModule(const char* name);

}  // namespace graphical
