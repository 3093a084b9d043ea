/* Error handling: what a failed call leaves behind and how to read it.
 *
 * - Tovar_GetError(vi, ...) gives the status and the full description of the
 *   last failure on a session and clears it; vi 0 reads the failure of an open
 *   that produced no session. Passing buffer size 0 returns the size needed.
 * - Tovar_error_message(vi, status, ...) gives the fixed text of any status.
 */
#include <stdio.h>
#include <stdlib.h>

#include "Tovar.h"

/* Reads and clears the last error of vi; returns its status. */
static ViStatus printLastError(ViSession vi) {
    ViStatus code = 0;
    ViInt32 needed = Tovar_GetError(vi, &code, 0, NULL);
    char* description;
    if (needed <= 0) return VI_SUCCESS;
    description = malloc((size_t)needed);
    if (description == NULL) return VI_SUCCESS;
    Tovar_GetError(vi, &code, needed, description);
    if (code == VI_SUCCESS) {
        printf("  no error\n");
    } else {
        printf("  status 0x%08X\n  %s\n", (unsigned)code, description);
    }
    free(description);
    return code;
}

int main(void) {
    ViSession vi = VI_NULL;
    ViStatus status;
    ViChar message[256];
    int failures = 0;

    /* 1. An open that fails leaves its error with handle 0. */
    status = Tovar_init("NoSuchDevice", VI_FALSE, VI_FALSE, &vi);
    printf("Tovar_init(\"NoSuchDevice\") returned 0x%08X:\n", (unsigned)status);
    if (status >= 0 || printLastError(VI_NULL) != status) ++failures;

    /* 2. A value out of range on a session: the description names the property,
     *    the channel and the valid range. */
    status = Tovar_init("Dev1", VI_FALSE, VI_TRUE, &vi);
    if (status < 0) {
        printLastError(VI_NULL);
        return EXIT_FAILURE;
    }
    status = Tovar_ConfigureAmplitude(vi, "0", 100.0);
    printf("Tovar_ConfigureAmplitude(100 Vpp) returned 0x%08X:\n", (unsigned)status);
    if (status >= 0 || printLastError(vi) != status) ++failures;

    /* Reading the error cleared it. */
    printf("read again:\n");
    if (printLastError(vi) != VI_SUCCESS) ++failures;

    /* 3. The fixed text of a status, without a failure. */
    if (Tovar_error_message(vi, status, message) < 0) ++failures;
    printf("Tovar_error_message(0x%08X): %s\n", (unsigned)status, message);

    Tovar_close(vi);

    /* 4. A handle that is no longer open. */
    status = Tovar_ConfigureAmplitude(vi, "0", 1.0);
    printf("a call on a closed session returned 0x%08X:\n", (unsigned)status);
    if (status >= 0) ++failures;
    printLastError(VI_NULL);

    return failures == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
