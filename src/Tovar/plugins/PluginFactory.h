#pragma once
// Loads a back-end plug-in library and builds its Plugin.

#include <cstddef>

#include "Tovar/plugins/FactoryInterface.h"
#include "Tovar/plugins/PluginKey.h"

class Plugin;

namespace Tovar {

// Library file and export prefixes of a key; empty texts for an unknown key.
struct PluginLibrary {
    const char* library;
    const char* prefix;    // TovarWrapper, private, obsolete and internal IVI tables
    const char* fdPrefix;  // TovarFDWrapper
};
PluginLibrary pluginLibrary(PluginKey key);

// Export name of an entry: prefix, base name and suffix ("%s%s%s"), truncated
// to fit size bytes with the terminating zero.
void exportName(char* out, std::size_t size, const char* prefix, const char* base,
                const char* suffix = "");

class PluginFactory final : public atut::FactoryInterface<PluginKey, Plugin> {
public:
    // Loads the key's library (never unloaded), binds its tables and hands it
    // the address of Tovar_close. Throws zuerr::Exception: the loader's -52005,
    // 0xBFFA0011 when the library lacks SetCloseFunctionPointer, or the error
    // that SetCloseFunctionPointer returns. A warning from it is recorded as
    // session-less error information and the Plugin is returned.
    Plugin* create(PluginKey key) override;
    void destroy(Plugin* plugin) override;
};

// Records a warning as error information that belongs to no session.
void recordSessionlessWarning(int32_t status);

// Replaces what recordSessionlessWarning does (null restores the default, which
// stores the warning with the IVI engine); returns the previous handler.
using SessionlessWarningHandler = void (*)(int32_t status);
SessionlessWarningHandler setSessionlessWarningHandler(SessionlessWarningHandler handler);

}  // namespace Tovar
