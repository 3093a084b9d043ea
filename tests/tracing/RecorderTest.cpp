// The trace recorder libZuSpyLog.so driven through TraceCall, read back with the
// viewer's parser.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ZuSpyControl.h"
#include "trace_file.h"
#include "tracing/IOTraceLinker.h"

using iotracetools::IOTraceLinker;
using iotracetools::TraceCall;
using tovarcli::JsonValue;
using tovarcli::TraceRecord;

namespace {

// Directory of the recorder library; Recorder and linker() both load libZuSpyLog.so from it, and
// the tests rely on setFile and setEnabled changing what linker().isOn() reports.
const std::string kLibDir = TOVAR_LIB_DIR;

// Control exports of the recorder: setFile picks or clears the trace file and setEnabled switches
// recording; both return 0 when accepted and -1 when refused, as SwitchesOnAndOffWhileRunning
// checks.
struct Recorder {
    Recorder() {
        void* h = dlopen((kLibDir + "/libZuSpyLog.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(h, nullptr) << dlerror();
        setFile = reinterpret_cast<ZuSpyControl_SetFile_fn>(dlsym(h, "ZuSpyControl_SetFile"));
        setEnabled =
            reinterpret_cast<ZuSpyControl_SetEnabled_fn>(dlsym(h, "ZuSpyControl_SetEnabled"));
    }
    ZuSpyControl_SetFile_fn setFile = nullptr;
    ZuSpyControl_SetEnabled_fn setEnabled = nullptr;
};

// One linker for the whole test binary, built on first use, so every test and every thread shares
// it.
IOTraceLinker& linker() {
    static IOTraceLinker l(kLibDir.c_str());
    return l;
}

// Gives each test its own trace file, named after the test and the process id, so runs of
// different tests or processes never share a file.
class RecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = ::testing::TempDir() + "recorder_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                std::to_string(getpid()) + ".jsonl";
        // Removed first so records() sees only this test's lines, not leftovers from an earlier
        // run.
        std::remove(path_.c_str());
        // The file must be set before enabling: without a file setEnabled(1) returns -1.
        ASSERT_EQ(rec_.setFile(path_.c_str()), 0);
        ASSERT_EQ(rec_.setEnabled(1), 0);
    }
    void TearDown() override {
        // Clearing the file also switches tracing off, so the next test starts off until its own
        // SetUp enables it again.
        rec_.setFile(nullptr);
        std::remove(path_.c_str());
    }
    std::vector<std::string> lines() const {
        std::ifstream in(path_);
        std::vector<std::string> out;
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
    // Parses the file with the viewer's reader; a parse error fails the test but the records read
    // so far are still returned.
    std::vector<TraceRecord> records() const {
        std::vector<TraceRecord> out;
        std::string error;
        EXPECT_TRUE(tovarcli::readTraceFile(path_, out, error)) << error;
        return out;
    }

    Recorder rec_;
    std::string path_;
};

// Traces one call with trace id 7 and no parameters; the return is written only if the call is
// still active and tracing is still on, so a switch-off between entry and exit leaves the record
// out.
void simpleCall(const char* name, int32_t status) {
    TraceCall trace(linker());
    if (!linker().isOn() || !trace.begin(7, name)) return;
    trace.endParams();
    if (trace.active() && linker().isOn()) {
        trace.funcReturn(&status);
        trace.endReturns();
    }
}

}  // namespace

// One record holding every element kind; the checks compare the viewer's display of each element
// with the expected text.
TEST_F(RecorderTest, DecodesElementsByTypeCode) {
    const int32_t i32 = -5, count = 70000, attr = 1250001, vi = 3;
    const int16_t i16 = -2;
    const uint16_t yes = 1;
    const double real = 2.5;
    const int64_t big = int64_t(1) << 40;
    const double arr[4] = {1.0, -2.0, 0.5, 1e300};
    const int32_t ints[3] = {7, -8, 9};
    const char latin[] = "caf\xe9";
    // A negative status, so the record's ok flag must come out false.
    int32_t status = -1074003951;

    TraceCall trace(linker());
    ASSERT_TRUE(linker().isOn());
    ASSERT_TRUE(trace.begin(42, "Tovar_Sample"));
    trace.param("i32", &i32, 4, 4, 3);
    // Only 2 of count's 4 bytes are passed, so the record holds 70000 - 65536 = 4464 on a
    // little-endian host.
    trace.param("count", &count, 2, 2, 1);
    trace.param("i16", &i16, 2, 2, 7);
    trace.param("flag", &yes, 2, 2, 21);
    trace.param("real", &real, 8, 8, 19);
    trace.param("big", &big, 8, 8, 97);
    trace.param("attr", &attr, 4, 4, 29);
    trace.param("vi", &vi, 4, 4, 35);
    // Shown JSON-quoted with the quote and the newline escaped, as the expected value below spells
    // out.
    trace.paramText("text", "h\xc3\xa9llo \"q\"\n");
    trace.paramText("latin", latin);
    // A null text is shown as the pointer value 0x0.
    trace.paramText("nullText", nullptr);
    // paramPtr records only the address, shown in hex like arrPtr below.
    trace.paramPtr("arr", arr, 20);
    trace.endParams();
    trace.retText("dummyerror", "Failure", 1024);
    // Each retArray yields two return elements, the pointer and then its contents, so the five
    // returns are dummyerror, arr, arr contents, ints, ints contents.
    trace.retArray("arr", arr, 20, 8, 4);
    trace.retArray("ints", ints, 4, 4, 3);
    trace.funcReturn(&status);
    trace.endReturns();

    const auto recs = records();
    ASSERT_EQ(recs.size(), 1u);
    const TraceRecord& r = recs[0];
    EXPECT_EQ(r.function, "Tovar_Sample");
    EXPECT_EQ(r.traceId, 42);
    EXPECT_EQ(r.pid, getpid());
    EXPECT_TRUE(r.hasStatus);
    EXPECT_EQ(r.status, status);
    EXPECT_FALSE(r.ok);
    EXPECT_GT(r.startNs, 0);
    EXPECT_GE(r.durationNs, 0);

    // Formats arr's address the way the viewer shows pointers, for comparison with the "arr"
    // parameter and the pointer return.
    char arrPtr[32];
    std::snprintf(arrPtr, sizeof arrPtr, "0x%llx",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(arr)));
    struct Case {
        const char* name;
        std::string shown;
    };
    const std::vector<Case> params = {
        {"i32", "-5"},
        {"count", "4464"},  // low 16 bits of 70000
        {"i16", "-2"},
        {"flag", "1"},
        {"real", "2.5"},
        {"big", "1099511627776"},
        {"attr", "1250001"},
        {"vi", "3"},
        {"text", "\"h\xc3\xa9llo \\\"q\\\"\\n\""},
        {"latin", "\"caf\xc3\xa9\""},  // a byte that is not UTF-8 is read as Latin-1
        {"nullText", "0x0"},
        {"arr", arrPtr},
    };
    ASSERT_EQ(r.params.size(), params.size());
    for (size_t i = 0; i < params.size(); ++i) {
        SCOPED_TRACE(params[i].name);
        EXPECT_EQ(r.params[i].name, params[i].name);
        EXPECT_EQ(r.params[i].display(), params[i].shown);
    }
    ASSERT_EQ(r.returns.size(), 5u);
    EXPECT_EQ(r.returns[0].value.text, "Failure");
    EXPECT_EQ(r.returns[1].display(), arrPtr);
    EXPECT_FALSE(r.returns[1].contents);
    EXPECT_TRUE(r.returns[2].contents);
    EXPECT_EQ(r.returns[2].display(), "[1, -2, 0.5, 1e+300]");
    // 4 doubles of 8 bytes each: 32.
    EXPECT_EQ(r.returns[2].total, 32);
    EXPECT_EQ(r.returns[4].display(), "[7, -8, 9]");
}

