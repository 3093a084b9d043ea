// Hand-written graphical-environment entry points. They open and close
// sessions like their Tovar_ twins but reach the plug-in through its
// graphical-environment table, start in the environment's message language,
// mark the session object as opened by the environment, clear the engine's
// error information first and, after a converted exception, describe the
// failure in the caller's message buffer through FD_Tovar_GetError.

#include <cstdio>
#include <exception>
#include <memory>

#include "Tovar.h"
#include "Tovar/dvlgen/PluginTables.h"
#include "Tovar/frame/CallFrame.h"
#include "Tovar/frame/ErrorReporting.h"
#include "Tovar/frame/Families.h"
#include "Tovar/plugins/PluginResolver.h"
#include "Tovar/session/Lookup.h"
#include "Tovar/session/Session.h"
#include "graphical/RuntimeEngine.h"
#include "miivi/IviWrapper.h"
#include "miivi/LanguageAccessor.h"
#include "miivi/erroraccessor/ErrorAccessor.h"
#include "tracing/IOTraceLinker.h"
#include "zuerr/Codes.h"
#include "zuerr/Raise.h"
#include "zuerr/Status.h"

namespace {

// Trace element codes.
constexpr uint32_t kCodeInt32 = 3;
constexpr uint32_t kCodePointer = 14;
constexpr uint32_t kCodeBoolean = 21;
constexpr uint32_t kCodeStatusPointer = 24;
constexpr uint32_t kCodeSession = 35;
constexpr uint32_t kCodeSessionPointer = 36;

constexpr size_t kErrorBufferSize = 1024;
constexpr size_t kSessionNameSize = 256;

[[noreturn]] void raiseNotSupported(int line)
{
    zuerr::raise(zuerr::kIviErrorFunctionNotSupported,
                 ZUERR_STRINGIFY(ZUERR_IVI_ERROR_FUNCTION_NOT_SUPPORTED),
                 dvlgen::familySourceFile(dvlgen::Family::HandCoded), line);
}

// The frame of the graphical-environment open and close exports: trace entry
// under the twin's name and id, one handler that reports to the engine, the
// status merge, the message buffer, the trace exit.
class FDFrame {
public:
    FDFrame(int32_t traceId, const char* name)
    {
        traced_ = iotracetools::IOTraceLinker::instance().isOn() && trace_.begin(traceId, name);
    }

    bool traced() const { return traced_; }
    iotracetools::TraceCall& trace() { return trace_; }

    void traceOpenPlaceholders()
    {
        trace_.param("dummyerror", errorText_, 8, 8, kCodePointer);
        trace_.param("dummysessn", sessionName_, 8, 8, kCodePointer);
    }

    void traceClosePlaceholders(ViSession vi)
    {
        trace_.param("dummyerror", errorText_, 8, 8, kCodePointer);
        if (vi != 0) {
            miivi::IviWrapper engine(vi);
            if (dvlgen::DVLSession* session = Tovar::findSession(engine)) {
                std::snprintf(sessionName_, sizeof sessionName_, "%s",
                              session->resourceName().c_str());
            }
        }
        trace_.paramText("dummysessn", sessionName_);
    }

    // Runs the core; an exception is reported for handle vi in the language
    // the hand-written accessor gives for it, then merged.
    template <typename Core>
    void run(ViSession vi, Core&& core) noexcept
    {
        try {
            result_ = core();
        } catch (const std::exception&) {
            miivi::IviWrapper engine(vi);
            Tovar::reportCurrentException(status_, engine, Tovar::handCodedLanguageAccessor());
        }
        ViStatus recorded = status_.code();
        if (recorded < 0 || (recorded > 0 && result_ >= 0)) {
            result_ = recorded;
            converted_ = true;
        }
    }

    // After a converted exception: the description of the pending
    // session-less error into the caller's buffer.
    void describeInto(ViInt32 size, ViChar buffer[])
    {
        if (!converted_) return;
        ViStatus code = 0;
        FD_Tovar_GetError(0, &code, size, buffer);
    }

