/* Script and software trigger: load a generation script that waits for a
 * trigger, then hold a waveform back until the application sends a software
 * start trigger.
 *
 * Script support depends on the instrument and its back-end: an instrument
 * without it answers 0xBFFA0011 (function not supported), which this program
 * reports and steps over.
 */
#include <stdio.h>
#include <stdlib.h>

#include "Tovar.h"

#define FUNCTION_NOT_SUPPORTED ((ViStatus)0xBFFA0011)
#define SAMPLES 1024

static void check(ViSession vi, ViStatus status, const char* what) {
    ViStatus code = status;
    ViChar description[1024];
    if (status >= 0) return;
    Tovar_GetError(vi, &code, (ViInt32)sizeof description, description);
    fprintf(stderr, "%s failed (0x%08X): %s\n", what, (unsigned)status, description);
    if (vi != VI_NULL) Tovar_close(vi);
    exit(EXIT_FAILURE);
}

static const char script[] =
    "script waitAndPlay\n"
    "  wait until scriptTrigger0\n"
    "  repeat forever\n"
    "    generate burst\n"
    "  end repeat\n"
    "end script\n";

int main(void) {
    ViSession vi = VI_NULL;
    ViReal64 data[SAMPLES];
    ViInt32 handle = 0, state = 0;
    ViStatus status;
    int i;

    /* A simulated model with script support. */
    check(VI_NULL,
          Tovar_InitWithOptions("", VI_FALSE, VI_TRUE, "Simulate=1, DriverSetup=Model:7304", &vi),
          "open");

    /* Scripts name their waveforms. */
    for (i = 0; i < SAMPLES; ++i) data[i] = (i % 64) < 32 ? 0.8 : -0.8;
    check(vi, Tovar_AllocateNamedWaveform(vi, "0", "burst", SAMPLES), "allocate named waveform");
    check(vi, Tovar_WriteNamedWaveformF64(vi, "0", "burst", SAMPLES, data), "write named waveform");

    status = Tovar_WriteScript(vi, "0", script);
    if (status == FUNCTION_NOT_SUPPORTED) {
        printf(
            "scripts are not supported by this instrument's back-end; "
            "continuing with a start trigger\n");
    } else {
        check(vi, status, "write script");
        check(vi, Tovar_ConfigureSoftwareEdgeScriptTrigger(vi, "ScriptTrigger0"),
              "software script trigger");
        printf("script loaded\n");
    }

    /* The same samples as a waveform with a handle, for arbitrary-waveform mode. */
    check(vi, Tovar_ConfigureOutputMode(vi, TOVAR_VAL_OUTPUT_ARB), "output mode");
    check(vi, Tovar_CreateWaveformF64(vi, "0", SAMPLES, data, &handle), "create waveform");
    check(vi, Tovar_ConfigureArbWaveform(vi, "0", handle, 1.0, 0.0), "arb waveform");

    /* Generation starts armed and waits for the software start trigger. */
    check(vi, Tovar_ConfigureSoftwareEdgeStartTrigger(vi), "software start trigger");
    check(vi, Tovar_InitiateGeneration(vi), "initiate");
    check(vi, Tovar_GetHardwareState(vi, &state), "state");
    printf("armed: state %d (waiting for the start trigger is %d)\n", (int)state,
           TOVAR_VAL_WAITING_FOR_START_TRIGGER);
    if (state != TOVAR_VAL_WAITING_FOR_START_TRIGGER) return EXIT_FAILURE;

    check(vi, Tovar_SendSoftwareEdgeTrigger(vi, TOVAR_VAL_START_TRIGGER, ""), "send trigger");
    check(vi, Tovar_GetHardwareState(vi, &state), "state");
    printf("triggered: state %d (running is %d)\n", (int)state, TOVAR_VAL_RUNNING);

    check(vi, Tovar_AbortGeneration(vi), "abort");
    check(vi, Tovar_close(vi), "close");
    return state == TOVAR_VAL_RUNNING ? EXIT_SUCCESS : EXIT_FAILURE;
}
