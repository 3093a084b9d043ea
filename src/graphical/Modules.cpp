// The module inspector and queries over the process's real modules, through
// the platform layer's loader queries.

#include "graphical/Modules.h"

#include "platform/DynLib.h"
#include "platform/LoadedModules.h"

namespace graphical {

namespace {

class SystemModules final : public ModuleInspectorInterface {
public:
    uint32_t identity(Module module) const override { return platform::moduleIdentity(module); }

    bool isLoaded(Module module) const override { return platform::moduleIsLoaded(module); }

    void* lookup(Module module, const char* name) const override {
        return platform::findSymbol(module, name);
    }
};

}  // namespace

const ModuleInspectorInterface& systemModules() {
    static const SystemModules modules;
    return modules;
}

Module mainProgramModule() { return platform::mainProgramHandle(); }

bool definesSymbol(Module module, const char* name) {
    return platform::moduleDefinesSymbol(module, name);
}

Module loadedModule(const char* name) { return platform::loadedLibraryByFileName(name); }

}  // namespace graphical
