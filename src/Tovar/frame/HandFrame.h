#pragma once
// The frame of the hand-written open and close exports (and their
// graphical-environment variants): trace entry with the two placeholder
// buffers, one exception handler that reports to the engine, the status
// merge and the trace exit; and the open and close procedures they share.

#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>

#include "Tovar.h"
#include "Tovar/dvlgen/PluginTables.h"
#include "Tovar/frame/ErrorReporting.h"
#include "Tovar/frame/Families.h"
#include "Tovar/plugins/PluginResolver.h"
#include "Tovar/session/Lookup.h"
#include "Tovar/session/Session.h"
#include "miivi/IviWrapper.h"
#include "miivi/LanguageAccessor.h"
#include "tracing/IOTraceLinker.h"
#include "zu/epoch/Epoch.h"
#include "zuerr/Status.h"

namespace Tovar::handwritten {

// Trace element codes.
inline constexpr uint32_t kCodeInt32 = 3;
inline constexpr uint32_t kCodePointer = 14;
inline constexpr uint32_t kCodeBoolean = 21;
inline constexpr uint32_t kCodeStatusPointer = 24;
inline constexpr uint32_t kCodeSession = 35;
inline constexpr uint32_t kCodeSessionPointer = 36;

inline constexpr size_t kErrorBufferSize = 1024;
inline constexpr size_t kSessionNameSize = 256;

// Raises 0xBFFA0011 tagged with the hand-written entry points' file.
[[noreturn]] inline void raiseNotSupported(int line) {
    dvlgen::raiseNotSupported(dvlgen::Family::HandCoded, line);
}

// Language of errors that belong to no session.
inline uint32_t sessionlessLanguage() {
    miivi::IviWrapper engine0(0);
    return handCodedLanguageAccessor().getLanguage(engine0);
}

class HandFrame {
public:
    HandFrame(int32_t traceId, const char* name) {
        traced_ = iotracetools::IOTraceLinker::instance().isOn() && trace_.begin(traceId, name);
        if (traced_) pendingBefore_ = pendingErrors(0);
    }

    bool traced() const { return traced_; }
    iotracetools::TraceCall& trace() { return trace_; }

    // Placeholders of an open: both buffers as 8-byte pointer values.
    void traceOpenPlaceholders() {
        trace_.paramPtr("dummyerror", errorText_, kCodePointer);
        trace_.paramPtr("dummysessn", sessionName_, kCodePointer);
    }

    // Placeholders of a close: the session's resource name when vi has one.
    void traceClosePlaceholders(ViSession vi) {
        trace_.paramPtr("dummyerror", errorText_, kCodePointer);
        if (vi != 0) {
            pendingBefore_.session = pendingErrors(vi).session;
            miivi::IviWrapper engine(vi);
            if (dvlgen::DVLSession* session = findSession(engine)) {
                std::snprintf(sessionName_, sizeof sessionName_, "%s",
                              session->resourceName().c_str());
            }
        }
        trace_.paramText("dummysessn", sessionName_);
    }

    // Runs the core; an exception is reported for handle vi in the language
    // the hand-written accessor gives for it, then merged.
    template <typename Core>
    void run(ViSession vi, Core&& core) noexcept {
        vi_ = vi;
        try {
            result_ = core();
        } catch (const std::exception&) {
            miivi::IviWrapper engine(vi);
            reportCurrentException(status_, engine, handCodedLanguageAccessor());
        }
        ViStatus merged = zuerr::mergeBoundary(status_.code(), result_);
        converted_ = merged != result_;
        result_ = merged;
    }

    // True when the result is the status of a converted exception.
    bool converted() const { return converted_; }

