// The simulated back-end: sessions, attributes in the engine, generation, capture and the
// error paths. Built twice: linked to the back-end's exports directly, and (with
// SIM_THROUGH_DRIVER) linked to the driver, which loads the back-end as its plug-in.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Capture.h"
#include "SignalMath.h"
#include "TovarSim.h"
#include "zuivi.h"

namespace {

// Raw IDs for attributes the tests reach by number instead of by a TOVAR_ATTR_ name; the error
// texts checked later show kFuncAmplitude as TOVAR_ATTR_FUNC_AMPLITUDE, kP2PEnabled as
// TOVAR_ATTR_P2P_ENABLED and kMaxNumWaveforms as TOVAR_ATTR_MAX_NUM_WAVEFORMS.
constexpr ViAttr kFuncAmplitude = 1250102;
constexpr ViAttr kOutputImpedance = 1250004;
constexpr ViAttr kMaxNumWaveforms = 1250205;
constexpr ViAttr kArbSampleRate = 1250204;
constexpr ViAttr kActualArbSampleRate = 1150109;
constexpr ViAttr kClockMode = 1150110;
constexpr ViAttr kP2PEnabled = 1150391;
constexpr ViAttr kOutputMode = 1250001;

// The process ID in each name keeps the direct build and the driver build, or two runs at once,
// from sharing files under /tmp.
std::string tempPath(const std::string& name) {
    return "/tmp/simplugin_" + std::to_string(::getpid()) + "_" + name;
}

#ifdef SIM_THROUGH_DRIVER
// Tests use this flag to accept any negative status where the driver may refuse a request before
// the back-end sees it, and to skip steps that need the back-end's own exports.
constexpr bool kThroughDriver = true;
// The driver does not export the simulator's own functions; take them from the loaded plug-in.
ViStatus captureTo(ViSession vi, const char* path, ViInt64 samples) {
    // RTLD_NOLOAD only returns a handle when the plug-in is already in the process, as it is once
    // the driver has opened a session; it does not load a second copy. The handle adds a
    // reference, which the dlclose below gives back after the call.
    void* lib = dlopen("libTovarPAL.so", RTLD_NOW | RTLD_NOLOAD);
    if (lib == nullptr) return IVI_ERROR_FUNCTION_NOT_SUPPORTED;
    auto fn = reinterpret_cast<TovarSim_CaptureToFn>(dlsym(lib, "TovarSim_CaptureTo"));
    // A plug-in that is not loaded, or that lacks the symbol, is reported with the same status as
    // a missing function.
    ViStatus st = fn != nullptr ? fn(vi, path, samples) : IVI_ERROR_FUNCTION_NOT_SUPPORTED;
    dlclose(lib);
    return st;
}
#else
constexpr bool kThroughDriver = false;
ViStatus captureTo(ViSession vi, const char* path, ViInt64 samples) {
    return TovarSim_CaptureTo(vi, path, samples);
}
#endif

// Returns the pending error description. Session 0 asks for the error recorded without a session,
// as after a failed open. The status code is read but dropped, and the 4096-character buffer is
// returned up to its first NUL. Some tests call it only to discard an earlier error.
std::string errorText(ViSession vi) {
    ViStatus code = 0;
    std::vector<ViChar> buf(4096);
    Tovar_GetError(vi, &code, static_cast<ViInt32>(buf.size()), buf.data());
    return buf.data();
}

// Fixture for tests that use one session: open() stores the handle in vi, file() names temporary
// files, and TearDown closes vi and deletes the named files. Tests that close vi themselves set it
// back to 0, so TearDown does not close that handle a second time.
class Plugin : public ::testing::Test {
protected:
    void open(const std::string& options) {
        // ID query and reset are both on. When the open fails, the session-less error text is
        // printed with the failure.
        ASSERT_EQ(Tovar_InitWithOptions(const_cast<ViRsrc>("SimDev"), VI_TRUE, VI_TRUE,
                                        options.c_str(), &vi),
                  VI_SUCCESS)
            << errorText(0);
    }
    void TearDown() override {
        if (vi != 0) {
            EXPECT_EQ(Tovar_close(vi), VI_SUCCESS);
        }
        // Files are removed whether the test passed or not; std::remove on a file that was never
        // written just fails quietly.
        for (const std::string& f : files) std::remove(f.c_str());
    }
    // Registers the path for removal and returns it. Names must differ within one test, because
    // two calls with the same name give the same file.
    std::string file(const std::string& name) {
        files.push_back(tempPath(name));
        return files.back();
    }
    ViSession vi = 0;
    std::vector<std::string> files;
};

}  // namespace

TEST_F(Plugin, SineGenerationIsCapturedWithFrequencyAmplitudeOffsetAndPhase) {
    std::string wav = file("sine.wav");
    // The DriverSetup entries are separated by ';'. Capture names the file that InitiateGeneration
    // writes, and CaptureLength gives its length in samples, here 2000.
    open("Simulate=1, DriverSetup=Model:7302;Capture:" + wav + ";CaptureLength:2000");
    ASSERT_EQ(Tovar_ConfigureOutputMode(vi, TOVAR_VAL_OUTPUT_FUNC), VI_SUCCESS);
    ASSERT_EQ(Tovar_ConfigureSampleRate(vi, 1e6), VI_SUCCESS);
    // The arguments after the waveform are amplitude, offset, frequency and start phase: 2.0
    // peak-to-peak around 0.25 V at 1 kHz, starting at 30 degrees. The 1.0 amplitude expected
    // below is the peak.
    ASSERT_EQ(Tovar_ConfigureStandardWaveform(vi, "0", TOVAR_VAL_WFM_SINE, 2.0, 0.25, 1000.0, 30.0),
              VI_SUCCESS)
        << errorText(vi);
    ASSERT_EQ(Tovar_ConfigureOutputEnabled(vi, "0", VI_TRUE), VI_SUCCESS);
    ASSERT_EQ(Tovar_InitiateGeneration(vi), VI_SUCCESS) << errorText(vi);

    simbackend::WavData data = simbackend::readWav(wav);
    // The WAV file holds two interleaved channels, so 2000 frames give 4000 values and channel 0
    // is at every even index.
    ASSERT_EQ(data.channels, 2);
    EXPECT_EQ(data.sampleRate, 1000000u);
    ASSERT_EQ(data.samples.size(), 4000u);
    std::vector<double> x;
    // At 1 MS/s, 2000 samples span 2 ms, exactly 2 cycles of 1 kHz, which is the cycle count
    // passed to measureTone.
    for (std::size_t i = 0; i < 2000; ++i) x.push_back(data.samples[2 * i]);
    simtest::Tone tone = simtest::measureTone(x, 2.0);
    EXPECT_NEAR(tone.offset, 0.25, 1e-6);
    EXPECT_NEAR(tone.amplitude, 1.0, 1e-6);
    EXPECT_NEAR(tone.phaseDeg, 30.0, 1e-4);
    // The phase runs from 30 to 750 degrees across the capture, so the sine rises through its 0.25
    // V offset twice, at 360 and at 720 degrees.
    EXPECT_EQ(simtest::risingCrossings(x, 0, x.size(), 0.25), 2);

    ViInt32 state = -1;
    EXPECT_EQ(Tovar_GetHardwareState(vi, &state), VI_SUCCESS);
    EXPECT_EQ(state, TOVAR_VAL_RUNNING);
    // Continuous generation does not end by itself, so a 20 ms wait returns the max-time-exceeded
    // status (kMaxTimeExceeded further down).
    EXPECT_EQ(Tovar_WaitUntilDone(vi, 20), static_cast<ViStatus>(0xBFFA1003));  // continuous
    EXPECT_EQ(Tovar_AbortGeneration(vi), VI_SUCCESS);
}

// Limits per waveform come from the model (7302: sine to 43 MHz, the others a quarter of it),
// whether the combination is set at once or attribute by attribute; a capture that holds
// silence or aliases returns a warning with its reason.
TEST_F(Plugin, FunctionFrequencyLimitsAndCaptureWarnings) {
    std::string wav = file("limits.wav");
    // The capture runs at the arbitrary sample rate here, so changing that rate below moves the
    // alias limit.
    open("Simulate=1, DriverSetup=Model:7302;Capture:" + wav + ";CaptureLength:64");
    ASSERT_EQ(Tovar_ConfigureOutputMode(vi, TOVAR_VAL_OUTPUT_FUNC), VI_SUCCESS);

    // Nothing enabled: the capture holds 0 V.
    EXPECT_EQ(Tovar_InitiateGeneration(vi), static_cast<ViStatus>(0x3FFA6001));
    EXPECT_NE(errorText(vi).find("Tovar_ConfigureOutputEnabled"), std::string::npos);
    // Generation is running after the warning, so it is stopped before the channel is enabled and
    // the limits are tried.
    ASSERT_EQ(Tovar_AbortGeneration(vi), VI_SUCCESS);
    ASSERT_EQ(Tovar_ConfigureOutputEnabled(vi, "0", VI_TRUE), VI_SUCCESS);

    struct Case {
        ViInt32 waveform;
        double frequency;
        ViStatus expected;
    };
    // 10.75e6 is 43e6 / 4, the highest square frequency, and is accepted; 11e6 is just above it
    // for triangle and ramp. Each refusal quotes that same limit as 10750000 Hz, so one limit
    // serves all the shapes other than sine.
    const Case cases[] = {
        {TOVAR_VAL_WFM_SINE, 43e6, VI_SUCCESS},
        {TOVAR_VAL_WFM_SQUARE, 10.75e6, VI_SUCCESS},
        {TOVAR_VAL_WFM_SQUARE, 20e6, IVI_ERROR_INVALID_VALUE},
        {TOVAR_VAL_WFM_TRIANGLE, 11e6, IVI_ERROR_INVALID_VALUE},
        {TOVAR_VAL_WFM_RAMP_UP, 11e6, IVI_ERROR_INVALID_VALUE},
        {TOVAR_VAL_WFM_DC, 1e9, VI_SUCCESS},  // frequency unused
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.waveform) + " at " + std::to_string(c.frequency));
        ViStatus st =
            Tovar_ConfigureStandardWaveform(vi, "0", c.waveform, 1.0, 0.0, c.frequency, 0.0);
        EXPECT_EQ(st, c.expected);
        // Only the refused cases return a negative status, and their messages must carry the
        // limit.
        if (st < 0) {
            EXPECT_NE(errorText(vi).find("10750000 Hz"), std::string::npos);
        }
    }

    // A sine at 20 MHz, then the waveform alone switched to square: refused when generating.
    ASSERT_EQ(Tovar_ConfigureStandardWaveform(vi, "0", TOVAR_VAL_WFM_SINE, 1.0, 0.0, 20e6, 0.0),
              VI_SUCCESS);
    // Setting the waveform attribute alone is accepted even though square at 20 MHz is over the
    // limit. The combination is checked again when generation starts, and that refusal names the
    // waveform.
    ASSERT_EQ(Tovar_SetAttributeViInt32(vi, "0", TOVAR_ATTR_FUNC_WAVEFORM, TOVAR_VAL_WFM_SQUARE),
              VI_SUCCESS);
    EXPECT_EQ(Tovar_InitiateGeneration(vi), IVI_ERROR_INVALID_VALUE);
    EXPECT_NE(errorText(vi).find("TOVAR_VAL_WFM_SQUARE"), std::string::npos);

    // A sine above half the capture rate aliases.
    ASSERT_EQ(Tovar_SetAttributeViInt32(vi, "0", TOVAR_ATTR_FUNC_WAVEFORM, TOVAR_VAL_WFM_SINE),
              VI_SUCCESS);
    // At 10 MS/s the limit is half the rate, 5 MHz, below the 20 MHz sine, so starting warns of
    // aliasing and names that limit. At 100 MS/s the limit is 50 MHz and the start succeeds.
    ASSERT_EQ(Tovar_ConfigureSampleRate(vi, 10e6), VI_SUCCESS);
    EXPECT_EQ(Tovar_InitiateGeneration(vi), static_cast<ViStatus>(0x3FFA6002));
    EXPECT_NE(errorText(vi).find("5000000 Hz"), std::string::npos);
    ASSERT_EQ(Tovar_AbortGeneration(vi), VI_SUCCESS);
    ASSERT_EQ(Tovar_ConfigureSampleRate(vi, 100e6), VI_SUCCESS);
    EXPECT_EQ(Tovar_InitiateGeneration(vi), VI_SUCCESS) << errorText(vi);
    EXPECT_EQ(Tovar_AbortGeneration(vi), VI_SUCCESS);
}

