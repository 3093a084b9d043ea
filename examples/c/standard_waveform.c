/* Standard waveform: a 1 kHz sine of 2 Vpp on channel 0 of the simulated device
 * "Dev1", generated for a moment and stopped.
 *
 *   cc -I <prefix>/include standard_waveform.c -L <prefix>/lib -lTovar_64
 */
#include <stdio.h>
#include <stdlib.h>

#include "Tovar.h"

/* Prints the driver's description of a failure and ends the program. */
static void check(ViSession vi, ViStatus status, const char* what) {
    ViStatus code = status;
    ViChar description[1024];
    if (status >= 0) return;
    Tovar_GetError(vi, &code, (ViInt32)sizeof description, description);
    fprintf(stderr, "%s failed (0x%08X): %s\n", what, (unsigned)status, description);
    if (vi != VI_NULL) Tovar_close(vi);
    exit(EXIT_FAILURE);
}

int main(int argc, char** argv) {
    ViRsrc resource = argc > 1 ? argv[1] : "Dev1";
    ViSession vi = VI_NULL;
    ViInt32 state = 0;

    check(VI_NULL, Tovar_init(resource, VI_TRUE, VI_TRUE, &vi), "Tovar_init");

    check(vi, Tovar_ConfigureOutputMode(vi, TOVAR_VAL_OUTPUT_FUNC), "output mode");
    /* channel, waveform, amplitude (Vpp), DC offset (V), frequency (Hz), start phase (deg) */
    check(vi, Tovar_ConfigureStandardWaveform(vi, "0", TOVAR_VAL_WFM_SINE, 2.0, 0.0, 1000.0, 0.0),
          "standard waveform");
    check(vi, Tovar_ConfigureOutputEnabled(vi, "0", VI_TRUE), "output enable");

    check(vi, Tovar_InitiateGeneration(vi), "initiate");
    check(vi, Tovar_GetHardwareState(vi, &state), "hardware state");
    printf("generating a 1 kHz sine on %s channel 0 (state %d)\n", resource, (int)state);
    check(vi, Tovar_AbortGeneration(vi), "abort");

    check(vi, Tovar_close(vi), "Tovar_close");
    return state == TOVAR_VAL_RUNNING ? EXIT_SUCCESS : EXIT_FAILURE;
}
