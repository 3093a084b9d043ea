/*
 * Peak resident memory of this process, as getrusage reports it in ru_maxrss.
 */
#include <sys/resource.h>

#include "PeakMemory.h"

long peakKiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}
