#pragma once
// The locked session of a handle, for the engine's session-wide operations.

#include <mutex>

#include "Session.h"

namespace zuivi {

template <class F>
ViStatus withSession(ViSession vi, F f) {
    SessionPtr s = findSession(vi);
    if (!s) return IVI_ERROR_INVALID_SESSION_HANDLE;
    std::lock_guard<SessionMutex> g(s->mutex);
    return f(*s);
}

inline ViStatus checkedSession(ViSession vi, ViStatus result) {
    return findSession(vi) ? result : IVI_ERROR_INVALID_SESSION_HANDLE;
}

}  // namespace zuivi
