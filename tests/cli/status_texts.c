/* Prints the descriptions a simulated session gives for status codes, in the
 * session's language: one line "<code>\t<status of the call>\t<text>" per code.
 * Usage: status_texts LANGUAGE CODE... (codes in decimal) */
#include <stdio.h>
#include <stdlib.h>

#include "Tovar.h"

int main(int argc, char** argv) {
    char options[80];
    char resource[] = "";
    ViSession vi = 0;
    ViStatus status;
    int i;
    if (argc < 2) {
        fprintf(stderr, "usage: status_texts LANGUAGE CODE...\n");
        return 2;
    }
    snprintf(options, sizeof options, "Simulate=1, DriverSetup=Language:%s", argv[1]);
    status = Tovar_InitWithOptions(resource, VI_FALSE, VI_FALSE, options, &vi);
    if (status < 0) {
        fprintf(stderr, "status_texts: opening a simulated session failed: 0x%08lX\n",
                (unsigned long)(ViUInt32)status);
        return 1;
    }
    for (i = 2; i < argc; ++i) {
        ViChar text[256] = {0};
        const ViStatus code = (ViStatus)strtol(argv[i], NULL, 10);
        status = Tovar_error_message(vi, code, text);
        printf("%s\t%ld\t%s\n", argv[i], (long)status, text);
    }
    Tovar_close(vi);
    return 0;
}
