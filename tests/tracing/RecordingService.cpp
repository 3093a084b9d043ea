// A trace service that records every call in memory. Built in variants:
//   REC_NO_MODE_LOCATION  without ZuSpyModeLocation
//   REC_NO_RECORDING      without any of the other seven functions
#include "tracing/RecordingService.h"

#include <cstring>
#include <mutex>

#include "tracing/ZuSpyApi.h"

#define REC_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::mutex g_lock;
std::vector<RecordedCall> g_calls;
int32_t g_mode = 0;
bool g_cookieZero = false;
[[maybe_unused]] uint64_t g_nextCookie = 1000;

[[maybe_unused]] void add(RecordedCall call) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_calls.push_back(std::move(call));
}

[[maybe_unused]] RecordedCall element(const char* fn, uint64_t cookie, int32_t index,
                                      const void* data, uint32_t elementSize, uint64_t total,
                                      const char* name, uint32_t code) {
    RecordedCall c;
    c.function = fn;
    c.cookie = cookie;
    c.index = index;
    c.elementSize = elementSize;
    c.totalSize = total;
    c.nameNull = name == nullptr;
    c.name = name ? name : "";
    c.code = code;
    if (data != nullptr) {
        const auto* p = static_cast<const uint8_t*>(data);
        c.data.assign(p, p + total);
    }
    return c;
}

}  // namespace

REC_EXPORT void RecSvc_SetMode(int32_t mode) { __atomic_store_n(&g_mode, mode, __ATOMIC_SEQ_CST); }
REC_EXPORT void RecSvc_SetCookieZero(int32_t zero) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_cookieZero = zero != 0;
}
REC_EXPORT void RecSvc_Reset() {
    std::lock_guard<std::mutex> lock(g_lock);
    g_calls.clear();
    g_cookieZero = false;
    __atomic_store_n(&g_mode, 0, __ATOMIC_SEQ_CST);
}
REC_EXPORT void RecSvc_Snapshot(std::vector<RecordedCall>* out) {
    std::lock_guard<std::mutex> lock(g_lock);
    *out = g_calls;
}

#ifndef REC_NO_MODE_LOCATION
REC_EXPORT int32_t* ZuSpyModeLocation() {
    RecordedCall c;
    c.function = "ModeLocation";
    add(c);
    return &g_mode;
}
#endif

#ifndef REC_NO_RECORDING
REC_EXPORT uint64_t ZuSpyGetCookie(int32_t serviceId, int32_t traceId, int32_t flag,
                                   const char* functionName) {
    RecordedCall c;
    c.function = "GetCookie";
    c.serviceId = serviceId;
    c.traceId = traceId;
    c.flag = flag;
    c.nameNull = functionName == nullptr;
    c.name = functionName ? functionName : "";
    {
        std::lock_guard<std::mutex> lock(g_lock);
        c.cookie = g_cookieZero ? 0 : g_nextCookie++;
    }
    add(c);
    return c.cookie;
}

REC_EXPORT void ZuSpySetParamElementSize_generic(uint64_t cookie, int32_t index, const void* data,
                                                 uint32_t elementSize, uint64_t total,
                                                 const char* name, uint32_t code) {
    add(element("Param", cookie, index, data, elementSize, total, name, code));
}

REC_EXPORT void ZuSpyEndParams(uint64_t cookie, int32_t count) {
    RecordedCall c;
    c.function = "EndParams";
    c.cookie = cookie;
    c.index = count;
    add(c);
}

REC_EXPORT void ZuSpySetReturnElementSize_generic(uint64_t cookie, int32_t index, const void* data,
                                                  uint32_t elementSize, uint64_t total,
                                                  const char* name, uint32_t code) {
    add(element("Return", cookie, index, data, elementSize, total, name, code));
}

REC_EXPORT void ZuSpySetFuncReturnElementSize_generic(uint64_t cookie, int32_t index,
                                                      const void* status, uint32_t elementSize,
                                                      uint64_t total, const char* name,
                                                      uint32_t code, int32_t success) {
    RecordedCall c = element("FuncReturn", cookie, index, status, elementSize, total, name, code);
    c.success = success;
    add(c);
}

REC_EXPORT void ZuSpyEndReturns(uint64_t* cookie, int32_t count) {
    RecordedCall c;
    c.function = "EndReturns";
    c.cookieAddress = cookie;
    c.cookie = *cookie;
    c.index = count;
    add(c);
}

REC_EXPORT void ZuSpyFreeCookie(uint64_t cookie) {
    RecordedCall c;
    c.function = "FreeCookie";
    c.cookie = cookie;
    add(c);
}
#endif