    // Trace exit: the failure's description, the open's outputs, the result.
    ViStatus finish(const char* resourceName = nullptr, const ViSession* newVi = nullptr) {
        if (!traced_ || !trace_.active() || !iotracetools::IOTraceLinker::instance().isOn()) {
            return result_;
        }
        if (result_ < 0) {
            uint32_t language = handCodedLanguageAccessor().defaultLanguage();
            try {
                miivi::IviWrapper engine(vi_);
                language = handCodedLanguageAccessor().getLanguage(engine);
            } catch (...) {
            }
            describeCallError(status_, vi_, pendingBefore_, language, errorText_,
                              sizeof errorText_);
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
    // Session objects this call finds stay alive until it returns.
    zu::epoch::Guard pin_;
    bool traced_ = false;
    bool converted_ = false;
    iotracetools::TraceCall trace_;
    zuerr::Status status_;
    ViStatus result_ = 0;
    ViSession vi_ = 0;
    PendingErrors pendingBefore_;
    char errorText_[kErrorBufferSize] = {};
    char sessionName_[kSessionNameSize] = {};
};

// Closes an engine session through the plug-in's close entry, ignoring failures.
inline void closeWithPlugin(Plugin& plugin, ViSession vi) {
    TovarWrapperInterface* w = plugin.getTovarWrapper();
    if (vi != 0 && w->isSupported_close()) w->close(vi);
}

// Open: choose the plug-in, let openEntry(plugin) (which tests its entry)
// create the engine session, then attach a session object to it. When the
// object cannot be built the engine session is closed again, so that a
// failed open leaves nothing behind.
template <typename OpenEntry>
ViStatus openCore(const char* resourceName, const char* optionString, uint32_t initialLanguage,
                  bool graphical, ViSession* newVi, OpenEntry&& openEntry) {
    uint32_t language = initialLanguage;
    Plugin* plugin =
        pluginResolver().selectPlugin(resourceName, optionString, initialLanguage, language);
    ViStatus status = openEntry(*plugin);
    if (status < 0) return status;
    ViSession handle = newVi != nullptr ? *newVi : 0;
    try {
        // Owned by the engine session from here on; close destroys it.
        new Session(std::make_unique<miivi::IviWrapper>(handle), language, graphical ? 1 : 0,
                    plugin, resourceName);
    } catch (...) {
        closeWithPlugin(*plugin, handle);
        throw;
    }
    return status;
}

// Close: the session object goes first, then closeEntry(plugin) lets the
// plug-in close the engine session; supported(plugin) tests the entry. The
// object is detached from the handle at once (later calls fail the lookup) and
// retired: calls on other threads that found it before finish with it, and it
// is deleted after the last of them returns. Of two threads closing the same
// handle, one closes it and the other gets 0xBFFA1190.
template <typename Supported, typename CloseEntry>
ViStatus closeCore(ViSession vi, Supported&& supported, CloseEntry&& closeEntry) {
    miivi::IviWrapper engine(vi);
    dvlgen::DVLSession& session = getSession(engine);
    Plugin& plugin = *session.plugin();
    if (!supported(plugin)) raiseNotSupported(__LINE__);
    if (!session.claimClose()) raiseInvalidSession();
    session.detach();
    zu::epoch::retireDelete<miivi::SessionBase>(&session);
    return closeEntry(plugin);
}

// Trace labels of the open arguments, which differ between the families.
struct OpenLabels {
    const char* idQuery;
    const char* optionString;
};
inline constexpr OpenLabels kOpenLabels{"IDQuery", "optionString"};
inline constexpr OpenLabels kFDOpenLabels{"idQuery", "optionsString"};

inline void traceOpenArgs(HandFrame& f, const OpenLabels& labels, const char* resourceName,
                          const ViBoolean* idQuery, const char* const* channelName,
                          ViBoolean resetDevice, const char* const* optionString,
                          ViSession* newVi) {
    iotracetools::TraceCall& t = f.trace();
    t.paramText("resourceName", resourceName);
    if (idQuery != nullptr) t.param(labels.idQuery, idQuery, 2, 2, kCodeBoolean);
    if (channelName != nullptr) t.paramText("channelName", *channelName);
    t.param("resetDevice", &resetDevice, 2, 2, kCodeBoolean);
    if (optionString != nullptr) t.paramText(labels.optionString, *optionString);
    t.paramPtr("newVi", newVi, kCodeSessionPointer);
    t.endParams();
}

}  // namespace Tovar::handwritten
