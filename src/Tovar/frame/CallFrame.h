#pragma once
// The call frame every generated export runs: trace entry, session lookup,
// support test and forwarded call inside one handler, exception conversion,
// status merge, trace exit. The generated code supplies the export's own
// trace elements and the forwarded call (a lambda taking the Plugin).

#include <cstdint>
#include <exception>
#include <new>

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
        if (trace_ != TraceState::None) traced().~Traced();
    }

    // Starts the trace record of export `name` when tracing is on (traceId < 0:
    // never): the placeholders and "vi" are added here; true when the caller is
    // to add its own parameters. Tracing off costs the inline mode test only.
    bool traceEntry(int32_t traceId, const char* name) {
        if (traceId < 0 || !iotracetools::IOTraceLinker::instance().isOn()) return false;
        trace_ = TraceState::Started;
        return startTrace(tracedStorage_, traceId, name, vi_);
    }
    // Only after traceEntry returned true.
    iotracetools::TraceCall& trace() { return traced().call; }
    void endParams() { traced().call.endParams(); }
    // "dummyattr": the attribute's name, empty when the engine does not know it.
    void traceAttributeName(uint32_t attributeId) {
        traceAttributeNameOf(traced().call, vi_, attributeId);
    }

    // Raises 0xBFFA0011 for the operation the plug-in does not export.
    [[noreturn]] void notSupported(int line) { raiseNotSupported(family_, line); }

    // When the call is traced, computes the merged status, adds the
    // description and interchange elements and returns true so that the
    // caller adds its outputs.
    bool traceExit() {
        if (trace_ == TraceState::None) return false;
        if (!recordExit(traced(), status_, result_, vi_, family_)) return false;
        trace_ = TraceState::ExitRecorded;
        return true;
    }
    // Function-return element and end of the record when traced; returns
    // the merged status.
    int32_t finish() {
        if (trace_ != TraceState::ExitRecorded)
            return zuerr::mergeBoundary(status_.code(), result_);
        return endTrace(traced());
    }

protected:
    CallFrameBase(Family family, uint32_t vi) : family_(family), vi_(vi) {}

private:
    // What only a traced call needs, made by startTrace: an untraced call stores
    // nothing of it. The description buffer ("dummyerror") stays uninitialised
    // until the trace steps write it.
    struct Traced {
        Traced() {}
        iotracetools::TraceCall call;
        Tovar::PendingErrors pendingBefore;  // records holding an error at entry
        uint32_t vi = 0;                     // the "vi" element's value
        int32_t merged = 0;
        char description[1024];
    };
    enum class TraceState : uint8_t { None, Started, ExitRecorded };

    Traced& traced() { return *std::launder(reinterpret_cast<Traced*>(tracedStorage_)); }
    // The out-of-line halves of the trace steps, run only for a traced call. They
    // take the frame's fields by value (the status by reference, as the
    // exception path passes on anyway): the frame's address never leaves the
    // inline code, so an untraced call keeps vi, the result and the trace state
    // in registers. startTrace builds the Traced record in `storage`.
    static bool startTrace(void* storage, int32_t traceId, const char* name, uint32_t vi);
    static void traceAttributeNameOf(iotracetools::TraceCall& call, uint32_t vi,
                                     uint32_t attributeId);
    static bool recordExit(Traced& t, const zuerr::Status& status, int32_t result, uint32_t vi,
                           Family family);
    static int32_t endTrace(Traced& t);
    static void reportException(zuerr::Status& status, uint32_t vi, Family family) noexcept;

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
            reportException(status_, vi_, family_);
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
    TraceState trace_ = TraceState::None;
    uint32_t vi_;
    int32_t result_ = 0;
    zuerr::Status status_;
    alignas(Traced) unsigned char tracedStorage_[sizeof(Traced)];
};

template <Family F>
class CallFrame final : public CallFrameBase {
public:
    explicit CallFrame(uint32_t vi) : CallFrameBase(F, vi) {}
};

}  // namespace dvlgen
