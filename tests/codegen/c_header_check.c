/* Compiled as C: the public header declares usable exports and constants. */
#include "Tovar.h"

/* A header that changes a type's width or signedness stops this file from compiling. Converting -1
   to an unsigned type gives that type's maximum, which is greater than 0, while a signed type
   keeps -1, so the sign of (T)-1 tells the two apart. */
_Static_assert(sizeof(ViBoolean) == 2, "ViBoolean is 16 bits");
_Static_assert(sizeof(ViInt32) == 4, "ViInt32 is 32 bits");
_Static_assert(sizeof(ViSession) == 4 && (ViSession)-1 > 0, "ViSession is unsigned 32 bits");
_Static_assert(sizeof(ViAttr) == 4 && (ViAttr)-1 > 0, "ViAttr is unsigned 32 bits");
_Static_assert(sizeof(ViStatus) == 4 && (ViStatus)-1 < 0, "ViStatus is signed 32 bits");
_Static_assert(sizeof(ViInt64) == 8, "ViInt64 is 64 bits");
_Static_assert(sizeof(Tovar_ComplexI16) == 4, "two 16-bit fields");
_Static_assert(sizeof(Tovar_ComplexNumber) == 16, "two doubles");
_Static_assert(TOVAR_ATTR_BURST_COUNT == TOVAR_ATTR_CYCLE_COUNT, "shared value");
_Static_assert(TOVAR_ERROR_NOT_CONFIGURABLE == (ViStatus)0xBFFA2001u, "error code");

ViStatus configure(ViRsrc resource, ViReal64* rate);

/* Each step runs only while the previous status is not an error, so the first failing call's
   status is the one returned. The session is closed whether or not a step failed. */
ViStatus configure(ViRsrc resource, ViReal64* rate) {
    ViSession vi = 0;
    ViStatus status = Tovar_InitWithOptions(resource, VI_FALSE, VI_TRUE, "Simulate=1", &vi);
    if (status < VI_SUCCESS) {
        return status;
    }
    status = Tovar_ConfigureSampleRate(vi, 100e6);
    if (status >= VI_SUCCESS) {
        status = Tovar_ConfigureOutputImpedance(vi, "0", TOVAR_VAL_50_OHMS);
    }
    if (status >= VI_SUCCESS) {
        status = Tovar_SetAttributeViInt32(vi, "0", TOVAR_ATTR_OUTPUT_MODE, TOVAR_VAL_OUTPUT_ARB);
    }
    if (status >= VI_SUCCESS) {
        status = Tovar_GetAttributeViReal64(vi, "", TOVAR_ATTR_ARB_SAMPLE_RATE, rate);
    }
    Tovar_close(vi);
    /* This also calls SetFDRTTLSIndex through the public header, so it needs a C declaration that
       takes an unsigned 32-bit value. */
    SetFDRTTLSIndex(0xFFFFFFFFu);
    return status;
}
