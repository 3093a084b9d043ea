/* Arbitrary waveform written in parts: allocate the waveform memory once, then
 * write it block by block, as an application does with data that arrives in
 * pieces (or does not fit in one buffer).
 */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include "Tovar.h"

#define TOTAL_SAMPLES 4096
#define BLOCK_SAMPLES 1024

static void check(ViSession vi, ViStatus status, const char* what) {
    ViStatus code = status;
    ViChar description[1024];
    if (status >= 0) return;
    Tovar_GetError(vi, &code, (ViInt32)sizeof description, description);
    fprintf(stderr, "%s failed (0x%08X): %s\n", what, (unsigned)status, description);
    if (vi != VI_NULL) Tovar_close(vi);
    exit(EXIT_FAILURE);
}

int main(void) {
    const double pi = 3.14159265358979323846;
    ViSession vi = VI_NULL;
    ViInt32 handle = 0, maxWaveforms = 0, quantum = 0, minSize = 0, maxSize = 0;
    ViReal64 block[BLOCK_SAMPLES];
    ViReal64 actualRate = 0;
    int start, i;

    check(VI_NULL, Tovar_InitWithOptions("Dev1", VI_FALSE, VI_TRUE, "", &vi), "open");
    check(vi, Tovar_QueryArbWfmCapabilities(vi, &maxWaveforms, &quantum, &minSize, &maxSize),
          "waveform capabilities");
    printf("waveforms: up to %d, sizes %d..%d in steps of %d samples\n", (int)maxWaveforms,
           (int)minSize, (int)maxSize, (int)quantum);

    check(vi, Tovar_ConfigureOutputMode(vi, TOVAR_VAL_OUTPUT_ARB), "output mode");
    check(vi, Tovar_AllocateWaveform(vi, "0", TOTAL_SAMPLES, &handle), "allocate");

    /* Each write continues where the previous one ended. Samples are -1..+1. */
    for (start = 0; start < TOTAL_SAMPLES; start += BLOCK_SAMPLES) {
        for (i = 0; i < BLOCK_SAMPLES; ++i) {
            double x = (double)(start + i) / TOTAL_SAMPLES;
            block[i] = sin(2 * pi * 4 * x) * sin(pi * x); /* four cycles under an arch */
        }
        check(vi, Tovar_WriteWaveform(vi, "0", handle, BLOCK_SAMPLES, block), "write block");
    }

    /* gain 1.5: the samples span -1.5..+1.5 V at the output */
    check(vi, Tovar_ConfigureArbWaveform(vi, "0", handle, 1.5, 0.0), "arb waveform");
    check(vi, Tovar_ConfigureSampleRate(vi, 10e6), "sample rate");
    check(vi, Tovar_GetAttributeViReal64(vi, "", TOVAR_ATTR_ACTUAL_ARB_SAMPLE_RATE, &actualRate),
          "actual sample rate");
    check(vi, Tovar_ConfigureOutputEnabled(vi, "0", VI_TRUE), "output enable");

    check(vi, Tovar_InitiateGeneration(vi), "initiate");
    printf("waveform %d: %d samples at %.0f S/s\n", (int)handle, TOTAL_SAMPLES, actualRate);
    check(vi, Tovar_AbortGeneration(vi), "abort");

    check(vi, Tovar_ClearArbWaveform(vi, handle), "clear waveform");
    check(vi, Tovar_close(vi), "close");
    return EXIT_SUCCESS;
}
