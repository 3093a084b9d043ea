// Purpose-built back-end for the plug-in factory tests. One source, three
// builds chosen by compile definitions:
//   TP_BASIC    libTovarPAL.so exporting Tovar_SetCloseFunctionPointer (result
//               from $TP_CLOSE_STATUS, default 0), SetFDRTTLSIndex and
//               Tovar_SetFDRTTLSIndex
//   TP_HARBOR   libzu7314TovarPlugin.so with TovarHarbor_ / FD_TovarHarbor_
//               exports and two decoys carrying the main prefix
//   TP_NOCLOSE  libTovarPAL.so without SetCloseFunctionPointer
#include <cstdlib>

#include "Tovar.h"
#include "plugins/TestPluginState.h"

#define TP_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
TestPluginState state;

ViStatus closeStatus() {
    const char* text = std::getenv("TP_CLOSE_STATUS");
    return text ? static_cast<ViStatus>(std::strtol(text, nullptr, 0)) : 0;
}

[[maybe_unused]] ViStatus setClose(TovarCloseFunctionPointer fn) {
    ++state.closeCalls;
    state.closeFunction = reinterpret_cast<void*>(fn);
    return closeStatus();
}
}  // namespace

TP_EXPORT TestPluginState* tp_state() { return &state; }

#if defined(TP_BASIC)
TP_EXPORT ViStatus Tovar_SetCloseFunctionPointer(TovarCloseFunctionPointer fn) {
    return setClose(fn);
}
TP_EXPORT void SetFDRTTLSIndex(ViUInt32 index) {
    ++state.tlsCalls;
    state.tlsIndex = index;
}
TP_EXPORT void Tovar_SetFDRTTLSIndex(ViUInt32) { ++state.prefixedTlsCalls; }
#endif

#if defined(TP_HARBOR)
TP_EXPORT ViStatus TovarHarbor_SetCloseFunctionPointer(TovarCloseFunctionPointer fn) {
    return setClose(fn);
}
TP_EXPORT ViStatus TovarHarbor_ConfigureSampleRate(ViSession vi, ViReal64 rate) {
    state.lastVi = vi;
    state.lastRate = rate;
    return 1;
}
TP_EXPORT ViStatus TovarHarbor_SetConfigList(ViSession, ViInt64, ViInt32[], ViInt32[], ViReal64[]) {
    return 2;
}
TP_EXPORT ViStatus TovarHarbor_IviClose(ViSession) { return 3; }
TP_EXPORT ViStatus TovarHarbor_DisableAllSparseMarkers(ViSession) { return 4; }
TP_EXPORT ViStatus FD_TovarHarbor_init(ViRsrc, ViBoolean, ViBoolean, ViSession* newVi, ViInt32,
                                       ViChar[]) {
    *newVi = 77;
    return 5;
}
// Decoys: key 1 must never bind main-prefix names.
TP_EXPORT ViStatus Tovar_ConfigureSampleRate(ViSession, ViReal64) { return -1; }
TP_EXPORT ViStatus FD_Tovar_close(ViSession, ViInt32, ViChar[]) { return -1; }
#endif

#if defined(TP_NOCLOSE)
TP_EXPORT ViStatus Tovar_ConfigureSampleRate(ViSession, ViReal64) { return 0; }
#endif
