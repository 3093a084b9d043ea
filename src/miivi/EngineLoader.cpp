/*
 * Loads the IVI engine library once per process and binds its exports into detail::g_slots in
 * catalogue order. ensureLoaded checks the loaded flag, then rechecks it under a named mutex keyed
 * by the process id, opens "zuivi" or else "ivi" and binds. Only after that does it set g_loaded
 * with release ordering, so a reader that sees the flag also sees the slots and g_engine.
 */
#include "miivi/EngineLoader.h"

#include <cstdio>
#include <mutex>
#include <new>

#include "platform/DynLib.h"
#include "platform/Process.h"
#include "platform/NamedMutex.h"

namespace miivi {
namespace engine {

namespace detail {
std::atomic<int> g_loaded{0};
}  // namespace detail

namespace {

platform::LibHandle g_engine = nullptr;
std::atomic<int> g_attempts{0};
std::atomic<int> g_bindings{0};

// Every module of the process that loads the engine under this name serialises with us.
std::string loadLockName() {
    char name[64];
    std::snprintf(name, sizeof name, "Kelmora Quillfield IVI Engine Library %d",
                  platform::processId());
    return name;
}

ViStatus bind(platform::LibHandle lib) {
    for (int i = 0; i < kFunctionCount; ++i) {
        void* fn = platform::findSymbol(lib, detail::kFunctionNames[i]);
        // Only the first kRequiredCount names are required; a missing optional function leaves its
        // slot null.
        if (fn == nullptr && i < kRequiredCount) return IVI_ERROR_FUNCTION_NOT_FOUND;
        detail::g_slots[i] = fn;
    }
    return VI_SUCCESS;
}

}  // namespace

ViStatus ensureLoaded() {
    if (detail::isLoaded()) return VI_SUCCESS;
    try {
        platform::NamedMutex lock(loadLockName());
        std::lock_guard<platform::NamedMutex> hold(lock);
        // Another thread or module may have finished loading while this one waited for the lock.
        if (detail::isLoaded()) return VI_SUCCESS;
        ++g_attempts;
        platform::LibHandle lib = platform::openLibrary(platform::libraryFileName("zuivi.dll"));
        if (lib == nullptr) lib = platform::openLibrary(platform::libraryFileName("ivi.dll"));
        if (lib == nullptr) return IVI_ERROR_CANNOT_RECOVER;
        const ViStatus status = bind(lib);
        if (status != VI_SUCCESS) {
            platform::closeLibrary(lib);
            return status;
        }
        g_engine = lib;
        ++g_bindings;
        detail::g_loaded.store(1, std::memory_order_release);
        return VI_SUCCESS;
    } catch (const std::exception&) {
        return IVI_ERROR_CANNOT_RECOVER;  // the load lock could not be created
    }
}

LoaderStatistics loaderStatistics() { return {g_attempts.load(), g_bindings.load()}; }

std::string loadedEnginePath() {
    // g_engine is read only after the flag shows the load is complete.
    return detail::isLoaded() ? platform::libraryPath(g_engine) : std::string();
}

}  // namespace engine
}  // namespace miivi
