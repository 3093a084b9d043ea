// A trace service that records every call in memory: its state and the control
// exports the tests use. The service functions come from ModeLocation.cpp,
// NullModeLocation.cpp and RecordFunctions.cpp, combined per variant.
#include <cstring>
#include <vector>

#include "tracing/RecordingServiceState.h"

namespace recsvc {

namespace {
// g_lock guards g_calls, g_cookieZero and g_nextCookie; g_mode is read and written atomically
// instead, since modeWord hands out its address.
std::mutex g_lock;
std::vector<RecordedCall> g_calls;
int32_t g_mode = 0;
bool g_cookieZero = false;
// Cookies start at 1000, so a real cookie is never 0, the value that stops a record.
uint64_t g_nextCookie = 1000;
}  // namespace

void add(RecordedCall call) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_calls.push_back(std::move(call));
}

// Copies total bytes from data, not elementSize, so the caller's buffer must hold total bytes;
// nameNull keeps a null name apart from an empty one.
RecordedCall element(const char* fn, uint64_t cookie, int32_t index, const void* data,
                     uint32_t elementSize, uint64_t total, const char* name, uint32_t code) {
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

int32_t* modeWord() { return &g_mode; }

// The counter advances only when a real cookie is handed out.
uint64_t nextCookie() {
    std::lock_guard<std::mutex> lock(g_lock);
    return g_cookieZero ? 0 : g_nextCookie++;
}

}  // namespace recsvc

using namespace recsvc;

REC_EXPORT void RecSvc_SetMode(int32_t mode) { __atomic_store_n(&g_mode, mode, __ATOMIC_SEQ_CST); }
REC_EXPORT void RecSvc_SetCookieZero(int32_t zero) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_cookieZero = zero != 0;
}
// g_nextCookie is not rewound, so cookies stay distinct across tests in one process.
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