TEST_F(Plugin, ArbWaveformComesBackExactlyScaledByGainAndOffset) {
    open("Simulate=1, DriverSetup=Model:7302");
    std::vector<ViReal64> data(16);
    // Sixteen distinct values, from -0.999 at i = 0 to 0.875625 at i = 15, all within ±1.
    for (int i = 0; i < 16; ++i) data[std::size_t(i)] = (i - 8) / 8.0 * 0.999 + 0.0001 * i;
    ViInt32 h = 0;
    ASSERT_EQ(Tovar_CreateWaveformF64(vi, "0", 16, data.data(), &h), VI_SUCCESS) << errorText(vi);
    // In a fresh session the first waveform created gets the first waveform handle.
    EXPECT_EQ(h, TOVAR_VAL_FIRST_WAVEFORM_HANDLE);
    ASSERT_EQ(Tovar_ConfigureOutputMode(vi, TOVAR_VAL_OUTPUT_ARB), VI_SUCCESS);
    ASSERT_EQ(Tovar_ConfigureArbWaveform(vi, "0", h, 0.5, 0.1), VI_SUCCESS) << errorText(vi);
    ASSERT_EQ(Tovar_ConfigureOutputEnabled(vi, "0", VI_TRUE), VI_SUCCESS);
    std::string csv = file("arb.csv");
    // 48 samples are three passes over the 16-sample waveform.
    ASSERT_EQ(captureTo(vi, csv.c_str(), 48), VI_SUCCESS) << errorText(vi);
    std::vector<double> x = simtest::readCsvColumn(csv, 1);
    ASSERT_EQ(x.size(), 48u);
    for (std::size_t i = 0; i < x.size(); ++i) {
        // Exact equality: each captured value must equal gain × sample + offset as written here,
        // with no rounding in between. For example, sample 17 is 0.5 × data[1] + 0.1.
        ASSERT_EQ(x[i], 0.5 * data[i % 16] + 0.1) << "sample " << i;
    }
}

TEST_F(Plugin, SequenceWithLoopCountsPlaysInOrderOnceInSingleMode) {
    open("Simulate=1, DriverSetup=Model:7302");
    std::vector<ViReal64> a(16, 0.25), b(32, -0.5), c(16, 0.75);
    ViInt32 h[3] = {};
    ASSERT_EQ(Tovar_CreateWaveformF64(vi, "0", 16, a.data(), &h[0]), VI_SUCCESS);
    ASSERT_EQ(Tovar_CreateWaveformF64(vi, "0", 32, b.data(), &h[1]), VI_SUCCESS);
    ASSERT_EQ(Tovar_CreateWaveformF64(vi, "0", 16, c.data(), &h[2]), VI_SUCCESS);
    // Loop counts per handle: waveform a plays 3 times, b once and c twice.
    ViInt32 loops[3] = {3, 1, 2}, seq = 0;
    ASSERT_EQ(Tovar_CreateArbSequence(vi, 3, h, loops, &seq), VI_SUCCESS) << errorText(vi);
    EXPECT_EQ(seq, TOVAR_VAL_FIRST_SEQUENCE_HANDLE);
    ASSERT_EQ(Tovar_ConfigureOutputMode(vi, TOVAR_VAL_OUTPUT_SEQ), VI_SUCCESS);
    ASSERT_EQ(Tovar_ConfigureArbSequence(vi, "0", seq, 1.0, 0.0), VI_SUCCESS) << errorText(vi);
    // In single trigger mode the sequence plays once and then holds its last value, which the tail
    // of the capture checks.
    ASSERT_EQ(Tovar_ConfigureTriggerMode(vi, "0", TOVAR_VAL_SINGLE), VI_SUCCESS);
    ASSERT_EQ(Tovar_ConfigureOutputEnabled(vi, "0", VI_TRUE), VI_SUCCESS);
    std::string csv = file("seq.csv");
    // 160 samples cover the 112 of one pass plus 48 of the held level.
    ASSERT_EQ(captureTo(vi, csv.c_str(), 160), VI_SUCCESS) << errorText(vi);
    std::vector<double> x = simtest::readCsvColumn(csv, 1);
    ASSERT_EQ(x.size(), 160u);
    for (std::size_t i = 0; i < x.size(); ++i) {
        // Boundaries: 3 × 16 = 48 samples of a, then 32 of b up to sample 80, then 2 × 16 of c up
        // to 112, then c's last value to the end.
        double expected = i < 48 ? 0.25 : i < 80 ? -0.5 : 0.75;  // 3x16, 1x32, 2x16, then hold
        ASSERT_EQ(x[i], expected) << "sample " << i;
    }
    // The pass lasts 112 samples at the default 100 MS/s, so it completes at once.
    ASSERT_EQ(Tovar_InitiateGeneration(vi), VI_SUCCESS);
    // WaitUntilDone and IsDone must both report that the single pass has ended.
    EXPECT_EQ(Tovar_WaitUntilDone(vi, 1000), VI_SUCCESS);
    ViBoolean done = VI_FALSE;
    EXPECT_EQ(Tovar_IsDone(vi, &done), VI_SUCCESS);
    EXPECT_EQ(done, VI_TRUE);
}

TEST_F(Plugin, FrequencyListStepsThroughFrequenciesWithTheirDurations) {
    open("Simulate=1, DriverSetup=Model:7301");
    // Durations are in seconds. At 1 MS/s the three steps last 2000, 1000 and 1500 samples and
    // hold 2, 4 and 3 whole cycles, 4500 samples in all.
    ViReal64 freqs[] = {1000.0, 4000.0, 2000.0}, durations[] = {2e-3, 1e-3, 1.5e-3};
    ViInt32 fl = 0;
    ASSERT_EQ(Tovar_CreateFreqList(vi, TOVAR_VAL_WFM_SINE, 3, freqs, durations, &fl), VI_SUCCESS)
        << errorText(vi);
    EXPECT_EQ(fl, TOVAR_VAL_FIRST_FREQ_LIST_HANDLE);
    ASSERT_EQ(Tovar_ConfigureSampleRate(vi, 1e6), VI_SUCCESS);
    ASSERT_EQ(Tovar_ConfigureOutputMode(vi, TOVAR_VAL_OUTPUT_FREQ_LIST), VI_SUCCESS);
    // Amplitude 2.0 applies to every step of the list, and the last two arguments are 0.
    ASSERT_EQ(Tovar_ConfigureFreqList(vi, "0", fl, 2.0, 0.0, 0.0), VI_SUCCESS) << errorText(vi);
    ASSERT_EQ(Tovar_ConfigureOutputEnabled(vi, "0", VI_TRUE), VI_SUCCESS);
    std::string csv = file("fl.csv");
    ASSERT_EQ(captureTo(vi, csv.c_str(), 4500), VI_SUCCESS) << errorText(vi);
    std::vector<double> x = simtest::readCsvColumn(csv, 1);
    ASSERT_EQ(x.size(), 4500u);
    EXPECT_EQ(simtest::risingCrossings(x, 0, 2000), 1);     // 2 cycles of 1 kHz
    // The windows after the first reach back one sample, to 1999 and 2999, so an upward crossing
    // where a step begins is counted in that step.
    EXPECT_EQ(simtest::risingCrossings(x, 1999, 3000), 4);  // 4 cycles of 4 kHz
    EXPECT_EQ(simtest::risingCrossings(x, 2999, 4500), 3);  // 3 cycles of 2 kHz
    std::vector<double> last(x.begin() + 3000, x.end());
    // The last 1500 samples hold exactly 3 cycles of 2 kHz. The 2.0 amplitude shows up as 1.0 peak
    // there, so the level is kept across steps.
    EXPECT_NEAR(simtest::measureTone(last, 3.0).amplitude, 1.0, 1e-9);
}

