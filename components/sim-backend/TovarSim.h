/* Exports of the simulated instrument back-end (libTovarPAL.so) beyond the plug-in contract. */
#ifndef TOVARSIM_H
#define TOVARSIM_H

#include "Tovar.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Renders `samples` samples of every output of session vi, as configured now and from the
 * start of generation, into path: ".wav" gives 32-bit float WAV with one channel per output,
 * ".csv" a "time,0,1,..." table. Returns 0 or an IVI status with the error stored in the
 * engine for vi. */
TOVAR_EXPORT ViStatus TovarSim_CaptureTo(ViSession vi, const char* path, ViInt64 samples);

/* The close function the driver handed over with SetCloseFunctionPointer, or null. */
TOVAR_EXPORT TovarCloseFunctionPointer TovarSim_DriverCloseFunction(void);

/* Function pointer types used with dlsym. */
typedef ViStatus (*TovarSim_CaptureToFn)(ViSession vi, const char* path, ViInt64 samples);

#ifdef __cplusplus
}
#endif

#endif
