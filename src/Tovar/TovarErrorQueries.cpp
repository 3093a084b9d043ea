// Hand-written error queries: forwarded to the plug-in for a session, answered
// by the library itself for handle 0 from the engine's error information. A
// query's own failure is returned and described in the caller's outputs, never
// recorded as an error (see ErrorQueries.h).

#include <exception>
#include <string>

#include "Tovar.h"
#include "Tovar/ErrorQueries.h"
#include "Tovar/dvlgen/PluginTables.h"
#include "Tovar/frame/CallFrame.h"
#include "Tovar/frame/ErrorReporting.h"
#include "Tovar/frame/Families.h"
#include "Tovar/frame/HandFrame.h"
#include "miivi/LanguageAccessor.h"
#include "miivi/erroraccessor/BoundedText.h"
#include "miivi/erroraccessor/ErrorAccessor.h"
#include "miivi/IviWrapper.h"
#include "zuerr/Codes.h"
#include "zuerr/Raise.h"
#include "zuerr/TranslateException.h"
#include "zuxlator/MxlWrapper.h"

namespace {

using Frame = dvlgen::CallFrame<dvlgen::Family::HandCoded>;

using Tovar::handwritten::kCodeInt32;
using Tovar::handwritten::kCodePointer;
using Tovar::handwritten::kCodeStatusPointer;
// The message buffers of error_message and ErrorHandler are treated as exactly this size. Their
// last character is forced to NUL after a success and after a written failure.
constexpr size_t kMessageSize = 256;

using Tovar::handwritten::raiseNotSupported;
using Tovar::handwritten::sessionlessLanguage;

// Language of a failure's description: the session's, else the default.
uint32_t languageOf(ViSession vi) {
    // Building the wrapper for a handle that is no session can throw. Any exception falls back to
    // the default language, so describing a failure never fails on the language lookup.
    miivi::LanguageAccessor& languages = Tovar::handCodedLanguageAccessor();
    try {
        miivi::IviWrapper engine(vi);
        return languages.getLanguage(engine);
    } catch (...) {
        return languages.defaultLanguage();
    }
}

// Runs a query's body inside the frame's handler. The query's own failure is
// converted here, so that the frame does not record it: write(code, description)
// fills the caller's usable outputs and the code is returned.
template <typename Body, typename Write>
ViStatus returningOwnFailure(ViSession vi, Body&& body, Write&& write) {
    // Only exceptions derived from std::exception are caught here. translateException runs inside
    // the catch and reads the active exception into a Status, whose code both goes to write and
    // becomes the query's result. Other exceptions pass on to the frame's guarded handler.
    try {
        return body();
    } catch (const std::exception&) {
        zuerr::Status failure;
        zuerr::translateException(failure);
        write(failure.code(), Tovar::describeFailure(failure, languageOf(vi)));
        return failure.code();
    }
}

// error_message and ErrorHandler: the same shape, a 256-byte message.
template <typename Supported, typename Call>
ViStatus messageQuery(const char* name, int32_t traceId, ViSession vi, ViStatus statusCode,
                      ViChar message[], Supported supported, Call call) {
    // Traces the entry, runs the body inside the frame's guard, traces the message at exit and
    // returns what finish() yields.
    Frame f(vi);
    if (f.traceEntry(traceId, name)) {
        auto& t = f.trace();
        t.param("statusCode", &statusCode, 4, 4, kCodeInt32);
        t.paramPtr("message", message, kCodePointer);
        f.endParams();
    }
    f.guarded([&]() -> ViStatus {
        return returningOwnFailure(
            vi,
            [&]() -> ViStatus {
                // A session handle goes to the plug-in. When the supported predicate is false,
                // raiseNotSupported throws, and returningOwnFailure turns that into a description
                // written into message.
                if (vi != 0) {
                    TovarWrapperInterface* w = f.lookupPlugin().getTovarWrapper();
                    if (!supported(w)) raiseNotSupported(__LINE__);
                    return call(w);
                }
                // Handle 0: the library's own error accessor translates statusCode into message in
                // the session-less language. The forced NUL then bounds the text to 255
                // characters.
                Tovar::errorAccessor().getErrorMessage(sessionlessLanguage(), statusCode, message,
                                                       Tovar::kTranslationFlags);
                message[kMessageSize - 1] = '\0';
                return 0;
            },
            [&](ViStatus, const std::string& description) {
                // With a null message there is nowhere to write; the failure code is still
                // returned.
                if (message == nullptr) return;
                miivi::BoundedText(message, kMessageSize)
                    .append(description.data(), description.size());
                message[kMessageSize - 1] = '\0';
            });
    });
    // The traced text is bounded by kMessageSize.
    if (f.traceExit()) f.trace().retText("message", message, kMessageSize);
    return f.finish();
}

}  // namespace

