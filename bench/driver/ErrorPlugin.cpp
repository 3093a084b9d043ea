// Back-end of the error benchmarks, loaded as libTovarPAL.so from its own
// directory: it takes the close function, opens and closes engine sessions and
// answers Tovar_GetError, and exports nothing else, so that every other export
// raises 0xBFFA0011 in the driver whatever the simulator implements.
#include <cstdio>

#include "Tovar.h"
#include "zuivi.h"

#define BENCH_EXPORT extern "C" __attribute__((visibility("default")))

BENCH_EXPORT ViStatus Tovar_SetCloseFunctionPointer(TovarCloseFunctionPointer) { return 0; }

BENCH_EXPORT ViStatus Tovar_InitWithOptions(ViRsrc, ViBoolean, ViBoolean, ViConstString options,
                                            ViSession* newVi) {
    return Ivi_SpecificDriverNew("Tovar", options, newVi);
}

BENCH_EXPORT ViStatus Tovar_close(ViSession vi) { return Ivi_Dispose(vi); }

// The engine's error information: the primary status's engine message, then
// the elaboration (the driver stores its translated description there).
BENCH_EXPORT ViStatus Tovar_GetError(ViSession vi, ViStatus* errorCode, ViInt32 bufferSize,
                                     ViChar description[]) {
    ViStatus primary = 0, secondary = 0;
    ViChar elaboration[1024] = {};
    ViStatus st = Ivi_GetErrorInfo(vi, &primary, &secondary, sizeof elaboration, elaboration);
    if (st < 0) return st;
    ViChar message[256] = {};
    if (primary != 0) Ivi_GetErrorMessage(primary, message);
    if (errorCode != nullptr) *errorCode = primary;
    int n = std::snprintf(description, bufferSize > 0 ? static_cast<size_t>(bufferSize) : 0,
                          "%s%s%s", message, elaboration[0] ? " " : "", elaboration);
    return bufferSize <= 0 ? n + 1 : 0;
}
