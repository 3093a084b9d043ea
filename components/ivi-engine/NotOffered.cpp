// The operations this engine does not offer: class drivers, simulation drivers and
// configuration-store handles; class extensions and default setups, which have nothing to do.

#include "WithSession.h"

using namespace zuivi;

extern "C" {

// Class extensions are not tracked by this engine: there is nothing to disable.
ZUIVI_EXPORT ViStatus IviDmm_DisableUnusedExtensions(ViSession vi) {
    return checkedSession(vi, VI_SUCCESS);
}
ZUIVI_EXPORT ViStatus IviFgen_DisableUnusedExtensions(ViSession vi) {
    return checkedSession(vi, VI_SUCCESS);
}
ZUIVI_EXPORT ViStatus IviScope_DisableUnusedExtensions(ViSession vi) {
    return checkedSession(vi, VI_SUCCESS);
}

// Default setups live in the configuration store, which holds only logical names here.
ZUIVI_EXPORT ViStatus Ivi_ApplyDefaultSetup(ViSession vi) { return checkedSession(vi, VI_SUCCESS); }

// Class drivers, simulation drivers and configuration-store handles are not offered.
ZUIVI_EXPORT ViStatus Ivi_ClassDriverNew(ViConstString className, ViConstString logicalName,
                                         ViConstString optionString, ViSession* newVi) {
    if (newVi) *newVi = 0;
    return ZUIVI_ERROR_NOT_AVAILABLE;
}
ZUIVI_EXPORT ViStatus Ivi_GetFunctionPtr(ViSession vi, ViInt32 functionIndex, ViAddr* functionPtr) {
    if (functionPtr) *functionPtr = nullptr;
    return ZUIVI_ERROR_NOT_AVAILABLE;
}
ZUIVI_EXPORT ViStatus Ivi_GetFunctionPtrByName(ViSession vi, ViConstString functionName,
                                               ViAddr* functionPtr) {
    if (functionPtr) *functionPtr = nullptr;
    return ZUIVI_ERROR_NOT_AVAILABLE;
}
ZUIVI_EXPORT ViStatus Ivi_ClassFunctionCapabilities(ViSession vi, ViInt32 functionIndex,
                                                    ViBoolean* supported) {
    if (supported) *supported = VI_FALSE;
    return ZUIVI_ERROR_NOT_AVAILABLE;
}
ZUIVI_EXPORT ViStatus Ivi_SimulationDriverNew(ViConstString prefix, ViConstString optionString,
                                              ViSession* newVi) {
    if (newVi) *newVi = 0;
    return ZUIVI_ERROR_NOT_AVAILABLE;
}
ZUIVI_EXPORT ViStatus Ivi_ApplySimulationDriverDefaultSetup(ViSession vi) {
    return ZUIVI_ERROR_NOT_AVAILABLE;
}
ZUIVI_EXPORT ViStatus Ivi_LoadSimulationDriver(ViSession vi, ViConstString driverName) {
    return ZUIVI_ERROR_NOT_AVAILABLE;
}
ZUIVI_EXPORT ViStatus Ivi_GetSimulationSession(ViSession vi, ViSession* simulationVi) {
    if (simulationVi) *simulationVi = 0;
    return ZUIVI_ERROR_NOT_AVAILABLE;
}
ZUIVI_EXPORT ViStatus Ivi_CloseSimulationSession(ViSession vi) { return ZUIVI_ERROR_NOT_AVAILABLE; }
ZUIVI_EXPORT ViStatus Ivi_GetSimulationDriverFunctionPtr(ViSession vi, ViConstString functionName,
                                                         ViAddr* functionPtr) {
    if (functionPtr) *functionPtr = nullptr;
    return ZUIVI_ERROR_NOT_AVAILABLE;
}
ZUIVI_EXPORT ViStatus Ivi_GetConfigStoreHandle(ViAddr* configStoreHandle) {
    if (configStoreHandle) *configStoreHandle = nullptr;
    return ZUIVI_ERROR_NOT_AVAILABLE;
}
ZUIVI_EXPORT ViStatus Ivi_AttachToConfigStoreHandle(ViAddr configStoreHandle) {
    return ZUIVI_ERROR_NOT_AVAILABLE;
}
}  // extern "C"
