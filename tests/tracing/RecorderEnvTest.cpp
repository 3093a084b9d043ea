// TOVAR_TRACE_FILE switches the recorder on from the first call of the process;
// the control file of TOVAR_TRACE_CONTROL switches it while the process runs.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "trace_file.h"
#include "tracing/IOTraceLinker.h"

namespace {

// Traces one Tovar_init call the way an export would. Parameters are recorded only if the linker
// is on when the call starts, and the return only if the call began and the linker is still on.
void traceInit(const char* resource) {
    auto& linker = iotracetools::IOTraceLinker::instance();
    iotracetools::TraceCall trace;
    if (linker.isOn() && trace.begin(0, "Tovar_init")) {
        trace.paramText("resourceName", resource);
        trace.endParams();
    }
    int32_t status = 0;
    if (trace.active() && linker.isOn()) {
        trace.funcReturn(&status);
        trace.endReturns();
    }
}

// Waits (up to a generous deadline) for the poller to apply the control file.
bool waitForMode(bool on) {
    auto& linker = iotracetools::IOTraceLinker::instance();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls every 20 ms and gives up after ten seconds, so a control file that is never applied
    // fails the assertion instead of hanging the test.
    while (linker.isOn() != on) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void writeControl(const std::string& path, const char* word) {
    // Truncating leaves only the new word in the control file.
    std::ofstream(path, std::ios::trunc) << word << '\n';
}

}  // namespace

TEST(RecorderEnvironment, TraceFileAndControlFileSwitchTracing) {
    const std::string path = std::getenv("TOVAR_TRACE_FILE");
    const std::string control = std::getenv("TOVAR_TRACE_CONTROL");
    // Removing both files first means the trace holds only this test's calls and no control word
    // is left over.
    std::remove(path.c_str());
    std::remove(control.c_str());

    ASSERT_TRUE(iotracetools::IOTraceLinker::instance().isOn());
    traceInit("SIM::1");
    writeControl(control, "off");
    ASSERT_TRUE(waitForMode(false));
    traceInit("SIM::2");
    // The word is matched in either case, since both "off" and "ON" take effect.
    writeControl(control, "ON");
    ASSERT_TRUE(waitForMode(true));
    traceInit("SIM::3");
    std::remove(control.c_str());

    std::vector<tovarcli::TraceRecord> records;
    std::string error;
    ASSERT_TRUE(tovarcli::readTraceFile(path, records, error)) << error;
    // Only SIM::1 and SIM::3 are recorded, because SIM::2 ran while the control file had tracing
    // switched off.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].param("resourceName")->value.text, "SIM::1");
    EXPECT_EQ(records[1].param("resourceName")->value.text, "SIM::3");
    EXPECT_TRUE(records[1].ok);
}
