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

bool CallFrameBase::startTrace() {
    if (!trace_.begin(traceId_, name_)) return false;

    // Placeholders: their contents are recorded at exit.
    pendingBefore_ = Tovar::pendingErrors(vi_);
    description_[0] = '\0';
    trace_.paramPtr("dummyerror", description_, kTraceElementPointer);
    std::string sessionName;
    if (vi_ != 0) {
        miivi::IviWrapper engine(vi_);
        if (DVLSession* s = Tovar::findSession(engine)) {
            sessionName = s->resourceName().substr(0, kSessionNameSize - 1);
        }
    }
    trace_.paramText("dummysessn", sessionName.c_str());
    if (vi_ != 0) trace_.paramPtr("dummyintch", this, kTraceElementPointer);
    trace_.param("vi", &vi_, 4, 4, kTraceElementSession);
    return true;
}

void CallFrameBase::traceAttributeName(uint32_t attributeId) {
    char name[kAttributeNameSize] = {};
    miivi::IviWrapper engine(vi_);
    if (engine.Ivi_GetAttributeName(attributeId, kAttributeNameSize, name, true) < 0) {
        engine.Ivi_ClearErrorInfo(true);
        name[0] = '\0';
    }
    trace_.paramText("dummyattr", name);
}

void CallFrameBase::notSupported(int line) { raiseNotSupported(family_, line); }

void CallFrameBase::reportException() noexcept {
    miivi::IviWrapper engine(vi_);
    Tovar::reportCurrentException(status_, engine, languageAccessor(family_));
}

bool CallFrameBase::recordExit() {
    if (!iotracetools::IOTraceLinker::instance().isOn()) return false;

    description_[0] = '\0';
    if (merged_ < 0) {
        uint32_t language = languageAccessor(family_).defaultLanguage();
        try {
            miivi::IviWrapper engine(vi_);
            language = languageAccessor(family_).getLanguage(engine);
        } catch (...) {
        }
        Tovar::describeCallError(status_, vi_, pendingBefore_, language, description_,
                                 sizeof description_);
    }
    trace_.retText("dummyerror", description_, sizeof description_);
    if (vi_ != 0) {
        std::string warnings;
        try {
            miivi::IviWrapper engine(vi_);
            warnings = collectInterchangeWarnings(engine);
        } catch (const std::exception& e) {
            if (e.what() != nullptr) warnings = e.what();
        }
        trace_.retText("dummyintch", warnings.c_str(), -1);
    }
    traced_ = true;
    return true;
}

int32_t CallFrameBase::endTrace() {
    trace_.funcReturn(&merged_);
    trace_.endReturns();
    return merged_;
}

}  // namespace dvlgen
