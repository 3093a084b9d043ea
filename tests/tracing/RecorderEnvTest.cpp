// TOVAR_TRACE_FILE switches the recorder on from the first call of the process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "trace_file.h"
#include "tracing/IOTraceLinker.h"

TEST(RecorderEnvironment, TraceFileSwitchesTracingOn) {
    const std::string path = std::getenv("TOVAR_TRACE_FILE");
    std::remove(path.c_str());
    auto& linker = iotracetools::IOTraceLinker::instance();
    ASSERT_TRUE(linker.isOn());
    iotracetools::TraceCall trace;
    ASSERT_TRUE(trace.begin(0, "Tovar_init"));
    trace.paramText("resourceName", "SIM::1");
    trace.endParams();
    int32_t status = 0;
    trace.funcReturn(&status);
    trace.endReturns();

    std::vector<tovarcli::TraceRecord> records;
    std::string error;
    ASSERT_TRUE(tovarcli::readTraceFile(path, records, error)) << error;
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].param("resourceName")->value.text, "SIM::1");
    EXPECT_TRUE(records[0].ok);
}
