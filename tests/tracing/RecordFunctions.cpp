// The seven record functions of the recording trace service.
#include "tracing/RecordingServiceState.h"
#include "tracing/ZuSpyApi.h"

using namespace recsvc;

// Answers with a fresh value from nextCookie. nameNull tells a null function name apart from an
// empty one, because name stores both as empty.
REC_EXPORT uint64_t ZuSpyGetCookie(int32_t serviceId, int32_t traceId, int32_t flag,
                                   const char* functionName) {
    RecordedCall c;
    c.function = "GetCookie";
    c.serviceId = serviceId;
    c.traceId = traceId;
    c.flag = flag;
    c.nameNull = functionName == nullptr;
    c.name = functionName ? functionName : "";
    c.cookie = nextCookie();
    add(c);
    return c.cookie;
}

// Parameter, return and function-return records all come from the shared element helper and differ
// only in the kind label passed to it.
REC_EXPORT void ZuSpySetParamElementSize_generic(uint64_t cookie, int32_t index, const void* data,
                                                 uint32_t elementSize, uint64_t total,
                                                 const char* name, uint32_t code) {
    add(element("Param", cookie, index, data, elementSize, total, name, code));
}

// The parameter count goes into the index field, as EndReturns does with its own count.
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
    // The function-return record is an element record plus the success flag, which the plain
    // element helpers do not carry.
    RecordedCall c = element("FuncReturn", cookie, index, status, elementSize, total, name, code);
    c.success = success;
    add(c);
}

// The cookie arrives by address, so the record keeps both the address and the value it held on
// entry.
REC_EXPORT void ZuSpyEndReturns(uint64_t* cookie, int32_t count) {
    RecordedCall c;
    c.function = "EndReturns";
    c.cookieAddress = cookie;
    c.cookie = *cookie;
    c.index = count;
    add(c);
}

// Records only which cookie was released.
REC_EXPORT void ZuSpyFreeCookie(uint64_t cookie) {
    RecordedCall c;
    c.function = "FreeCookie";
    c.cookie = cookie;
    add(c);
}
