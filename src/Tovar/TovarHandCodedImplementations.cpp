// Hand-written entry points: session open and close, external-calibration
// sessions and the open-session query. Open chooses the plug-in, lets it
// create the engine session and attaches the driver's session object to it;
// close detaches the object and lets the plug-in close the engine session.

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

#include "Tovar.h"
#include "Tovar/dvlgen/PluginTables.h"
#include "Tovar/frame/ErrorReporting.h"
#include "Tovar/frame/Families.h"
#include "Tovar/plugins/PluginResolver.h"
#include "Tovar/session/Lookup.h"
#include "Tovar/session/Session.h"
#include "Tovar/systemAPIHelper/SystemAPIHelper.h"
#include "miivi/IviWrapper.h"
#include "miivi/LanguageAccessor.h"
#include "tracing/IOTraceLinker.h"
#include "zuerr/Codes.h"
#include "zuerr/Raise.h"
#include "zuerr/Status.h"

namespace Tovar {

PluginResolver& pluginResolver() {
    static PluginResolver resolver(&systemAPIHelperFactory(), &handCodedLanguageAccessor());
    return resolver;
}

}  // namespace Tovar

namespace {

// Trace element codes.
constexpr uint32_t kCodeInt32 = 3;
constexpr uint32_t kCodePointer = 14;
constexpr uint32_t kCodeBoolean = 21;
constexpr uint32_t kCodeSession = 35;
constexpr uint32_t kCodeSessionPointer = 36;

constexpr size_t kErrorBufferSize = 1024;
constexpr size_t kSessionNameSize = 256;

const char kFile[] = ".\\source\\Tovar\\TovarHandCodedImplementations";

[[noreturn]] void raiseNotSupported(int line) {
    zuerr::raise(zuerr::kIviErrorFunctionNotSupported,
                 ZUERR_STRINGIFY(ZUERR_IVI_ERROR_FUNCTION_NOT_SUPPORTED), kFile, line);
}

// The frame of the hand-written open and close exports: trace entry with the
// two placeholder buffers, one exception handler that reports to the engine,
// the status merge and the trace exit.
class HandFrame {
public:
    HandFrame(int32_t traceId, const char* name) {
        iotracetools::IOTraceLinker& linker = iotracetools::IOTraceLinker::instance();
        traced_ = linker.isOn() && trace_.begin(traceId, name);
    }

    bool traced() const { return traced_; }
    iotracetools::TraceCall& trace() { return trace_; }

    // Placeholders of an open: both buffers as 8-byte pointer values.
    void traceOpenPlaceholders() {
        trace_.param("dummyerror", errorText_, 8, 8, kCodePointer);
        trace_.param("dummysessn", sessionName_, 8, 8, kCodePointer);
    }

