// Body of the open/close test plug-ins: opens and closes real engine sessions
// and records what the driver handed it.
#pragma once
#include <cstdio>
#include <cstring>
#include <mutex>

#include "Tovar.h"
#include "open-close/OcPluginState.h"
#include "zuivi.h"

// Default visibility keeps each entry exported even in a build that hides symbols, so it can be
// looked up by name.
#define OC_EXPORT extern "C" __attribute__((visibility("default")))
// The including source defines OC(name), the export name of an entry.

namespace {

// There is one state per plug-in library; the tests reach it through ocPluginState and reset it
// before each test.
OcPluginState state;
std::mutex stateLock;  // opens and closes may come from several threads

// Records the request, then creates a real simulated engine session so later calls on the handle
// work. Only an engine failure returns early without writing newVi; a negative openStatus still
// writes the handle.
ViStatus openSession(const char* resourceName, const char* options, ViSession* newVi) {
    std::lock_guard<std::mutex> hold(stateLock);
    ++state.opens;
    std::snprintf(state.lastResource, sizeof state.lastResource, "%s",
                  resourceName ? resourceName : "(null)");
    std::snprintf(state.lastOptions, sizeof state.lastOptions, "%s", options ? options : "");
    ViSession vi = 0;
    ViStatus s = Ivi_SpecificDriverNew("Tovar", "Simulate=1", &vi);
    if (s < 0) return s;
    // Pre-adding the driver's attribute id makes the driver's later add of the same id fail.
    if (state.claimSessionAttribute)
        Ivi_AddAttributeViAddr(vi, 1104130, "OC_CLAIMED", nullptr, 0, nullptr, nullptr);
    if (newVi) *newVi = vi;
    return state.openStatus;
}

ViStatus closeSession(ViSession vi) {
    std::lock_guard<std::mutex> hold(stateLock);
    ++state.closes;
    state.lastClosed = vi;
    // The engine session is disposed before closeStatus is returned, so a failing close status
    // still leaves no engine session.
    Ivi_Dispose(vi);
    return state.closeStatus;
}

}  // namespace

OC_EXPORT OcPluginState* ocPluginState() { return &state; }

OC_EXPORT ViStatus OC(SetCloseFunctionPointer)(TovarCloseFunctionPointer f) {
    state.closeFunction = reinterpret_cast<void*>(f);
    return 0;
}

OC_EXPORT ViStatus OC(init)(ViRsrc resourceName, ViBoolean, ViBoolean, ViSession* newVi) {
    return openSession(resourceName, nullptr, newVi);
}

OC_EXPORT ViStatus OC(InitWithOptions)(ViRsrc resourceName, ViBoolean, ViBoolean,
                                       ViConstString optionString, ViSession* newVi) {
    return openSession(resourceName, optionString, newVi);
}

OC_EXPORT ViStatus OC(InitializeWithChannels)(ViRsrc resourceName, ViConstString, ViBoolean,
                                              ViConstString optionString, ViSession* newVi) {
    return openSession(resourceName, optionString, newVi);
}

OC_EXPORT ViStatus OC(InitExtCal)(ViRsrc resourceName, ViConstString password, ViSession* newVi) {
    // Both a null and an empty password leave password empty; passwordWasNull tells the two cases
    // apart.
    state.passwordWasNull = password == nullptr;
    std::snprintf(state.password, sizeof state.password, "%s", password ? password : "");
    return openSession(resourceName, nullptr, newVi);
}

OC_EXPORT ViStatus OC(CloseExtCal)(ViSession vi, ViInt32 action) {
    ++state.closeExtCals;
    state.lastAction = action;
    return closeSession(vi);
}

// A quick self-test that needs a session.
OC_EXPORT ViStatus OC(reset)(ViSession vi) { return vi != 0 ? 0 : -1; }
