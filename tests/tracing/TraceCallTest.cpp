/*
 * Checks TraceCall and IOTraceLinker against in-memory recording services built in several
 * variants, plus a directory with no service at all. Each test opens a variant's library through
 * Service, which resets what that library recorded, then builds its own linker on the same
 * directory and drives a TraceCall the way a generated export would. The recorded calls are
 * compared by function, index, name, sizes, code and copied bytes. The mode probe is recorded only
 * once, so records() leaves it out and the probe tests count it separately.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tracing/IOTraceLinker.h"
#include "tracing/RecordingService.h"

using iotracetools::IOTraceLinker;
using iotracetools::TraceCall;

namespace {

const std::string kFull = TOVAR_TESTLIBS_DIR "/recsvc_full";
const std::string kNoMode = TOVAR_TESTLIBS_DIR "/recsvc_nomode";
const std::string kBare = TOVAR_TESTLIBS_DIR "/recsvc_bare";
const std::string kNullMode = TOVAR_TESTLIBS_DIR "/recsvc_nullmode";
// A directory with no service library, for the off case.
const std::string kMissing = TOVAR_TESTLIBS_DIR "/no_such_service";

// Control functions of the recording service found in `dir`.
struct Service {
    // Opens the same library path the linker loads, so these control exports act on the state that
    // the linker's calls record into; Reset runs at once because the library stays loaded between
    // tests, clearing earlier calls, zero-cookie mode and the mode word.
    explicit Service(const std::string& dir) {
        handle = dlopen((dir + "/libZuSpyLog.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(handle, nullptr) << dlerror();
        setMode = reinterpret_cast<RecSvcSetMode_fn>(dlsym(handle, "RecSvc_SetMode"));
        setCookieZero =
            reinterpret_cast<RecSvcSetCookieZero_fn>(dlsym(handle, "RecSvc_SetCookieZero"));
        snapshot = reinterpret_cast<RecSvcSnapshot_fn>(dlsym(handle, "RecSvc_Snapshot"));
        reinterpret_cast<RecSvcReset_fn>(dlsym(handle, "RecSvc_Reset"))();
    }
    std::vector<RecordedCall> calls() const {
        std::vector<RecordedCall> out;
        snapshot(&out);
        return out;
    }
    // The calls except the once-only mode probe.
    std::vector<RecordedCall> records() const {
        std::vector<RecordedCall> out;
        for (auto& c : calls()) {
            if (c.function != "ModeLocation") out.push_back(c);
        }
        return out;
    }
    void* handle = nullptr;
    RecSvcSetMode_fn setMode = nullptr;
    RecSvcSetCookieZero_fn setCookieZero = nullptr;
    RecSvcSnapshot_fn snapshot = nullptr;
};

// Reads a recorded element as T; a size mismatch fails the test, and copying at most the recorded
// bytes keeps a short record from being read past its end.
template <typename T>
T valueOf(const RecordedCall& c) {
    T v{};
    EXPECT_EQ(c.data.size(), sizeof v) << c.name;
    std::memcpy(&v, c.data.data(), std::min(sizeof v, c.data.size()));
    return v;
}

// A null name means the name is not checked (see expectLayout).
struct Expected {
    const char* function;
    int32_t index;
    const char* name;
    uint32_t elementSize;
    uint64_t total;
    uint32_t code;
};

void expectLayout(const std::vector<RecordedCall>& got, const std::vector<Expected>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE("record " + std::to_string(i) + " " + want[i].function);
        EXPECT_EQ(got[i].function, want[i].function);
        EXPECT_EQ(got[i].index, want[i].index);
        if (want[i].name != nullptr) {
            EXPECT_EQ(got[i].name, want[i].name);
        }
        EXPECT_EQ(got[i].elementSize, want[i].elementSize);
        EXPECT_EQ(got[i].totalSize, want[i].total);
        EXPECT_EQ(got[i].code, want[i].code);
    }
}

}  // namespace

// The frame of one generated export: placeholders, a value, a null text, an output
// pointer passed as null, a 4-element double array and a failing status.
TEST(TraceCall, RecordsElementsInCallingOrder) {
    Service svc(kFull);
    IOTraceLinker linker(kFull.c_str());
    // Set after the linker is built: the linker reads the mode word when asked, so this still
    // turns tracing on.
    svc.setMode(1);
    ASSERT_TRUE(linker.isOn());

    char description[1024] = {};
    const int32_t vi = 7;
    const double rate = 2.5e9;
    double coefficients[4] = {1.0, -2.0, 3.5, 4.25};
    int32_t* wfmHandle = nullptr;
    int32_t status = -1074003951;

    TraceCall trace(linker);
    ASSERT_TRUE(trace.begin(162, "Tovar_GetFIRFilterCoefficients"));
    // Pointers are recorded as their 8-byte address value, whatever they point to, as the layout
    // below expects.
    trace.paramPtr("dummyerror", description, 14);
    // Text is recorded as 1-byte elements without the terminator: "PXI1::0" gives 7 bytes.
    trace.paramText("dummysessn", "PXI1::0");
    trace.param("vi", &vi, 4, 4, 35);
    // A null text is recorded like a pointer: 8 bytes of value 0.
    trace.paramText("channelName", nullptr);
    trace.param("sampleRate", &rate, 8, 8, 19);
    trace.paramPtr("coefficients", coefficients, 20);
    trace.paramPtr("wfmHandle", wfmHandle, 4);
    trace.endParams();
    ASSERT_TRUE(trace.active() && linker.isOn());
    std::strcpy(description, "Boom");
    // A capacity of -1 reads up to the terminator: "Boom" gives 4 bytes.
    trace.retText("dummyerror", description, -1);
    // Becomes two Returns, index 1 with the address and index 2 with 4 × 8 = 32 bytes of contents.
    trace.retArray("coefficients", coefficients, 20, 8, 4);
    trace.retArray("wfmHandle", wfmHandle, 4, 4, 1);  // null output: nothing recorded
    trace.funcReturn(&status);
    // Read before endReturns; every recorded call of this frame, FreeCookie included, must carry
    // it.
    const uint64_t cookie = trace.cookie();
    trace.endReturns();
    EXPECT_FALSE(trace.active());

    const auto got = svc.records();
    // Param indices run 0 to 6 and EndParams carries the count 7; Return indices restart at 0, so
    // FuncReturn is 3 and EndReturns carries 4; GetCookie and FreeCookie keep the index -1.
    expectLayout(got, {
                          {"GetCookie", -1, "Tovar_GetFIRFilterCoefficients", 0, 0, 0},
                          {"Param", 0, "dummyerror", 8, 8, 14},
                          {"Param", 1, "dummysessn", 1, 7, 45},
                          {"Param", 2, "vi", 4, 4, 35},
                          {"Param", 3, "channelName", 8, 8, 14},
                          {"Param", 4, "sampleRate", 8, 8, 19},
                          {"Param", 5, "coefficients", 8, 8, 20},
                          {"Param", 6, "wfmHandle", 8, 8, 4},
                          {"EndParams", 7, nullptr, 0, 0, 0},
                          {"Return", 0, "dummyerror", 1, 4, 45},
                          {"Return", 1, "coefficients", 8, 8, 20},
                          {"Return", 2, "coefficients", 8, 32, 20},
                          {"FuncReturn", 3, nullptr, 4, 4, 23},
                          {"EndReturns", 4, nullptr, 0, 0, 0},
                          {"FreeCookie", -1, nullptr, 0, 0, 0},
                      });
    ASSERT_EQ(got.size(), 15u);
    EXPECT_EQ(got[0].serviceId, 21);
    EXPECT_EQ(got[0].traceId, 162);
    EXPECT_EQ(got[0].flag, 1);
    for (const auto& c : got) EXPECT_EQ(c.cookie, cookie) << c.function;
    EXPECT_EQ(valueOf<uintptr_t>(got[1]), reinterpret_cast<uintptr_t>(description));
    EXPECT_EQ(std::string(got[2].data.begin(), got[2].data.end()), "PXI1::0");
    EXPECT_EQ(valueOf<int32_t>(got[3]), 7);
    EXPECT_EQ(valueOf<uintptr_t>(got[4]), 0u);  // the null text is the pointer value 0
    EXPECT_EQ(valueOf<double>(got[5]), 2.5e9);
    EXPECT_EQ(valueOf<uintptr_t>(got[7]), 0u);
    EXPECT_EQ(std::string(got[9].data.begin(), got[9].data.end()), "Boom");
    EXPECT_EQ(valueOf<uintptr_t>(got[10]), reinterpret_cast<uintptr_t>(coefficients));
    ASSERT_EQ(got[11].data.size(), 32u);
    EXPECT_EQ(std::memcmp(got[11].data.data(), coefficients, 32), 0);
    EXPECT_EQ(valueOf<int32_t>(got[12]), status);
    // The function result has no name, and its negative status gives success 0.
    EXPECT_TRUE(got[12].nameNull);
    EXPECT_EQ(got[12].success, 0);
    // EndReturns is given the address of the cookie, not only its value.
    EXPECT_NE(got[13].cookieAddress, nullptr);
}

// Zero and positive statuses count as success (1); only the negative one gives 0.
TEST(TraceCall, SuccessFlagFollowsStatusSign) {
    Service svc(kFull);
    IOTraceLinker linker(kFull.c_str());
    svc.setMode(1);
    for (int32_t status : {0, 1073676290, -1}) {
        TraceCall trace(linker);
        ASSERT_TRUE(trace.begin(3, "Tovar_close"));
        trace.endParams();
        trace.funcReturn(&status);
        trace.endReturns();
    }
    std::vector<int32_t> flags;
    for (const auto& c : svc.records()) {
        if (c.function == "FuncReturn") flags.push_back(c.success);
    }
    EXPECT_EQ(flags, (std::vector<int32_t>{1, 1, 0}));
}

// paramSecret replaces any text with the fixed "****", even for the 7-character "hunter2", while a
// null secret is recorded as an 8-byte zero pointer. retText reads at most the capacity; 0 and -7
// give empty text and -1 reads to the terminator. The null text records nothing, so 7 elements are
// expected for 8 calls.
TEST(TraceCall, TextElements) {
    Service svc(kFull);
    IOTraceLinker linker(kFull.c_str());
    svc.setMode(1);
    const char unterminated[6] = {'a', 'b', 'c', 'd', 'e', 'f'};
    TraceCall trace(linker);
    ASSERT_TRUE(trace.begin(1, "Tovar_ChangeExtCalPassword"));
    trace.paramSecret("oldPassword", "hunter2");
    trace.paramSecret("newPassword", nullptr);
    trace.endParams();
    trace.retText("bounded", unterminated, 3);  // never read past the capacity
    trace.retText("exact", "xyz", 3);
    trace.retText("unbounded", "hello", -1);
    trace.retText("zeroCapacity", "hello", 0);
    trace.retText("negativeCapacity", "hello", -7);
    trace.retText("nullText", nullptr, 10);  // nothing recorded
    trace.endReturns();

    struct Case {
        const char* name;
        uint32_t code;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"oldPassword", 45, "****"},  {"newPassword", 14, std::string(8, '\0')},
        {"bounded", 45, "abc"},       {"exact", 45, "xyz"},
        {"unbounded", 45, "hello"},   {"zeroCapacity", 45, ""},
        {"negativeCapacity", 45, ""},
    };
    std::vector<RecordedCall> elements;
    for (const auto& c : svc.records()) {
        if (c.function == "Param" || c.function == "Return") elements.push_back(c);
    }
    ASSERT_EQ(elements.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(elements[i].name, cases[i].name);
        EXPECT_EQ(elements[i].code, cases[i].code);
        EXPECT_EQ(std::string(elements[i].data.begin(), elements[i].data.end()), cases[i].bytes);
    }
}

TEST(TraceCall, ModeWordSwitchedOnWhileRunning) {
    Service svc(kFull);
    IOTraceLinker linker(kFull.c_str());

    // begin is attempted only while tracing is on, as a generated export does.
    auto traceOne = [&](TraceCall& trace, int32_t id) {
        if (linker.isOn() && trace.begin(id, "Tovar_Abort")) trace.endParams();
    };
    auto finish = [&](TraceCall& trace) {
        int32_t status = 0;
        if (trace.active() && linker.isOn()) {
            trace.funcReturn(&status);
            trace.endReturns();
        }
    };

    TraceCall off(linker);
    traceOne(off, 1);
    finish(off);
    EXPECT_TRUE(svc.records().empty());

    // begin is never called while off, so after switching on finish sees an inactive call and
    // writes nothing.
    TraceCall startedOff(linker);  // entry while off: not recorded even after switching on
    traceOne(startedOff, 2);
    svc.setMode(1);
    finish(startedOff);
    TraceCall on(linker);
    traceOne(on, 3);
    finish(on);

    const auto got = svc.records();
    // Only the third call is recorded: GetCookie, EndParams, FuncReturn, EndReturns and
    // FreeCookie.
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0].traceId, 3);
    EXPECT_EQ(got.back().function, "FreeCookie");

    // Switched off between entry and exit: no return record, the cookie is freed.
    svc.setMode(0);
    svc.setMode(1);
    {
        // finish finds tracing off and skips the returns; the cookie is freed when this TraceCall
        // leaves the block, giving 5 + 3 = 8 records.
        TraceCall interrupted(linker);
        traceOne(interrupted, 4);
        svc.setMode(0);
        finish(interrupted);
    }
    const auto after = svc.records();
    ASSERT_EQ(after.size(), 8u);
    EXPECT_EQ(after[5].function, "GetCookie");
    EXPECT_EQ(after[6].function, "EndParams");
    EXPECT_EQ(after[7].function, "FreeCookie");
}

// A zero cookie makes begin fail, and the later calls on that TraceCall record nothing, not even
// FreeCookie.
TEST(TraceCall, ZeroCookieStopsTheRecord) {
    Service svc(kFull);
    IOTraceLinker linker(kFull.c_str());
    svc.setMode(1);
    svc.setCookieZero(1);
    int32_t status = 0;
    {
        TraceCall trace(linker);
        EXPECT_FALSE(trace.begin(5, "Tovar_reset"));
        trace.param("vi", &status, 4, 4, 35);
        trace.endParams();
        trace.funcReturn(&status);
        trace.endReturns();
    }
    const auto got = svc.records();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].function, "GetCookie");
}

// No library in the directory: tracing is off, no function is bound, and RTLD_NOLOAD confirms the
// library was never loaded.
TEST(IOTraceLinker, NoServiceFileMeansOffAndNothingBound) {
    IOTraceLinker linker(kMissing.c_str());
    EXPECT_FALSE(linker.isOn());
    const auto& fns = linker.service();
    EXPECT_EQ(fns.modeLocation, nullptr);
    EXPECT_EQ(fns.getCookie, nullptr);
    TraceCall trace(linker);
    EXPECT_FALSE(trace.begin(1, "Tovar_init"));
    std::string path = kMissing + "/libZuSpyLog.so";
    EXPECT_EQ(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
}

// Without a mode export the linker reports on, and a full call gives its 5 records.
TEST(IOTraceLinker, ServiceWithoutModeLocationIsAlwaysOn) {
    Service svc(kNoMode);
    IOTraceLinker linker(kNoMode.c_str());
    EXPECT_TRUE(linker.isOn());
    int32_t status = 0;
    TraceCall trace(linker);
    ASSERT_TRUE(trace.begin(9, "Tovar_Abort"));
    trace.endParams();
    trace.funcReturn(&status);
    trace.endReturns();
    EXPECT_EQ(svc.records().size(), 5u);
}

// The null mode word means off whatever the service's own word holds, and asking twice probes only
// once.
TEST(IOTraceLinker, NullModeWordMeansOff) {
    Service svc(kNullMode);
    svc.setMode(1);  // the service's own word is not used
    IOTraceLinker linker(kNullMode.c_str());
    EXPECT_FALSE(linker.isOn());
    EXPECT_FALSE(linker.isOn());
    int probes = 0;
    for (const auto& c : svc.calls()) probes += c.function == "ModeLocation";
    EXPECT_EQ(probes, 1);
}

// The linker is on, but begin fails, and the remaining calls run on a TraceCall that never began.
TEST(IOTraceLinker, ServiceLackingRecordFunctionsIsSkipped) {
    IOTraceLinker linker(kBare.c_str());
    EXPECT_TRUE(linker.isOn());
    int32_t status = 0;
    TraceCall trace(linker);
    EXPECT_FALSE(trace.begin(9, "Tovar_Abort"));
    trace.param("vi", &status, 4, 4, 35);
    trace.endParams();
    trace.funcReturn(&status);
    trace.endReturns();
}

// Eight threads ask for the first time at once; all see tracing on, and the service records a
// single mode probe.
TEST(IOTraceLinker, ConcurrentFirstTestsProbeOnce) {
    Service svc(kFull);
    IOTraceLinker linker(kFull.c_str());
    svc.setMode(1);
    std::vector<std::thread> threads;
    std::atomic<int> on{0};
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            if (linker.isOn()) ++on;
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(on.load(), 8);
    int probes = 0;
    for (const auto& c : svc.calls()) probes += c.function == "ModeLocation";
    EXPECT_EQ(probes, 1);
}
