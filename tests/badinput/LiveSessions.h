// Counts the IVI engine sessions alive in this process. Engine handles are
// handed out in increasing order from 0x1000; a fresh probe session marks the
// end of the range, and every handle below it is tested.
#pragma once

#include <vector>

#include "zuivi.h"

namespace badinput {

inline std::vector<ViSession> liveEngineSessions() {
    ViSession probe = 0;
    if (Ivi_SpecificDriverNew("Probe", "", &probe) < 0) return {0};
    Ivi_Dispose(probe);
    std::vector<ViSession> live;
    for (ViSession vi = 0x1000; vi < probe; ++vi)
        if (Ivi_SessionIsAvailable(vi)) live.push_back(vi);
    return live;
}

}  // namespace badinput
