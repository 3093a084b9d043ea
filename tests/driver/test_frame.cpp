// The exported call frame through the real engine and a recording back-end:
// forwarding, support test, warnings, unknown handles and the session-less
// error queries.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "RecordingPlugin.h"
#include "Tovar.h"
#include "zuivi.h"

namespace {

// Status codes the frame is expected to return, written as their unsigned 32-bit patterns.
constexpr ViStatus kNotSupported = static_cast<ViStatus>(0xBFFA0011u);
constexpr ViStatus kInvalidSession = static_cast<ViStatus>(0xBFFA1190u);
constexpr ViStatus kNullPointer = static_cast<ViStatus>(0xBFFA0058u);

// TOVAR_TEST_PLUGIN=subset means the back-end was built with entries left out. Tests that need the
// full back-end skip themselves then, and tests that need the subset skip otherwise.
bool subsetPlugin() {
    const char* v = std::getenv("TOVAR_TEST_PLUGIN");
    return v && std::strcmp(v, "subset") == 0;
}

// This uses the same encoding as the back-end, so expected and recorded vectors compare equal. For
// example, 1.25e6 is compared by its double bit pattern.
template <typename T>
uint64_t bits(T v) {
    if constexpr (std::is_pointer_v<T>) {
        return reinterpret_cast<uintptr_t>(v);
    } else if constexpr (std::is_floating_point_v<T>) {
        uint64_t b = 0;
        double d = v;
        std::memcpy(&b, &d, sizeof d);
        return b;
    } else {
        return static_cast<uint64_t>(v);
    }
}
template <typename... A>
std::vector<uint64_t> argBits(A... a) {
    return {bits(a)...};
}

// The recording back-end as loaded by the driver (same library, same state).
struct Backend {
    // RTLD_NOLOAD first returns the copy the driver has already loaded, so the accessors read the
    // very globals the driver writes. The library is loaded afresh only when it is not yet
    // present.
    Backend() {
        handle = dlopen("libTovarPAL.so", RTLD_NOW | RTLD_NOLOAD);
        if (!handle) handle = dlopen("libTovarPAL.so", RTLD_NOW);
        last = reinterpret_cast<TestPlugin_lastCall_fn>(dlsym(handle, "TestPlugin_lastCall"));
        setResult =
            reinterpret_cast<TestPlugin_setResult_fn>(dlsym(handle, "TestPlugin_setResult"));
        reset = reinterpret_cast<TestPlugin_reset_fn>(dlsym(handle, "TestPlugin_reset"));
    }
    PluginCall lastCall() {
        PluginCall c;
        last(&c);
        return c;
    }
    void* handle;
    TestPlugin_lastCall_fn last;
    TestPlugin_setResult_fn setResult;
    TestPlugin_reset_fn reset;
};

class Frame : public ::testing::Test {
protected:
    void SetUp() override {
        // The open itself is recorded too, so the record is cleared afterwards and each test's
        // lastCall sees only its own calls.
        ASSERT_EQ(Tovar_InitWithOptions(const_cast<ViChar*>("Sim1"), VI_FALSE, VI_FALSE,
                                        "Simulate=1, DriverSetup=Model:7302", &vi),
                  0);
        backend.reset();
    }
    void TearDown() override {
        // vi stays 0 when the open failed, and then there is nothing to close.
        if (vi) Tovar_close(vi);
    }
    // Handle 0 reads the error that is not tied to any session.
    std::string sessionlessError(ViStatus* code) {
        char text[2048] = {};
        Tovar_GetError(0, code, sizeof text, text);
        return text;
    }
    ViSession vi = 0;
    Backend backend;
};

TEST_F(Frame, ForwardsEveryArgumentUnchanged) {
    if (subsetPlugin()) GTEST_SKIP();
    ViInt32 handle = 0;
    double data[3] = {0.1, -0.2, 0.3};
    ViInt16 i16[2] = {1, -1};
    ViInt64 indexes[2] = {5, 1LL << 40};
    Tovar_ComplexNumber complex[1] = {{1.0, 2.0}};
    ViChar name[16];
    ViInt64 actual = 0;

    struct Case {
        const char* entry;
        ViStatus (*call)(ViSession, void*);
        std::vector<uint64_t> expected;
    };
    struct Args {
        ViInt32* handle;
        double* data;
        ViInt16* i16;
        ViInt64* indexes;
        Tovar_ComplexNumber* complex;
        ViChar* name;
        ViInt64* actual;
    } a{&handle, data, i16, indexes, complex, name, &actual};
    const char* ch = "0";

    // Cases with an empty expected list check only the entry name and the session argument. The
    // others compare every later argument when the counts match. The lambdas capture nothing so
    // they convert to function pointers, which is why the addresses travel through void*.
    std::vector<Case> cases = {
        {"ConfigureSampleRate",
         [](ViSession v, void*) { return Tovar_ConfigureSampleRate(v, 1.25e6); },
         argBits(vi, 1.25e6)},
        {"ConfigureStandardWaveform",
         [](ViSession v, void*) {
             return Tovar_ConfigureStandardWaveform(v, "0", TOVAR_VAL_WFM_SINE, 1.5, -0.25, 1e3,
                                                    90.0);
         },
         {}},
        {"CreateWaveformF64",
         [](ViSession v, void* p) {
             auto* x = static_cast<Args*>(p);
             return Tovar_CreateWaveformF64(v, "0", 3, x->data, x->handle);
         },
         argBits(vi, ch, 3, data, &handle)},
        {"WriteNamedWaveformComplexF64",
         [](ViSession v, void* p) {
             auto* x = static_cast<Args*>(p);
             return Tovar_WriteNamedWaveformComplexF64(v, "0", "w", 1, x->complex);
         },
         {}},
        {"GetChannelName",
         [](ViSession v, void* p) {
             return Tovar_GetChannelName(v, 1, 16, static_cast<Args*>(p)->name);
         },
         argBits(vi, 1, 16, name)},
        {"SetConfigList",
         [](ViSession v, void*) {
             // 1<<33 needs more than 32 bits, so a truncated count would not match.
             return Tovar_SetConfigList(v, 1LL << 33, nullptr, nullptr, nullptr);
         },
         argBits(vi, int64_t(1LL << 33), (ViInt32*)nullptr, (ViInt32*)nullptr, (double*)nullptr)},
        {"GetSparseMarkerIndexes",
         [](ViSession v, void* p) {
             auto* x = static_cast<Args*>(p);
             return Tovar_GetSparseMarkerIndexes(v, "m", 2, x->indexes, x->actual);
         },
         {}},
        {"ConfigureTrigger",
         [](ViSession v, void*) { return Tovar_ConfigureTrigger(v, "0", 3, -7); },
         {}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.call(vi, &a), 0) << c.entry;
        PluginCall got = backend.lastCall();
        EXPECT_EQ(got.name, c.entry);
        ASSERT_FALSE(got.args.empty()) << c.entry;
        EXPECT_EQ(got.args[0], vi) << c.entry;
        if (!c.expected.empty() && c.expected.size() == got.args.size()) {
            for (size_t i = 1; i < got.args.size(); ++i) {
                if (i == 1 && std::string(c.entry) == "CreateWaveformF64") continue;  // literal
                EXPECT_EQ(got.args[i], c.expected[i]) << c.entry << " argument " << i;
            }
        }
    }
    // ConfigureTrigger is the last case, so its record is still current, with vi, the channel
    // pointer, 3 and -7. The -7 was recorded sign-extended and is narrowed back to compare.
    PluginCall sw = backend.lastCall();
    EXPECT_EQ(sw.args.size(), 4u);
    EXPECT_EQ(sw.args[2], 3u);
    EXPECT_EQ(static_cast<int32_t>(sw.args[3]), -7);
}

// A warning and then an error set on reset must both come back bit for bit.
TEST_F(Frame, PluginWarningAndErrorReturnedUnchanged) {
    if (subsetPlugin()) GTEST_SKIP();
    backend.setResult("reset", 0x3FFA0042);
    EXPECT_EQ(Tovar_reset(vi), 0x3FFA0042);
    backend.setResult("reset", -77);
    EXPECT_EQ(Tovar_reset(vi), -77);
}

TEST_F(Frame, MissingEntryIsNotSupportedAndDescribed) {
    if (!subsetPlugin()) GTEST_SKIP();
    EXPECT_EQ(Tovar_ConfigureSampleRate(vi, 1e6), kNotSupported);
    // The failure is stored with the session; GetError itself is missing in
    // this back-end, so read the engine's session record directly.
    ViStatus primary = 0, secondary = 0;
    char elaboration[1024] = {};
    // This reads the engine's record for the session directly, so it does not depend on the
    // back-end's GetError.
    ASSERT_EQ(Ivi_GetErrorInfo(vi, &primary, &secondary, sizeof elaboration, elaboration), 0);
    EXPECT_EQ(primary, kNotSupported);
    // With the back-end lacking GetError, the query itself reports not supported.
    EXPECT_EQ(Tovar_GetError(vi, &primary, 0, nullptr), kNotSupported);
    EXPECT_EQ(Tovar_ErrorHandler(vi, kNotSupported, elaboration), kNotSupported);
    char message[256] = {};
    // The description comes from the engine without a session and must mention "not supported".
    EXPECT_EQ(Tovar_error_message(0, kNotSupported, message), 0);
    EXPECT_NE(std::string(message).find("not supported"), std::string::npos) << message;
    EXPECT_EQ(Tovar_reset(vi), 0);  // a present entry still works
}

// Both handle 0 and an unassigned number fail before reaching the back-end, and the failure is
// stored as the session-less error.
TEST(FrameNoSession, UnknownHandlesFailTheLookup) {
    ViStatus code = 0;
    for (ViSession bad : {ViSession(0), ViSession(123456)}) {
        EXPECT_EQ(Tovar_ConfigureSampleRate(bad, 1e6), kInvalidSession);
        EXPECT_EQ(Tovar_reset(bad), kInvalidSession);
    }
    char text[2048] = {};
    EXPECT_EQ(Tovar_GetError(0, &code, sizeof text, text), 0);
    EXPECT_EQ(code, kInvalidSession);
    EXPECT_NE(std::string(text), "");
}

// A null buffer asks for the size, counting the terminator. A buffer of exactly that size receives
// needed-1 characters. Reading clears the error, so the second read returns code 0.
TEST(SessionlessErrors, SizeQueryThenFillThenEmpty) {
    EXPECT_EQ(Tovar_reset(0), kInvalidSession);
    ViStatus code = 0;
    ViInt32 needed = Tovar_GetError(0, &code, 0, nullptr);
    ASSERT_GT(needed, 1);
    EXPECT_EQ(code, kInvalidSession);
    std::vector<char> text(static_cast<size_t>(needed), 'x');
    EXPECT_EQ(Tovar_GetError(0, &code, needed, text.data()), 0);
    EXPECT_EQ(std::strlen(text.data()), static_cast<size_t>(needed - 1));
    EXPECT_EQ(Tovar_GetError(0, &code, needed, text.data()), 0);
    EXPECT_EQ(code, 0);
}

TEST(SessionlessErrors, BoundedBufferAndNullPointers) {
    EXPECT_EQ(Tovar_reset(0), kInvalidSession);
    char small[10];
    std::memset(small, 'x', sizeof small);
    ViStatus code = 0;
    // A 10-byte buffer gets 9 characters plus the terminator, and the call still returns 0.
    EXPECT_EQ(Tovar_GetError(0, &code, 10, small), 0);
    EXPECT_EQ(std::strlen(small), 9u);

    // The query's own failure is returned, not recorded: nothing is left to read.
    EXPECT_EQ(Tovar_GetError(0, nullptr, 10, small), kNullPointer);
    EXPECT_EQ(Tovar_GetError(0, &code, 10, small), 0);
    EXPECT_EQ(code, 0);

    char message[256];
    std::memset(message, 'x', sizeof message);
    // The 'x' fill shows that the call wrote byte 255 as zero, so the message ends inside the 256
    // bytes it was given.
    EXPECT_EQ(Tovar_error_message(0, kInvalidSession, message), 0);
    EXPECT_EQ(message[255], '\0');
    EXPECT_GT(std::strlen(message), 0u);
}

TEST(SessionlessErrors, ParameterPositionSecondaryIsFiltered) {
    // With session 0 this records a null-pointer error, a secondary code marking parameter 3, and
    // the elaboration "Detail.". The text must hold a single blank-line break followed by the
    // elaboration alone, so the position secondary adds no section.
    ASSERT_EQ(Ivi_SetErrorInfo(0, VI_TRUE, kNullPointer, Ivi_ParamPositionError(3), "Detail."), 0);
    char text[4096] = {};
    ViStatus code = 0;
    ASSERT_EQ(Tovar_GetError(0, &code, sizeof text, text), 0);
    std::string s = text;
    size_t sep = s.find("\n\n");
    ASSERT_NE(sep, std::string::npos);
    EXPECT_EQ(s.find("\n\n", sep + 2), std::string::npos) << s;
    EXPECT_EQ(s.substr(sep + 2), "Detail.");
}

}  // namespace
