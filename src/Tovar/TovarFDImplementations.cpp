// Hand-written graphical-environment entry points. They open and close
// sessions like their Tovar_ twins but reach the plug-in through its
// graphical-environment table, start in the environment's message language,
// mark the session object as opened by the environment, clear the engine's
// error information first and, after a converted exception, describe the
// failure in the caller's message buffer through FD_Tovar_GetError.

#include "Tovar/ErrorQueries.h"
#include "Tovar/frame/CallFrame.h"
#include "Tovar/frame/HandFrame.h"
#include "graphical/RuntimeEngine.h"
#include "miivi/erroraccessor/ErrorAccessor.h"

using namespace Tovar::handwritten;

namespace {

// Open through the graphical table: openEntry(fdTable) tests its entry and
// calls it.
template <typename OpenEntry>
ViStatus fdOpenCore(const char* resourceName, const char* optionString, ViSession* newVi,
                    OpenEntry&& openEntry) {
    // Handle 0's error information is cleared before the open. A failure that describeInto later
    // reads through FD_Tovar_GetError(0, ...) therefore comes from this call, not from an earlier
    // one.
    miivi::IviWrapper(0).Ivi_ClearErrorInfo();
    // Unlike the Tovar_ opens, it passes the environment's language and true, and it hands
    // openEntry the plug-in's graphical table by reference.
    return openCore(resourceName, optionString, graphical::environmentLanguage(), true, newVi,
                    [&](Plugin& p) { return openEntry(*p.getFDWrapper()); });
}

// Close through the graphical table.
template <typename Supported, typename CloseEntry>
ViStatus fdCloseCore(ViSession vi, Supported&& supported, CloseEntry&& closeEntry) {
    // Clears the session's own error information before the close; the supported check and the
    // close both go through the graphical table.
    miivi::IviWrapper(vi).Ivi_ClearErrorInfo();
    return closeCore(
        vi, [&](Plugin& p) { return supported(*p.getFDWrapper()); },
        [&](Plugin& p) { return closeEntry(*p.getFDWrapper()); });
}

// After a converted exception: the description of the pending session-less
// error into the caller's message buffer.
void describeInto(const HandFrame& f, ViInt32 size, ViChar buffer[]) {
    // Only after the frame converted an exception; otherwise the plug-in's own text in the buffer
    // is kept. The code that FD_Tovar_GetError writes is discarded. A size of 0 or less leaves the
    // buffer unwritten, since getErrorQuery writes a description only for a positive size.
    if (!f.converted()) return;
    ViStatus code = 0;
    // Handle 0 makes FD_Tovar_GetError read the session-less error information, not forward to a
    // plug-in.
    FD_Tovar_GetError(0, &code, size, buffer);
}

}  // namespace

