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
    ~CallFrameBase() {
        if (traced_ != nullptr) dropTrace(traced_);
    }

    // Starts the trace record of export `name` when tracing is on (traceId < 0:
    // never): the placeholders and "vi" are added here; true when the caller is
    // to add its own parameters. Tracing off costs the inline mode test only.
    bool traceEntry(int32_t traceId, const char* name) {
        if (traceId < 0 || !iotracetools::IOTraceLinker::instance().isOn()) return false;
        traced_ = startTrace(traceId, name, vi_);
        return traced_ != nullptr && traced_->call.active();
    }
    // Only after traceEntry returned true.
    iotracetools::TraceCall& trace() { return traced_->call; }
    void endParams() { traced_->call.endParams(); }
    // "dummyattr": the attribute's name, empty when the engine does not know it.
    void traceAttributeName(uint32_t attributeId) {
        traceAttributeNameOf(traced_->call, vi_, attributeId);
    }

    // Raises 0xBFFA0011 for the operation the plug-in does not export.
    [[noreturn]] void notSupported(int line) { raiseNotSupported(family_, line); }

    // When the call is traced, computes the merged status, adds the
    // description and interchange elements and returns true so that the
    // caller adds its outputs.
    bool traceExit() {
        if (traced_ == nullptr) return false;
        return recordExit(*traced_, result_, vi_, family_);
    }
    // Function-return element and end of the record when traced; returns
    // the merged status.
    int32_t finish() {
        if (traced_ == nullptr) return result_;
        return endTrace(*traced_, result_);
    }

protected:
    CallFrameBase(Family family, uint32_t vi) : family_(family), vi_(vi) {}

private:
    // What only a traced call needs, allocated by startTrace. The description
    // buffer ("dummyerror") stays uninitialised until the trace steps write it.
    struct Traced {
        Traced() {}
        iotracetools::TraceCall call;
        Tovar::PendingErrors pendingBefore;  // records holding an error at entry
        zuerr::Status status;                // a converted exception's status
        uint32_t vi = 0;                     // the "vi" element's value
        int32_t merged = 0;
        bool exitRecorded = false;
        char description[1024];
    };

    // The out-of-line steps. They take the frame's fields by value and never
    // its address, and the trace record lives apart from the frame: nothing of
    // the frame escapes, so an untraced call keeps vi and the result in
    // registers. startTrace returns the new record (null without memory;
    // inactive when the recorder declines the call).
    static Traced* startTrace(int32_t traceId, const char* name, uint32_t vi);
    static void traceAttributeNameOf(iotracetools::TraceCall& call, uint32_t vi,
                                     uint32_t attributeId);
    static bool recordExit(Traced& t, int32_t result, uint32_t vi, Family family);
    static int32_t endTrace(Traced& t, int32_t result);
    static void dropTrace(Traced* t) noexcept;
    // Converts the exception being handled, records it for handle vi and
    // returns its status (kept for the trace exit when the call is traced).
    static int32_t reportException(uint32_t vi, Family family, Traced* t) noexcept;

public:
    // The session's plug-in; raises the lookup's error for a handle without
    // a session object.
    Plugin& lookupPlugin() { return *Tovar::getSession(vi_).plugin(); }

    // Runs body() (returning the call's status) inside the frame's handler. A
    // converted exception's status is the call's result: merged with the
    // result of a body that threw (0), it is itself.
    template <typename Fn>
    void guarded(Fn&& body) noexcept {
        try {
            result_ = body();
        } catch (const std::exception&) {
            result_ = reportException(vi_, family_, traced_);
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
    int32_t result_ = 0;
    Traced* traced_ = nullptr;
};

template <Family F>
class CallFrame final : public CallFrameBase {
public:
    explicit CallFrame(uint32_t vi) : CallFrameBase(F, vi) {}
};

}  // namespace dvlgen
