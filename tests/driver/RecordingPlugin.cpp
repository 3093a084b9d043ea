// A back-end that records every call it receives: the entry name and each
// argument's bits, so that a test can prove the driver forwards unchanged.
// Built with TEST_OMIT_<Name> definitions to leave entries out.

#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "RecordingPlugin.h"
#include "Tovar.h"
#include "zuivi.h"

namespace {

// State shared by every recorded entry and the test accessors. g_last and g_results are read and
// written only under g_lock.
std::mutex g_lock;
PluginCall g_last;
std::map<std::string, ViStatus> g_results;
TovarCloseFunctionPointer g_close = nullptr;

// Each argument becomes 64 bits. Pointers give their address and floating values give the bit
// pattern of their double value. Integers go through static_cast, so a signed -7 becomes
// 0xFFFFFFFFFFFFFFF9.
template <typename T>
uint64_t bits(T v) {
    if constexpr (std::is_pointer_v<T>) {
        return reinterpret_cast<uintptr_t>(v);
    } else if constexpr (std::is_floating_point_v<T>) {
        uint64_t b = 0;
        double d = v;
        std::memcpy(&b, &d, sizeof d);
        return b;
    } else {
        return static_cast<uint64_t>(v);
    }
}

// The call replaces the previous record and increases the count. It returns the status set for
// this entry name by TestPlugin_setResult, or 0 if none was set.
template <typename... A>
ViStatus recordCall(const char* name, A... args) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_last.name = name;
    g_last.args = {bits(args)...};
    g_last.count++;
    auto it = g_results.find(name);
    return it == g_results.end() ? 0 : it->second;
}

// An error status set for the open entry is returned before any session exists. Otherwise a
// simulated engine session is created, its handle is written only when newVi is non-null, and the
// recorded status is returned, which may be a warning.
ViStatus openSession(const char* name, ViSession* newVi) {
    ViStatus status = recordCall(name, newVi);
    if (status < 0) return status;
    ViSession vi = 0;
    ViStatus s = Ivi_SpecificDriverNew("Tovar", "Simulate=1", &vi);
    if (s < 0) return s;
    if (newVi) *newVi = vi;
    return status;
}

}  // namespace

extern "C" {

TEST_PLUGIN_API void TestPlugin_lastCall(PluginCall* out) {
    std::lock_guard<std::mutex> hold(g_lock);
    *out = g_last;
}

TEST_PLUGIN_API void TestPlugin_setResult(const char* entry, ViStatus status) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_results[entry] = status;
}

TEST_PLUGIN_API void TestPlugin_reset() {
    std::lock_guard<std::mutex> hold(g_lock);
    // Both the last call, including its count, and every configured result are cleared. g_close is
    // not touched.
    g_last = PluginCall{};
    g_results.clear();
}

TEST_PLUGIN_API ViStatus Tovar_init(ViRsrc, ViBoolean, ViBoolean, ViSession* newVi) {
    return openSession("init", newVi);
}

TEST_PLUGIN_API ViStatus Tovar_InitWithOptions(ViRsrc, ViBoolean, ViBoolean, ViConstString,
                                               ViSession* newVi) {
    return openSession("InitWithOptions", newVi);
}

TEST_PLUGIN_API ViStatus Tovar_close(ViSession vi) {
    ViStatus status = recordCall("close", vi);
    // The engine session is disposed after the close is recorded, whatever status is configured.
    Ivi_Dispose(vi);
    return status;
}

// The pointer is stored without a call being recorded.
TEST_PLUGIN_API ViStatus Tovar_SetCloseFunctionPointer(TovarCloseFunctionPointer fn) {
    g_close = fn;
    return 0;
}

// The expansion is chosen by table name. Graphical-table entries are exported as FD_Tovar_<Name>
// and recorded as "FD_<Name>"; all the others are exported as Tovar_<Name>. TEST_UNPACK strips the
// parentheses from args, so (vi, rate) becomes recordCall("ConfigureSampleRate", vi, rate).
#define TOVAR_PLUGIN_ENTRY(table, index, Name, params, args) TEST_ENTRY_##table(Name, params, args)
#define TEST_ENTRY_TovarWrapper(Name, params, args) TEST_DEFINE(Tovar_##Name, #Name, params, args)
#define TEST_ENTRY_TovarPrivateWrapper(Name, params, args) \
    TEST_DEFINE(Tovar_##Name, #Name, params, args)
#define TEST_ENTRY_TovarObsoleteWrapper(Name, params, args) \
    TEST_DEFINE(Tovar_##Name, #Name, params, args)
#define TEST_ENTRY_TovarInternalIviWrapper(Name, params, args) \
    TEST_DEFINE(Tovar_##Name, #Name, params, args)
#define TEST_ENTRY_TovarFDWrapper(Name, params, args) \
    TEST_DEFINE(FD_Tovar_##Name, "FD_" #Name, params, args)
#define TEST_DEFINE(Export, label, params, args) \
    TEST_PLUGIN_API ViStatus Export params { return recordCall(label, TEST_UNPACK args); }
#define TEST_UNPACK(...) __VA_ARGS__
#include "RecordingPluginEntries.inc"
#undef TOVAR_PLUGIN_ENTRY

}  // extern "C"