    ViStatus finish(const char* resourceName = nullptr, const ViSession* newVi = nullptr)
    {
        if (!traced_ || !trace_.active()) return result_;
        if (result_ < 0) {
            miivi::IviWrapper engine0(0);
            Tovar::describePendingError(engine0,
                                        Tovar::handCodedLanguageAccessor().defaultLanguage(),
                                        errorText_, sizeof errorText_);
        }
        trace_.retText("dummyerror", errorText_, -1);
        if (newVi != nullptr) {
            std::snprintf(sessionName_, sizeof sessionName_, "%s",
                          resourceName ? resourceName : "");
            trace_.retText("dummysessn", sessionName_, -1);
            trace_.ret("*newVi", newVi, 4, 4, kCodeSession);
        }
        trace_.funcReturn(&result_);
        trace_.endReturns();
        return result_;
    }

private:
    bool traced_ = false;
    bool converted_ = false;
    iotracetools::TraceCall trace_;
    zuerr::Status status_;
    ViStatus result_ = 0;
    char errorText_[kErrorBufferSize] = {};
    char sessionName_[kSessionNameSize] = {};
};

// Open core of the graphical-environment opens: openEntry(fdTable) tests the
// entry and calls it; the session object is marked as opened by the
// environment.
template <typename OpenEntry>
ViStatus openCore(const char* resourceName, const char* optionString, ViSession* newVi,
                  OpenEntry&& openEntry)
{
    miivi::IviWrapper engine0(0);
    engine0.Ivi_ClearErrorInfo();

    uint32_t initialLanguage = graphical::environmentLanguage();
    uint32_t language = initialLanguage;
    Plugin* plugin =
        Tovar::pluginResolver().selectPlugin(resourceName, optionString, initialLanguage, language);
    ViStatus status = openEntry(*plugin->getFDWrapper());
    if (status < 0) return status;

    ViSession handle = newVi != nullptr ? *newVi : 0;
    try {
        // Owned by the engine session from here on; close destroys it.
        new Tovar::Session(std::make_unique<miivi::IviWrapper>(handle), language, 1, plugin,
                           resourceName);
    } catch (...) {
        // A failed open leaves no engine session behind.
        TovarWrapperInterface* w = plugin->getTovarWrapper();
        if (handle != 0 && w->isSupported_close()) w->close(handle);
        throw;
    }
    return status;
}

// Close core: the session object goes first, then the plug-in closes the
// engine session; closeEntry(fdTable) tests the entry and calls it.
template <typename Supported, typename CloseEntry>
ViStatus closeCore(ViSession vi, Supported&& supported, CloseEntry&& closeEntry)
{
    miivi::IviWrapper engine(vi);
    engine.Ivi_ClearErrorInfo();
    dvlgen::DVLSession& session = Tovar::getSession(engine);
    TovarFDWrapperInterface& table = *session.plugin()->getFDWrapper();
    if (!supported(table)) raiseNotSupported(__LINE__);
    delete &session;
    return closeEntry(table);
}

void traceOpenArgs(FDFrame& f, const char* resourceName, const ViBoolean* idQuery,
                   const char* channelName, bool hasChannel, ViBoolean resetDevice,
                   const char* optionsString, bool hasOptions, ViSession* newVi)
{
    iotracetools::TraceCall& t = f.trace();
    t.paramText("resourceName", resourceName);
    if (idQuery != nullptr) t.param("idQuery", idQuery, 2, 2, kCodeBoolean);
    if (hasChannel) t.paramText("channelName", channelName);
    t.param("resetDevice", &resetDevice, 2, 2, kCodeBoolean);
    if (hasOptions) t.paramText("optionsString", optionsString);
    t.paramPtr("newVi", newVi, kCodeSessionPointer);
    t.endParams();
}

uint32_t sessionlessLanguage()
{
    miivi::IviWrapper engine0(0);
    return Tovar::handCodedLanguageAccessor().getLanguage(engine0);
}

}  // namespace