TEST_F(Plugin, AttributeErrorsNameAttributeChannelAndValue) {
    open("Simulate=1, DriverSetup=Model:7302");
    struct Case {
        const char* what;
        std::function<ViStatus()> call;
        ViStatus expected;
        std::vector<std::string> mentions;
    };
    ViInt32 i32 = 0;
    // Each case runs one call, expects its status, then checks that the error text holds every
    // listed fragment. Channel "" addresses session-wide attributes. The unknown ID appears in
    // hex: 1234567 is 0x0012D687. The 7302 allows 12 Vpp of amplitude and has channels 0 and 1,
    // and the P2P attribute is refused with the model named.
    const Case cases[] = {
        {"out of range",
         [&] { return Tovar_SetAttributeViReal64(vi, "0", kFuncAmplitude, 50.0); },
         IVI_ERROR_INVALID_VALUE,
         {"TOVAR_ATTR_FUNC_AMPLITUDE", "Channel Name: 0", "Value: 50", "Maximum Value: 12 Vpp"}},
        {"unknown id",
         [&] { return Tovar_SetAttributeViInt32(vi, "", 1234567, 3); },
         IVI_ERROR_INVALID_ATTRIBUTE,
         {"Attribute ID: 0x0012D687", "Value: 3"}},
        {"not on this model",
         [&] { return Tovar_SetAttributeViBoolean(vi, "", kP2PEnabled, VI_TRUE); },
         IVI_ERROR_ATTRIBUTE_NOT_SUPPORTED,
         {"TOVAR_ATTR_P2P_ENABLED", "7302", "VI_TRUE"}},
        {"wrong type",
         [&] { return Tovar_GetAttributeViInt32(vi, "0", kFuncAmplitude, &i32); },
         IVI_ERROR_TYPES_DO_NOT_MATCH,
         {"TOVAR_ATTR_FUNC_AMPLITUDE", "ViReal64"}},
        {"bad channel",
         [&] { return Tovar_SetAttributeViReal64(vi, "7", kFuncAmplitude, 1.0); },
         IVI_ERROR_UNKNOWN_CHANNEL_NAME,
         {"Channel Name: 7", "TOVAR_ATTR_FUNC_AMPLITUDE", "Value: 1", "Valid Channel Names: 0, 1"}},
        {"read-only",
         [&] { return Tovar_SetAttributeViInt32(vi, "", kMaxNumWaveforms, 5); },
         IVI_ERROR_ATTR_NOT_WRITABLE,
         {"TOVAR_ATTR_MAX_NUM_WAVEFORMS", "5"}},
        {"invalid handle",
         [&] { return Tovar_ConfigureArbWaveform(vi, "0", 12345, 1.0, 0.0); },
         TOVAR_ERROR_INVALID_WAVEFORM,
         {"Waveform Handle: 12345", "TOVAR_ATTR_ARB_WAVEFORM_HANDLE", "Channel Name: 0"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), c.expected) << c.what;
        // The message is read right after its call, so it belongs to that case.
        std::string text = errorText(vi);
        for (const std::string& m : c.mentions) {
            EXPECT_NE(text.find(m), std::string::npos)
                << c.what << ": \"" << m << "\" not in: " << text;
        }
    }
}

TEST_F(Plugin, HiddenAttributesAreRefusedToUserCalls) {
    open("Simulate=1, DriverSetup=Model:7302");
    constexpr ViAttr kHidden = 1104130;  // the driver's session pointer
    // Without the driver nothing creates this attribute, so the test adds it as hidden through the
    // engine itself. Through the driver, the driver's own attribute is used.
    if (!kThroughDriver) {
        ASSERT_EQ(Ivi_AddAttributeViAddr(vi, kHidden, "TOVAR_ATTR_DVL_SESSION_PTR", nullptr,
                                         IVI_VAL_HIDDEN, nullptr, nullptr),
                  VI_SUCCESS);
    }
    ViSession out = 0;
    // The set, get and reset calls each refuse the hidden attribute with the same status an
    // unknown ID gets.
    EXPECT_EQ(Tovar_SetAttributeViInt32(vi, "", kHidden, 1), IVI_ERROR_INVALID_ATTRIBUTE);
    EXPECT_EQ(Tovar_GetAttributeViSession(vi, "", kHidden, &out), IVI_ERROR_INVALID_ATTRIBUTE);
    EXPECT_EQ(Tovar_ResetAttribute(vi, "", kHidden), IVI_ERROR_INVALID_ATTRIBUTE);
}

TEST_F(Plugin, MemoryErrorsThroughTheExports) {
    open("Simulate=1, DriverSetup=Model:7309");  // 256 Ki samples, no sequencer
    std::vector<ViReal64> d(32, 0.0);
    ViInt32 h = 0, big = 0;
    ASSERT_EQ(Tovar_CreateWaveformF64(vi, "0", 32, d.data(), &h), VI_SUCCESS);
    // The 32-sample waveform already holds part of the 262144 samples, so a waveform the size of
    // the whole memory cannot fit.
    EXPECT_EQ(Tovar_AllocateWaveform(vi, "0", 262144, &big), TOVAR_ERROR_NO_WFMS_AVAILABLE);
    EXPECT_NE(errorText(vi).find("exhausted"), std::string::npos);
    // 10999 names no waveform of this session.
    EXPECT_EQ(Tovar_ClearArbWaveform(vi, 10999), TOVAR_ERROR_INVALID_WAVEFORM);
    ViInt32 loops[] = {1}, seq = 0;
    // Without a sequencer, creating a sequence is refused as an unsupported function, not as a bad
    // argument.
    EXPECT_EQ(Tovar_CreateArbSequence(vi, 1, &h, loops, &seq), IVI_ERROR_FUNCTION_NOT_SUPPORTED);
    ViInt32 code = 0;
    ViChar msg[256];
    // error_query reads the instrument's queue, which is separate from the session error. The
    // memory error raised above was queued there too and is read back here.
    EXPECT_EQ(Tovar_error_query(vi, &code, msg), VI_SUCCESS);  // the instrument queue
    EXPECT_EQ(code, TOVAR_ERROR_NO_WFMS_AVAILABLE);
}

TEST_F(Plugin, WaveformUsedBySequenceOrGenerationIsInUse) {
    open("Simulate=1, DriverSetup=Model:7302");
    std::vector<ViReal64> d(16, 0.5);
    // h is held by a sequence and other by generation, so each refusal names a different user.
    ViInt32 h = 0, other = 0, seq = 0, loops[] = {2};
    ASSERT_EQ(Tovar_CreateWaveformF64(vi, "0", 16, d.data(), &h), VI_SUCCESS);
    ASSERT_EQ(Tovar_CreateWaveformF64(vi, "0", 16, d.data(), &other), VI_SUCCESS);
    ASSERT_EQ(Tovar_CreateArbSequence(vi, 1, &h, loops, &seq), VI_SUCCESS);
    EXPECT_EQ(Tovar_ClearArbWaveform(vi, h), TOVAR_ERROR_WFM_IN_USE);
    EXPECT_NE(errorText(vi).find("sequence"), std::string::npos);
    ASSERT_EQ(Tovar_ConfigureOutputMode(vi, TOVAR_VAL_OUTPUT_ARB), VI_SUCCESS);
    ASSERT_EQ(Tovar_ConfigureArbWaveform(vi, "0", other, 1.0, 0.0), VI_SUCCESS);
    ASSERT_EQ(Tovar_ConfigureOutputEnabled(vi, "0", VI_TRUE), VI_SUCCESS);
    ASSERT_EQ(Tovar_InitiateGeneration(vi), VI_SUCCESS) << errorText(vi);
    EXPECT_EQ(Tovar_ClearArbWaveform(vi, other), TOVAR_ERROR_WFM_IN_USE);
    EXPECT_NE(errorText(vi).find("generated"), std::string::npos);
    // Settings that need an idle generator are refused; gain may change on the fly.
    EXPECT_EQ(Tovar_ConfigureSampleRate(vi, 1e6), TOVAR_ERROR_NOT_CONFIGURABLE);
    EXPECT_NE(errorText(vi).find("TOVAR_ATTR_ARB_SAMPLE_RATE"), std::string::npos);
    EXPECT_EQ(Tovar_ConfigureGain(vi, "0", 0.5), VI_SUCCESS);
    ASSERT_EQ(Tovar_AbortGeneration(vi), VI_SUCCESS);
    // The sequence is cleared before h, because h stays in use while the sequence holds it.
    EXPECT_EQ(Tovar_ClearArbSequence(vi, seq), VI_SUCCESS);
    EXPECT_EQ(Tovar_ClearArbWaveform(vi, h), VI_SUCCESS);
}

TEST_F(Plugin, CoercionIsRecordedAndDerivedRateFollowsTheClock) {
    // RecordCoercions=1 makes the session keep a record each time a value is coerced.
    open("Simulate=1, RecordCoercions=1, DriverSetup=Model:7302");
    ASSERT_EQ(Tovar_ConfigureOutputImpedance(vi, "0", 60.0), VI_SUCCESS);
    ViReal64 z = 0;
    ASSERT_EQ(Tovar_GetAttributeViReal64(vi, "0", kOutputImpedance, &z), VI_SUCCESS);
    // The 60 Ω request is stored as 50 Ω, and the coercion record quotes the requested 60.
    EXPECT_EQ(z, 50.0);
    ViChar record[512] = {};
    ASSERT_EQ(Tovar_GetNextCoercionRecord(vi, sizeof record, record), VI_SUCCESS);
    EXPECT_NE(std::string(record).find("60"), std::string::npos) << record;

    // In divide-down mode the actual rate is the 100 MHz clock divided by a whole number. A
    // request of 30 MHz gives 100 MHz / 3 ≈ 33.33 MHz, while 25 MHz is 100 MHz / 4 and comes back
    // exactly.
    ASSERT_EQ(Tovar_SetAttributeViInt32(vi, "", kClockMode, TOVAR_VAL_DIVIDE_DOWN), VI_SUCCESS);
    ASSERT_EQ(Tovar_SetAttributeViReal64(vi, "", kArbSampleRate, 30e6), VI_SUCCESS);
    ViReal64 actual = 0;
    ASSERT_EQ(Tovar_GetAttributeViReal64(vi, "", kActualArbSampleRate, &actual), VI_SUCCESS);
    EXPECT_DOUBLE_EQ(actual, 100e6 / 3);
    ASSERT_EQ(Tovar_SetAttributeViReal64(vi, "", kArbSampleRate, 25e6), VI_SUCCESS);
    ASSERT_EQ(Tovar_GetAttributeViReal64(vi, "", kActualArbSampleRate, &actual), VI_SUCCESS);
    EXPECT_DOUBLE_EQ(actual, 25e6);
    // Reset restores the defaults, so output mode is back at the standard function.
    ASSERT_EQ(Tovar_reset(vi), VI_SUCCESS);
    ViInt32 mode = -1;
    ASSERT_EQ(Tovar_GetAttributeViInt32(vi, "", kOutputMode, &mode), VI_SUCCESS);
    EXPECT_EQ(mode, TOVAR_VAL_OUTPUT_FUNC);
}