extern "C" {

TOVAR_EXPORT ViStatus _VI_FUNC FD_Tovar_init(ViRsrc resourceName, ViBoolean idQuery,
                                             ViBoolean resetDevice, ViSession* newVi,
                                             ViInt32 errorMessageSize, ViChar errorMessage[]) {
    // Uses the trace id and name of Tovar_init; kFDOpenLabels gives the graphical variant's
    // argument labels.
    HandFrame f(0, "Tovar_init");
    if (f.traced()) {
        f.traceOpenPlaceholders();
        // init has neither channel name nor options string, so both are passed as nullptr.
        traceOpenArgs(f, kFDOpenLabels, resourceName, &idQuery, nullptr, resetDevice, nullptr,
                      newVi);
    }
    // No session exists yet, so the frame runs against handle 0.
    f.run(0, [&] {
        return fdOpenCore(resourceName, "", newVi, [&](TovarFDWrapperInterface& w) {
            if (!w.isSupported_init()) raiseNotSupported(__LINE__);
            return w.init(resourceName, idQuery, resetDevice, newVi, errorMessageSize,
                          errorMessage);
        });
    });
    // Must come after run(), which records whether an exception was converted, and before
    // finish().
    describeInto(f, errorMessageSize, errorMessage);
    return f.finish(resourceName, newVi);
}

TOVAR_EXPORT ViStatus _VI_FUNC FD_Tovar_InitWithOptions(ViRsrc resourceName, ViBoolean idQuery,
                                                        ViBoolean resetDevice,
                                                        ViConstString optionsString,
                                                        ViSession* newVi, ViInt32 errorMessageSize,
                                                        ViChar errorMessage[]) {
    HandFrame f(1, "Tovar_InitWithOptions");
    if (f.traced()) {
        f.traceOpenPlaceholders();
        traceOpenArgs(f, kFDOpenLabels, resourceName, &idQuery, nullptr, resetDevice,
                      &optionsString, newVi);
    }
    f.run(0, [&] {
        // The options string goes both to openCore and to the plug-in's entry.
        return fdOpenCore(resourceName, optionsString, newVi, [&](TovarFDWrapperInterface& w) {
            if (!w.isSupported_InitWithOptions()) raiseNotSupported(__LINE__);
            return w.InitWithOptions(resourceName, idQuery, resetDevice, optionsString, newVi,
                                     errorMessageSize, errorMessage);
        });
    });
    describeInto(f, errorMessageSize, errorMessage);
    return f.finish(resourceName, newVi);
}

TOVAR_EXPORT ViStatus _VI_FUNC
FD_Tovar_InitializeWithChannels(ViRsrc resourceName, ViConstString channelName,
                                ViBoolean resetDevice, ViConstString optionsString,
                                ViSession* newVi, ViInt32 errorMessageSize, ViChar errorMessage[]) {
    HandFrame f(2, "Tovar_InitializeWithChannels");
    if (f.traced()) {
        f.traceOpenPlaceholders();
        // This open has no ID query, so nullptr takes its place, and the channel name fills the
        // channel slot.
        traceOpenArgs(f, kFDOpenLabels, resourceName, nullptr, &channelName, resetDevice,
                      &optionsString, newVi);
    }
    f.run(0, [&] {
        return fdOpenCore(resourceName, optionsString, newVi, [&](TovarFDWrapperInterface& w) {
            if (!w.isSupported_InitializeWithChannels()) raiseNotSupported(__LINE__);
            return w.InitializeWithChannels(resourceName, channelName, resetDevice, optionsString,
                                            newVi, errorMessageSize, errorMessage);
        });
    });
    describeInto(f, errorMessageSize, errorMessage);
    return f.finish(resourceName, newVi);
}

TOVAR_EXPORT ViStatus _VI_FUNC FD_Tovar_close(ViSession vi, ViInt32 errorMessageSize,
                                              ViChar errorMessage[]) {
    HandFrame f(3, "Tovar_close");
    if (f.traced()) {
        f.traceClosePlaceholders(vi);
        f.trace().param("vi", &vi, 4, 4, kCodeSession);
        f.trace().endParams();
    }
    // A close runs against the session it closes.
    f.run(vi, [&] {
        return fdCloseCore(
            vi, [](TovarFDWrapperInterface& w) { return w.isSupported_close(); },
            [&](TovarFDWrapperInterface& w) {
                return w.close(vi, errorMessageSize, errorMessage);
            });
    });
    // describeInto still reads handle 0's error information, even though this frame ran against
    // vi.
    describeInto(f, errorMessageSize, errorMessage);
    return f.finish();
}

TOVAR_EXPORT ViStatus _VI_FUNC FD_Tovar_InitExtCal(ViRsrc resourceName, ViConstString password,
                                                   ViSession* newVi, ViInt32 errorMessageSize,
                                                   ViChar errorMessage[]) {
    // Trace id 100. The password is traced through paramSecret, and traceOpenArgs is not used.
    HandFrame f(100, "Tovar_InitExtCal");
    if (f.traced()) {
        f.traceOpenPlaceholders();
        iotracetools::TraceCall& t = f.trace();
        t.paramText("resourceName", resourceName);
        t.paramSecret("password", password);
        t.endParams();
    }
    f.run(0, [&] {
        // External calibration opens take no options, so openCore gets an empty string.
        return fdOpenCore(resourceName, "", newVi, [&](TovarFDWrapperInterface& w) {
            if (!w.isSupported_InitExtCal()) raiseNotSupported(__LINE__);
            return w.InitExtCal(resourceName, password, newVi, errorMessageSize, errorMessage);
        });
    });
    describeInto(f, errorMessageSize, errorMessage);
    return f.finish(resourceName, newVi);
}

TOVAR_EXPORT ViStatus _VI_FUNC FD_Tovar_CloseExtCal(ViSession vi, ViInt32 action,
                                                    ViInt32 errorMessageSize,
                                                    ViChar errorMessage[]) {
    // Trace id 104, as for Tovar_CloseExtCal.
    HandFrame f(104, "Tovar_CloseExtCal");
    if (f.traced()) {
        f.traceClosePlaceholders(vi);
        f.trace().param("vi", &vi, 4, 4, kCodeSession);
        f.trace().param("action", &action, 4, 4, kCodeInt32);
        f.trace().endParams();
    }
    f.run(vi, [&] {
        return fdCloseCore(
            vi, [](TovarFDWrapperInterface& w) { return w.isSupported_CloseExtCal(); },
            [&](TovarFDWrapperInterface& w) {
                return w.CloseExtCal(vi, action, errorMessageSize, errorMessage);
            });
    });
    // The plug-in has the message buffer; this export does not fill it itself.
    return f.finish();
}

TOVAR_EXPORT ViStatus _VI_FUNC FD_Tovar_GetError(ViSession vi, ViStatus* statusCode,
                                                 ViInt32 errorBufferSize,
                                                 ViChar errorDescription[]) {
    // Uses a plain call frame, not a HandFrame. Its own failures are kept out of the recorded
    // error by getErrorQuery, so describeInto can call it without disturbing the error it reads.
    dvlgen::CallFrame<dvlgen::Family::HandCoded> f(vi);
    if (f.traceEntry(65, "Tovar_GetError")) {
        auto& t = f.trace();
        t.paramPtr("statusCode", statusCode, kCodeStatusPointer);
        t.param("errorBufferSize", &errorBufferSize, 4, 4, kCodeInt32);
        t.paramPtr("errorDescription", errorDescription, kCodePointer);
        f.endParams();
    }
    f.guarded([&]() -> ViStatus {
        return getErrorQuery(vi, statusCode, errorBufferSize, errorDescription, [&]() -> ViStatus {
            // Reached only for a nonzero handle, so describeInto's handle-0 call never looks up a
            // plug-in here.
            TovarFDWrapperInterface* w = f.lookupPlugin().getFDWrapper();
            if (!w->isSupported_GetError()) raiseNotSupported(__LINE__);
            return w->GetError(vi, statusCode, errorBufferSize, errorDescription);
        });
    });
    if (f.traceExit()) {
        auto& t = f.trace();
        if (statusCode) t.ret("*statusCode", statusCode, 4, 4, kCodeInt32);
        // Traced only for a positive size, as in Tovar_GetError.
        if (errorBufferSize > 0) {
            t.retText("errorDescription", errorDescription, errorBufferSize);
        }
    }
    return f.finish();
}

}  // extern "C"
