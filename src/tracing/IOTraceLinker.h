// Process-wide link to the call-tracing service and the per-call record helper.
//
// Use in an export frame:
//
//   iotracetools::IOTraceLinker& tl = iotracetools::IOTraceLinker::instance();
//   iotracetools::TraceCall trace;
//   if (tl.isOn() && trace.begin(traceId, "Tovar_Foo")) {
//       trace.param(...); ...; trace.endParams();
//   }
//   ... the call ...
//   if (trace.active() && tl.isOn()) {
//       trace.ret(...); ...; trace.funcReturn(&status); trace.endReturns();
//   }
//
// A TraceCall destroyed while still active (tracing switched off between entry and
// exit) frees its cookie without writing a return record.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "tracing/ZuSpyApi.h"

namespace iotracetools {

// The service functions bound from the service library; null when not exported.
struct ZuSpyFunctions {
    ZuSpyModeLocation_fn modeLocation = nullptr;
    ZuSpyGetCookie_fn getCookie = nullptr;
    ZuSpySetElementSize_fn setParamElement = nullptr;
    ZuSpyEndParams_fn endParams = nullptr;
    ZuSpySetElementSize_fn setReturnElement = nullptr;
    ZuSpySetFuncReturnElementSize_fn setFuncReturnElement = nullptr;
    ZuSpyEndReturns_fn endReturns = nullptr;
    ZuSpyFreeCookie_fn freeCookie = nullptr;
};

// Name of the service library inside the system directory, mapped to this system's
// file name when opened ("libZuSpyLog.so" on Linux).
extern const char* const kServiceLibraryName;  // "ZuSpyLog.dll"

class IOTraceLinker {
public:
    // The process-wide linker; constant-initialised, so it exists before any other
    // static initialiser runs and does no work until the first mode test.
    static IOTraceLinker& instance() { return s_instance; }

    // A linker that probes `systemDirectory` instead of the system directory (tools
    // and tests). The text must outlive the linker.
    explicit constexpr IOTraceLinker(const char* systemDirectory) noexcept
        : directory_(systemDirectory) {}

    IOTraceLinker(const IOTraceLinker&) = delete;
    IOTraceLinker& operator=(const IOTraceLinker&) = delete;
    virtual ~IOTraceLinker();

    // True while tracing is on. Off costs one read of the word's address, one read of
    // the word and one branch; before the first probe the address is that of a
    // non-zero word, so the first call takes the out-of-line path, which probes.
    bool isOn() {
        // The service flips the word from its own threads: read it atomically (a
        // relaxed load is the same single 32-bit read).
        if (__atomic_load_n(mode_.load(std::memory_order_acquire), __ATOMIC_RELAXED) == 0) {
            return false;
        }
        return isOnAfterProbe();
    }

    // The bound service functions (all null when no service was found). Probes first
    // when needed.
    const ZuSpyFunctions& service() {
        if (firstUse_.load(std::memory_order_acquire)) {
            probe();
        }
        return fns_;
    }

private:
    static IOTraceLinker s_instance;

    constexpr IOTraceLinker() noexcept = default;
    void probe();
    void runProbe();

    bool isOnAfterProbe();

    // The word that says whether tracing is on: unprobed_ until the probe has run.
    std::atomic<int32_t*> mode_{&unprobed_};
    int32_t unprobed_ = 1;
    int32_t localMode_ = 0;  // used when the service gives no word
    std::atomic<bool> firstUse_{true};
    std::once_flag probeOnce_;         // constant-initialised on every thread library
    const char* directory_ = nullptr;  // null: the system directory
    ZuSpyFunctions fns_{};
};

// One traced call. Element indexes are counted inside; every method is a no-op
// once the call is inactive (no cookie), and a missing service function is skipped.
class TraceCall {
public:
    TraceCall() noexcept : linker_(&IOTraceLinker::instance()) {}
    explicit TraceCall(IOTraceLinker& linker) noexcept : linker_(&linker) {}
    TraceCall(const TraceCall&) = delete;
    TraceCall& operator=(const TraceCall&) = delete;
    ~TraceCall() {
        if (cookie_ != 0) release();
    }

    // ZuSpyGetCookie(21, traceId, 1, functionName); false when the cookie is 0.
    bool begin(int32_t traceId, const char* functionName);
    bool active() const { return cookie_ != 0; }
    uint64_t cookie() const { return cookie_; }

    // A parameter element: `total` bytes at `addr`, elements of `elemSize` bytes.
    void param(const char* name, const void* addr, uint32_t elemSize, uint64_t total,
               uint32_t code);
    // Text as code 45 (length without the zero); a null text as pointer code 14.
    void paramText(const char* name, const char* text);
    // A secret: "****" as code 45; a null text as pointer code 14.
    void paramSecret(const char* name, const char* text);
    // The 8-byte pointer value itself.
    void paramPtr(const char* name, const void* ptr, uint32_t code);
    // ZuSpyEndParams(cookie, number of parameter elements).
    void endParams();

    // A return element, as param().
    void ret(const char* name, const void* addr, uint32_t elemSize, uint64_t total, uint32_t code);
    // Output text (code 45); nothing when null. capacity -1: no size argument, the
    // length stops at the zero; otherwise it never exceeds capacity (other negative
    // capacities count as 0).
    void retText(const char* name, const char* text, int64_t capacity);
    // Output array: the pointer element, then `count` elements of `elemSize` bytes,
    // both with ptrCode; nothing when ptr is null.
    void retArray(const char* name, const void* ptr, uint32_t ptrCode, uint32_t elemSize,
                  int64_t count);
    // Function-return element: status, 4/4, code 23, success = *status >= 0.
    void funcReturn(const int32_t* status);
    // ZuSpyEndReturns(&cookie, number of return elements), then ZuSpyFreeCookie.
    void endReturns();

private:
    const ZuSpyFunctions& fns() const { return *fns_; }
    void release();

    // Set by begin(): an untraced call stores only the linker and the empty cookie.
    IOTraceLinker* linker_;
    const ZuSpyFunctions* fns_;
    uint64_t cookie_ = 0;
    int32_t params_;
    int32_t returns_;
};

}  // namespace iotracetools
