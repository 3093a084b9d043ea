// Writes a sample trace through the real recorder: make_trace OUT.jsonl
// The recorder is bound from $TOVAR_SYSTEM_DIR; the records must be complete when
// the process exits without any explicit flush.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "tracing/IOTraceLinker.h"

using iotracetools::IOTraceLinker;
using iotracetools::TraceCall;

namespace {

// Records one driver call in a set order: begin with id and name, then the dummyerror pointer,
// dummysessn text, dummyintch only for a non-zero vi, and vi. Callers then add their own
// parameters and endParams while on is true, call exit(), and call done() only when exit returned
// true.
struct Frame {
    TraceCall trace;
    char description[1024] = {};
    char sessionName[256] = {};
    bool on = false;

    Frame(int32_t id, const char* name, int32_t vi, const char* resource) {
        // begin is tried only while the recorder is on. When on stays false, every later step is
        // skipped.
        on = IOTraceLinker::instance().isOn() && trace.begin(id, name);
        if (!on) return;
        // The resource name is copied into the frame's own buffer and cut to fit its 256 bytes.
        std::snprintf(sessionName, sizeof sessionName, "%s", resource);
        trace.paramPtr("dummyerror", description, 14);
        trace.paramText("dummysessn", sessionName);
        if (vi != 0) trace.paramPtr("dummyintch", nullptr, 14);
        trace.param("vi", &vi, 4, 4, 35);
    }
    // Tracing is checked again here because it can turn off between the parameters and the
    // results. The error text is copied into description before it is recorded as the dummyerror
    // result.
    bool exit(const char* error) {
        if (!trace.active() || !IOTraceLinker::instance().isOn()) return false;
        std::snprintf(description, sizeof description, "%s", error);
        trace.retText("dummyerror", description, sizeof description);
        return true;
    }
    // The status is recorded as the call's result before the results are closed.
    void done(int32_t status) {
        trace.funcReturn(&status);
        trace.endReturns();
    }
};

// Traces the session-opening call by hand, without Frame. The handle is passed as the newVi
// pointer parameter and comes back as the *newVi result with type 35.
void openSession(const char* resource, int32_t newVi) {
    TraceCall trace;
    char description[1024] = {};
    const uint16_t idQuery = 1, reset = 0;
    const char* options = "Simulate=1,DriverSetup=Model:T5433";
    int32_t handle = newVi;
    if (IOTraceLinker::instance().isOn() && trace.begin(1, "Tovar_InitWithOptions")) {
        trace.paramPtr("dummyerror", description, 14);
        trace.paramPtr("dummysessn", nullptr, 14);
        trace.paramText("resourceName", resource);
        trace.param("IDQuery", &idQuery, 2, 2, 21);
        trace.param("resetDevice", &reset, 2, 2, 21);
        trace.paramText("optionString", options);
        trace.paramPtr("newVi", &handle, 36);
        trace.endParams();
    }
    if (trace.active() && IOTraceLinker::instance().isOn()) {
        trace.retText("dummyerror", description, sizeof description);
        trace.retText("dummysessn", resource, 256);
        trace.ret("*newVi", &handle, 4, 4, 35);
        int32_t status = 0;
        trace.funcReturn(&status);
        trace.endReturns();
    }
}

void configureSampleRate(int32_t vi, double rate, int32_t status, const char* error) {
    // Session 1 is named SIM::AWG1 and any other session SIM::AWG2.
    Frame f(17, "Tovar_ConfigureSampleRate", vi, vi == 1 ? "SIM::AWG1" : "SIM::AWG2");
    if (f.on) {
        f.trace.param("sampleRate", &rate, 8, 8, 19);
        f.trace.endParams();
    }
    if (f.exit(error)) f.done(status);
}

void firCoefficients(int32_t vi) {
    double coefficients[4] = {0.125, 0.25, 0.25, 0.125};
    int32_t read = 4;
    const int32_t size = 4;
    Frame f(162, "Tovar_GetFIRFilterCoefficients", vi, "SIM::AWG1");
    if (f.on) {
        f.trace.paramText("channelName", "0");
        f.trace.param("arraySize", &size, 4, 4, 3);
        f.trace.paramPtr("coefficients", coefficients, 20);
        f.trace.paramPtr("numberOfCoefficientsRead", &read, 4);
        f.trace.endParams();
    }
    if (f.exit("")) {
        // Records all four doubles, 8 bytes each, as the array contents of the coefficients
        // result.
        f.trace.retArray("coefficients", coefficients, 20, 8, size);
        f.trace.ret("*numberOfCoefficientsRead", &read, 4, 4, 3);
        f.done(0);
    }
}

void closeSession(int32_t vi) {
    Frame f(3, "Tovar_close", vi, "SIM::AWG1");
    if (f.on) f.trace.endParams();
    if (f.exit("")) f.done(0);
}

}  // namespace

// Exits with 2 on wrong usage and with 1 when tracing is not on.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_trace OUT.jsonl\n");
        return 2;
    }
    // The old output is deleted first. TOVAR_TRACE_FILE is set before the linker is first asked
    // whether tracing is on.
    std::remove(argv[1]);
    setenv("TOVAR_TRACE_FILE", argv[1], 1);
    if (!IOTraceLinker::instance().isOn()) {
        std::fprintf(stderr, "make_trace: tracing is not on (no recorder in TOVAR_SYSTEM_DIR?)\n");
        return 1;
    }
    openSession("SIM::AWG1", 1);
    configureSampleRate(1, 1e9, 0, "");
    firCoefficients(1);
    configureSampleRate(1, -5.0, -1074135024,
                        "Invalid value for parameter or property: \"sampleRate\", -5");
    // A second thread makes a record with another thread id, for session 2 and a failing status.
    std::thread other([] { configureSampleRate(2, 2e9, -1074130544, "Invalid session handle"); });
    other.join();
    // main returns without flushing anything; the records must still be complete in the file.
    closeSession(1);
    return 0;
}
