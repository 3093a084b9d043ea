// Session queries: the status-check mark, the inherent boolean settings, the I/O session
// and the specific-driver session.

#include "WithSession.h"

using namespace zuivi;

namespace {

// Reads one inherent boolean setting under the session lock. An unknown handle gives VI_FALSE, and
// so does a session that lacks the attribute, because Session::flag answers false then.
ViBoolean sessionFlag(ViSession vi, ViAttr id) {
    SessionPtr s = findSession(vi);
    if (!s) return VI_FALSE;
    std::lock_guard<SessionMutex> g(s->mutex);
    return s->flag(id) ? VI_TRUE : VI_FALSE;
}

}  // namespace

extern "C" {

// The lock keeps this read in step with concurrent calls that set the mark. An unknown handle
// gives VI_FALSE, not an error code.
ZUIVI_EXPORT ViBoolean Ivi_NeedToCheckStatus(ViSession vi) {
    SessionPtr s = findSession(vi);
    if (!s) return VI_FALSE;
    std::lock_guard<SessionMutex> g(s->mutex);
    return s->needToCheckStatus ? VI_TRUE : VI_FALSE;
}
// Any nonzero ViBoolean counts as true and is stored as a plain bool.
ZUIVI_EXPORT ViStatus Ivi_SetNeedToCheckStatus(ViSession vi, ViBoolean needToCheckStatus) {
    return withSession(vi, [&](Session& s) {
        s.needToCheckStatus = needToCheckStatus != VI_FALSE;
        return VI_SUCCESS;
    });
}
ZUIVI_EXPORT ViSession Ivi_IOSession(ViSession vi) { return 0; }
ZUIVI_EXPORT ViBoolean Ivi_RangeChecking(ViSession vi) {
    return sessionFlag(vi, IVI_ATTR_RANGE_CHECK);
}
ZUIVI_EXPORT ViBoolean Ivi_QueryInstrStatus(ViSession vi) {
    return sessionFlag(vi, IVI_ATTR_QUERY_INSTRUMENT_STATUS);
}
ZUIVI_EXPORT ViBoolean Ivi_Simulating(ViSession vi) { return sessionFlag(vi, IVI_ATTR_SIMULATE); }
ZUIVI_EXPORT ViBoolean Ivi_UseSpecificSimulation(ViSession vi) {
    return sessionFlag(vi, IVI_ATTR_USE_SPECIFIC_SIMULATION);
}
ZUIVI_EXPORT ViBoolean Ivi_Spying(ViSession vi) { return sessionFlag(vi, IVI_ATTR_SPY); }
ZUIVI_EXPORT ViBoolean Ivi_InterchangeCheck(ViSession vi) {
    return sessionFlag(vi, IVI_ATTR_INTERCHANGE_CHECK);
}

// A session with no specific session recorded (0) answers with its own handle. An unknown handle
// gives 0.
ZUIVI_EXPORT ViSession Ivi_SpecificDriverSession(ViSession vi) {
    SessionPtr s = findSession(vi);
    if (!s) return 0;
    std::lock_guard<SessionMutex> g(s->mutex);
    return s->specificSession != 0 ? s->specificSession : vi;
}
// Storing 0 makes Ivi_SpecificDriverSession fall back to returning vi itself.
ZUIVI_EXPORT ViStatus Ivi_SetSpecificDriverSession(ViSession vi, ViSession specificVi) {
    return withSession(vi, [&](Session& s) {
        s.specificSession = specificVi;
        return VI_SUCCESS;
    });
}
}  // extern "C"
