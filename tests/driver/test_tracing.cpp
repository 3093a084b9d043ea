// Tracing of generated and hand-written exports, recorded by a test service
// that stores every call it receives.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Tovar.h"
#include "tracing/RecordingService.h"

namespace {

// Status expected both from the failing call on session 0 and from Tovar_GetError afterwards.
constexpr ViStatus kInvalidSession = static_cast<ViStatus>(0xBFFA1190u);

// Binds the recorder's three control entries from the library under TOVAR_SYSTEM_DIR. Tests switch
// recording with setMode, clear it with reset and read it through calls.
struct Service {
    Service() {
        std::string path = std::string(std::getenv("TOVAR_SYSTEM_DIR")) + "/libZuSpyLog.so";
        void* h = dlopen(path.c_str(), RTLD_NOW);
        setMode = reinterpret_cast<RecSvcSetMode_fn>(dlsym(h, "RecSvc_SetMode"));
        reset = reinterpret_cast<RecSvcReset_fn>(dlsym(h, "RecSvc_Reset"));
        snapshot = reinterpret_cast<RecSvcSnapshot_fn>(dlsym(h, "RecSvc_Snapshot"));
    }
    // Returns what snapshot fills into an empty vector at the moment of the call.
    std::vector<RecordedCall> calls() {
        std::vector<RecordedCall> c;
        snapshot(&c);
        return c;
    }
    RecSvcSetMode_fn setMode;
    RecSvcReset_fn reset;
    RecSvcSnapshot_fn snapshot;
};

// The elements of one kind ("Param", ...) in order.
std::vector<RecordedCall> elements(const std::vector<RecordedCall>& calls, const char* function) {
    std::vector<RecordedCall> out;
    for (const auto& c : calls) {
        // Plain string equality on the kind, in recorded order. A kind that never occurs gives an
        // empty vector.
        if (c.function == function) out.push_back(c);
    }
    return out;
}
// Takes every recorded byte, so empty data compares equal to "".
std::string text(const RecordedCall& c) { return std::string(c.data.begin(), c.data.end()); }

// Opens a simulated session with recording off, then starts recording. Each test's record
// therefore begins with its own first call, and the parameter indices below count from there.
class Traced : public ::testing::Test {
protected:
    void SetUp() override {
        // Keeps the open's own calls out of the record.
        svc.setMode(0);
        ASSERT_EQ(Tovar_InitWithOptions(const_cast<ViChar*>("Sim1"), VI_FALSE, VI_FALSE,
                                        "Simulate=1, DriverSetup=Model:7302", &vi),
                  0);
        svc.reset();  // also switches the mode off
        // Recording must be switched on again after the reset.
        svc.setMode(1);
    }
    void TearDown() override {
        // Switching off first keeps the close out of the record.
        svc.setMode(0);
        Tovar_close(vi);
    }
    Service svc;
    ViSession vi = 0;
};

TEST_F(Traced, ValueNullTextAndNullOutputPointer) {
    ASSERT_EQ(Tovar_CreateWaveformF64(vi, nullptr, 0, nullptr, nullptr), 0);
    auto calls = svc.calls();
    auto params = elements(calls, "Param");
    ASSERT_EQ(params.size(), 8u);  // dummyerror, dummysessn, dummyintch, vi + 4
    EXPECT_EQ(params[1].name, "dummysessn");
    EXPECT_EQ(text(params[1]), "Sim1");
    EXPECT_EQ(params[4].name, "channelName");
    EXPECT_EQ(params[4].code, 14u);
    // Starting at 1 means the 0 checked below can only come from the recorded bytes.
    uint64_t pointer = 1;
    // channelName was passed as nullptr; its record holds the 8-byte pointer value itself.
    std::memcpy(&pointer, params[4].data.data(), 8);
    EXPECT_EQ(pointer, 0u);
    EXPECT_EQ(params[5].code, 3u);
    EXPECT_EQ(params[5].elementSize, 4u);

    auto returns = elements(calls, "Return");
    ASSERT_EQ(returns.size(), 2u);  // dummyerror, dummyintch; no "*wfmHandle"
    auto result = elements(calls, "FuncReturn");
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].index, 2);
    EXPECT_EQ(result[0].success, 1);
}

