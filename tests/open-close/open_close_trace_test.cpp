// What the hand-written open and close exports record with the trace service.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "open-close/OcTestSupport.h"
#include "tracing/RecordingService.h"

namespace {

using namespace oc;

// Entry points of the recording service, resolved once.
struct Service {
    RecSvcSetMode_fn setMode;
    RecSvcReset_fn reset;
    RecSvcSnapshot_fn snapshot;
};

Service& service() {
    // Loaded on first use from TOVAR_SYSTEM_DIR; the function-local static keeps one set of
    // pointers for the whole run.
    static Service s = [] {
        std::string dir = std::getenv("TOVAR_SYSTEM_DIR");
        void* lib = dlopen((dir + "/libZuSpyLog.so").c_str(), RTLD_NOW);
        EXPECT_NE(lib, nullptr) << dlerror();
        return Service{reinterpret_cast<RecSvcSetMode_fn>(dlsym(lib, "RecSvc_SetMode")),
                       reinterpret_cast<RecSvcReset_fn>(dlsym(lib, "RecSvc_Reset")),
                       reinterpret_cast<RecSvcSnapshot_fn>(dlsym(lib, "RecSvc_Snapshot"))};
    }();
    return s;
}

// The elements of the one traced call with trace id `traceId`.
struct Record {
    std::vector<RecordedCall> params, returns;
    const RecordedCall* param(const std::string& name) const { return find(params, name); }
    const RecordedCall* ret(const std::string& name) const { return find(returns, name); }
    static const RecordedCall* find(const std::vector<RecordedCall>& v, const std::string& n) {
        for (const RecordedCall& c : v)
            if (c.name == n) return &c;
        return nullptr;
    }
};

// The GetCookie entry with the matching traceId supplies the cookie, and later Param, Return and
// FuncReturn entries with that cookie are collected in order. Entries before it are skipped while
// cookie is 0. If traceId appears more than once, the last GetCookie wins.
Record recordOf(int32_t traceId) {
    std::vector<RecordedCall> calls;
    service().snapshot(&calls);
    Record r;
    uint64_t cookie = 0;
    for (const RecordedCall& c : calls) {
        if (c.function == "GetCookie" && c.traceId == traceId) cookie = c.cookie;
        if (cookie == 0 || c.cookie != cookie) continue;
        if (c.function == "Param") r.params.push_back(c);
        if (c.function == "Return" || c.function == "FuncReturn") r.returns.push_back(c);
    }
    return r;
}

std::string text(const RecordedCall* c) {
    if (c == nullptr) return "(missing)";
    std::string s(c->data.begin(), c->data.end());
    // Data is cut at its first NUL, so a terminated string compares equal to plain text; a missing
    // element gives "(missing)".
    return s.substr(0, s.find('\0'));
}

// Forgets the recorded calls and switches tracing on.
void restart() {
    service().reset();
    service().setMode(1);
}

class OpenCloseTrace : public ::testing::Test {
protected:
    // Each test starts with an empty recording and tracing on; TearDown switches it off so other
    // tests are not recorded.
    void SetUp() override { restart(); }
    void TearDown() override { service().setMode(0); }
};

TEST_F(OpenCloseTrace, SuccessfulOpenAndClose) {
    ViSession vi = 0;
    ASSERT_EQ(Tovar_InitWithOptions(const_cast<char*>("OC1"), VI_TRUE, VI_FALSE, "Simulate=1", &vi),
              0);
    // The open is traced under id 1 with seven parameters in the listed order, each with the code
    // given. The dummysessn return carries the resource name, and the bytes of *newVi equal vi.
    Record open = recordOf(1);
    ASSERT_EQ(open.params.size(), 7u);
    const char* names[] = {"dummyerror",  "dummysessn",   "resourceName", "IDQuery",
                           "resetDevice", "optionString", "newVi"};
    const uint32_t codes[] = {14, 14, 45, 21, 21, 45, 36};
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(open.params[i].name, names[i]);
        EXPECT_EQ(open.params[i].code, codes[i]) << names[i];
    }
    EXPECT_EQ(text(open.param("resourceName")), "OC1");
    EXPECT_EQ(text(open.ret("dummysessn")), "OC1");
    ASSERT_NE(open.ret("*newVi"), nullptr);
    ViSession traced = 0;
    std::memcpy(&traced, open.ret("*newVi")->data.data(), sizeof traced);
    EXPECT_EQ(traced, vi);
    EXPECT_EQ(open.returns.size(), 4u);  // dummyerror, dummysessn, *newVi, result

    // Clearing the recording before the close keeps recordOf(3) to the close call alone. That call
    // has three parameters, with dummysessn second holding "OC1", and two returns.
    restart();
    ASSERT_EQ(Tovar_close(vi), 0);
    Record close = recordOf(3);
    ASSERT_EQ(close.params.size(), 3u);
    EXPECT_EQ(close.params[1].name, "dummysessn");
    EXPECT_EQ(close.params[1].code, 45u);
    EXPECT_EQ(text(close.param("dummysessn")), "OC1");
    EXPECT_EQ(close.returns.size(), 2u);  // dummyerror, result
}

TEST_F(OpenCloseTrace, FailedOpenRecordsTheDescription) {
    ViSession vi = 0;
    ASSERT_EQ(Tovar_init(const_cast<char*>("NoSuchDevice"), VI_FALSE, VI_FALSE, &vi),
              static_cast<ViStatus>(0xBFFA0060u));
    // The failed open is traced under id 0. Its dummyerror return holds a non-empty description,
    // and Tovar_GetError still reports the same code afterwards.
    Record open = recordOf(0);
    EXPECT_NE(text(open.ret("dummyerror")), "") << "the failure's description";
    EXPECT_NE(text(open.ret("dummyerror")), "(missing)");
    ViStatus code = 0;
    char description[1024] = {};
    Tovar_GetError(0, &code, sizeof description, description);
    EXPECT_EQ(code, static_cast<ViStatus>(0xBFFA0060u)) << "tracing left the error in place";
}

TEST_F(OpenCloseTrace, PasswordIsNeverRecorded) {
    ViSession vi = 0;
    ASSERT_EQ(Tovar_InitExtCal(const_cast<char*>("OC1"), "s3cret", &vi), 0);
    // The password parameter is recorded as "****" with code 45, the code the string parameters
    // resourceName and dummysessn also get; a null password is recorded with code 14 instead.
    Record open = recordOf(100);
    ASSERT_EQ(open.params.size(), 4u);
    EXPECT_EQ(text(open.param("password")), "****");
    EXPECT_EQ(open.param("password")->code, 45u);
    ASSERT_EQ(Tovar_CloseExtCal(vi, 1), 0);
    // CloseExtCal is traced under id 104, with four parameters and the action recorded with code
    // 3.
    Record close = recordOf(104);
    ASSERT_EQ(close.params.size(), 4u);
    EXPECT_EQ(close.param("action")->code, 3u);

    restart();
    ASSERT_EQ(Tovar_InitExtCal(const_cast<char*>("OC1"), nullptr, &vi), 0);
    EXPECT_EQ(recordOf(100).param("password")->code, 14u);
    EXPECT_EQ(Tovar_close(vi), 0);
}

}  // namespace