extern "C" {

TOVAR_EXPORT ViStatus _VI_FUNC FD_Tovar_init(ViRsrc resourceName, ViBoolean idQuery,
                                             ViBoolean resetDevice, ViSession* newVi,
                                             ViInt32 errorMessageSize, ViChar errorMessage[])
{
    FDFrame f(0, "Tovar_init");
    if (f.traced()) {
        f.traceOpenPlaceholders();
        traceOpenArgs(f, resourceName, &idQuery, nullptr, false, resetDevice, nullptr, false,
                      newVi);
    }
    f.run(0, [&] {
        return openCore(resourceName, "", newVi, [&](TovarFDWrapperInterface& w) {
            if (!w.isSupported_init()) raiseNotSupported(__LINE__);
            return w.init(resourceName, idQuery, resetDevice, newVi, errorMessageSize,
                          errorMessage);
        });
    });
    f.describeInto(errorMessageSize, errorMessage);
    return f.finish(resourceName, newVi);
}

TOVAR_EXPORT ViStatus _VI_FUNC FD_Tovar_InitWithOptions(ViRsrc resourceName, ViBoolean idQuery,
                                                        ViBoolean resetDevice,
                                                        ViConstString optionsString,
                                                        ViSession* newVi, ViInt32 errorMessageSize,
                                                        ViChar errorMessage[])
{
    FDFrame f(1, "Tovar_InitWithOptions");
    if (f.traced()) {
        f.traceOpenPlaceholders();
        traceOpenArgs(f, resourceName, &idQuery, nullptr, false, resetDevice, optionsString, true,
                      newVi);
    }
    f.run(0, [&] {
        return openCore(resourceName, optionsString, newVi, [&](TovarFDWrapperInterface& w) {
            if (!w.isSupported_InitWithOptions()) raiseNotSupported(__LINE__);
            return w.InitWithOptions(resourceName, idQuery, resetDevice, optionsString, newVi,
                                     errorMessageSize, errorMessage);
        });
    });
    f.describeInto(errorMessageSize, errorMessage);
    return f.finish(resourceName, newVi);
}

TOVAR_EXPORT ViStatus _VI_FUNC FD_Tovar_InitializeWithChannels(
    ViRsrc resourceName, ViConstString channelName, ViBoolean resetDevice,
    ViConstString optionsString, ViSession* newVi, ViInt32 errorMessageSize, ViChar errorMessage[])
{
    FDFrame f(2, "Tovar_InitializeWithChannels");
    if (f.traced()) {
        f.traceOpenPlaceholders();
        traceOpenArgs(f, resourceName, nullptr, channelName, true, resetDevice, optionsString, true,
                      newVi);
    }
    f.run(0, [&] {
        return openCore(resourceName, optionsString, newVi, [&](TovarFDWrapperInterface& w) {
            if (!w.isSupported_InitializeWithChannels()) raiseNotSupported(__LINE__);
            return w.InitializeWithChannels(resourceName, channelName, resetDevice, optionsString,
                                            newVi, errorMessageSize, errorMessage);
        });
    });
    f.describeInto(errorMessageSize, errorMessage);
    return f.finish(resourceName, newVi);
}

TOVAR_EXPORT ViStatus _VI_FUNC FD_Tovar_close(ViSession vi, ViInt32 errorMessageSize,
                                              ViChar errorMessage[])
{
    FDFrame f(3, "Tovar_close");
    if (f.traced()) {
        f.traceClosePlaceholders(vi);
        f.trace().param("vi", &vi, 4, 4, kCodeSession);
        f.trace().endParams();
    }
    f.run(vi, [&] {
        return closeCore(
            vi, [](TovarFDWrapperInterface& w) { return w.isSupported_close(); },
            [&](TovarFDWrapperInterface& w) {
                return w.close(vi, errorMessageSize, errorMessage);
            });
    });
    f.describeInto(errorMessageSize, errorMessage);
    return f.finish();
}

TOVAR_EXPORT ViStatus _VI_FUNC FD_Tovar_InitExtCal(ViRsrc resourceName, ViConstString password,
                                                   ViSession* newVi, ViInt32 errorMessageSize,
                                                   ViChar errorMessage[])
{
    FDFrame f(100, "Tovar_InitExtCal");
    if (f.traced()) {
        f.traceOpenPlaceholders();
        iotracetools::TraceCall& t = f.trace();
        t.paramText("resourceName", resourceName);
        t.paramSecret("password", password);
        t.endParams();
    }
    f.run(0, [&] {
        return openCore(resourceName, "", newVi, [&](TovarFDWrapperInterface& w) {
            if (!w.isSupported_InitExtCal()) raiseNotSupported(__LINE__);
            return w.InitExtCal(resourceName, password, newVi, errorMessageSize, errorMessage);
        });
    });
    f.describeInto(errorMessageSize, errorMessage);
    return f.finish(resourceName, newVi);
}

TOVAR_EXPORT ViStatus _VI_FUNC FD_Tovar_CloseExtCal(ViSession vi, ViInt32 action,
                                                    ViInt32 errorMessageSize, ViChar errorMessage[])
{
    FDFrame f(104, "Tovar_CloseExtCal");
    if (f.traced()) {
        f.traceClosePlaceholders(vi);
        f.trace().param("vi", &vi, 4, 4, kCodeSession);
        f.trace().param("action", &action, 4, 4, kCodeInt32);
        f.trace().endParams();
    }
    f.run(vi, [&] {
        return closeCore(
            vi, [](TovarFDWrapperInterface& w) { return w.isSupported_CloseExtCal(); },
            [&](TovarFDWrapperInterface& w) {
                return w.CloseExtCal(vi, action, errorMessageSize, errorMessage);
            });
    });
    // The plug-in has the message buffer; this export does not fill it itself.
    return f.finish();
}

TOVAR_EXPORT ViStatus _VI_FUNC FD_Tovar_GetError(ViSession vi, ViStatus* statusCode,
                                                 ViInt32 errorBufferSize, ViChar errorDescription[])
{
    dvlgen::CallFrame<dvlgen::Family::HandCoded> f(vi, 65, "Tovar_GetError");
    if (f.traceEntry()) {
        auto& t = f.trace();
        t.paramPtr("statusCode", statusCode, kCodeStatusPointer);
        t.param("errorBufferSize", &errorBufferSize, 4, 4, kCodeInt32);
        t.paramPtr("errorDescription", errorDescription, kCodePointer);
        f.endParams();
    }
    f.guarded([&]() -> ViStatus {
        if (vi != 0) {
            TovarFDWrapperInterface* w = f.lookupPlugin().getFDWrapper();
            if (!w->isSupported_GetError()) raiseNotSupported(__LINE__);
            return w->GetError(vi, statusCode, errorBufferSize, errorDescription);
        }
        miivi::IviWrapper engine0(0);
        return Tovar::errorAccessor().getError(sessionlessLanguage(), engine0, true, statusCode,
                                               errorBufferSize, errorDescription,
                                               Tovar::kTranslationFlags);
    });
    if (f.traceExit()) {
        auto& t = f.trace();
        if (statusCode) t.ret("*statusCode", statusCode, 4, 4, kCodeInt32);
        if (errorBufferSize > 0) {
            t.retText("errorDescription", errorDescription, errorBufferSize);
        }
    }
    return f.finish();
}

}  // extern "C"
