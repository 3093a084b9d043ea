#include "Tovar/frame/CallFrame.h"

#include <cstring>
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
        int32_t size = engine.Ivi_GetNextInterchangeCheckString(0, nullptr);
        if (size <= 1) break;
        if (!first) text.append("\r\n\r\n");
        size_t at = text.size();
        text.resize(at + static_cast<size_t>(size));
        if (engine.Ivi_GetNextInterchangeCheckString(size, &text[at]) != 0) {
            text.resize(at + std::strlen(&text[at]));
            break;
        }
        text.resize(at + static_cast<size_t>(size) - 1);
        first = false;
    }
    return text;
}

}  // namespace

bool CallFrameBase::startTrace(int32_t traceId, const char* name) {
    new (tracedStorage_) Traced();
    trace_ = TraceState::Started;
    Traced& t = traced();
    iotracetools::TraceCall& call = t.call;
    if (!call.begin(traceId, name)) return false;

    // Placeholders: their contents are recorded at exit.
    t.pendingBefore = Tovar::pendingErrors(vi_);
    t.description[0] = '\0';
    call.paramPtr("dummyerror", t.description, kTraceElementPointer);
    std::string sessionName;
    if (vi_ != 0) {
        miivi::IviWrapper engine(vi_);
        if (DVLSession* s = Tovar::findSession(engine)) {
            sessionName = s->resourceName().substr(0, kSessionNameSize - 1);
        }
    }
    call.paramText("dummysessn", sessionName.c_str());
    if (vi_ != 0) call.paramPtr("dummyintch", this, kTraceElementPointer);
    call.param("vi", &vi_, 4, 4, kTraceElementSession);
    return true;
}

void CallFrameBase::traceAttributeName(uint32_t attributeId) {
    iotracetools::TraceCall& call = trace();
    char name[kAttributeNameSize] = {};
    miivi::IviWrapper engine(vi_);
    if (engine.Ivi_GetAttributeName(attributeId, kAttributeNameSize, name, true) < 0) {
        engine.Ivi_ClearErrorInfo(true);
        name[0] = '\0';
    }
    call.paramText("dummyattr", name);
}

void CallFrameBase::notSupported(int line) { raiseNotSupported(family_, line); }

void CallFrameBase::reportException() noexcept {
    miivi::IviWrapper engine(vi_);
    Tovar::reportCurrentException(status_, engine, languageAccessor(family_));
}

bool CallFrameBase::recordExit() {
    Traced& t = traced();
    if (!t.call.active()) return false;
    t.merged = zuerr::mergeBoundary(status_.code(), result_);
    if (!iotracetools::IOTraceLinker::instance().isOn()) return false;

    t.description[0] = '\0';
    if (t.merged < 0) {
        uint32_t language = languageAccessor(family_).defaultLanguage();
        try {
            miivi::IviWrapper engine(vi_);
            language = languageAccessor(family_).getLanguage(engine);
        } catch (...) {
        }
        Tovar::describeCallError(status_, vi_, t.pendingBefore, language, t.description,
                                 sizeof t.description);
    }
    t.call.retText("dummyerror", t.description, sizeof t.description);
    if (vi_ != 0) {
        std::string warnings;
        try {
            miivi::IviWrapper engine(vi_);
            warnings = collectInterchangeWarnings(engine);
        } catch (const std::exception& e) {
            if (e.what() != nullptr) warnings = e.what();
        }
        t.call.retText("dummyintch", warnings.c_str(), -1);
    }
    trace_ = TraceState::ExitRecorded;
    return true;
}

int32_t CallFrameBase::endTrace() {
    Traced& t = traced();
    t.call.funcReturn(&t.merged);
    t.call.endReturns();
    return t.merged;
}

}  // namespace dvlgen
