// The process-wide linker finds the service in $TOVAR_SYSTEM_DIR.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "tracing/IOTraceLinker.h"
#include "tracing/RecordingService.h"

TEST(IOTraceLinkerInstance, BindsServiceFromSystemDirectory) {
    const std::string path = std::string(getenv("TOVAR_SYSTEM_DIR")) + "/libZuSpyLog.so";
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr);
    auto setMode = reinterpret_cast<RecSvcSetMode_fn>(dlsym(handle, "RecSvc_SetMode"));
    auto snapshot = reinterpret_cast<RecSvcSnapshot_fn>(dlsym(handle, "RecSvc_Snapshot"));

    auto& linker = iotracetools::IOTraceLinker::instance();
    // isOn follows the service's mode: false before RecSvc_SetMode(1), true after it.
    EXPECT_FALSE(linker.isOn());
    setMode(1);
    ASSERT_TRUE(linker.isOn());
    iotracetools::TraceCall trace;
    ASSERT_TRUE(trace.begin(0, "Tovar_init"));
    trace.endParams();
    int32_t status = 0;
    trace.funcReturn(&status);
    trace.endReturns();

    std::vector<RecordedCall> calls;
    snapshot(&calls);
    // The first of the six records is the linker's ModeLocation lookup, and the second carries the
    // traced function name.
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[0].function, "ModeLocation");
    EXPECT_EQ(calls[1].name, "Tovar_init");
}