TEST(PluginOpen, ModelChannelsAndDeviceRules) {
    struct Case {
        const char* resource;
        const char* options;
        ViStatus expected;
        int channels;  // when the open succeeds
    };
    // An empty resource with Simulate=1 falls back to model 7302 with two channels. Dev1 with no
    // options opens the 7302 that the device store simulates. 7399 is not a model, and PXI1Slot4
    // has no hardware behind it.
    const Case cases[] = {
        {"", "Simulate=1", VI_SUCCESS, 2},  // default 7302
        {"SimDev", "Simulate=1, DriverSetup=Model:7311", VI_SUCCESS, 4},
        {"Dev1", "", VI_SUCCESS, 2},  // store: simulated 7302
        {"SimDev", "Simulate=1, DriverSetup=Model:7399", IVI_ERROR_BAD_OPTION_VALUE, 0},
        {"PXI1Slot4", "", static_cast<ViStatus>(0xBFFF0011), 0},  // no hardware
    };
    for (const Case& c : cases) {
        ViSession vi = 0;
        ViStatus st = Tovar_InitWithOptions(const_cast<ViRsrc>(c.resource), VI_TRUE, VI_FALSE,
                                            c.options, &vi);
        // Through the driver, a refused open may fail in the driver with another negative code, so
        // only the sign is checked.
        if (kThroughDriver && c.expected < 0) {
            EXPECT_LT(st, 0) << c.resource << " " << c.options;  // the driver may refuse first
        } else {
            EXPECT_EQ(st, c.expected) << c.resource << " " << c.options << ": " << errorText(0);
        }
        // A failed open leaves vi at 0 and records a session-less error, which errorText(0) reads.
        if (st < 0) {
            EXPECT_EQ(vi, 0u);
            EXPECT_FALSE(errorText(0).empty());
            continue;
        }
        ViInt32 count = 0;
        // Attribute 1050203 is read as the channel count and compared with each model's count.
        EXPECT_EQ(Tovar_GetAttributeViInt32(vi, "", 1050203, &count), VI_SUCCESS);
        EXPECT_EQ(count, c.channels) << c.options;
        ViChar name[16] = {};
        // Channel indexes start at 1 and names at "0", so index 4 on a four-channel model is named
        // "3".
        EXPECT_EQ(Tovar_GetChannelName(vi, c.channels, sizeof name, name), VI_SUCCESS);
        EXPECT_EQ(std::string(name), std::to_string(c.channels - 1));
        ViBoolean simulate = VI_FALSE;
        // 1050005 is read as the simulation flag, which is true for every opened case, including
        // Dev1 from the store.
        EXPECT_EQ(Tovar_GetAttributeViBoolean(vi, "", 1050005, &simulate), VI_SUCCESS);
        EXPECT_EQ(simulate, VI_TRUE);
        EXPECT_EQ(Tovar_close(vi), VI_SUCCESS);
    }
    // A handle that was never opened is refused, not ignored.
    EXPECT_EQ(Tovar_close(12345), IVI_ERROR_INVALID_SESSION_HANDLE);
}

// A store that cannot be read is named with its problem, by the simulator's own
// open and by the driver's, never reported as a device the store does not list.
TEST(PluginOpen, UnreadableStoreIsNamed) {
    // The previous TOVAR_SYSCONFIG is saved and set back at the end, so later tests read their
    // usual store.
    const char* const previous = std::getenv("TOVAR_SYSCONFIG");
    const std::string saved = previous != nullptr ? previous : "";
    const std::string path =
        ::testing::TempDir() + "sim_broken_store_" + std::to_string(getpid()) + ".ini";
    // The product_id 12ab sits on the file's third line, so the expected message names the path
    // with ":3:" and the bad value.
    std::ofstream(path) << "[device Dev1]\ncomponent = taskio\nproduct_id = 12ab\n";
    setenv("TOVAR_SYSCONFIG", path.c_str(), 1);
    errorText(0);  // drop earlier errors
    ViSession vi = 0;
    EXPECT_LT(Tovar_InitWithOptions(const_cast<ViRsrc>("Dev1"), VI_TRUE, VI_FALSE, "", &vi), 0);
    const std::string text = errorText(0);
    EXPECT_NE(text.find(path + ":3: product_id '12ab' is not an unsigned 32-bit number"),
              std::string::npos)
        << text;
    // The open must fail because the store is broken, not because Dev1 is missing from it.
    EXPECT_EQ(text.find("does not list it"), std::string::npos) << text;
    setenv("TOVAR_SYSCONFIG", saved.c_str(), 1);
    std::remove(path.c_str());
}

// Logical names of the engine configuration open their resource with their options
// merged with the caller's, also when the driver passes the name on unchanged.
class LogicalNames : public ::testing::Test {
protected:
    // Each test gets its own configuration file through TOVAR_IVI_CONFIG. TearDown restores the
    // previous value, or removes the variable when there was none.
    void SetUp() override {
        const char* previous = std::getenv("TOVAR_IVI_CONFIG");
        saved = previous != nullptr ? previous : "";
        path = tempPath("ivi.conf");
        // Each section is a logical name. SimFgen simulates a 7311 on LNDev9, FrenchFgen sets
        // French for the store's Dev1, and Ghost points at a resource with no device. OddModel,
        // NoModel and EqualSign hold an unknown model, an empty model and '=' in place of ':'.
        std::ofstream(path) << "[SimFgen]\nResource = LNDev9\n"
                               "Options = Simulate=1, DriverSetup=Model:7311\n"
                               "[FrenchFgen]\nResource = Dev1\nOptions = DriverSetup=Language:fr\n"
                               "[Ghost]\nResource = PXI9Slot9\nOptions = DriverSetup=Language:de\n"
                               "[OddModel]\nResource = LNDev8\n"
                               "Options = Simulate=1, DriverSetup=Model:9999;Language:xx\n"
                               "[NoModel]\nResource = LNDev8\n"
                               "Options = Simulate=1, DriverSetup=Model:;Language:fr\n"
                               "[EqualSign]\nResource = LNDev8\n"
                               "Options = Simulate=1, DriverSetup=Model=7302\n";
        setenv("TOVAR_IVI_CONFIG", path.c_str(), 1);
        errorText(0);  // drop earlier errors
    }
    void TearDown() override {
        if (saved.empty())
            unsetenv("TOVAR_IVI_CONFIG");
        else
            setenv("TOVAR_IVI_CONFIG", saved.c_str(), 1);
        std::remove(path.c_str());
    }
    // Reads a session-wide string attribute into a 256-character buffer; a failed read is reported
    // with the attribute ID.
    static std::string text(ViSession vi, ViAttr id) {
        ViChar buf[256] = {};
        EXPECT_EQ(Tovar_GetAttributeViString(vi, "", id, sizeof buf, buf), VI_SUCCESS) << id;
        return buf;
    }
    std::string path, saved;
};

TEST_F(LogicalNames, OpenWithTheNamesModelLanguageAndTheCallersOptions) {
    constexpr ViAttr kModel = 1050512, kLogicalName = 1050305, kResource = 1050304;
    constexpr ViAttr kRangeCheck = 1050002;
    // This status is not raised in this test. Its message is only fetched to see which language
    // the session uses, since French messages begin with "Le nom de ressource".
    const ViStatus multipleDevices = static_cast<ViStatus>(0xBFFA9175u);
    struct Case {
        bool init;  // Tovar_init, else Tovar_InitWithOptions with options
        const char* name;
        const char* options;
        const char* model;
        const char* resource;
        bool french;
        ViBoolean rangeCheck;
    } cases[] = {
        {true, "SimFgen", "", "7311", "LNDev9", false, VI_TRUE},
        {false, "simfgen", "", "7311", "LNDev9", false, VI_TRUE},
        {false, "SimFgen", "RangeCheck=0", "7311", "LNDev9", false, VI_FALSE},
        {false, "SimFgen", "DriverSetup=Language:fr", "7311", "LNDev9", true, VI_TRUE},
        {false, "SimFgen", "Simulate=1, DriverSetup=Model:7302", "7302", "LNDev9", false, VI_TRUE},
        {true, "FrenchFgen", "", "7302", "Dev1", true, VI_TRUE},  // the store's model
        {false, "FrenchFgen", "DriverSetup=Language:en", "7302", "Dev1", false, VI_TRUE},
    };
    // Names match in any case (simfgen) and are reported as given. The caller's RangeCheck,
    // Language and even Model override the name's options, and FrenchFgen takes its model from the
    // store's Dev1.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.options);
        ViSession vi = 0;
        // Tovar_init passes no options, so only the name's own options apply.
        ViStatus st = c.init ? Tovar_init(const_cast<ViRsrc>(c.name), VI_TRUE, VI_FALSE, &vi)
                             : Tovar_InitWithOptions(const_cast<ViRsrc>(c.name), VI_TRUE, VI_FALSE,
                                                     c.options, &vi);
        ASSERT_EQ(st, VI_SUCCESS) << errorText(0);
        EXPECT_EQ(text(vi, kModel), c.model);
        EXPECT_EQ(text(vi, kLogicalName), c.name);
        EXPECT_EQ(text(vi, kResource), c.resource);
        ViBoolean rangeCheck = VI_FALSE;
        EXPECT_EQ(Tovar_GetAttributeViBoolean(vi, "", kRangeCheck, &rangeCheck), VI_SUCCESS);
        EXPECT_EQ(rangeCheck, c.rangeCheck);
        ViChar message[256] = {};
        EXPECT_EQ(Tovar_error_message(vi, multipleDevices, message), VI_SUCCESS);
        // rfind(prefix, 0) == 0 tests whether the message starts with the French text.
        EXPECT_EQ(std::string(message).rfind("Le nom de ressource", 0) == 0, c.french) << message;
        EXPECT_EQ(Tovar_close(vi), VI_SUCCESS);
    }
}

