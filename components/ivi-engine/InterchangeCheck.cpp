// Interchangeability checking: the check callback, the warnings queue and the class
// entry points.

#include <string>

#include "WithSession.h"

using namespace zuivi;

namespace {

// Hands out the oldest queued text. An empty queue is success with an empty string, so empty
// output rather than a status marks the end.
ViStatus nextString(std::deque<std::string>& queue, ViInt32 size, ViChar* buffer) {
    if (queue.empty()) {
        if (size > 0 && buffer != nullptr) buffer[0] = '\0';
        return VI_SUCCESS;
    }
    const ViStatus st = copyOut(queue.front(), size, buffer);
    if (st == VI_SUCCESS) queue.pop_front();  // consumed only when it was copied whole
    return st;
}

// Nothing is logged while interchange checking is off or when the text is empty. The queue holds
// at most IVI_MAX_QUEUE_ENTRIES texts; at the limit the oldest is dropped before the new one is
// appended.
ViStatus logWarning(ViSession vi, const std::string& text) {
    return withSession(vi, [&](Session& s) {
        if (!s.flag(IVI_ATTR_INTERCHANGE_CHECK) || text.empty()) return VI_SUCCESS;
        if (s.interchangeWarnings.size() >= IVI_MAX_QUEUE_ENTRIES)
            s.interchangeWarnings.pop_front();
        s.interchangeWarnings.push_back(text);
        return VI_SUCCESS;
    });
}

// Copies the callback under the session lock and calls it after the lock is released, so other
// threads can use the session while it runs. With checking off or no callback set, the result is
// VI_SUCCESS without a call.
ViStatus interchangeCheck(ViSession vi, ViConstString functionName) {
    SessionPtr s = findSession(vi);
    if (!s) return IVI_ERROR_INVALID_SESSION_HANDLE;
    IviInterchangeCheckCallback cb = nullptr;
    {
        std::lock_guard<SessionMutex> g(s->mutex);
        if (!s->flag(IVI_ATTR_INTERCHANGE_CHECK)) return VI_SUCCESS;
        cb = s->interchangeCallback;
    }
    return cb != nullptr ? cb(vi, functionName) : VI_SUCCESS;
}

}  // namespace

extern "C" {

// A null callback is stored too, and later checks then succeed without calling anything.
ZUIVI_EXPORT ViStatus Ivi_SetInterchangeCheckMethod(ViSession vi,
                                                    IviInterchangeCheckCallback checkCallback) {
    return withSession(vi, [&](Session& s) {
        s.interchangeCallback = checkCallback;
        return VI_SUCCESS;
    });
}
ZUIVI_EXPORT ViStatus Ivi_PerformInterchangeCheck(ViSession vi, ViConstString functionName) {
    return interchangeCheck(vi, functionName);
}
ZUIVI_EXPORT ViStatus Ivi_PerformClassInterchangeCheck(ViSession vi, ViConstString functionName) {
    return interchangeCheck(vi, functionName);
}
ZUIVI_EXPORT ViStatus Ivi_LogInterchangeWarning(ViSession vi, ViConstString warning) {
    return logWarning(vi, warning != nullptr ? warning : "");
}
// Joins the parts as "name: warning", so "Configure" and "bad range" give "Configure: bad range".
// Null parts become empty, so even two nulls give the non-empty ": ", which is logged.
ZUIVI_EXPORT ViStatus Ivi_LogInterchangeWarning2(ViSession vi, ViConstString functionName,
                                                 ViConstString warning) {
    return logWarning(vi, std::string(functionName != nullptr ? functionName : "") + ": " +
                              (warning != nullptr ? warning : ""));
}
ZUIVI_EXPORT ViStatus Ivi_GetNextInterchangeCheckString(ViSession vi, ViInt32 bufferSize,
                                                        ViChar* warning) {
    return withSession(
        vi, [&](Session& s) { return nextString(s.interchangeWarnings, bufferSize, warning); });
}
ZUIVI_EXPORT ViStatus Ivi_ClearInterchangeWarnings(ViSession vi) {
    return withSession(vi, [](Session& s) {
        s.interchangeWarnings.clear();
        return VI_SUCCESS;
    });
}
// Every class entry point runs the same session-level check, so the class name does not change the
// result.
ZUIVI_EXPORT ViStatus IviDmm_InterchangeCheck(ViSession vi, ViConstString functionName) {
    return interchangeCheck(vi, functionName);
}
ZUIVI_EXPORT ViStatus IviDCPwr_InterchangeCheck(ViSession vi, ViConstString functionName) {
    return interchangeCheck(vi, functionName);
}
ZUIVI_EXPORT ViStatus IviFgen_InterchangeCheck(ViSession vi, ViConstString functionName) {
    return interchangeCheck(vi, functionName);
}
ZUIVI_EXPORT ViStatus IviScope_InterchangeCheck(ViSession vi, ViConstString functionName) {
    return interchangeCheck(vi, functionName);
}
ZUIVI_EXPORT ViStatus IviSwtch_InterchangeCheck(ViSession vi, ViConstString functionName) {
    return interchangeCheck(vi, functionName);
}
}  // extern "C"