namespace Tovar::handwritten {

// The size check comes before the handle dispatch, so a negative size fails for handle 0 and for
// sessions alike. The raised detail carries the size as text, for example "-5" for bufferSize -5.
ViStatus getErrorQuery(ViSession vi, ViStatus* errorCode, ViInt32 bufferSize, ViChar description[],
                       const std::function<ViStatus()>& forward) {
    return returningOwnFailure(
        vi,
        [&]() -> ViStatus {
            if (bufferSize < 0) {
                ZUERR_RAISE_EX(ZUERR_IVI_ERROR_INVALID_VALUE, {},
                               {{{"type", "usage"},
                                 {"usage", "errorDescriptionBufferSize"},
                                 {"value", std::to_string(bufferSize)},
                                 {"value_type", "string"}}});
            }
            // Forwarding happens only after the size check has passed.
            if (vi != 0) return forward();
            // A wrapper on handle 0 gives the error accessor the calling thread's error
            // information.
            miivi::IviWrapper engine0(0);
            return Tovar::errorAccessor().getError(sessionlessLanguage(), engine0, true, errorCode,
                                                   bufferSize, description,
                                                   Tovar::kTranslationFlags);
        },
        [&](ViStatus code, const std::string& text) {
            // errorCode is written whenever it is non-null. The description is written only for a
            // positive size and is bounded by it: with bufferSize -1, *errorCode gets the failure
            // code and the description is left untouched.
            if (errorCode != nullptr) *errorCode = code;
            if (description != nullptr && bufferSize > 0)
                miivi::BoundedText(description, static_cast<size_t>(bufferSize))
                    .append(text.data(), text.size());
        });
}

}  // namespace Tovar::handwritten

extern "C" {

// Shares trace id 65 and the traced name with FD_Tovar_GetError.
TOVAR_EXPORT ViStatus _VI_FUNC Tovar_GetError(ViSession vi, ViStatus* errorCode,
                                              ViInt32 errorDescriptionBufferSize,
                                              ViChar errorDescription[]) {
    Frame f(vi);
    if (f.traceEntry(65, "Tovar_GetError")) {
        auto& t = f.trace();
        t.paramPtr("errorCode", errorCode, kCodeStatusPointer);
        t.param("errorDescriptionBufferSize", &errorDescriptionBufferSize, 4, 4, kCodeInt32);
        t.paramPtr("errorDescription", errorDescription, kCodePointer);
        f.endParams();
    }
    f.guarded([&]() -> ViStatus {
        return Tovar::handwritten::getErrorQuery(
            vi, errorCode, errorDescriptionBufferSize, errorDescription, [&]() -> ViStatus {
                TovarWrapperInterface* w = f.lookupPlugin().getTovarWrapper();
                // A missing plug-in entry throws here. getErrorQuery converts that into the return
                // code and the caller's outputs, not into the session's error.
                if (!w->isSupported_GetError()) raiseNotSupported(__LINE__);
                return w->GetError(vi, errorCode, errorDescriptionBufferSize, errorDescription);
            });
    });
    if (f.traceExit()) {
        auto& t = f.trace();
        if (errorCode) t.ret("*errorCode", errorCode, 4, 4, kCodeInt32);
        // The description is traced only for a positive size, the only case where it may have been
        // written.
        if (errorDescriptionBufferSize > 0) {
            t.retText("errorDescription", errorDescription, errorDescriptionBufferSize);
        }
    }
    return f.finish();
}

TOVAR_EXPORT ViStatus _VI_FUNC Tovar_error_message(ViSession vi, ViStatus statusCode,
                                                   ViChar message[]) {
    // Only the traced name, the trace id (61 or 62) and the plug-in entry differ from
    // Tovar_ErrorHandler.
    return messageQuery(
        "Tovar_error_message", 61, vi, statusCode, message,
        [](TovarWrapperInterface* w) { return w->isSupported_error_message(); },
        [&](TovarWrapperInterface* w) { return w->error_message(vi, statusCode, message); });
}

TOVAR_EXPORT ViStatus _VI_FUNC Tovar_ErrorHandler(ViSession vi, ViStatus statusCode,
                                                  ViChar errorMessage[]) {
    return messageQuery(
        "Tovar_ErrorHandler", 62, vi, statusCode, errorMessage,
        [](TovarWrapperInterface* w) { return w->isSupported_ErrorHandler(); },
        [&](TovarWrapperInterface* w) { return w->ErrorHandler(vi, statusCode, errorMessage); });
}

}  // extern "C"
