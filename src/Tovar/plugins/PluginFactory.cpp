/*
 * Maps each plug-in key to its library and export prefixes, loads that library, builds the Plugin
 * and registers the driver's close function with it. pluginMultiton pairs one process-wide factory
 * with the multiton, which calls create on a key's first use and destroy on teardown. A warning
 * from the registration goes through a replaceable handler held atomically, which by default
 * stores it as IVI error information that belongs to no session.
 */
#include "Tovar/plugins/PluginFactory.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <utility>

#include "Tovar/dvlgen/PluginTables.h"
#include "Tovar/plugins/Multiton.h"
#include "miivi/IviWrapper.h"
#include "zudynlib/dynload.h"
#include "zuerr/Codes.h"
#include "zuerr/Exception.h"
#include "zuerr/Raise.h"

// The driver's own close export, handed to every plug-in. Weak so that this
// library also links into programs that do not contain the driver.
#pragma weak Tovar_close

namespace Tovar {

namespace {

const char kFile[] = ".\\source\\Tovar\\plugins\\PluginFactory";

// Stores the warning as the calling thread's error information for no session.
void storeWithEngine(int32_t status) {
    miivi::IviWrapper(0).Ivi_SetErrorInfo(VI_FALSE, status, 0, nullptr, true);
}

// Atomic, so that setSessionlessWarningHandler can swap the handler while another thread loads and
// calls it.
std::atomic<SessionlessWarningHandler> warningHandler{&storeWithEngine};

// Deletes through the factory's destroy, so a Plugin dropped on any error path below is freed the
// same way the multiton frees it.
struct PluginDeleter {
    PluginFactory* factory;
    void operator()(Plugin* plugin) const { factory->destroy(plugin); }
};

}  // namespace

PluginLibrary pluginLibrary(PluginKey key) {
    switch (key) {
        case PluginKey::kMainPlugin:
            return {"TovarPAL.dll", "Tovar_", "FD_Tovar_"};
        case PluginKey::kHarborPlugin:
            return {"zu7314TovarPlugin.dll", "TovarHarbor_", "FD_TovarHarbor_"};
    }
    // Reached only for a value outside the enum, such as static_cast<PluginKey>(7).
    return {"", "", ""};
}

void exportName(char* out, std::size_t size, const char* prefix, const char* base,
                const char* suffix) {
    std::snprintf(out, size, "%s%s%s", prefix, base, suffix);
}

Plugin* PluginFactory::create(PluginKey key) {
    const PluginLibrary names = pluginLibrary(key);
    zuerr::Status loadStatus;
    zudynlib::Handle library = zudynlib::load(names.library, loadStatus);
    // The loader's status becomes the exception; nothing has been built yet, so there is nothing
    // to free.
    if (!library) {
        throw zuerr::Exception(std::move(loadStatus));
    }

    // Missing entries do not fail the creation: the binding status is dropped.
    zuerr::Status bindStatus;
    // Four tables share prefix and only the FD table takes fdPrefix: for kHarborPlugin that is
    // TovarHarbor_ four times and FD_TovarHarbor_ once.
    std::unique_ptr<Plugin, PluginDeleter> plugin(
        new Plugin(library, names.prefix, names.prefix, names.prefix, names.fdPrefix, names.prefix,
                   bindStatus),
        PluginDeleter{this});

    TovarPrivateWrapperInterface* wrapper = plugin->getPrivateWrapper();
    if (!wrapper->isSupported_SetCloseFunctionPointer()) {
        // The plug-in is freed before the error is raised; the library handle stays loaded.
        plugin.reset();
        zuerr::raise(ZUERR_IVI_ERROR_FUNCTION_NOT_SUPPORTED,
                     ZUERR_STRINGIFY(ZUERR_IVI_ERROR_FUNCTION_NOT_SUPPORTED), kFile, __LINE__);
    }
    const ViStatus status = wrapper->SetCloseFunctionPointer(&Tovar_close);
    if (status < 0) {
        plugin.reset();
        zuerr::raise(status, "error_", kFile, __LINE__);
    }
    // A positive result is only a warning: it is recorded and the Plugin is still returned.
    if (status > 0) {
        recordSessionlessWarning(status);
    }
    // Ownership passes to the caller, which must free it with destroy.
    return plugin.release();
}

void PluginFactory::destroy(Plugin* plugin) { delete plugin; }

void recordSessionlessWarning(int32_t status) { warningHandler.load()(status); }

SessionlessWarningHandler setSessionlessWarningHandler(SessionlessWarningHandler handler) {
    // Null is replaced by the default, so warningHandler never holds null and
    // recordSessionlessWarning calls it without a check.
    return warningHandler.exchange(handler ? handler : &storeWithEngine);
}

PluginMultiton& pluginMultiton() {
    // Both statics are built on the first call; factory is built before multiton and so is
    // destroyed after it, which the multiton's destructor needs because it calls destroy on every
    // cached Plugin.
    static PluginFactory factory;
    static PluginMultiton multiton(&factory);
    return multiton;
}

}  // namespace Tovar
