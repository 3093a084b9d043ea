#pragma once
// The call frame every generated export runs: trace entry, session lookup,
// support test and forwarded call inside one handler, exception conversion,
// status merge, trace exit. The generated code supplies the export's own
// trace elements and the forwarded call (a lambda taking the Plugin).

#include <cstdint>
#include <exception>

#include "Tovar/frame/ErrorReporting.h"
#include "Tovar/frame/Families.h"
#include "Tovar/session/DVLSession.h"
#include "Tovar/session/Lookup.h"
#include "miivi/IviWrapper.h"
#include "tracing/TraceCall.h"
#include "zu/epoch/Epoch.h"
#include "zuerr/Status.h"

class Plugin;

namespace dvlgen {

class CallFrameBase {
public:
    CallFrameBase(const CallFrameBase&) = delete;
    CallFrameBase& operator=(const CallFrameBase&) = delete;

    // Starts the trace record when tracing is on: the placeholders and "vi"
    // are added here; true when the caller is to add its own parameters.
    // Tracing off costs the inline mode test only.
    bool traceEntry() {
        if (traceId_ < 0 || !iotracetools::IOTraceLinker::instance().isOn()) return false;
        return startTrace();
    }
    iotracetools::TraceCall& trace() { return trace_; }
    void endParams() { trace_.endParams(); }
    // "dummyattr": the attribute's name, empty when the engine does not know it.
    void traceAttributeName(uint32_t attributeId);

    // Raises 0xBFFA0011 for the operation the plug-in does not export.
    [[noreturn]] void notSupported(int line);

    // Computes the merged status; when the call is traced, adds the
    // description and interchange elements and returns true so that the
    // caller adds its outputs.
    bool traceExit() {
        merged_ = zuerr::mergeBoundary(status_.code(), result_);
        if (!trace_.active()) return false;
        return recordExit();
    }
    // Function-return element and end of the record when traced; returns
    // the merged status.
    int32_t finish() {
        if (!traced_) return merged_ = zuerr::mergeBoundary(status_.code(), result_);
        return endTrace();
    }

protected:
    CallFrameBase(Family family, uint32_t vi, int32_t traceId, const char* name)
        : family_(family), vi_(vi), traceId_(traceId), name_(name) {}
    void reportException() noexcept;

private:
    // The out-of-line halves of the trace steps, run only for a traced call.
    bool startTrace();
    bool recordExit();
    int32_t endTrace();

public:
    // The session's plug-in; raises the lookup's error for a handle without
    // a session object.
    Plugin& lookupPlugin() {
        miivi::IviWrapper engine(vi_);
        return *Tovar::getSession(engine).plugin();
    }

    // Runs body() (returning the call's status) inside the frame's handler.
    template <typename Fn>
    void guarded(Fn&& body) noexcept {
        try {
            result_ = body();
        } catch (const std::exception&) {
            reportException();
        }
    }

    // Runs fn(plugin) inside the frame's handler.
    template <typename Fn>
    void invoke(Fn&& fn) noexcept {
        guarded([&]() { return fn(lookupPlugin()); });
    }

    uint32_t vi() const { return vi_; }

private:
    // Pinned for the whole call: a session object found here stays alive until
    // the call returns, even when another thread closes the handle meanwhile.
    zu::epoch::Guard pin_;
    Family family_;
    uint32_t vi_;
    int32_t traceId_;
    const char* name_;
    int32_t result_ = 0;
    int32_t merged_ = 0;
    bool traced_ = false;
    zuerr::Status status_;
    iotracetools::TraceCall trace_;
    // Traced calls only: the error records already holding an error at entry, and the
    // description buffer ("dummyerror"), left uninitialised until the exit writes it.
    Tovar::PendingErrors pendingBefore_;
    char description_[1024];
};

template <Family F>
class CallFrame final : public CallFrameBase {
public:
    // traceId < 0: the export is not traced at all.
    CallFrame(uint32_t vi, int32_t traceId, const char* name)
        : CallFrameBase(F, vi, traceId, name) {}
};

}  // namespace dvlgen
