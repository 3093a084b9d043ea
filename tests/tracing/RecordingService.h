// Control interface of the recording trace service used by the tracing tests.
// The service stores every ZuSpy call it receives; a test reads them back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RecordedCall {
    std::string function;  // ZuSpy function name without the "ZuSpy" prefix
    uint64_t cookie = 0;
    const void* cookieAddress = nullptr;           // EndReturns only
    int32_t index = -1;                            // element index, or the count for End*
    int32_t serviceId = 0, traceId = 0, flag = 0;  // GetCookie
    uint32_t elementSize = 0;
    uint64_t totalSize = 0;
    bool nameNull = true;
    std::string name;
    uint32_t code = 0;
    int32_t success = -1;
    std::vector<uint8_t> data;  // copy of totalSize bytes
};

extern "C" {
typedef void (*RecSvcSetMode_fn)(int32_t mode);
typedef void (*RecSvcSetCookieZero_fn)(int32_t zero);
typedef void (*RecSvcReset_fn)(void);
typedef void (*RecSvcSnapshot_fn)(std::vector<RecordedCall>* out);
}