TEST_F(Traced, OutputArrayContentsAndPointedValue) {
    double coefficients[4] = {1, 2, 3, 4};
    ViInt32 read = 0;
    ASSERT_EQ(Tovar_GetFIRFilterCoefficients(vi, "0", 4, coefficients, &read), 0);
    auto returns = elements(svc.calls(), "Return");
    ASSERT_EQ(returns.size(), 5u);
    EXPECT_EQ(returns[2].name, "coefficients");
    EXPECT_EQ(returns[2].totalSize, 8u);
    EXPECT_EQ(returns[3].name, "coefficients");
    EXPECT_EQ(returns[3].elementSize, 8u);
    // The second coefficients record covers the whole array: 4 doubles of 8 bytes each is 32.
    EXPECT_EQ(returns[3].totalSize, 32u);
    EXPECT_EQ(returns[4].name, "*numberOfCoefficientsRead");
}

// An index array is traced by its first element: at return one value with the
// element type's code (ViInt64: 97), not a pointer (98), so the recorder shows it.
TEST_F(Traced, FirstElementOfIndexArraysIsAValue) {
    // 1<<40 needs more than 32 bits, so a value cut to 32 bits would fail the comparison below.
    ViInt64 indexes[2] = {1LL << 40, 7};
    ASSERT_EQ(Tovar_SetSparseMarkerIndexes(vi, "m", 2, indexes), 0);
    ASSERT_EQ(Tovar_ConfigureSparseMarker(vi, "m", 1, 2, indexes, "PFI0"), 0);
    std::vector<RecordedCall> found;
    for (const auto& r : elements(svc.calls(), "Return"))
        if (r.name == "*indexes") found.push_back(r);
    // Both calls receive the same array, so there is one *indexes record per call.
    ASSERT_EQ(found.size(), 2u);
    for (const auto& r : found) {
        EXPECT_EQ(r.code, 97u);
        EXPECT_EQ(r.elementSize, 8u);
        // 8 bytes is the first element only, not both (16).
        ASSERT_EQ(r.data.size(), 8u);
        ViInt64 first = 0;
        std::memcpy(&first, r.data.data(), 8);
        EXPECT_EQ(first, 1LL << 40);
    }
}

TEST_F(Traced, AttributeNameAndMaskedPasswords) {
    ViInt32 value = 0;
    // The status is ignored; only the recorded parameters are checked.
    Tovar_GetAttributeViInt32(vi, "", 1050007 + 999999, &value);
    auto params = elements(svc.calls(), "Param");
    ASSERT_GE(params.size(), 7u);
    EXPECT_EQ(params[5].name, "dummyattr");
    EXPECT_EQ(text(params[5]), "");
    EXPECT_EQ(params[6].name, "attributeId");

    // Starts a fresh record so the loop below sees only the password call.
    svc.reset();
    svc.setMode(1);
    Tovar_ChangeExtCalPassword(vi, "old-secret", "new-secret");
    for (const auto& p : elements(svc.calls(), "Param")) {
        // Searching for the common word covers both the old and the new password in every
        // parameter. The failing parameter's name is printed.
        EXPECT_EQ(text(p).find("secret"), std::string::npos) << p.name;
    }
}

// Without the fixture no session is opened, so the recorder is bound and started here.
TEST(TracedSessionless, FailedCallKeepsTheErrorForTheApplication) {
    Service svc;
    svc.reset();
    svc.setMode(1);
    ASSERT_EQ(Tovar_reset(0), kInvalidSession);
    auto returns = elements(svc.calls(), "Return");
    ASSERT_FALSE(returns.empty());
    EXPECT_EQ(returns[0].name, "dummyerror");
    EXPECT_NE(text(returns[0]), "");
    // Recording stops before GetError, so reading the error is not traced.
    svc.setMode(0);

    // Same behaviour as untraced: the error is still there to be read.
    ViStatus code = 0;
    char description[1024] = {};
    EXPECT_EQ(Tovar_GetError(0, &code, sizeof description, description), 0);
    EXPECT_EQ(code, kInvalidSession);
    // The traced dummyerror text must match what the application reads afterwards.
    EXPECT_EQ(text(returns[0]), std::string(description));
}

}  // namespace