// Failures name the logical name and what it stands for, in words: a device or model
// that does not exist, malformed DriverSetup entries, a malformed file.
TEST_F(LogicalNames, UnknownDeviceModelOrBrokenFileIsNamed) {
    // driverStart is checked only through the driver, as the start of the error text. In both
    // builds the text must not show the token kUsage or the words "not found".
    struct Case {
        const char* name;
        const char* content;  // replaces the file when not null
        std::vector<std::string> parts;
        const char* driverStart;  // the driver's description, in the name's language
    } cases[] = {
        {"Ghost", nullptr, {"PXI9Slot9", "Ghost"}, "Der Ressourcenname"},
        // The driver refuses the model first; the back-end, which reads the entries in
        // order, refuses the language code "xx" (and names the options with the model).
        {"OddModel", nullptr, {"9999", "OddModel"}, "The resource name"},
        {"NoModel", nullptr, {"NoModel"}, "La cha"},
        {"EqualSign", nullptr, {"EqualSign", "="}, "The option string"},
        {"SimFgen",
         "[SimFgen]\nResource = LNDev9\nOptions = Simulate=maybe\n",
         {":3: Option 'Simulate' has the invalid value 'maybe'."},
         "The IVI engine"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the last case replaces the file, so the cases before it still read the file written
        // in SetUp.
        if (c.content != nullptr) std::ofstream(path) << c.content;
        ViSession vi = 0;
        // Every case must fail, leave vi at 0 and name the logical name or what it stands for.
        EXPECT_LT(Tovar_init(const_cast<ViRsrc>(c.name), VI_TRUE, VI_FALSE, &vi), 0);
        EXPECT_EQ(vi, 0u);
        const std::string error = errorText(0);
        for (const std::string& part : c.parts)
            EXPECT_NE(error.find(part), std::string::npos) << part << " in: " << error;
        if (kThroughDriver) {
            EXPECT_EQ(error.rfind(c.driverStart, 0), 0u) << error;
        }
        EXPECT_EQ(error.find("kUsage"), std::string::npos) << error;
        EXPECT_EQ(error.find("not found"), std::string::npos) << error;
    }
}

TEST_F(Plugin, InterchangeCheckWarnsAboutSettingsLeftAtDefault) {
    // InterchangeCheck=1 makes the session collect warnings about settings a program relies on
    // without setting them.
    open("Simulate=1, InterchangeCheck=1, DriverSetup=Model:7302");
    ASSERT_EQ(Tovar_ConfigureOutputEnabled(vi, "0", VI_TRUE), VI_SUCCESS);
    ASSERT_EQ(Tovar_ConfigureStandardWaveform(vi, "0", TOVAR_VAL_WFM_SINE, 1.0, 0.0, 1e3, 0.0),
              VI_SUCCESS);
    ASSERT_EQ(Tovar_InitiateGeneration(vi), VI_SUCCESS) << errorText(vi);
    ViChar warning[512] = {};
    ASSERT_EQ(Tovar_GetNextInterchangeWarning(vi, sizeof warning, warning), VI_SUCCESS);
    // The first warning names the output impedance, which was left at its default.
    EXPECT_NE(std::string(warning).find("TOVAR_ATTR_OUTPUT_IMPEDANCE"), std::string::npos)
        << warning;
    ASSERT_EQ(Tovar_GetNextInterchangeWarning(vi, sizeof warning, warning), VI_SUCCESS);
    EXPECT_STREQ(warning, "");  // the configured function settings raise none
}

TEST(PluginOpen, OpenSessionsOfAResourceAreReported) {
    ViSession a = 0, b = 0;
    // Both opens use Dev1 without ID query or reset, and the second must succeed while the first
    // is still open.
    ASSERT_EQ(Tovar_InitWithOptions(const_cast<ViRsrc>("Dev1"), VI_FALSE, VI_FALSE, "", &a),
              VI_SUCCESS)
        << errorText(0);
    ASSERT_EQ(Tovar_InitWithOptions(const_cast<ViRsrc>("Dev1"), VI_FALSE, VI_FALSE, "", &b),
              VI_SUCCESS);
    ViChar info[256] = {};
    ViInt32 size = 0;
    ASSERT_EQ(
        Tovar_GetOpenSessionsInformation(const_cast<ViRsrc>("dev1"), sizeof info, info, &size),
        VI_SUCCESS);
    const std::string pid = "pid=" + std::to_string(::getpid()) + ",";
    // Entries have the form pid=…,session=…,model=…, in opening order and joined by ';'. The
    // reported size counts the string plus its NUL.
    std::string expected = pid + "session=" + std::to_string(a) + ",model=7302;" + pid +
                           "session=" + std::to_string(b) + ",model=7302";
    EXPECT_EQ(std::string(info), expected);
    EXPECT_EQ(size, static_cast<ViInt32>(expected.size() + 1));
    EXPECT_EQ(Tovar_close(a), VI_SUCCESS);
    ASSERT_EQ(
        Tovar_GetOpenSessionsInformation(const_cast<ViRsrc>("Dev1"), sizeof info, info, &size),
        VI_SUCCESS);
    // After a is closed, only b is listed.
    EXPECT_EQ(std::string(info), pid + "session=" + std::to_string(b) + ",model=7302");
    EXPECT_EQ(Tovar_close(b), VI_SUCCESS);
}

TEST_F(Plugin, WaveformFilesInBothByteOrders) {
    open("Simulate=1, DriverSetup=Model:7302");
    std::vector<double> values(16);
    for (int i = 0; i < 16; ++i) values[std::size_t(i)] = (i - 8) / 10.0;
    std::string little = file("f64le.bin"), big = file("f64be.bin"), i16 = file("i16be.bin");
    {
        std::ofstream le(little, std::ios::binary), be(big, std::ios::binary),
            ib(i16, std::ios::binary);
        // Each value is written three ways: its in-memory bytes, the same bytes reversed, and a
        // 16-bit integer scaled by 32767 with the high byte first.
        for (double v : values) {
            unsigned char b[8];
            std::memcpy(b, &v, 8);
            le.write(reinterpret_cast<char*>(b), 8);
            std::reverse(b, b + 8);
            be.write(reinterpret_cast<char*>(b), 8);
            // The cast truncates, so -0.8 × 32767 = -26213.6 becomes -26213. The integer loses at
            // most one step, 1/32767 ≈ 3.1e-5, which the 1e-4 tolerance covers; the F64 files must
            // match exactly.
            std::int16_t s = static_cast<std::int16_t>(v * 32767);
            char two[2] = {static_cast<char>((s >> 8) & 0xFF), static_cast<char>(s & 0xFF)};
            ib.write(two, 2);
        }
    }
    ViInt32 h1 = 0, h2 = 0, h3 = 0;
    ASSERT_EQ(
        Tovar_CreateWaveformFromFileF64(vi, "0", little.c_str(), TOVAR_VAL_LITTLE_ENDIAN, &h1),
        VI_SUCCESS)
        << errorText(vi);
    ASSERT_EQ(Tovar_CreateWaveformFromFileF64(vi, "0", big.c_str(), TOVAR_VAL_BIG_ENDIAN, &h2),
              VI_SUCCESS);
    ASSERT_EQ(Tovar_CreateWaveformFromFileI16(vi, "0", i16.c_str(), TOVAR_VAL_BIG_ENDIAN, &h3),
              VI_SUCCESS);
    ASSERT_EQ(Tovar_ConfigureOutputMode(vi, TOVAR_VAL_OUTPUT_ARB), VI_SUCCESS);
    ASSERT_EQ(Tovar_ConfigureOutputEnabled(vi, "0", VI_TRUE), VI_SUCCESS);
    // The same channel plays each waveform in turn, and each capture file is named after its
    // handle.
    for (ViInt32 h : {h1, h2, h3}) {
        ASSERT_EQ(Tovar_ConfigureArbWaveform(vi, "0", h, 1.0, 0.0), VI_SUCCESS);
        std::string csv = file("file" + std::to_string(h) + ".csv");
        ASSERT_EQ(captureTo(vi, csv.c_str(), 16), VI_SUCCESS);
        std::vector<double> x = simtest::readCsvColumn(csv, 1);
        for (std::size_t i = 0; i < 16; ++i) {
            EXPECT_NEAR(x[i], values[i], h == h3 ? 1e-4 : 0.0) << "handle " << h << " sample " << i;
        }
    }
    ViInt32 h = 0;
    // A missing file is reported with its path, and creating a waveform from an HWS file is not
    // supported by this back-end.
    EXPECT_EQ(Tovar_CreateWaveformFromFileF64(vi, "0", "/nonexistent/x.bin", 0, &h),
              IVI_ERROR_FILE_NOT_FOUND);
    EXPECT_NE(errorText(vi).find("/nonexistent/x.bin"), std::string::npos);
    EXPECT_EQ(Tovar_CreateWaveformFromFileHWS(vi, "0", little.c_str(), VI_FALSE, VI_FALSE, &h),
              IVI_ERROR_FUNCTION_NOT_SUPPORTED);
}

TEST_F(Plugin, NamedWaveformsAreWrittenIncrementally) {
    open("Simulate=1, DriverSetup=Model:7302");
    // Allocates a named waveform of 32 samples on channel 1; a second allocation of the same name
    // on that channel is refused.
    ASSERT_EQ(Tovar_AllocateNamedWaveform(vi, "1", "ramp", 32), VI_SUCCESS) << errorText(vi);
    EXPECT_EQ(Tovar_AllocateNamedWaveform(vi, "1", "ramp", 32), IVI_ERROR_INVALID_VALUE);
    ViReal64 head[8] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8};
    ViInt16 tail[4] = {32767, -32767, 0, 0};
    // The first write starts at position 0, so head fills samples 0 to 7 and leaves the write
    // position at 8.
    ASSERT_EQ(Tovar_WriteNamedWaveformF64(vi, "1", "ramp", 8, head), VI_SUCCESS);
    // Moving 20 from the current position 8 puts the next write at 28, so the 4 integer samples
    // fill 28 to 31, the end of the waveform.
    ASSERT_EQ(Tovar_SetNamedWaveformNextWritePosition(vi, "1", "ramp",
                                                      TOVAR_VAL_WAVEFORM_POSITION_CURRENT, 20),
              VI_SUCCESS);
    ASSERT_EQ(Tovar_WriteNamedWaveformI16(vi, "1", "ramp", 4, tail), VI_SUCCESS);
    EXPECT_EQ(Tovar_WriteNamedWaveformF64(vi, "1", "ramp", 1, head),
              TOVAR_ERROR_INVALID_WFM_LENGTH);  // full
    // The name belongs to channel 1 only; on channel 0 it names no waveform.
    EXPECT_EQ(Tovar_WriteNamedWaveformF64(vi, "0", "ramp", 1, head), TOVAR_ERROR_INVALID_WAVEFORM);
    EXPECT_EQ(Tovar_DeleteNamedWaveform(vi, "1", "ramp"), VI_SUCCESS);
    // The second delete finds nothing to delete.
    EXPECT_EQ(Tovar_DeleteNamedWaveform(vi, "1", "ramp"), TOVAR_ERROR_INVALID_WAVEFORM);
}

TEST(PluginThreads, SessionsOnSeveralThreadsStayIndependent) {
    // Each thread opens and closes ten sessions of its own. ok is set only after all ten rounds
    // pass; any failure returns early and leaves it false.
    auto worker = [](int id, bool* ok) {
        for (int round = 0; round < 10; ++round) {
            ViSession vi = 0;
            if (Tovar_InitWithOptions(const_cast<ViRsrc>(""), VI_FALSE, VI_TRUE,
                                      "Simulate=1, DriverSetup=Model:7301", &vi) != VI_SUCCESS) {
                return;
            }
            std::vector<ViReal64> d(16, 0.01 * id);
            ViInt32 h = 0;
            // Each new session hands out waveform handles from the start, so every thread's first
            // waveform gets the first handle while other threads hold the same number.
            bool good = Tovar_CreateWaveformF64(vi, "0", 16, d.data(), &h) == VI_SUCCESS &&
                        h == TOVAR_VAL_FIRST_WAVEFORM_HANDLE &&
                        Tovar_ConfigureOutputMode(vi, TOVAR_VAL_OUTPUT_ARB) == VI_SUCCESS &&
                        Tovar_ConfigureArbWaveform(vi, "0", h, 1.0, 0.0) == VI_SUCCESS &&
                        Tovar_ConfigureOutputEnabled(vi, "0", VI_TRUE) == VI_SUCCESS &&
                        Tovar_InitiateGeneration(vi) == VI_SUCCESS &&
                        Tovar_AbortGeneration(vi) == VI_SUCCESS;
            if (Tovar_close(vi) != VI_SUCCESS || !good) return;
        }
        *ok = true;
    };
    // Each worker writes only its own ok element, and the results are read after every join.
    bool ok[4] = {};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) threads.emplace_back(worker, i + 1, &ok[i]);
    for (std::thread& t : threads) t.join();
    for (bool b : ok) EXPECT_TRUE(b);
}

