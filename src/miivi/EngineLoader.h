#pragma once
// Loader of the IVI engine library. The engine is loaded on the first engine call of the
// process and then stays loaded; the rest of the driver reaches it through the forwarding
// functions miivi::engine::Ivi_* (EngineForwarders_gen.h) or through miivi::IviWrapper.
// Call the forwarders qualified (miivi::engine::Ivi_X or a namespace alias): zuivi.h also
// declares the engine's own exports Ivi_X at global scope, so a using-directive makes calls
// ambiguous, and an unqualified call from outside the namespace would bind to the engine's
// export, which the driver must not link against (the link fails with an undefined symbol).

#include <atomic>
#include <string>

#include "miivi/EngineNames_gen.h"
#include "zuivi.h"

namespace miivi {
namespace engine {

namespace detail {
extern const char* const kFunctionNames[kFunctionCount];  // catalogue (binding) order
extern void* g_slots[kFunctionCount];  // bound entries; optional ones may be null
extern ViReal64 g_zeroReal64;          // fallback of Ivi_GetPtrToSpecialViReal64Value
extern std::atomic<int> g_loaded;
inline bool isLoaded() { return g_loaded.load(std::memory_order_acquire) != 0; }
}  // namespace detail

// Loads "zuivi" (else "ivi") with the default library search and binds the 163 required and
// 75 optional functions under the process-wide engine load lock. Returns VI_SUCCESS once
// loaded; IVI_ERROR_CANNOT_RECOVER (0xBFFA0000) when no engine library loads;
// IVI_ERROR_FUNCTION_NOT_FOUND (0xBFFA0009) when a required function is missing, in which
// case the library is unloaded again and the next call retries the whole load.
ViStatus ensureLoaded();

// Diagnostics: load attempts that reached the library search, successful bindings, and
// the path of the bound engine (empty while none).
struct LoaderStatistics {
    int attempts;
    int bindings;
};
LoaderStatistics loaderStatistics();
std::string loadedEnginePath();

}  // namespace engine
}  // namespace miivi
