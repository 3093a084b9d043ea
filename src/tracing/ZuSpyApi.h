// The call-tracing service contract: the eight C functions that a trace service
// library (libZuSpyLog.so) exports and that the driver binds by name.
//
// Every function may be called from any thread at any time; a service must accept
// concurrent records from different threads. Element data are passed by address
// and are only valid during the call: a service copies what it keeps.
#pragma once

#include <cstdint>

extern "C" {

// Returns the address of the service's 32-bit mode word (non-zero = tracing on),
// or null when the service has none. Called once per process.
typedef int32_t* (*ZuSpyModeLocation_fn)(void);

// Opens the record of one call. serviceId is always 21, flag always 1.
// Returns an opaque cookie; 0 means "do not record this call".
typedef uint64_t (*ZuSpyGetCookie_fn)(int32_t serviceId, int32_t traceId, int32_t flag,
                                      const char* functionName);

// Adds parameter (or return) element `index` of the call: `totalSize` bytes at
// `data`, made of elements of `elementSize` bytes, decoded by `typeCode`.
typedef void (*ZuSpySetElementSize_fn)(uint64_t cookie, int32_t index, const void* data,
                                       uint32_t elementSize, uint64_t totalSize, const char* name,
                                       uint32_t typeCode);

// Closes the parameter list after `count` elements.
typedef void (*ZuSpyEndParams_fn)(uint64_t cookie, int32_t count);

// Adds the function-return element: the 4-byte status at `status`, size 4/4, null
// name, type code 23; success is 1 when the status is not negative, else 0.
typedef void (*ZuSpySetFuncReturnElementSize_fn)(uint64_t cookie, int32_t index, const void* status,
                                                 uint32_t elementSize, uint64_t totalSize,
                                                 const char* name, uint32_t typeCode,
                                                 int32_t success);

// Closes the return list after `count` elements (function-return element included).
// Receives the address of the caller's cookie variable, not the cookie.
typedef void (*ZuSpyEndReturns_fn)(uint64_t* cookie, int32_t count);

// Releases the cookie. Always the last call of a record.
typedef void (*ZuSpyFreeCookie_fn)(uint64_t cookie);

}  // extern "C"

namespace iotracetools {

// Service id passed as the first argument of every ZuSpyGetCookie call.
constexpr int32_t kTraceServiceId = 21;

// Element type codes.
enum TypeCode : uint32_t {
    kCodeCount16 = 1,  // first 2 bytes of a 32-bit count
    kCodeReaderHandlePtr = 2,
    kCodeInt32 = 3,
    kCodeInt32Ptr = 4,  // pointer; at return also an array's contents (element size 4)
    kCodeInt16 = 7,
    kCodeInt16Ptr = 8,
    kCodePointer = 14,  // untyped pointer: null text, output text buffer, placeholder
    kCodeReal64 = 19,
    kCodeReal64Ptr = 20,  // pointer; at return also an array's contents (element size 8)
    kCodeBoolean = 21,
    kCodeBooleanPtr = 22,
    kCodeStatus = 23,
    kCodeStatusPtr = 24,
    kCodeAttr = 29,
    kCodeSession = 35,
    kCodeSessionPtr = 36,
    kCodeText = 45,  // element size 1, total = length without the terminating zero
    kCodeInt64 = 97,
    kCodeInt64Ptr = 98,
};

}  // namespace iotracetools
