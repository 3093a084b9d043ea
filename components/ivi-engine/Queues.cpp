// The queues of a session: instrument-specific errors and coercion records.

#include "WithSession.h"

using namespace zuivi;

extern "C" {

// The queue holds at most IVI_MAX_QUEUE_ENTRIES; when full, the oldest error is dropped to make
// room, and a null message is stored as empty text.
ZUIVI_EXPORT ViStatus Ivi_QueueInstrSpecificError(ViSession vi, ViInt32 errorCode,
                                                  ViConstString errorMessage) {
    return withSession(vi, [&](Session& s) {
        if (s.instrumentErrors.size() >= IVI_MAX_QUEUE_ENTRIES) s.instrumentErrors.pop_front();
        s.instrumentErrors.emplace_back(errorCode, errorMessage != nullptr ? errorMessage : "");
        return VI_SUCCESS;
    });
}
// An empty queue is not an error: it reports code 0 and an empty message. Otherwise the front
// entry is removed whatever bufferSize is, even zero, so its message cannot be read again.
ZUIVI_EXPORT ViStatus Ivi_DequeueInstrSpecificError(ViSession vi, ViInt32* errorCode,
                                                    ViInt32 bufferSize, ViChar* errorMessage) {
    return withSession(vi, [&](Session& s) {
        if (s.instrumentErrors.empty()) {
            if (errorCode) *errorCode = 0;
            if (bufferSize > 0 && errorMessage) errorMessage[0] = '\0';
            return VI_SUCCESS;
        }
        if (errorCode) *errorCode = s.instrumentErrors.front().first;
        if (bufferSize > 0)
            copyTruncated(s.instrumentErrors.front().second, static_cast<size_t>(bufferSize),
                          errorMessage);
        s.instrumentErrors.pop_front();
        return VI_SUCCESS;
    });
}
ZUIVI_EXPORT ViStatus Ivi_ClearInstrSpecificErrorQueue(ViSession vi) {
    return withSession(vi, [](Session& s) {
        s.instrumentErrors.clear();
        return VI_SUCCESS;
    });
}
ZUIVI_EXPORT ViStatus Ivi_InstrSpecificErrorQueueSize(ViSession vi, ViInt32* queueSize) {
    // The null check comes before the session lookup, so a null pointer is reported even for an
    // unknown session.
    if (queueSize == nullptr) return IVI_ERROR_NULL_POINTER;
    return withSession(vi, [&](Session& s) {
        *queueSize = static_cast<ViInt32>(s.instrumentErrors.size());
        return VI_SUCCESS;
    });
}

ZUIVI_EXPORT ViStatus Ivi_GetNextCoercionInfo(ViSession vi, IviCoercionInfo* coercionInfo) {
    if (coercionInfo == nullptr) return IVI_ERROR_NULL_POINTER;
    return withSession(vi, [&](Session& s) {
        *coercionInfo = IviCoercionInfo{};
        if (!s.coercions.empty()) {
            *coercionInfo = s.coercions.front().info;
            s.coercions.pop_front();
        }
        return VI_SUCCESS;
    });
}
ZUIVI_EXPORT ViStatus Ivi_GetNextCoercionString(ViSession vi, ViInt32 bufferSize, ViChar* record) {
    return withSession(vi, [&](Session& s) {
        if (s.coercions.empty()) {
            if (bufferSize > 0 && record) record[0] = '\0';
            return VI_SUCCESS;
        }
        const ViStatus st = copyOut(s.coercions.front().text, bufferSize, record);
        // The record is removed only when copyOut returns VI_SUCCESS; otherwise it stays at the
        // front for a later call.
        if (st == VI_SUCCESS) s.coercions.pop_front();
        return st;
    });
}
}  // extern "C"