// Sessions of one model share its attribute table; models opened side by side on several
// threads each keep their own ranges, defaults and unsupported attributes.
TEST(PluginThreads, ModelsOpenedSideBySideKeepTheirOwnAttributes) {
    struct Expect {
        const char* options;
        ViStatus amplitude10V;    // FUNC_AMPLITUDE = 10 V on channel 0
        ViInt32 maxWaveforms;     // MAX_NUM_WAVEFORMS
        ViStatus sequenceHandle;  // reading ARB_SEQUENCE_HANDLE on channel 0
    };
    // The 7305 refuses a 10 V amplitude, reports 65536 waveforms and has a sequence handle. The
    // 7309 accepts 10 V, reports 256 waveforms and has no sequence handle attribute.
    static const Expect kModels[] = {
        {"Simulate=1, DriverSetup=Model:7305", IVI_ERROR_INVALID_VALUE, 65536, VI_SUCCESS},
        {"Simulate=1, DriverSetup=Model:7309", VI_SUCCESS, 256, IVI_ERROR_ATTRIBUTE_NOT_SUPPORTED},
    };
    auto worker = [](int id, std::string* problem) {
        // A thread stops after the first round that records a problem.
        for (int round = 0; round < 10 && problem->empty(); ++round) {
            // (id + round) % 2 alternates the model each round and starts neighbouring threads on
            // different models, so both models are opened at once.
            const Expect& e = kModels[(id + round) % 2];
            ViSession vi = 0;
            if (Tovar_InitWithOptions(const_cast<ViRsrc>(""), VI_FALSE, VI_TRUE, e.options, &vi) !=
                VI_SUCCESS) {
                *problem = std::string("open failed: ") + e.options;
                return;
            }
            ViInt32 count = 0, handle = 0;
            const ViStatus amplitude =
                Tovar_SetAttributeViReal64(vi, "0", TOVAR_ATTR_FUNC_AMPLITUDE, 10.0);
            const ViStatus max =
                Tovar_GetAttributeViInt32(vi, "", TOVAR_ATTR_MAX_NUM_WAVEFORMS, &count);
            const ViStatus sequence =
                Tovar_GetAttributeViInt32(vi, "0", TOVAR_ATTR_ARB_SEQUENCE_HANDLE, &handle);
            if (amplitude != e.amplitude10V || max != VI_SUCCESS || count != e.maxWaveforms ||
                sequence != e.sequenceHandle) {
                *problem = std::string(e.options) + ": amplitude status " +
                           std::to_string(amplitude) + ", MAX_NUM_WAVEFORMS " +
                           std::to_string(count) + " (status " + std::to_string(max) +
                           "), sequence handle status " + std::to_string(sequence);
            }
            // The session is closed even after a mismatch, and the status of the close is not
            // checked.
            Tovar_close(vi);
        }
    };
    std::string problems[4];
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) threads.emplace_back(worker, i, &problems[i]);
    for (std::thread& t : threads) t.join();
    for (const std::string& p : problems) EXPECT_EQ(p, "");
}

TEST_F(Plugin, UtilityFunctions) {
    // Model 7305 has one channel, as the channel-name range in the error below shows.
    open("Simulate=1, DriverSetup=Model:7305");
    ViInt16 result = -1;
    ViChar message[256] = {}, instr[256] = {};
    EXPECT_EQ(Tovar_self_test(vi, &result, message), VI_SUCCESS);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Tovar_revision_query(vi, message, instr), VI_SUCCESS);
    EXPECT_NE(std::string(instr).find("7305"), std::string::npos);
    ViInt32 code = -1;
    EXPECT_EQ(Tovar_error_query(vi, &code, message), VI_SUCCESS);
    EXPECT_EQ(code, 0);
    EXPECT_STREQ(message, "No error.");
    // A buffer size of 0 with a null buffer asks for the needed size: the name "0" plus its NUL is
    // 2.
    EXPECT_EQ(Tovar_GetChannelName(vi, 1, 0, nullptr), 2);  // size query: "0" and its NUL
    EXPECT_EQ(Tovar_GetChannelName(vi, 2, sizeof message, message), IVI_ERROR_INVALID_VALUE);
    EXPECT_NE(errorText(vi).find("Value: 2\nMinimum Value: 1\nMaximum Value: 1"), std::string::npos)
        << errorText(vi);
    ViBoolean hasLock = VI_FALSE;
    EXPECT_EQ(Tovar_LockSession(vi, &hasLock), VI_SUCCESS);
    EXPECT_EQ(hasLock, VI_TRUE);
    EXPECT_EQ(Tovar_UnlockSession(vi, &hasLock), VI_SUCCESS);
    EXPECT_EQ(hasLock, VI_FALSE);
    ViBoolean osp = VI_TRUE;  // I/Q processing exists on this model
    // osp starts at VI_TRUE, so the VI_FALSE expected afterwards shows that the read wrote it.
    EXPECT_EQ(Tovar_GetAttributeViBoolean(vi, "0", 1150246, &osp), VI_SUCCESS);
    EXPECT_EQ(osp, VI_FALSE);
    ASSERT_EQ(Tovar_ConfigureOutputMode(vi, TOVAR_VAL_OUTPUT_ARB), VI_SUCCESS);
    // ResetWithDefaults puts output mode back to the standard function after it was set to arb.
    EXPECT_EQ(Tovar_ResetWithDefaults(vi), VI_SUCCESS);
    ViInt32 mode = -1;
    EXPECT_EQ(Tovar_GetAttributeViInt32(vi, "", kOutputMode, &mode), VI_SUCCESS);
    EXPECT_EQ(mode, TOVAR_VAL_OUTPUT_FUNC);
}

namespace {

// Status values the later tests expect, named for how the tests use them: trigger source not
// software, trigger not awaited, waveform of another channel, and wait timed out.
constexpr ViStatus kTriggerSourceNotSoftware = static_cast<ViStatus>(0xBFFA6010);
constexpr ViStatus kTriggerNotAwaited = static_cast<ViStatus>(0xBFFA6011);
constexpr ViStatus kWfmOtherChannel = static_cast<ViStatus>(0xBFFA6012);
constexpr ViStatus kMaxTimeExceeded = static_cast<ViStatus>(0xBFFA1003);

// Channel 0 plays a 16-sample arbitrary waveform of 0.5 with offset 0.1 (0.6 V, idle 0.1 V).
void configureArb(ViSession vi, ViReal64 rate) {
    // Gain 1 and offset 0.1 turn the constant 0.5 samples into 0.6 V while playing. When nothing
    // plays, the output sits at the offset, 0.1 V.
    std::vector<ViReal64> d(16, 0.5);
    ViInt32 h = 0;
    ASSERT_EQ(Tovar_CreateWaveformF64(vi, "0", 16, d.data(), &h), VI_SUCCESS);
    ASSERT_EQ(Tovar_ConfigureOutputMode(vi, TOVAR_VAL_OUTPUT_ARB), VI_SUCCESS);
    ASSERT_EQ(Tovar_ConfigureArbWaveform(vi, "0", h, 1.0, 0.1), VI_SUCCESS);
    ASSERT_EQ(Tovar_ConfigureSampleRate(vi, rate), VI_SUCCESS);
    ASSERT_EQ(Tovar_ConfigureOutputEnabled(vi, "0", VI_TRUE), VI_SUCCESS);
}

ViInt32 hardwareState(ViSession vi) {
    // Returns -1 if the query fails, after recording a failed expectation.
    ViInt32 state = -1;
    EXPECT_EQ(Tovar_GetHardwareState(vi, &state), VI_SUCCESS);
    return state;
}

}  // namespace