TEST_F(RecorderTest, LongArraysAreCutAndMarked) {
    std::vector<double> samples(10000, 0.25);
    TraceCall trace(linker());
    ASSERT_TRUE(trace.begin(1, "Tovar_FetchWaveform"));
    trace.endParams();
    trace.retArray("samples", samples.data(), 20, 8, static_cast<int64_t>(samples.size()));
    int32_t status = 0;
    trace.funcReturn(&status);
    trace.endReturns();
    const auto recs = records();
    ASSERT_EQ(recs.size(), 1u);
    // Index 0 is the pointer element; index 1 holds the contents.
    const auto& contents = recs[0].returns.at(1);
    // 10000 doubles of 8 bytes: 80000 bytes claimed, though only 512 items are kept and the
    // element is marked truncated.
    EXPECT_EQ(contents.total, 80000);
    EXPECT_TRUE(contents.truncated);
    EXPECT_EQ(contents.value.items.size(), 512u);
}

// Four threads of 50 calls each must give 200 parseable records, each with its own sequence
// number, and exactly four distinct thread ids.
TEST_F(RecorderTest, ManyThreadsWriteWholeLines) {
    constexpr int kThreads = 4, kCalls = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            const std::string name = "Tovar_Thread" + std::to_string(t);
            for (int i = 0; i < kCalls; ++i) simpleCall(name.c_str(), i);
        });
    }
    for (auto& t : threads) t.join();

    const auto recs = records();
    // A line torn by another thread's write would not parse, so the count would fall short of 4 ×
    // 50 = 200.
    ASSERT_EQ(recs.size(), size_t(kThreads * kCalls));
    std::set<int64_t> seqs, tids;
    for (const auto& r : recs) {
        seqs.insert(r.seq);
        tids.insert(r.tid);
    }
    EXPECT_EQ(seqs.size(), recs.size());
    EXPECT_EQ(tids.size(), size_t(kThreads));
}

TEST_F(RecorderTest, SwitchesOnAndOffWhileRunning) {
    simpleCall("Tovar_First", 0);
    // Switching off is seen at once by the shared linker, so Tovar_WhileOff is never written.
    ASSERT_EQ(rec_.setEnabled(0), 0);
    EXPECT_FALSE(linker().isOn());
    simpleCall("Tovar_WhileOff", 0);
    ASSERT_EQ(rec_.setEnabled(1), 0);
    EXPECT_TRUE(linker().isOn());
    simpleCall("Tovar_Second", 0);
    {
        TraceCall abandoned(linker());  // no return record: nothing written
        ASSERT_TRUE(abandoned.begin(1, "Tovar_Abandoned"));
        abandoned.endParams();
    }
    const auto recs = records();
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0].function, "Tovar_First");
    EXPECT_EQ(recs[1].function, "Tovar_Second");

    // Without a file tracing cannot be switched on.
    ASSERT_EQ(rec_.setFile(nullptr), 0);
    // Clearing the file switched tracing off.
    EXPECT_FALSE(linker().isOn());
    EXPECT_EQ(rec_.setEnabled(1), -1);
    EXPECT_FALSE(linker().isOn());
    // A path that cannot be opened is refused and leaves no file set, so enabling still fails.
    EXPECT_EQ(rec_.setFile("/nonexistent-dir/trace.jsonl"), -1);
    EXPECT_EQ(rec_.setEnabled(1), -1);
}
