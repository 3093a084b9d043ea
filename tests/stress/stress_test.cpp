// Eight threads open and close simulator sessions for a bounded time, call exports,
// provoke errors and read them back, while a ninth switches the trace recorder on
// and off. Afterwards no session is left in the engine and every thread read back
// its own errors. Leaks are found by LeakSanitizer in the sanitizer build.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Tovar.h"
#include "badinput/LiveSessions.h"

namespace {

constexpr int kThreads = 8;

double runSeconds() {
    const char* v = std::getenv("TOVAR_STRESS_SECONDS");
    return v ? std::atof(v) : 3.0;
}

ViChar* text(const char* s) { return const_cast<ViChar*>(s); }

struct Counters {
    long operations = 0;
    long opened = 0;
    long mismatches = 0;  // an error read back that was not this thread's own
    long failures = 0;    // a call that should have worked and did not
    std::string firstProblem;

    void problem(const std::string& what) {
        if (firstProblem.empty()) firstProblem = what;
    }
};

// Session-less error of this thread's kind: even threads name a device that does
// not exist, odd threads ask for a model that does not exist.
ViStatus provokeOpenError(int thread) {
    ViSession vi = 0;
    if (thread % 2 == 0) {
        const std::string resource = "NoSuchDevice" + std::to_string(thread);
        return Tovar_InitWithOptions(text(resource.c_str()), VI_FALSE, VI_FALSE, "", &vi);
    }
    return Tovar_InitWithOptions(text("Dev1"), VI_FALSE, VI_FALSE,
                                 "Simulate=1,DriverSetup=Model:9999", &vi);
}

void worker(int thread, std::chrono::steady_clock::time_point end, Counters& c) {
    char channel[] = "0";
    while (std::chrono::steady_clock::now() < end) {
        ViSession vi = 0;
        ViStatus s = Tovar_InitWithOptions(text("Dev1"), VI_FALSE, VI_FALSE,
                                           "Simulate=1,DriverSetup=Model:7302", &vi);
        ++c.operations;
        if (s < 0) {
            ++c.failures;
            c.problem("open failed: " + std::to_string(s));
            continue;
        }
        ++c.opened;

        s = Tovar_ConfigureSampleRate(vi, 1e6 + thread);
        ++c.operations;
        if (s < 0) ++c.failures, c.problem("ConfigureSampleRate failed");
        s = Tovar_ConfigureOutputEnabled(vi, channel, VI_TRUE);
        ++c.operations;
        if (s < 0) ++c.failures, c.problem("ConfigureOutputEnabled failed");

        // A session error, read back from the session.
        const ViStatus bad = Tovar_ConfigureSampleRate(vi, -1.0 - thread);
        ViStatus code = 0;
        ViChar description[1024] = {};
        Tovar_GetError(vi, &code, sizeof description, description);
        c.operations += 2;
        if (bad >= 0)
            ++c.failures, c.problem("a negative sample rate was accepted");
        else if (code != bad)
            ++c.mismatches, c.problem("session error read back as " + std::to_string(code));

        // A session-less error, read back from the thread's own error information.
        const ViStatus open = provokeOpenError(thread);
        code = 0;
        Tovar_GetError(VI_NULL, &code, sizeof description, description);
        c.operations += 2;
        if (open >= 0)
            ++c.failures, c.problem("a bad open succeeded");
        else if (code != open)
            ++c.mismatches, c.problem("thread error read back as " + std::to_string(code));

        s = Tovar_close(vi);
        ++c.operations;
        if (s < 0) ++c.failures, c.problem("close failed");
        // The handle is gone now; its error is kept for the thread (and read back, which
        // clears it for the next round's session-less error).
        const ViStatus gone = Tovar_ConfigureSampleRate(vi, 1e6);
        code = 0;
        Tovar_GetError(VI_NULL, &code, sizeof description, description);
        c.operations += 2;
        if (gone >= 0)
            ++c.failures, c.problem("closed handle accepted");
        else if (code != gone)
            ++c.mismatches, c.problem("closed-handle error read back as " + std::to_string(code));
    }
}

// Switches the recorder on and off until the end; returns the number of switches.
long toggleTracing(std::chrono::steady_clock::time_point end) {
    // The driver loads the recorder on its first call; take the same handle.
    void* recorder = dlopen("libZuSpyLog.so", RTLD_NOW | RTLD_NOLOAD);
    if (recorder == nullptr) return -1;
    auto setEnabled =
        reinterpret_cast<int32_t (*)(int32_t)>(dlsym(recorder, "ZuSpyControl_SetEnabled"));
    long switches = 0;
    bool on = true;
    while (setEnabled && std::chrono::steady_clock::now() < end) {
        on = !on;
        setEnabled(on ? 1 : 0);
        ++switches;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (setEnabled) setEnabled(1);
    dlclose(recorder);
    return switches;
}

TEST(Stress, SessionsErrorsAndTracingFromEightThreads) {
    const char* traceFile = std::getenv("TOVAR_TRACE_FILE");
    ASSERT_NE(traceFile, nullptr) << "the test runs with the trace recorder on";
    std::remove(traceFile);

    // One call first, so that the driver has loaded its engine and the recorder.
    ViStatus code = 0;
    ViChar description[256];
    Tovar_GetError(VI_NULL, &code, sizeof description, description);

    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(static_cast<long>(runSeconds() * 1000));
    std::vector<Counters> counters(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back(worker, t, end, std::ref(counters[t]));
    long switches = 0;
    std::thread toggler([&] { switches = toggleTracing(end); });
    for (auto& t : threads) t.join();
    toggler.join();

    long operations = 0, opened = 0;
    for (int t = 0; t < kThreads; ++t) {
        const Counters& c = counters[t];
        EXPECT_EQ(c.failures, 0) << "thread " << t << ": " << c.firstProblem;
        EXPECT_EQ(c.mismatches, 0) << "thread " << t << ": " << c.firstProblem;
        EXPECT_GT(c.opened, 0) << "thread " << t << " never opened a session";
        operations += c.operations;
        opened += c.opened;
    }
    EXPECT_GT(switches, 0) << "the trace recorder was not loaded";
    EXPECT_EQ(badinput::liveEngineSessions(), std::vector<ViSession>{});

    std::ifstream trace(traceFile);
    long records = 0;
    for (std::string line; std::getline(trace, line);)
        if (!line.empty()) ++records;
    EXPECT_GT(records, 0) << "nothing was traced";
    std::printf(
        "stress: %d threads, %ld operations, %ld sessions, %ld trace switches, %ld trace records\n",
        kThreads, operations, opened, switches, records);
}

}  // namespace
