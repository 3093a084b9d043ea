// Trace records of the graphical-environment exports, taken by a recording
// trace service: the twins' names and ids, the parameter names of the
// graphical opens, and the array handle's two elements.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Tovar.h"
#include "tracing/RecordingService.h"

namespace {

// Fixture that attaches to the recording trace service the driver has already loaded. SetUp calls
// into the driver first, then looks the service up with RTLD_NOLOAD, so that lookup only succeeds
// if the driver loaded the library. It then resolves the service's reset, mode and snapshot
// functions by name, clears earlier recordings and sets mode 1. TearDown sets mode 0 again.
class GraphicalTrace : public testing::Test {
protected:
    void SetUp() override {
        Tovar_ClearError(0);  // makes the driver probe and load the service
        service_ = dlopen(TEST_TRACE_SERVICE, RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(service_, nullptr) << "the driver did not load the trace service";
        reset_ = reinterpret_cast<RecSvcReset_fn>(dlsym(service_, "RecSvc_Reset"));
        setMode_ = reinterpret_cast<RecSvcSetMode_fn>(dlsym(service_, "RecSvc_SetMode"));
        snapshot_ = reinterpret_cast<RecSvcSnapshot_fn>(dlsym(service_, "RecSvc_Snapshot"));
        // Reset before the test's own call, so firstRecord's first GetCookie entry belongs to this
        // test and not to the probing call above.
        reset_();
        setMode_(1);
    }

    void TearDown() override {
        setMode_(0);
        // Balances the dlopen in SetUp; the guard covers a SetUp that stopped at its ASSERT_NE.
        if (service_) dlclose(service_);
    }

    // The parameter elements of the first recorded call, after its cookie.
    struct Record {
        int32_t traceId = -1;
        std::string function;
        std::vector<RecordedCall> params;
        // Linear search that returns the first parameter with exactly this name, or nullptr; the
        // tests use nullptr to prove that a name such as the plain handle was not recorded.
        const RecordedCall* param(const std::string& name) const {
            for (const RecordedCall& c : params) {
                if (c.name == name) return &c;
            }
            return nullptr;
        }
    };
    // The first GetCookie entry fixes the cookie, trace id and function name; after that, only
    // Param entries carrying that same cookie are kept. Entries before the first GetCookie, and
    // parameters of other calls, are dropped. Cookie 0 means none seen yet.
    Record firstRecord() {
        std::vector<RecordedCall> calls;
        snapshot_(&calls);
        Record r;
        uint64_t cookie = 0;
        for (const RecordedCall& c : calls) {
            if (c.function == "GetCookie" && cookie == 0) {
                cookie = c.cookie;
                r.traceId = c.traceId;
                r.function = c.name;
            } else if (cookie != 0 && c.cookie == cookie && c.function == "Param") {
                r.params.push_back(c);
            }
        }
        return r;
    }

    void* service_ = nullptr;
    RecSvcReset_fn reset_ = nullptr;
    RecSvcSetMode_fn setMode_ = nullptr;
    RecSvcSnapshot_fn snapshot_ = nullptr;
};

// Copies the recorded bytes into T only when their size matches exactly; otherwise it records a
// failure and returns a value-initialised T. For example, a ViInt32 needs 4 bytes and yields 0 if
// the size differs.
template <typename T>
T valueOf(const RecordedCall& c) {
    T v{};
    EXPECT_EQ(c.data.size(), sizeof v);
    if (c.data.size() == sizeof v) std::memcpy(&v, c.data.data(), sizeof v);
    return v;
}

// Builds memory laid out as an array: a count of 4, then four doubles. The handle is a pointer to
// a pointer to it. The trace must then replace the plain wfmData parameter with the count and the
// first element read through (**wfmData).
TEST_F(GraphicalTrace, ArrayHandleRecordsItsCountAndFirstElement) {
    struct Block {
        ViInt32 dimensionSize;
        // Places the doubles at offset 8, right after the 4-byte count and this 4-byte gap.
        ViInt32 gap;
        ViReal64 data[4];
    } block{4, 0, {0.25, -1.0, 0.5, 2.0}};
    auto* pointer = reinterpret_cast<Tovar_FDArray*>(&block);
    // The handle holds the address of the local pointer, so a double dereference reaches block
    // while both stay in scope.
    Tovar_FDArrayHandle handle = &pointer;

    FD_Tovar_WriteWaveformComplexF64(0, "0", handle, 77);
    Record r = firstRecord();
    EXPECT_EQ(r.traceId, 160);
    EXPECT_EQ(r.function, "Tovar_WriteWaveformComplexF64");
    EXPECT_EQ(r.param("wfmData"), nullptr);
    const RecordedCall* count = r.param("(**wfmData).dimensionSize");
    const RecordedCall* first = r.param("(**wfmData).firstElement");
    const RecordedCall* wfmHandle = r.param("wfmHandle");
    ASSERT_TRUE(count && first && wfmHandle);
    EXPECT_EQ(count->code, 3u);
    EXPECT_EQ(valueOf<ViInt32>(*count), 4);
    EXPECT_EQ(first->code, 19u);
    EXPECT_EQ(first->elementSize, 8u);
    // 0.25 is data[0]; the element size of 8 checked above matches one ViReal64.
    EXPECT_EQ(valueOf<ViReal64>(*first), 0.25);
    EXPECT_EQ(wfmHandle->code, 4u);
    EXPECT_EQ(wfmHandle->elementSize, 4u);
    EXPECT_EQ(valueOf<ViInt32>(*wfmHandle), 77);
    // Clears any error state the call left, so the next test's SetUp starts from the same state.
    Tovar_ClearError(0);
}

// Each case calls one FD_ export and checks that the trace names its twin with the twin's id, for
// example FD_Tovar_GetErrorMessage as Tovar_error_message with id 61. Each case also checks that
// the listed parameter names appear, and that the variant spellings IDQuery and optionString never
// do.
TEST_F(GraphicalTrace, ExportsAreTracedUnderTheirTwinsNamesAndIds) {
    char message[256] = {};
    ViSession vi = 0;
    ViStatus code = 0;
    const struct {
        const char* expectedName;
        int32_t expectedId;
        std::vector<const char*> params;  // names that must appear
        std::function<void()> call;
    } cases[] = {
        {"Tovar_InitWithOptions",
         1,
         {"dummyerror", "dummysessn", "idQuery", "optionsString"},
         [&] {
             FD_Tovar_InitWithOptions(const_cast<ViChar*>("Bogus"), VI_FALSE, VI_FALSE,
                                      "Simulate=1", &vi, sizeof message, message);
         }},
        {"Tovar_init",
         0,
         {"resourceName", "idQuery", "resetDevice", "newVi"},
         [&] {
             FD_Tovar_init(const_cast<ViChar*>("Bogus"), VI_FALSE, VI_FALSE, &vi, sizeof message,
                           message);
         }},
        {"Tovar_close",
         3,
         {"dummyerror", "dummysessn", "vi"},
         [&] { FD_Tovar_close(4321, sizeof message, message); }},
        {"Tovar_CloseExtCal",
         104,
         {"vi", "action"},
         [&] { FD_Tovar_CloseExtCal(4321, 0, sizeof message, message); }},
        {"Tovar_GetError",
         65,
         {"statusCode", "errorBufferSize", "errorDescription"},
         [&] { FD_Tovar_GetError(0, &code, sizeof message, message); }},
        {"Tovar_error_message",
         61,
         {"statusCode", "errorMessage"},
         [&] { FD_Tovar_GetErrorMessage(0, 0, sizeof message, message); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expectedName);
        // Resetting per case means firstRecord sees only this case's call, not the cookie of the
        // case before.
        reset_();
        setMode_(1);
        // The lambdas capture message, vi and code by reference; they run only here, while those
        // locals are alive.
        c.call();
        Record r = firstRecord();
        EXPECT_EQ(r.function, c.expectedName);
        EXPECT_EQ(r.traceId, c.expectedId);
        for (const char* name : c.params) EXPECT_NE(r.param(name), nullptr) << name;
        EXPECT_EQ(r.param("IDQuery"), nullptr);
        EXPECT_EQ(r.param("optionString"), nullptr);
        Tovar_ClearError(0);
    }
}

}  // namespace
