// Test back-end (built as libTovarPAL.so) with the graphical-environment open
// and close entries: they record the message buffer they were handed, open
// and dispose of real engine sessions, and return a chosen status.

#include <string>

#include "Tovar.h"
#include "zuivi.h"

#define FD_PLUGIN_API __attribute__((visibility("default")))

namespace {

std::string g_lastEntry;
ViInt32 g_lastSize = -1;
ViChar* g_lastBuffer = nullptr;
ViStatus g_openResult = 0;

void record(const char* entry, ViInt32 size, ViChar* buffer) {
    g_lastEntry = entry;
    g_lastSize = size;
    g_lastBuffer = buffer;
}

ViStatus open(const char* entry, ViSession* newVi, ViInt32 size, ViChar* buffer) {
    record(entry, size, buffer);
    if (g_openResult < 0) return g_openResult;
    ViStatus s = Ivi_SpecificDriverNew("Tovar", "Simulate=1", newVi);
    return s < 0 ? s : g_openResult;
}

}  // namespace

extern "C" {

FD_PLUGIN_API ViStatus Tovar_SetCloseFunctionPointer(TovarCloseFunctionPointer) { return 0; }

FD_PLUGIN_API ViStatus Tovar_close(ViSession vi) { return Ivi_Dispose(vi); }

FD_PLUGIN_API ViStatus FD_Tovar_init(ViRsrc, ViBoolean, ViBoolean, ViSession* newVi, ViInt32 size,
                                     ViChar message[]) {
    return open("init", newVi, size, message);
}

FD_PLUGIN_API ViStatus FD_Tovar_InitWithOptions(ViRsrc, ViBoolean, ViBoolean, ViConstString,
                                                ViSession* newVi, ViInt32 size, ViChar message[]) {
    return open("InitWithOptions", newVi, size, message);
}

FD_PLUGIN_API ViStatus FD_Tovar_close(ViSession vi, ViInt32 size, ViChar message[]) {
    record("close", size, message);
    return Ivi_Dispose(vi);
}

// Test controls.
FD_PLUGIN_API void FDPlugin_setOpenResult(ViStatus status) { g_openResult = status; }

FD_PLUGIN_API const char* FDPlugin_lastCall(ViInt32* size, ViChar** buffer) {
    *size = g_lastSize;
    *buffer = g_lastBuffer;
    return g_lastEntry.c_str();
}

}  // extern "C"
