#pragma once
// The guard every session export of the simulator runs: the session is looked
// up and locked, and every failure becomes the returned status plus the
// session's error information (instrument errors also join its error queue).

#include <cstdio>
#include <new>
#include <string>

#include "ErrorLanguage.h"
#include "SimSession.h"

namespace simbackend {

inline std::string statusHex(ViStatus s) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%08X", static_cast<unsigned>(s));
    return b;
}

// Statuses that the instrument itself reports (read back with error_query).
inline bool instrumentStatus(ViStatus s) {
    unsigned u = static_cast<unsigned>(s);
    return (u & 0xFFFFF000u) == 0xBFFA2000u || (u & 0xFFFFF000u) == 0xBFFA4000u;
}

template <class Body>
ViStatus run(ViSession vi, Body&& body) {
    SessionRef s = findSession(vi);
    if (s == nullptr) {
        ViStatus st = IVI_ERROR_INVALID_SESSION_HANDLE;
        // No session, so no session language: English.
        reportError(0, st,
                    describeDetails(st,
                                    {Detail::explanation("kAuxTermSimNotAnOpenSession"),
                                     Detail::of("kUsageTypeSessionHandle", std::to_string(vi))},
                                    0));
        return st;
    }
    Ivi_LockSession(vi, nullptr);
    ViStatus st = VI_SUCCESS;
    ExportScope scope(*s);
    try {
        st = body(*s);
    } catch (const SimError& e) {
        st = e.status();
        // Details are recorded in the session's language; a bare sentence as it is.
        reportError(vi, st,
                    e.details().empty() ? std::string(e.what())
                                        : describeDetails(st, e.details(), sessionLanguage(vi)));
        if (instrumentStatus(st)) s->instrument().queueError(st, e.what());
    } catch (const EngineError& e) {
        st = e.status;
        reportError(vi, st,
                    describeDetails(st, {Detail::explanation("kAuxTermSimEngineRefused")},
                                    sessionLanguage(vi)));
    } catch (const std::bad_alloc&) {
        st = IVI_ERROR_OUT_OF_MEMORY;
        // The translator needs memory too; without it the English sentence is recorded.
        std::string text = "The simulator ran out of memory.";
        try {
            text = describeDetails(st, {Detail::explanation("kAuxTermSimOutOfMemory")},
                                   sessionLanguage(vi));
        } catch (const std::bad_alloc&) {
        }
        reportError(vi, st, text);
    } catch (const std::exception& e) {
        st = IVI_ERROR_CANNOT_RECOVER;
        reportError(vi, st,
                    describeDetails(st,
                                    {Detail::explanation("kAuxTermSimUnexpected"),
                                     Detail::of("kUsageTypeInternalError", e.what())},
                                    sessionLanguage(vi)));
    }
    Ivi_UnlockSession(vi, nullptr);
    return st;
}

}  // namespace simbackend
