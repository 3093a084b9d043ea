/* Sequence: three waveforms played in order, each a number of times, then the
 * whole sequence again.
 */
#include <stdio.h>
#include <stdlib.h>

#include "Tovar.h"

/* Every one of the three waveforms has this same length, so all three source arrays share one
   size. */
#define SAMPLES 256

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
    ViSession vi = VI_NULL;
    ViReal64 square[SAMPLES], rampUp[SAMPLES], rampDown[SAMPLES];
    ViInt32 handles[3];
    /* Each entry is the loop count for the handle at the same index: square 4 times, ramp up 2
       times, ramp down once. */
    ViInt32 loops[3] = {4, 2, 1};
    ViInt32 maxSequences = 0, minLength = 0, maxLength = 0, maxLoops = 0, sequence = 0;
    int i;

    for (i = 0; i < SAMPLES; ++i) {
        square[i] = i < SAMPLES / 2 ? 1.0 : -1.0;
        /* Runs from -1 at i = 0 to +1 at i = 255 (-1 + 2*255/255). For example, i = 128 gives -1 +
           256/255 ≈ 0.004. rampDown is its mirror image. */
        rampUp[i] = -1.0 + 2.0 * i / (SAMPLES - 1);
        rampDown[i] = -rampUp[i];
    }

    check(VI_NULL, Tovar_init("Dev1", VI_FALSE, VI_TRUE, &vi), "open");
    check(vi, Tovar_QueryArbSeqCapabilities(vi, &maxSequences, &minLength, &maxLength, &maxLoops),
          "sequence capabilities");
    printf("sequences: up to %d, %d..%d steps, up to %d loops per step\n", (int)maxSequences,
           (int)minLength, (int)maxLength, (int)maxLoops);

    /* Sequence output mode is chosen before the waveforms and the sequence that uses them are
       created. */
    check(vi, Tovar_ConfigureOutputMode(vi, TOVAR_VAL_OUTPUT_SEQ), "output mode");
    check(vi, Tovar_CreateWaveformF64(vi, "0", SAMPLES, square, &handles[0]), "square");
    check(vi, Tovar_CreateWaveformF64(vi, "0", SAMPLES, rampUp, &handles[1]), "ramp up");
    check(vi, Tovar_CreateWaveformF64(vi, "0", SAMPLES, rampDown, &handles[2]), "ramp down");
    /* handles and loops are parallel arrays, both read with the count 3. The sequence refers to
       the waveform handles, so they must already exist. */
    check(vi, Tovar_CreateArbSequence(vi, 3, handles, loops, &sequence), "create sequence");
    check(vi, Tovar_ConfigureArbSequence(vi, "0", sequence, 1.0, 0.0), "configure sequence");
    check(vi, Tovar_ConfigureSampleRate(vi, 1e6), "sample rate");

    check(vi, Tovar_InitiateGeneration(vi), "initiate");
    printf("sequence %d: square x%d, ramp up x%d, ramp down x%d\n", (int)sequence, (int)loops[0],
           (int)loops[1], (int)loops[2]);
    check(vi, Tovar_AbortGeneration(vi), "abort");

    /* A sequence in use cannot be cleared; after the abort it can. */
    check(vi, Tovar_ClearArbSequence(vi, sequence), "clear sequence");
    /* Runs after the sequence that referenced the waveforms has been cleared.
       TOVAR_VAL_ALL_WAVEFORMS clears every waveform in one call, in place of the three handles. */
    check(vi, Tovar_ClearArbWaveform(vi, TOVAR_VAL_ALL_WAVEFORMS), "clear waveforms");
    check(vi, Tovar_close(vi), "close");
    return EXIT_SUCCESS;
}