// Through the exports: the capture written by InitiateGeneration holds the idle level until a
// software trigger; the capture written again after the trigger shows one burst starting at
// least the trigger latency after sample 0; triggers in the wrong state are refused with why.
TEST_F(Plugin, SoftwareTriggerStartsABurstAndWrongTriggersAreRefused) {
    std::string csv = file("trig.csv");
    open("Simulate=1, DriverSetup=Model:7302;Capture:" + csv + ";CaptureLength:20000");
    configureArb(vi, 10.0);  // 10 S/s: the trigger lands within the first samples
    // Before any InitiateGeneration, a trigger is refused and the error text says the generator is
    // idle.
    EXPECT_EQ(Tovar_SendSoftwareTrigger(vi), TOVAR_ERROR_NOT_GENERATING);
    EXPECT_NE(errorText(vi).find("idle"), std::string::npos);
    ASSERT_EQ(Tovar_ConfigureOperationMode(vi, "0", TOVAR_VAL_BURST), VI_SUCCESS);
    ASSERT_EQ(Tovar_ConfigureTriggerMode(vi, "0", TOVAR_VAL_SINGLE), VI_SUCCESS);
    // A burst count of 0 is out of range; the valid range is 1 to 16777215, which is 2^24 - 1.
    ASSERT_EQ(Tovar_SetAttributeViInt32(vi, "0", TOVAR_ATTR_BURST_COUNT, 0),
              IVI_ERROR_INVALID_VALUE);
    EXPECT_NE(errorText(vi).find("Minimum Value: 1\nMaximum Value: 16777215"), std::string::npos);
    ASSERT_EQ(Tovar_SetAttributeViInt32(vi, "0", TOVAR_ATTR_BURST_COUNT, 3), VI_SUCCESS);

    // Immediate source: a software trigger has nowhere to go.
    ASSERT_EQ(Tovar_InitiateGeneration(vi), VI_SUCCESS) << errorText(vi);
    // The start trigger source is still immediate, so both the software trigger and a software
    // start edge are refused.
    EXPECT_EQ(Tovar_SendSoftwareTrigger(vi), kTriggerSourceNotSoftware);
    EXPECT_NE(errorText(vi).find("(channel: source): 0: 0"), std::string::npos) << errorText(vi);
    EXPECT_EQ(Tovar_SendSoftwareEdgeTrigger(vi, TOVAR_VAL_START_TRIGGER, ""),
              kTriggerSourceNotSoftware);
    ASSERT_EQ(Tovar_AbortGeneration(vi), VI_SUCCESS);

    ASSERT_EQ(Tovar_ConfigureTriggerSource(vi, "0", TOVAR_VAL_SOFTWARE_TRIG), VI_SUCCESS);
    ASSERT_EQ(Tovar_ConfigureSoftwareEdgeStartTrigger(vi), VI_SUCCESS);
    ASSERT_EQ(Tovar_InitiateGeneration(vi), VI_SUCCESS) << errorText(vi);
    // With a software start edge the generator waits for that edge, so a trigger sent now comes
    // too early.
    EXPECT_EQ(hardwareState(vi), TOVAR_VAL_WAITING_FOR_START_TRIGGER);
    EXPECT_EQ(Tovar_SendSoftwareTrigger(vi), kTriggerNotAwaited);  // before the start trigger
    // The start trigger is accepted once; a second one is no longer awaited.
    ASSERT_EQ(Tovar_SendSoftwareEdgeTrigger(vi, TOVAR_VAL_START_TRIGGER, ""), VI_SUCCESS);
    EXPECT_EQ(Tovar_SendSoftwareEdgeTrigger(vi, TOVAR_VAL_START_TRIGGER, ""), kTriggerNotAwaited);
    // After the start trigger the capture still holds only the 0.1 V idle level, because the burst
    // itself has not been triggered.
    std::vector<double> x = simtest::readCsvColumn(csv, 1);
    ASSERT_EQ(x.size(), 20000u);
    for (std::size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ(x[i], 0.1) << "no trigger yet, sample " << i;
    EXPECT_EQ(hardwareState(vi), TOVAR_VAL_RUNNING);

    ASSERT_EQ(Tovar_SendSoftwareTrigger(vi), VI_SUCCESS) << errorText(vi);
    // Sending the trigger rewrites the capture file, so it is read again.
    x = simtest::readCsvColumn(csv, 1);
    auto first = std::find(x.begin(), x.end(), 0.6);
    ASSERT_NE(first, x.end());
    const std::size_t start = std::size_t(first - x.begin());
    // Armed 32 samples after the start trigger; the trigger plays 32 samples after it is sent.
    EXPECT_GE(start, 32u);
    for (std::size_t i = 0; i < x.size(); ++i) {
        double expected = i < start ? 0.1 : 0.6;  // 3 cycles of 16 samples, then holds
        ASSERT_EQ(x[i], expected) << "sample " << i;
    }
    EXPECT_EQ(Tovar_WaitUntilDone(vi, 1), kMaxTimeExceeded);  // 4.8 s of output at 10 S/s
    ASSERT_EQ(Tovar_AbortGeneration(vi), VI_SUCCESS);
}

// A finite output runs on the instrument's time line, which starts when InitiateGeneration
// returns: writing a large capture file takes none of a 30 ms burst's time.
TEST_F(Plugin, BurstTimeStartsWhenInitiateReturns) {
    std::string csv = file("long.csv");
    // A 400000-sample capture makes InitiateGeneration slow to return, and the 30 ms burst must
    // not pass while that file is written.
    open("Simulate=1, DriverSetup=Model:7302;Capture:" + csv + ";CaptureLength:400000");
    configureArb(vi, 1600.0);  // 3 cycles of 16 samples = 30 ms
    // Default trigger mode (continuous) and source (immediate): one trigger, one burst.
    ASSERT_EQ(Tovar_ConfigureOperationMode(vi, "0", TOVAR_VAL_BURST), VI_SUCCESS);
    ASSERT_EQ(Tovar_SetAttributeViInt32(vi, "0", TOVAR_ATTR_BURST_COUNT, 3), VI_SUCCESS);
    auto before = std::chrono::steady_clock::now();
    ASSERT_EQ(Tovar_InitiateGeneration(vi), VI_SUCCESS) << errorText(vi);
    auto returned = std::chrono::steady_clock::now();
    // Right after the return the burst must still be running; a failure prints how long the
    // initiate took.
    EXPECT_EQ(hardwareState(vi), TOVAR_VAL_RUNNING)
        << "initiate took " << std::chrono::duration<double>(returned - before).count() << " s";
    ASSERT_EQ(Tovar_WaitUntilDone(vi, 5000), VI_SUCCESS) << errorText(vi);
    // At least 29 ms must pass after the return, 1 ms under the 30 ms burst.
    EXPECT_GE(std::chrono::steady_clock::now() - returned, std::chrono::milliseconds(29));
    EXPECT_EQ(hardwareState(vi), TOVAR_VAL_DONE);
}

// What each call does while idle and while generating; configuring the value an attribute
// already has is no change and never fails.
TEST_F(Plugin, StateRulesIdleAndGenerating) {
    open("Simulate=1, DriverSetup=Model:7302");
    // A program that never initiates: nothing runs, nothing to wait for, no trigger target.
    ViBoolean done = VI_FALSE;
    // Without InitiateGeneration the generator counts as done, a zero wait succeeds and abort is
    // accepted.
    EXPECT_EQ(Tovar_IsDone(vi, &done), VI_SUCCESS);
    EXPECT_EQ(done, VI_TRUE);
    EXPECT_EQ(Tovar_WaitUntilDone(vi, 0), VI_SUCCESS);
    EXPECT_EQ(Tovar_AbortGeneration(vi), VI_SUCCESS);
    EXPECT_EQ(hardwareState(vi), TOVAR_VAL_IDLE);
    configureArb(vi, 1e6);

    struct Case {
        const char* call;
        std::function<ViStatus()> run;
        ViStatus idle, generating;
    };
    ViInt32 handle = 0;
    // 1250201 is read as channel 0's arbitrary waveform handle, the one configureArb set; the
    // cases reuse it.
    ASSERT_EQ(Tovar_GetAttributeViInt32(vi, "0", 1250201, &handle), VI_SUCCESS);
    // Each case gives the expected status while idle and while generating. Calls that repeat the
    // current value succeed in both states. Changes to output mode, sample rate or trigger mode
    // need an idle generator, and gain may change while generating.
    const Case cases[] = {
        {"InitiateGeneration", [&] { return Tovar_InitiateGeneration(vi); }, VI_SUCCESS,
         VI_SUCCESS},
        {"same output mode", [&] { return Tovar_ConfigureOutputMode(vi, TOVAR_VAL_OUTPUT_ARB); },
         VI_SUCCESS, VI_SUCCESS},
        {"other output mode", [&] { return Tovar_ConfigureOutputMode(vi, TOVAR_VAL_OUTPUT_FUNC); },
         VI_SUCCESS, TOVAR_ERROR_NOT_CONFIGURABLE},
        {"same sample rate", [&] { return Tovar_ConfigureSampleRate(vi, 1e6); }, VI_SUCCESS,
         VI_SUCCESS},
        {"other sample rate", [&] { return Tovar_ConfigureSampleRate(vi, 2e6); }, VI_SUCCESS,
         TOVAR_ERROR_NOT_CONFIGURABLE},
        {"same waveform, gain, offset",
         [&] { return Tovar_ConfigureArbWaveform(vi, "0", handle, 1.0, 0.1); }, VI_SUCCESS,
         VI_SUCCESS},
        {"live gain", [&] { return Tovar_ConfigureGain(vi, "0", 0.5); }, VI_SUCCESS, VI_SUCCESS},
        {"same trigger mode",
         [&] { return Tovar_ConfigureTriggerMode(vi, "0", TOVAR_VAL_CONTINUOUS); }, VI_SUCCESS,
         VI_SUCCESS},
        {"other trigger mode",
         [&] { return Tovar_ConfigureTriggerMode(vi, "0", TOVAR_VAL_SINGLE); }, VI_SUCCESS,
         TOVAR_ERROR_NOT_CONFIGURABLE},
        {"same start trigger", [&] { return Tovar_DisableStartTrigger(vi); }, VI_SUCCESS,
         VI_SUCCESS},
        {"clear waveform in use", [&] { return Tovar_ClearArbWaveform(vi, handle); }, VI_SUCCESS,
         TOVAR_ERROR_WFM_IN_USE},
        {"clear memory", [&] { return Tovar_ClearArbMemory(vi); }, VI_SUCCESS,
         TOVAR_ERROR_WFM_IN_USE},
        {"software trigger", [&] { return Tovar_SendSoftwareTrigger(vi); },
         TOVAR_ERROR_NOT_GENERATING, kTriggerSourceNotSoftware},
        {"AbortGeneration", [&] { return Tovar_AbortGeneration(vi); }, VI_SUCCESS, VI_SUCCESS},
    };
    // The generating pass runs first, so each case sees the setup configureArb left; the idle pass
    // follows.
    for (bool generating : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.call) + (generating ? " while generating" : " while idle"));
            if (generating) {
                ASSERT_EQ(Tovar_InitiateGeneration(vi), VI_SUCCESS) << errorText(vi);
            } else {
                ASSERT_EQ(Tovar_AbortGeneration(vi), VI_SUCCESS);
            }
            ViStatus st = c.run();
            EXPECT_EQ(st, generating ? c.generating : c.idle) << errorText(vi);
            // No refused or repeated call may stop generation; only AbortGeneration ends it.
            if (generating && std::string(c.call) != "AbortGeneration") {
                EXPECT_EQ(hardwareState(vi), TOVAR_VAL_RUNNING);  // nothing stopped it
            }
            // Put back what an idle call changed.
            ASSERT_EQ(Tovar_AbortGeneration(vi), VI_SUCCESS);
            ASSERT_EQ(Tovar_ConfigureOutputMode(vi, TOVAR_VAL_OUTPUT_ARB), VI_SUCCESS);
            ASSERT_EQ(Tovar_ConfigureSampleRate(vi, 1e6), VI_SUCCESS);
            ASSERT_EQ(Tovar_ConfigureTriggerMode(vi, "0", TOVAR_VAL_CONTINUOUS), VI_SUCCESS);
            ASSERT_EQ(Tovar_ConfigureGain(vi, "0", 1.0), VI_SUCCESS);
            // Clearing the waveform or the memory while idle removes the handle, so configuring it
            // fails. A new waveform is then created and handle is updated, which the cases read by
            // reference.
            if (Tovar_ConfigureArbWaveform(vi, "0", handle, 1.0, 0.1) != VI_SUCCESS) {
                std::vector<ViReal64> d(16, 0.5);
                ASSERT_EQ(Tovar_CreateWaveformF64(vi, "0", 16, d.data(), &handle), VI_SUCCESS);
                ASSERT_EQ(Tovar_ConfigureArbWaveform(vi, "0", handle, 1.0, 0.1), VI_SUCCESS);
            }
        }
    }
}

