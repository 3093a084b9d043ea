/* Attributes: read identification and capabilities, set a value, and read
 * back what the instrument made of it (coercion).
 */
#include <stdio.h>
#include <stdlib.h>

#include "Tovar.h"

/* Returns at once for any status >= 0, so warnings pass. On a failure it fetches the driver's
   description with Tovar_GetError for this session, prints the status in hex, closes the session
   if one was opened, and exits. */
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
    ViChar model[256], manufacturer[256], revision[256];
    ViInt32 channels = 0;
    ViReal64 requested = 3e6, actual = 0, amplitude = 0;
    ViBoolean enabled = VI_FALSE;

    /* Passes VI_NULL to check because a failed open leaves no session; the error is then read with
       handle 0. */
    check(VI_NULL, Tovar_init("Dev1", VI_FALSE, VI_TRUE, &vi), "open");

    /* Session-wide attributes use the channel name "". */
    check(vi,
          Tovar_GetAttributeViString(vi, "", TOVAR_ATTR_INSTRUMENT_MANUFACTURER,
                                     (ViInt32)sizeof manufacturer, manufacturer),
          "manufacturer");
    check(vi,
          Tovar_GetAttributeViString(vi, "", TOVAR_ATTR_INSTRUMENT_MODEL, (ViInt32)sizeof model,
                                     model),
          "model");
    check(vi,
          Tovar_GetAttributeViString(vi, "", TOVAR_ATTR_SPECIFIC_DRIVER_REVISION,
                                     (ViInt32)sizeof revision, revision),
          "driver revision");
    check(vi, Tovar_GetAttributeViInt32(vi, "", TOVAR_ATTR_CHANNEL_COUNT, &channels), "channels");
    printf("%s %s, %d channels, driver %s\n", manufacturer, model, (int)channels, revision);

    /* The divide-down sample clock gives max/n: 3 MS/s is not one of them. */
    check(vi, Tovar_SetAttributeViInt32(vi, "", TOVAR_ATTR_CLOCK_MODE, TOVAR_VAL_DIVIDE_DOWN),
          "clock mode");
    /* The clock mode is set first, so the requested 3 MS/s is coerced to one of the divide-down
       rates max/n rather than taken as asked. */
    check(vi, Tovar_SetAttributeViReal64(vi, "", TOVAR_ATTR_ARB_SAMPLE_RATE, requested),
          "set sample rate");
    /* Reads the actual-rate attribute, because the value written to the requested rate is not what
       the instrument uses after coercion. */
    check(vi, Tovar_GetAttributeViReal64(vi, "", TOVAR_ATTR_ACTUAL_ARB_SAMPLE_RATE, &actual),
          "actual sample rate");
    printf("sample rate: requested %.0f S/s, actual %.3f S/s\n", requested, actual);

    /* Channel attributes name their channel. */
    check(vi, Tovar_SetAttributeViReal64(vi, "1", TOVAR_ATTR_FUNC_AMPLITUDE, 3.3), "amplitude");
    /* Reads the amplitude back on the same channel "1" to show what the instrument kept of the 3.3
       Vpp that was set. */
    check(vi, Tovar_GetAttributeViReal64(vi, "1", TOVAR_ATTR_FUNC_AMPLITUDE, &amplitude),
          "amplitude");
    check(vi, Tovar_SetAttributeViBoolean(vi, "1", TOVAR_ATTR_OUTPUT_ENABLED, VI_TRUE), "enable");
    check(vi, Tovar_GetAttributeViBoolean(vi, "1", TOVAR_ATTR_OUTPUT_ENABLED, &enabled), "enable");
    printf("channel 1: amplitude %.2f Vpp, output %s\n", amplitude, enabled ? "on" : "off");

    check(vi, Tovar_close(vi), "close");
    /* Exits with success only if the rate was coerced away from 3e6, the amplitude reads back
       exactly 3.3, and channel 1 reports its output on. */
    return actual != requested && amplitude == 3.3 && enabled ? EXIT_SUCCESS : EXIT_FAILURE;
}
