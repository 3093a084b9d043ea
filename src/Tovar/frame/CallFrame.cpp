/*
 * Out-of-line work of the call frames: tracing an entry point's entry and exit, and reporting a
 * converted exception. startTrace allocates a Traced record and begins the trace with placeholder
 * parameters for the error description, the session name and the interchange warnings.
 * reportException keeps the converted Status in that record. recordExit merges the status with the
 * call's result and, while the trace linker is on, fills the placeholders. endTrace writes the
 * return only after recordExit has marked the exit, otherwise it just merges, and dropTrace frees
 * the record.
 */
#include "Tovar/frame/CallFrame.h"

#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <string>

#include "Tovar/frame/ErrorReporting.h"
#include "Tovar/frame/Families.h"
#include "Tovar/session/DVLSession.h"
#include "Tovar/session/Lookup.h"
#include "miivi/LanguageAccessor.h"
#include "miivi/IviWrapper.h"
#include "tracing/IOTraceLinker.h"
#include "zuerr/Codes.h"
#include "zuerr/Raise.h"

namespace dvlgen {
namespace {

constexpr uint32_t kTraceElementPointer = 14;
constexpr uint32_t kTraceElementSession = 35;
constexpr size_t kSessionNameSize = 256;
constexpr size_t kAttributeNameSize = 256;

// The session's interchange-check strings joined by CR LF CR LF; each one taken
// is removed from the engine's queue. Throws on an engine error.
std::string collectInterchangeWarnings(miivi::IviWrapper& engine) {
    std::string text;
    bool first = true;
    for (;;) {
        // A null buffer asks for the size needed, terminator included. A size of 0 or 1 means no
        // string is left.
        int32_t size = engine.Ivi_GetNextInterchangeCheckString(0, nullptr);
        if (size <= 1) break;
        if (!first) text.append("\r\n\r\n");
        size_t at = text.size();
        text.resize(at + static_cast<size_t>(size));
        // If the fetch fails, the text is cut at its first NUL and the loop ends, keeping whatever
        // was read.
        if (engine.Ivi_GetNextInterchangeCheckString(size, &text[at]) != 0) {
            text.resize(at + std::strlen(&text[at]));
            break;
        }
        // Drops the terminator. For strings "A" (size 2) and "BC" (size 3), the result is "A" and
        // then "A\r\n\r\nBC".
        text.resize(at + static_cast<size_t>(size) - 1);
        first = false;
    }
    return text;
}

}  // namespace

CallFrameBase::Traced* CallFrameBase::startTrace(int32_t traceId, const char* name, uint32_t vi) {
    // No record without memory: the call then runs untraced.
    std::unique_ptr<Traced> traced(new (std::nothrow) Traced());
    if (traced == nullptr) return nullptr;
    Traced& t = *traced;
    t.vi = vi;
    iotracetools::TraceCall& call = t.call;
    // If begin() fails, the record is still returned. recordExit then sees an inactive call and
    // records nothing.
    if (!call.begin(traceId, name)) return traced.release();

    // Placeholders: their contents are recorded at exit.
    t.pendingBefore = Tovar::pendingErrors(vi);
    t.description[0] = '\0';
    call.paramPtr("dummyerror", t.description, kTraceElementPointer);
    std::string sessionName;
    if (vi != 0) {
        miivi::IviWrapper engine(vi);
        if (DVLSession* s = Tovar::findSession(engine)) {
            // The session name is cut to 255 characters.
            sessionName = s->resourceName().substr(0, kSessionNameSize - 1);
        }
    }
    call.paramText("dummysessn", sessionName.c_str());
    // The record's address identifies the call.
    if (vi != 0) call.paramPtr("dummyintch", &t, kTraceElementPointer);
    // Traces the copy kept in the record.
    call.param("vi", &t.vi, 4, 4, kTraceElementSession);
    return traced.release();
}

void CallFrameBase::dropTrace(Traced* t) noexcept { delete t; }

void CallFrameBase::traceAttributeNameOf(iotracetools::TraceCall& call, uint32_t vi,
                                         uint32_t attributeId) {
    char name[kAttributeNameSize] = {};
    miivi::IviWrapper engine(vi);
    // On failure, the engine's error information is cleared so the failed lookup is not left as
    // the session's error, and an empty name is traced.
    if (engine.Ivi_GetAttributeName(attributeId, kAttributeNameSize, name, true) < 0) {
        engine.Ivi_ClearErrorInfo(true);
        name[0] = '\0';
    }
    call.paramText("dummyattr", name);
}

int32_t CallFrameBase::reportException(uint32_t vi, Family family, Traced* t) noexcept {
    zuerr::Status status;
    miivi::IviWrapper engine(vi);
    Tovar::reportCurrentException(status, engine, languageAccessor(family));
    const int32_t code = status.code();
    // The status is kept only when there is a record; the code is returned either way.
    if (t != nullptr) t->status = std::move(status);
    return code;
}

bool CallFrameBase::recordExit(Traced& t, int32_t result, uint32_t vi, Family family) {
    if (!t.call.active()) return false;
    // The merged result is computed whenever the call is active, even with the linker off.
    t.merged = zuerr::mergeBoundary(t.status.code(), result);
    // With the linker off, exitRecorded stays false, so endTrace returns the merge without writing
    // a return.
    if (!iotracetools::IOTraceLinker::instance().isOn()) return false;

    t.description[0] = '\0';
    // A description is built only for a failing merged result, in the session's language, else the
    // default.
    if (t.merged < 0) {
        uint32_t language = languageAccessor(family).defaultLanguage();
        try {
            miivi::IviWrapper engine(vi);
            language = languageAccessor(family).getLanguage(engine);
        } catch (...) {
        }
        Tovar::describeCallError(t.status, vi, t.pendingBefore, language, t.description,
                                 sizeof t.description);
    }
    t.call.retText("dummyerror", t.description, sizeof t.description);
    if (vi != 0) {
        std::string warnings;
        try {
            miivi::IviWrapper engine(vi);
            warnings = collectInterchangeWarnings(engine);
        } catch (const std::exception& e) {
            // An exception's text replaces the warnings.
            if (e.what() != nullptr) warnings = e.what();
        }
        t.call.retText("dummyintch", warnings.c_str(), -1);
    }
    t.exitRecorded = true;
    return true;
}

int32_t CallFrameBase::endTrace(Traced& t, int32_t result) {
    // No exit was recorded: merge and return without touching the trace.
    if (!t.exitRecorded) return zuerr::mergeBoundary(t.status.code(), result);
    t.call.funcReturn(&t.merged);
    t.call.endReturns();
    return t.merged;
}

}  // namespace dvlgen