// Only the class groups the family really has are claimed; class details of the standard
// function and waveform ownership.
TEST_F(Plugin, ClaimedCapabilitiesAndClassDetails) {
    struct Claim {
        const char* model;
        const char* groups;
    };
    const Claim claims[] = {
        {"7302",
         "IviFgenBase,IviFgenStdFunc,IviFgenArbWfm,IviFgenArbSeq,IviFgenTrigger,"
         "IviFgenSoftwareTrigger"},
        {"7309", "IviFgenBase,IviFgenStdFunc,IviFgenArbWfm,IviFgenTrigger,IviFgenSoftwareTrigger"},
    };
    // Each model gets its own session. vi is set back to 0 after each close, so the next open
    // starts clean and TearDown does not close that handle again.
    for (const Claim& c : claims) {
        open(std::string("Simulate=1, DriverSetup=Model:") + c.model);
        std::vector<ViChar> buf(512);
        ASSERT_EQ(
            Tovar_GetAttributeViString(vi, "", TOVAR_ATTR_GROUP_CAPABILITIES, 512, buf.data()),
            VI_SUCCESS);
        // The claimed list is compared as a whole string; the 7309 list leaves out IviFgenArbSeq.
        EXPECT_STREQ(buf.data(), c.groups) << c.model;
        ASSERT_EQ(Tovar_close(vi), VI_SUCCESS);
        vi = 0;
    }

    // Output modes of a feature the model lacks are refused.
    struct Mode {
        const char* model;
        ViInt32 mode;
        ViStatus expected;
    };
    // The 7302 has frequency lists but no scripts, the 7303 the reverse, and the 7309 no
    // sequences, matching its missing IviFgenArbSeq.
    const Mode modes[] = {
        {"7302", TOVAR_VAL_OUTPUT_FREQ_LIST, VI_SUCCESS},
        {"7302", TOVAR_VAL_OUTPUT_SCRIPT, IVI_ERROR_INVALID_VALUE},
        {"7303", TOVAR_VAL_OUTPUT_FREQ_LIST, IVI_ERROR_INVALID_VALUE},
        {"7303", TOVAR_VAL_OUTPUT_SCRIPT, VI_SUCCESS},
        {"7309", TOVAR_VAL_OUTPUT_SEQ, IVI_ERROR_INVALID_VALUE},
    };
    for (const Mode& m : modes) {
        open(std::string("Simulate=1, DriverSetup=Model:") + m.model);
        EXPECT_EQ(Tovar_ConfigureOutputMode(vi, m.mode), m.expected)
            << m.model << " mode " << m.mode << ": " << errorText(vi);
        ASSERT_EQ(Tovar_close(vi), VI_SUCCESS);
        vi = 0;
    }

    open("Simulate=1, DriverSetup=Model:7302");
    // DC ignores amplitude, frequency and phase, whatever their values.
    EXPECT_EQ(Tovar_ConfigureStandardWaveform(vi, "0", TOVAR_VAL_WFM_DC, 99.0, 1.5, 1e12, -720.0),
              VI_SUCCESS)
        << errorText(vi);
    ViReal64 amplitude = 0;
    ASSERT_EQ(Tovar_GetAttributeViReal64(vi, "0", kFuncAmplitude, &amplitude), VI_SUCCESS);
    // The 99 V amplitude of the DC call was not stored, so the attribute still reads 1.0.
    EXPECT_EQ(amplitude, 1.0);
    // Start phase 0 to 360 degrees.
    for (double phase : {0.0, 270.0, 360.0}) {
        EXPECT_EQ(
            Tovar_ConfigureStandardWaveform(vi, "0", TOVAR_VAL_WFM_SINE, 1.0, 0.0, 1e3, phase),
            VI_SUCCESS)
            << phase << ": " << errorText(vi);
    }
    EXPECT_EQ(Tovar_ConfigureStandardWaveform(vi, "0", TOVAR_VAL_WFM_SINE, 1.0, 0.0, 1e3, -90.0),
              IVI_ERROR_INVALID_VALUE);
    EXPECT_NE(errorText(vi).find("Minimum Value: 0 degrees\nMaximum Value: 360 degrees"),
              std::string::npos)
        << errorText(vi);

    // A waveform of channel 1 on channel 0, and a handle that names no waveform.
    std::vector<ViReal64> d(16, 0.5);
    ViInt32 h1 = 0;
    // Waveforms belong to the channel they were created on.
    ASSERT_EQ(Tovar_CreateWaveformF64(vi, "1", 16, d.data(), &h1), VI_SUCCESS);
    EXPECT_EQ(Tovar_ConfigureArbWaveform(vi, "0", h1, 1.0, 0.0), kWfmOtherChannel);
    EXPECT_NE(errorText(vi).find("another channel"), std::string::npos) << errorText(vi);
    EXPECT_EQ(Tovar_ConfigureArbWaveform(vi, "1", h1, 1.0, 0.0), VI_SUCCESS) << errorText(vi);
    // h1 + 5 is not a handle of this session, which holds one waveform.
    EXPECT_EQ(Tovar_ConfigureArbWaveform(vi, "0", h1 + 5, 1.0, 0.0), TOVAR_ERROR_INVALID_WAVEFORM);
}

// The output level limit through the exports: a combination set in either order is refused
// when generation starts, naming the limit and the load; the realistic analog model is a
// per-session DriverSetup choice.
TEST_F(Plugin, OutputLevelLimitAndRealisticAnalogModel) {
    constexpr ViAttr kLoadImpedance = 1150220;
    open("Simulate=1, DriverSetup=Model:7302");
    ASSERT_EQ(Tovar_ConfigureOutputEnabled(vi, "0", VI_TRUE), VI_SUCCESS);
    // 12 Vpp around 5 V reaches 5 + 6 = 11 V, above the 6 V limit given for the 50 Ω load.
    // Starting is refused and the generator stays idle.
    ASSERT_EQ(Tovar_ConfigureStandardWaveform(vi, "0", TOVAR_VAL_WFM_SINE, 12.0, 5.0, 1e3, 0.0),
              VI_SUCCESS)
        << errorText(vi);
    EXPECT_EQ(Tovar_InitiateGeneration(vi), IVI_ERROR_INVALID_VALUE);
    std::string text = errorText(vi);
    EXPECT_NE(text.find("Peak Level: 11 V\nMaximum Value: 6 V"), std::string::npos) << text;
    EXPECT_NE(text.find("50 Ohm"), std::string::npos) << text;
    EXPECT_EQ(hardwareState(vi), TOVAR_VAL_IDLE);
    // With the load attribute set to -1, the same settings start.
    ASSERT_EQ(Tovar_SetAttributeViReal64(vi, "0", kLoadImpedance, -1.0), VI_SUCCESS);
    EXPECT_EQ(Tovar_InitiateGeneration(vi), VI_SUCCESS) << errorText(vi);
    ASSERT_EQ(Tovar_AbortGeneration(vi), VI_SUCCESS);
    ASSERT_EQ(Tovar_close(vi), VI_SUCCESS);
    vi = 0;

    // Same sine, ideal and realistic: the realistic one is off by at most about one DAC step
    // (14 bits over 1 V peak) but not exact.
    std::vector<double> captured[2];
    // Pass 0 uses the ideal analog model and pass 1 adds ;Analog:real to DriverSetup; both capture
    // the same 2000 samples of a 1 kHz sine.
    for (int real = 0; real < 2; ++real) {
        open(std::string("Simulate=1, DriverSetup=Model:7302") + (real ? ";Analog:real" : ""));
        ASSERT_EQ(Tovar_ConfigureOutputEnabled(vi, "0", VI_TRUE), VI_SUCCESS);
        ASSERT_EQ(Tovar_ConfigureSampleRate(vi, 1e6), VI_SUCCESS);
        ASSERT_EQ(Tovar_ConfigureStandardWaveform(vi, "0", TOVAR_VAL_WFM_SINE, 2.0, 0.0, 1e3, 0.0),
                  VI_SUCCESS);
        std::string csv = file("analog" + std::to_string(real) + ".csv");
        ASSERT_EQ(captureTo(vi, csv.c_str(), 2000), VI_SUCCESS) << errorText(vi);
        captured[real] = simtest::readCsvColumn(csv, 1);
        ASSERT_EQ(Tovar_close(vi), VI_SUCCESS);
        vi = 0;
    }
    double worst = 0.0;
    for (std::size_t i = 0; i < 2000; ++i) {
        worst = std::max(worst, std::fabs(captured[1][i] - captured[0][i]));
    }
    EXPECT_GT(worst, 0.0);
    // The bound is 2 / 8191 ≈ 0.000244 V; the largest difference must be nonzero but below it.
    EXPECT_LT(worst, 2.0 / 8191.0);

    // An unknown Analog value fails the open, and the message names the tag, the value and the
    // valid values.
    ViStatus st = Tovar_InitWithOptions(const_cast<ViRsrc>("SimDev"), VI_TRUE, VI_TRUE,
                                        "Simulate=1, DriverSetup=Analog:perfect", &vi);
    if (kThroughDriver) {
        EXPECT_LT(st, 0);  // the driver may refuse first
    } else {
        EXPECT_EQ(st, IVI_ERROR_INVALID_VALUE);
        EXPECT_NE(
            errorText(0).find("DriverSetup Tag: Analog\nValue: perfect\nValid Values: real, ideal"),
            std::string::npos)
            << errorText(0);
    }
    vi = 0;
}

// DriverSetup CaptureRate: the capture measures at its own rate, so a 1 kHz sine with the
// arbitrary sample rate at 1 kS/s is a sine in the file, without a warning.
TEST_F(Plugin, CaptureRateIsIndependentOfTheSampleRate) {
    std::string wav = file("rate.wav");
    // CaptureRate sets the capture to 100 kS/s, while the arbitrary sample rate is set to 1 kS/s
    // below.
    open("Simulate=1, DriverSetup=Model:7302;CaptureRate:100000;Capture:" + wav +
         ";CaptureLength:1000");
    ASSERT_EQ(Tovar_ConfigureSampleRate(vi, 1000.0), VI_SUCCESS);
    ASSERT_EQ(Tovar_ConfigureStandardWaveform(vi, "0", TOVAR_VAL_WFM_SINE, 2.0, 0.0, 1e3, 0.0),
              VI_SUCCESS);
    ASSERT_EQ(Tovar_ConfigureOutputEnabled(vi, "0", VI_TRUE), VI_SUCCESS);
    ASSERT_EQ(Tovar_InitiateGeneration(vi), VI_SUCCESS) << errorText(vi);
    simbackend::WavData data = simbackend::readWav(wav);
    EXPECT_EQ(data.sampleRate, 100000u);
    std::vector<double> x;
    // 1000 samples at 100 kS/s span 10 ms, or 10 cycles of 1 kHz, the count passed to measureTone.
    // Channel 0 is at the even indexes of the interleaved WAV.
    for (std::size_t i = 0; i < 1000; ++i) x.push_back(data.samples[2 * i]);
    EXPECT_NEAR(simtest::measureTone(x, 10.0).amplitude, 1.0, 1e-6);
    ASSERT_EQ(Tovar_AbortGeneration(vi), VI_SUCCESS);
    ASSERT_EQ(Tovar_close(vi), VI_SUCCESS);
    vi = 0;
    // Only the back-end's own open is checked for the exact status and range text, since the
    // driver may refuse first.
    if (!kThroughDriver) {
        EXPECT_EQ(Tovar_InitWithOptions(const_cast<ViRsrc>("SimDev"), VI_TRUE, VI_TRUE,
                                        "Simulate=1, DriverSetup=CaptureRate:0", &vi),
                  IVI_ERROR_INVALID_VALUE);
        EXPECT_NE(errorText(0).find("Minimum Value: 1\nMaximum Value: 4e9"), std::string::npos)
            << errorText(0);
        vi = 0;
    }
}
