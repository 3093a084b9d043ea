/*
 * Peak working set of this process in KiB, or 0 when the query fails.
 */
#include <windows.h>
#include <psapi.h>

#include "PeakMemory.h"

long peakKiB() {
    PROCESS_MEMORY_COUNTERS c{};
    c.cb = sizeof c;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof c)) return 0;
    return static_cast<long>(c.PeakWorkingSetSize / 1024);
}