    // Placeholders of a close: the session's resource name when vi has one.
    void traceClosePlaceholders(ViSession vi) {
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
    // the hand-written accessor gives for it.
    template <typename Core>
    void run(ViSession vi, Core&& core) noexcept {
        try {
            result_ = core();
        } catch (const std::exception&) {
            miivi::IviWrapper engine(vi);
            Tovar::reportCurrentException(status_, engine, Tovar::handCodedLanguageAccessor());
        }
        if (status_.code() < 0 || (status_.code() > 0 && result_ >= 0)) result_ = status_.code();
    }

    bool exceptionReported() const { return status_.code() != 0; }
    ViStatus result() const { return result_; }

    // Trace exit: the failure's description, the open's outputs, the result.
    ViStatus finish(const char* resourceName = nullptr, const ViSession* newVi = nullptr) {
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
    iotracetools::TraceCall trace_;
    zuerr::Status status_;
    ViStatus result_ = 0;
    char errorText_[kErrorBufferSize] = {};
    char sessionName_[kSessionNameSize] = {};
};

// Attaches a session object to the engine session the plug-in just opened.
// When the object cannot be built, the engine session is closed again with
// closeEngine so that a failed open leaves nothing behind.
template <typename CloseEngine>
void attachSession(Plugin* plugin, uint32_t language, bool graphical, const char* resourceName,
                   ViSession handle, CloseEngine&& closeEngine) {
    try {
        auto engine = std::make_unique<miivi::IviWrapper>(handle);
        // Owned by the engine session from here on; close destroys it.
        new Tovar::Session(std::move(engine), language, graphical ? 1 : 0, plugin, resourceName);
    } catch (...) {
        closeEngine();
        throw;
    }
}

// Open core. openEntry(wrapper) returns the plug-in's open entry's status
// (after testing isSupported_...), closeEntry(wrapper, vi) its close.
template <typename OpenEntry, typename CloseEntry>
ViStatus openCore(const char* resourceName, const char* optionString, uint32_t initialLanguage,
                  bool graphical, ViSession* newVi, OpenEntry&& openEntry,
                  CloseEntry&& closeEntry) {
    uint32_t language = initialLanguage;
    Plugin* plugin = Tovar::pluginResolver().selectPlugin(resourceName, optionString,
                                                          initialLanguage, language);
    ViStatus status = openEntry(*plugin);
    if (status < 0) return status;
    ViSession handle = newVi != nullptr ? *newVi : 0;
    attachSession(plugin, language, graphical, resourceName, handle,
                  [&] { closeEntry(*plugin, handle); });
    return status;
}

// Close core: the session object goes first, then the plug-in closes the
// engine session; closeEntry(wrapper) tests support and returns its status.
template <typename Supported, typename CloseEntry>
ViStatus closeCore(ViSession vi, Supported&& supported, CloseEntry&& closeEntry) {
    miivi::IviWrapper engine(vi);
    dvlgen::DVLSession& session = Tovar::getSession(engine);
    Plugin& plugin = *session.plugin();
    if (!supported(plugin)) raiseNotSupported(__LINE__);
    delete &session;
    return closeEntry(plugin);
}

// Closes an engine session through the plug-in's close entry, ignoring failures.
void closeWithPlugin(Plugin& plugin, ViSession vi) {
    TovarWrapperInterface* w = plugin.getTovarWrapper();
    if (vi != 0 && w->isSupported_close()) w->close(vi);
}

void traceOpenArgs(HandFrame& f, const char* resourceName, const ViBoolean* idQuery,
                   const char* channelName, bool hasChannel, ViBoolean resetDevice,
                   const char* optionString, bool hasOptions, ViSession* newVi) {
    iotracetools::TraceCall& t = f.trace();
    t.paramText("resourceName", resourceName);
    if (idQuery != nullptr) t.param("IDQuery", idQuery, 2, 2, kCodeBoolean);
    if (hasChannel) t.paramText("channelName", channelName);
    t.param("resetDevice", &resetDevice, 2, 2, kCodeBoolean);
    if (hasOptions) t.paramText("optionString", optionString);
    t.paramPtr("newVi", newVi, kCodeSessionPointer);
    t.endParams();
}

}  // namespace

extern "C" {

TOVAR_EXPORT ViStatus _VI_FUNC Tovar_init(ViRsrc resourceName, ViBoolean IDQuery,
                                          ViBoolean resetDevice, ViSession* newVi) {
    HandFrame f(0, "Tovar_init");
    if (f.traced()) {
        f.traceOpenPlaceholders();
        traceOpenArgs(f, resourceName, &IDQuery, nullptr, false, resetDevice, nullptr, false,
                      newVi);
    }
    f.run(0, [&] {
        return openCore(
            resourceName, "", 0, false, newVi,
            [&](Plugin& p) {
                TovarWrapperInterface* w = p.getTovarWrapper();
                if (!w->isSupported_init()) raiseNotSupported(__LINE__);
                return w->init(resourceName, IDQuery, resetDevice, newVi);
            },
            closeWithPlugin);
    });
    return f.finish(resourceName, newVi);
}

TOVAR_EXPORT ViStatus _VI_FUNC Tovar_InitWithOptions(ViRsrc resourceName, ViBoolean IDQuery,
                                                     ViBoolean resetDevice,
                                                     ViConstString optionString,
                                                     ViSession* newVi) {
    HandFrame f(1, "Tovar_InitWithOptions");
    if (f.traced()) {
        f.traceOpenPlaceholders();
        traceOpenArgs(f, resourceName, &IDQuery, nullptr, false, resetDevice, optionString, true,
                      newVi);
    }
    f.run(0, [&] {
        return openCore(
            resourceName, optionString, 0, false, newVi,
            [&](Plugin& p) {
                TovarWrapperInterface* w = p.getTovarWrapper();
                if (!w->isSupported_InitWithOptions()) raiseNotSupported(__LINE__);
                return w->InitWithOptions(resourceName, IDQuery, resetDevice, optionString,
                                          newVi);
            },
            closeWithPlugin);
    });
    return f.finish(resourceName, newVi);
}

TOVAR_EXPORT ViStatus _VI_FUNC Tovar_InitializeWithChannels(ViRsrc resourceName,
                                                            ViConstString channelName,
                                                            ViBoolean resetDevice,
                                                            ViConstString optionString,
                                                            ViSession* newVi) {
    HandFrame f(2, "Tovar_InitializeWithChannels");
    if (f.traced()) {
        f.traceOpenPlaceholders();
        traceOpenArgs(f, resourceName, nullptr, channelName, true, resetDevice, optionString,
                      true, newVi);
    }
    f.run(0, [&] {
        return openCore(
            resourceName, optionString, 0, false, newVi,
            [&](Plugin& p) {
                TovarWrapperInterface* w = p.getTovarWrapper();
                if (!w->isSupported_InitializeWithChannels()) raiseNotSupported(__LINE__);
                return w->InitializeWithChannels(resourceName, channelName, resetDevice,
                                                 optionString, newVi);
            },
            closeWithPlugin);
    });
    return f.finish(resourceName, newVi);
}

TOVAR_EXPORT ViStatus _VI_FUNC Tovar_close(ViSession vi) {
    HandFrame f(3, "Tovar_close");
    if (f.traced()) {
        f.traceClosePlaceholders(vi);
        f.trace().param("vi", &vi, 4, 4, kCodeSession);
        f.trace().endParams();
    }
    f.run(vi, [&] {
        return closeCore(
            vi, [](Plugin& p) { return p.getTovarWrapper()->isSupported_close(); },
            [&](Plugin& p) { return p.getTovarWrapper()->close(vi); });
    });
    return f.finish();
}

TOVAR_EXPORT ViStatus _VI_FUNC Tovar_InitExtCal(ViRsrc resourceName, ViConstString password,
                                                ViSession* newVi) {
    HandFrame f(100, "Tovar_InitExtCal");
    if (f.traced()) {
        f.traceOpenPlaceholders();
        iotracetools::TraceCall& t = f.trace();
        t.paramText("resourceName", resourceName);
        t.paramSecret("password", password);
        t.endParams();
    }
    f.run(0, [&] {
        return openCore(
            resourceName, "", 0, false, newVi,
            [&](Plugin& p) {
                TovarWrapperInterface* w = p.getTovarWrapper();
                if (!w->isSupported_InitExtCal()) raiseNotSupported(__LINE__);
                return w->InitExtCal(resourceName, password, newVi);
            },
            closeWithPlugin);
    });
    return f.finish(resourceName, newVi);
}

TOVAR_EXPORT ViStatus _VI_FUNC Tovar_CloseExtCal(ViSession vi, ViInt32 action) {
    HandFrame f(104, "Tovar_CloseExtCal");
    if (f.traced()) {
        f.traceClosePlaceholders(vi);
        f.trace().param("vi", &vi, 4, 4, kCodeSession);
        f.trace().param("action", &action, 4, 4, kCodeInt32);
        f.trace().endParams();
    }
    f.run(vi, [&] {
        return closeCore(
            vi, [](Plugin& p) { return p.getTovarWrapper()->isSupported_CloseExtCal(); },
            [&](Plugin& p) { return p.getTovarWrapper()->CloseExtCal(vi, action); });
    });
    return f.finish();
}

TOVAR_EXPORT ViStatus _VI_FUNC Tovar_GetOpenSessionsInformation(ViRsrc resourceName,
                                                                ViInt32 bufferSize,
                                                                ViChar sessionInfo[],
                                                                ViInt32* actualSize) {
    zuerr::Status status;
    ViStatus result = 0;
    try {
        uint32_t language = 0;
        Plugin* plugin = Tovar::pluginResolver().selectPlugin(resourceName, "", 0, language);
        TovarPrivateWrapperInterface* w = plugin->getPrivateWrapper();
        if (!w->isSupported_GetOpenSessionsInformation()) raiseNotSupported(__LINE__);
        result = w->GetOpenSessionsInformation(resourceName, bufferSize, sessionInfo, actualSize);
    } catch (const std::exception&) {
        miivi::IviWrapper engine0(0);
        Tovar::reportCurrentException(status, engine0, Tovar::handCodedLanguageAccessor());
    }
    return zuerr::mergeBoundary(status.code(), result);
}

}  // extern "C"
