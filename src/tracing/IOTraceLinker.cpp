/*
 * Binds the call-tracing service once per process and records traced calls through it. The first
 * mode test or service() call runs probe(): under a once flag it loads the service library, binds
 * its functions into fns_, then points mode_ at the service's word or at localMode_, and clearing
 * firstUse_ last publishes both. TraceCall takes the function table in begin(), numbers its own
 * parameter and return elements, and passes each to the service with its cookie until endReturns()
 * or the destructor frees it.
 */
#include "tracing/IOTraceLinker.h"

#include <cstring>
#include <string>

#include "platform/DynLib.h"
#include "platform/FileSearch.h"
#include "platform/SystemDirs.h"

namespace iotracetools {

const char* const kServiceLibraryName = "ZuSpyLog.dll";

IOTraceLinker IOTraceLinker::s_instance;

IOTraceLinker::~IOTraceLinker() = default;

void IOTraceLinker::probe() {
    try {
        // An exception out of runProbe leaves the once flag unset, so a later call runs the probe
        // again.
        std::call_once(probeOnce_, [this] {
            runProbe();
            int32_t* unprobed = &unprobed_;
            // Moves to localMode_ only when runProbe stored no service word. An empty directory or
            // a missing file leaves localMode_ at 0, so tracing then reads as off for the life of
            // the process.
            mode_.compare_exchange_strong(unprobed, &localMode_, std::memory_order_acq_rel);
            // Cleared last with release order: a thread that reads false with acquire also sees
            // the final mode_ and fns_.
            firstUse_.store(false, std::memory_order_release);
        });
    } catch (...) {
        // The probe could not run: tracing stays off for this call; the next mode
        // test tries again.
    }
}

bool IOTraceLinker::isOnAfterProbe() {
    if (firstUse_.load(std::memory_order_acquire)) {
        probe();
    }
    // A probe that could not run leaves tracing off for this call.
    if (firstUse_.load(std::memory_order_acquire)) return false;
    return __atomic_load_n(mode_.load(std::memory_order_acquire), __ATOMIC_RELAXED) != 0;
}

namespace {
template <typename Fn>
Fn bind(platform::LibHandle library, const char* name) {
    return reinterpret_cast<Fn>(platform::findSymbol(library, name));
}
}  // namespace

void IOTraceLinker::runProbe() {
    const std::string dir =
        directory_ != nullptr ? std::string(directory_) : platform::systemDirectory();
    if (dir.empty()) {
        return;
    }
    const std::string path = dir + "/" + platform::libraryFileName(kServiceLibraryName);
    if (!platform::fileExists(path)) {
        return;  // no service: off for the life of the process
    }
    platform::LibHandle library = platform::openLibrary(path);
    if (library == nullptr) {
        localMode_ = 1;  // present but not loadable: counts as always on, nothing bound
        return;
    }
    // Every function is bound before the mode word is checked, so a service without
    // ZuSpyModeLocation still records through the others while counting as always on.
    fns_.modeLocation = bind<ZuSpyModeLocation_fn>(library, "ZuSpyModeLocation");
    fns_.getCookie = bind<ZuSpyGetCookie_fn>(library, "ZuSpyGetCookie");
    fns_.setParamElement =
        bind<ZuSpySetElementSize_fn>(library, "ZuSpySetParamElementSize_generic");
    fns_.endParams = bind<ZuSpyEndParams_fn>(library, "ZuSpyEndParams");
    fns_.setReturnElement =
        bind<ZuSpySetElementSize_fn>(library, "ZuSpySetReturnElementSize_generic");
    fns_.setFuncReturnElement =
        bind<ZuSpySetFuncReturnElementSize_fn>(library, "ZuSpySetFuncReturnElementSize_generic");
    fns_.endReturns = bind<ZuSpyEndReturns_fn>(library, "ZuSpyEndReturns");
    fns_.freeCookie = bind<ZuSpyFreeCookie_fn>(library, "ZuSpyFreeCookie");

    if (fns_.modeLocation == nullptr) {
        localMode_ = 1;  // a service without a mode word records always
        return;
    }
    try {
        int32_t* word = fns_.modeLocation();
        // A null word leaves mode_ at unprobed_; probe() then moves it to localMode_, still 0, so
        // tracing is off.
        if (word != nullptr) {
            mode_.store(word, std::memory_order_release);
        }
    } catch (...) {
        localMode_ = 1;
    }
}

// ---------------------------------------------------------------------------

void TraceCall::release() {
    // Reached only from the destructor with a live cookie, which begin() sets after fns_, so fns()
    // is valid here; no return list is closed.
    if (fns().freeCookie != nullptr) {
        fns().freeCookie(cookie_);
    }
}

bool TraceCall::begin(int32_t traceId, const char* functionName) {
    fns_ = &linker_->service();
    if (fns().getCookie == nullptr) {
        return false;
    }
    params_ = 0;
    returns_ = 0;
    cookie_ = fns().getCookie(kTraceServiceId, traceId, 1, functionName);
    return cookie_ != 0;
}

void TraceCall::param(const char* name, const void* addr, uint32_t elemSize, uint64_t total,
                      uint32_t code) {
    if (cookie_ == 0) {
        return;
    }
    // The index advances even when the service lacks the function, so endParams() reports every
    // element offered.
    const int32_t index = params_++;
    if (fns().setParamElement != nullptr) {
        fns().setParamElement(cookie_, index, addr, elemSize, total, name, code);
    }
}

void TraceCall::paramText(const char* name, const char* text) {
    if (text == nullptr) {
        paramPtr(name, text, kCodePointer);
        return;
    }
    param(name, text, 1, std::strlen(text), kCodeText);
}

void TraceCall::paramSecret(const char* name, const char* text) {
    static const char kMask[] = "****";
    if (text == nullptr) {
        paramPtr(name, text, kCodePointer);
        return;
    }
    param(name, kMask, 1, sizeof kMask - 1, kCodeText);
}

void TraceCall::paramPtr(const char* name, const void* ptr, uint32_t code) {
    const void* value = ptr;
    // Passes the address of a local copy, so the service reads the pointer value itself,
    // sizeof(void*) bytes, valid only during this call.
    param(name, &value, sizeof value, sizeof value, code);
}

void TraceCall::endParams() {
    if (cookie_ != 0 && fns().endParams != nullptr) {
        fns().endParams(cookie_, params_);
    }
}

void TraceCall::ret(const char* name, const void* addr, uint32_t elemSize, uint64_t total,
                    uint32_t code) {
    if (cookie_ == 0) {
        return;
    }
    const int32_t index = returns_++;
    if (fns().setReturnElement != nullptr) {
        fns().setReturnElement(cookie_, index, addr, elemSize, total, name, code);
    }
}

void TraceCall::retText(const char* name, const char* text, int64_t capacity) {
    if (text == nullptr) {
        return;
    }
    uint64_t length = 0;
    // Example: "hello" with capacity 3 gives length 3 through strnlen; capacity 0 or -5 gives
    // length 0, and the element is still recorded.
    if (capacity == -1) {
        length = std::strlen(text);
    } else if (capacity > 0) {
        length = ::strnlen(text, static_cast<size_t>(capacity));
    }
    ret(name, text, 1, length, kCodeText);
}

void TraceCall::retArray(const char* name, const void* ptr, uint32_t ptrCode, uint32_t elemSize,
                         int64_t count) {
    if (ptr == nullptr) {
        return;
    }
    const void* value = ptr;
    // Both elements carry the same name: first the pointer value, then the contents. Count 5 of
    // 8-byte elements gives total 40; count 0 or below gives 0.
    ret(name, &value, sizeof value, sizeof value, ptrCode);
    const uint64_t total = count > 0 ? static_cast<uint64_t>(count) * elemSize : 0;
    ret(name, ptr, elemSize, total, ptrCode);
}

void TraceCall::funcReturn(const int32_t* status) {
    if (cookie_ == 0) {
        return;
    }
    const int32_t index = returns_++;
    if (fns().setFuncReturnElement != nullptr) {
        // status must not be null: it is dereferenced for the success flag, so -1 gives 0 and 0
        // gives 1.
        fns().setFuncReturnElement(cookie_, index, status, 4, 4, nullptr, kCodeStatus,
                                   *status >= 0 ? 1 : 0);
    }
}

void TraceCall::endReturns() {
    if (cookie_ == 0) {
        return;
    }
    // Saved because the service receives the address of cookie_: freeCookie gets the cookie
    // begin() obtained, and cookie_ is then cleared so the destructor cannot free it again.
    const uint64_t cookie = cookie_;
    if (fns().endReturns != nullptr) {
        fns().endReturns(&cookie_, returns_);
    }
    cookie_ = 0;
    if (fns().freeCookie != nullptr) {
        fns().freeCookie(cookie);
    }
}

}  // namespace iotracetools
