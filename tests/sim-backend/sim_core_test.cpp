// The simulated instrument core: rendering, capture files, memory and generation state.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "ArbMemory.h"
#include "Capture.h"
#include "DriverSetupTags.h"
#include "Instrument.h"
#include "SimExtraStatus.h"
#include "SignalMath.h"

using namespace simbackend;

namespace {

// Names carry the process id so that concurrent test processes do not write to the same capture
// file.
std::string tempPath(const std::string& name) {
    return "/tmp/simcore_" + std::to_string(::getpid()) + "_" + name;
}

// A clock whose time moves only when a test sets t or when the instrument asks it to pass time, so
// waits cost no real time. The lambdas capture this, so the FakeTime must outlive any Instrument
// built from it.
struct FakeTime {
    double t = 0.0;
    Clock clock() {
        return Clock{[this] { return t; }, [this](double s) { t += s; }};
    }
};

class CoreTest : public ::testing::Test {
protected:
    // Declared before inst, so it is built first and destroyed last, as the clock lambdas need.
    FakeTime time;
    Instrument inst{*findModel(7302), time.clock()};
    ChannelConfig& ch0() { return inst.config().channels[0]; }
};

}  // namespace

// 2000 samples at 1 MS/s span 2 ms, which is two periods of 1 kHz; hence measureTone over 2
// cycles. 2 Vpp gives a peak of 1.
TEST_F(CoreTest, SineCapturedToWavHasConfiguredFrequencyAmplitudeOffsetAndPhase) {
    inst.config().sampleRate = 1e6;
    ch0().outputEnabled = true;
    ch0().funcWaveform = kWfmSine;
    ch0().funcFrequency = 1000.0;
    ch0().funcAmplitude = 2.0;  // peak-to-peak
    ch0().funcOffset = 0.25;
    ch0().funcStartPhase = 30.0;
    std::string path = tempPath("sine.wav");
    writeCapture(inst, path, 2000);

    WavData wav = readWav(path);
    std::remove(path.c_str());
    ASSERT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.sampleRate, 1000000u);
    // Both channels are stored interleaved, so 2000 frames hold 4000 samples and channel 0 is
    // every even index.
    ASSERT_EQ(wav.samples.size(), 4000u);
    std::vector<double> x, other;
    for (std::size_t i = 0; i < 2000; ++i) {
        x.push_back(wav.samples[2 * i]);
        other.push_back(wav.samples[2 * i + 1]);
    }
    simtest::Tone tone = simtest::measureTone(x, 2.0);
    EXPECT_NEAR(tone.offset, 0.25, 1e-6);
    EXPECT_NEAR(tone.amplitude, 1.0, 1e-6);
    // measureTone reports the phase of a sine, so the start phase of 30 degrees comes back
    // directly.
    EXPECT_NEAR(tone.phaseDeg, 30.0, 1e-4);
    EXPECT_EQ(simtest::risingCrossings(x, 0, x.size(), 0.25), 2);  // two periods: 1 kHz
    for (double v : other) ASSERT_EQ(v, 0.0);                      // channel 1 disabled
}

// At 1000 S/s a 10 Hz period is 100 samples, so samples 0, 25, 50 and 75 fall at 0, 90, 180 and
// 270 degrees. 2 Vpp with no offset spans -1 to +1.
TEST_F(CoreTest, StandardShapesAtKnownPhases) {
    inst.config().sampleRate = 1000.0;
    ch0().outputEnabled = true;
    ch0().funcFrequency = 10.0;  // 100 samples per period
    ch0().funcAmplitude = 2.0;
    struct Case {
        std::int32_t wfm;
        std::vector<double> at0_25_50_75;
    };
    const Case cases[] = {
        {kWfmSquare, {1, 1, -1, -1}},     {kWfmTriangle, {0, 1, 0, -1}},
        {kWfmRampUp, {-1, -0.5, 0, 0.5}}, {kWfmRampDown, {1, 0.5, 0, -0.5}},
        {kWfmDC, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        ch0().funcWaveform = c.wfm;
        std::vector<double> out(100);
        // The source renders channel 0 directly, without a capture file.
        inst.source(0)->fill(out.data(), 100);
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(out[std::size_t(25 * k)], c.at0_25_50_75[std::size_t(k)], 1e-12)
                << "waveform " << c.wfm << " sample " << 25 * k;
        }
    }
}

TEST_F(CoreTest, ArbWaveformComesBackExactlyScaledInCsv) {
    std::vector<double> data(16);
    for (std::size_t i = 0; i < 16; ++i) data[i] = std::sin(0.7 * double(i)) * 0.999;
    data[3] = 1.0;
    data[9] = -1.0;
    std::int32_t h = inst.memory().createWaveform(0, SampleFormat::F64, 16, data.data());
    EXPECT_EQ(h, kFirstWaveformHandle);
    inst.config().outputMode = kOutputArb;
    ch0().outputEnabled = true;
    ch0().arbWaveform = h;
    ch0().arbGain = 0.5;
    ch0().arbOffset = 0.1;
    std::string path = tempPath("arb.csv");
    writeCapture(inst, path, 40);
    // Column 1 holds channel 0. The exact comparison below needs the CSV to carry the values
    // without rounding.
    std::vector<double> x = simtest::readCsvColumn(path, 1);
    std::remove(path.c_str());
    ASSERT_EQ(x.size(), 40u);
    for (std::size_t i = 0; i < 40; ++i) {
        EXPECT_EQ(x[i], 0.5 * data[i % 16] + 0.1) << "sample " << i;
    }
}

// A long F64 waveform is checked while it is copied: every sample arrives, and a
// bad sample anywhere (first block, a later block, the last sample) names its
// index and leaves neither a waveform nor used memory behind.
TEST_F(CoreTest, LongF64WaveformsAreCopiedWholeOrNotAtAll) {
    // The values i % 201 / 100 - 1 stay within -1 to +1, in steps of 0.01.
    const std::int64_t n = 4096;
    std::vector<double> data(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i) data[std::size_t(i)] = double(i % 201) / 100.0 - 1.0;
    // Kept to show that a refused creation gives back all the memory it took.
    const std::int64_t freeBefore = inst.memory().freeSamples(0);
    std::int32_t h = inst.memory().createWaveform(0, SampleFormat::F64, n, data.data());
    const Waveform& w = inst.memory().waveform(h);
    ASSERT_EQ(w.size(), n);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), w.real.data()));
    // Creating a waveform with data leaves the write position just past the last sample.
    EXPECT_EQ(w.writePosition, n);
    // Cleared so that each bad case below starts with no waveform at all.
    inst.memory().clearWaveform(h);

    struct Case {
        std::int64_t index;
        double value;
    };
    // The bad values are: just out of range at the first sample, just out of range in a later
    // block, and NaN at the last sample.
    for (const Case& c : {Case{0, 1.5}, Case{1500, -1.0000001}, Case{n - 1, std::nan("")}}) {
        std::vector<double> bad = data;
        bad[std::size_t(c.index)] = c.value;
        try {
            inst.memory().createWaveform(0, SampleFormat::F64, n, bad.data());
            ADD_FAILURE() << "accepted a bad sample at " << c.index;
        } catch (const SimError& e) {
            EXPECT_EQ(e.status(), kErrInvalidWfmElement);
            EXPECT_NE(std::string(e.what()).find("Element " + std::to_string(c.index) + " "),
                      std::string::npos)
                << e.what();
        }
        EXPECT_EQ(inst.memory().waveformCount(), 0u);
        EXPECT_EQ(inst.memory().freeSamples(0), freeBefore);
    }
}

// The steps are a twice, b three times and c once: 2 x 16 + 3 x 16 + 32 = 112 samples in one pass.
TEST_F(CoreTest, SequencePlaysStepsInOrderWithLoopCounts) {
    std::vector<double> a(16, 0.25), b(16, -0.5), c(32, 0.75);
    std::int32_t ha = inst.memory().createWaveform(0, SampleFormat::F64, 16, a.data());
    std::int32_t hb = inst.memory().createWaveform(0, SampleFormat::F64, 16, b.data());
    std::int32_t hc = inst.memory().createWaveform(0, SampleFormat::F64, 32, c.data());
    std::int32_t wfms[] = {ha, hb, hc}, loops[] = {2, 3, 1};
    // The null pointers leave out the per-step sample counts, markers and coerced markers used by
    // the advanced form further down.
    std::int32_t seq = inst.memory().createSequence(3, wfms, loops, nullptr, nullptr, nullptr);
    EXPECT_EQ(seq, kFirstSequenceHandle);
    inst.config().outputMode = kOutputSeq;
    ch0().outputEnabled = true;
    ch0().arbSequence = seq;
    ch0().triggerMode = kSingle;
    auto src = inst.source(0);
    EXPECT_EQ(src->length(), 2 * 16 + 3 * 16 + 32);
    std::vector<double> out(200);
    src->fill(out.data(), 200);
    // Boundaries: 32 samples of a, then 48 of b up to sample 80, then c until the single pass ends
    // at 112.
    for (std::size_t i = 0; i < 200; ++i) {
        double expected = i < 32 ? 0.25 : i < 80 ? -0.5 : 0.75;  // then holds the last value
        ASSERT_EQ(out[i], expected) << "sample " << i;
    }
}

// 2 ms at 1 kHz, 1 ms at 5 kHz and 1.5 ms at 2 kHz make 2, 5 and 3 whole cycles, in 2000 + 1000 +
// 1500 = 4500 samples.
TEST_F(CoreTest, FrequencyListStepsThroughFrequenciesForTheirDurations) {
    inst.config().sampleRate = 1e6;
    const double freqs[] = {1000.0, 5000.0, 2000.0};
    const double durations[] = {2e-3, 1e-3, 1.5e-3};
    std::int32_t fl = inst.memory().createFreqList(kWfmSine, 3, freqs, durations, nullptr, nullptr,
                                                   nullptr, nullptr);
    EXPECT_EQ(fl, kFirstFreqListHandle);
    inst.config().outputMode = kOutputFreqList;
    ch0().outputEnabled = true;
    ch0().freqList = fl;
    ch0().funcAmplitude = 2.0;
    ch0().funcStartPhase = 0.0;
    ch0().triggerMode = kSingle;
    auto src = inst.source(0);
    EXPECT_EQ(src->length(), 4500);
    std::vector<double> out(4500);
    src->fill(out.data(), 4500);
    // Whole periods in each step and a continuous phase: rising crossings per step.
    EXPECT_EQ(simtest::risingCrossings(out, 0, 2000), 1);     // 2 cycles, first at t=0
    EXPECT_EQ(simtest::risingCrossings(out, 1999, 3000), 5);  // 5 cycles
    EXPECT_EQ(simtest::risingCrossings(out, 2999, 4500), 3);  // 3 cycles
    // The last step, 1500 samples long, holds 3 whole cycles, as measureTone needs.
    std::vector<double> step2(out.begin() + 3000, out.end());
    simtest::Tone tone = simtest::measureTone(step2, 3.0);
    EXPECT_NEAR(tone.amplitude, 1.0, 1e-9);
}

// Each call must throw its own status along with a message that is not empty.
TEST_F(CoreTest, MemoryErrorsCarryTheirStatus) {
    std::vector<double> d(64, 0.0);
    std::int32_t h = inst.memory().createWaveform(0, SampleFormat::F64, 64, d.data());
    std::int32_t wfms[] = {h}, loops[] = {1};
    inst.memory().createSequence(1, wfms, loops, nullptr, nullptr, nullptr);
    const ModelInfo& m = inst.model();
    // Only the second sample, 1.5, is out of range.
    std::vector<double> bad = {0.5, 1.5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    struct Case {
        const char* what;
        std::function<void()> call;
        Status status;
    };
    // A marker at 64 is past the last index of the 64-sample waveform. A count of 0 asks for the
    // whole waveform.
    std::int32_t zeroLoop[] = {0}, badHandle[] = {12345}, marker[] = {64}, count[] = {0};
    const double f1[] = {1000.0}, dNeg[] = {-1.0}, fHigh[] = {1e12}, dOk[] = {1e-3};
    // The cases run against the state built above: h is in use by the sequence, and 64 samples are
    // already taken, so a waveform the size of the whole memory cannot fit.
    const Case cases[] = {
        {"clear unknown handle", [&] { inst.memory().clearWaveform(12345); }, kErrInvalidWaveform},
        {"clear waveform used by a sequence", [&] { inst.memory().clearWaveform(h); },
         kErrWfmInUse},
        {"length not a multiple of the quantum", [&] { inst.memory().allocateWaveform(0, 18); },
         kErrInvalidWfmLength},
        {"length below minimum", [&] { inst.memory().allocateWaveform(0, 4); },
         kErrInvalidWfmLength},
        {"memory exhausted", [&] { inst.memory().allocateWaveform(0, m.memorySamples); },
         kErrNoWfmsAvailable},
        {"sample out of range",
         [&] { inst.memory().createWaveform(0, SampleFormat::F64, 16, bad.data()); },
         kErrInvalidWfmElement},
        {"sequence length 0",
         [&] { inst.memory().createSequence(0, wfms, loops, nullptr, nullptr, nullptr); },
         kErrInvalidSeqLength},
        {"loop count 0",
         [&] { inst.memory().createSequence(1, wfms, zeroLoop, nullptr, nullptr, nullptr); },
         kErrInvalidLoopCount},
        {"sequence of unknown waveform",
         [&] { inst.memory().createSequence(1, badHandle, loops, nullptr, nullptr, nullptr); },
         kErrInvalidWaveform},
        {"marker beyond the step",
         [&] { inst.memory().createSequence(1, wfms, loops, count, marker, nullptr); },
         kErrInvalidMarker},
        {"unknown sequence", [&] { inst.memory().clearSequence(100999); }, kErrInvalidSequence},
        {"negative duration",
         [&] { inst.memory().createFreqList(kWfmSine, 1, f1, dNeg, 0, 0, 0, 0); },
         kErrInvalidDuration},
        {"frequency too high",
         [&] { inst.memory().createFreqList(kWfmSine, 1, fHigh, dOk, 0, 0, 0, 0); },
         kErrInvalidFrequency},
        {"empty frequency list",
         [&] { inst.memory().createFreqList(kWfmSine, 0, f1, dOk, 0, 0, 0, 0); },
         kErrInvalidFreqListLength},
        {"unknown frequency list", [&] { inst.memory().clearFreqList(200123); },
         kErrInvalidFreqList},
    };
    for (const Case& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.what << ": no error";
        } catch (const SimError& e) {
            EXPECT_EQ(e.status(), c.status) << c.what << ": " << e.what();
            EXPECT_FALSE(std::string(e.what()).empty());
        }
    }
    // A failed creation leaves no waveform behind.
    EXPECT_EQ(inst.memory().waveformCount(), 1u);
}

// On 7309, handles are given out in order from kFirstWaveformHandle up to the model's
// maxWaveforms. One more is refused, and a cleared handle is the next one given out.
TEST_F(CoreTest, HandlesAreReusedAndLimitsAreEnforced) {
    Instrument small(*findModel(7309), time.clock());
    std::vector<double> d(32, 0.0);
    for (int i = 0; i < small.model().maxWaveforms; ++i) {
        ASSERT_EQ(small.memory().createWaveform(0, SampleFormat::F64, 32, d.data()),
                  kFirstWaveformHandle + i);
    }
    try {
        small.memory().createWaveform(0, SampleFormat::F64, 32, d.data());
        FAIL();
    } catch (const SimError& e) {
        EXPECT_EQ(e.status(), kErrNoWfmsAvailable);
    }
    small.memory().clearWaveform(kFirstWaveformHandle + 7);
    EXPECT_EQ(small.memory().createWaveform(0, SampleFormat::F64, 32, d.data()),
              kFirstWaveformHandle + 7);
    std::int32_t w[] = {kFirstWaveformHandle}, l[] = {1};
    try {  // this model has no sequencer
        small.memory().createSequence(1, w, l, nullptr, nullptr, nullptr);
        FAIL();
    } catch (const SimError& e) {
        EXPECT_EQ(e.status(), kErrFunctionNotSupported);
    }
}

// A cleared waveform's memory goes to the next waveform (lowest address first)
// and reads as zero when allocated; holes too small for a waveform do not refuse
// it while the channel has the samples free, and full memory stays full.
TEST_F(CoreTest, ClearedMemoryIsReusedZeroedAndKeepsTheLimits) {
    // Four quarters of 7309's memory fill it. Clearing the first and the third leaves two holes
    // that are not next to each other.
    Instrument small(*findModel(7309), time.clock());
    ArbMemory& mem = small.memory();
    const std::int64_t all = small.model().memorySamples;
    const std::int64_t quarter = all / 4;
    auto zeroFilled = [&](std::int32_t h) {
        const Waveform& w = mem.waveform(h);
        return std::all_of(w.real.data(), w.real.data() + w.size(),
                           [](double v) { return v == 0.0; });
    };
    std::vector<double> ones(static_cast<std::size_t>(quarter), 1.0);
    std::int32_t h[4];
    for (std::int32_t& handle : h) {
        handle = mem.createWaveform(0, SampleFormat::F64, quarter, ones.data());
    }
    // This address shows which hole a new waveform takes.
    const double* first = mem.waveform(h[0]).real.data();
    mem.clearWaveform(h[0]);
    mem.clearWaveform(h[2]);

    // The lowest hole is taken first, and its old samples of 1.0 now read as zero.
    std::int32_t reused = mem.allocateWaveform(0, quarter);
    EXPECT_EQ(mem.waveform(reused).real.data(), first);
    EXPECT_TRUE(zeroFilled(reused));
    mem.clearWaveform(reused);

    // Neither hole holds half the memory on its own, yet the allocation succeeds and leaves no
    // free samples.
    std::int32_t half = mem.allocateWaveform(0, 2 * quarter);  // two separate holes free
    EXPECT_TRUE(zeroFilled(half));
    EXPECT_EQ(mem.freeSamples(0), 0);
    try {
        mem.allocateWaveform(0, small.model().minWaveformSize);
        ADD_FAILURE() << "full memory took a waveform";
    } catch (const SimError& e) {
        EXPECT_EQ(e.status(), kErrNoWfmsAvailable);
    }

    // After clearAll, a waveform of the whole memory starts at the first address again.
    mem.clearAll();
    std::int32_t whole = mem.allocateWaveform(0, all);
    EXPECT_EQ(mem.waveform(whole).real.data(), first);
    EXPECT_TRUE(zeroFilled(whole));
}

// Count 0 plays the whole 64-sample waveform and count 32 plays 32 samples of it, looped twice: 64
// + 2 x 32 = 128. Marker 13 comes back as 8 and -1 as kNoMarker; the 99s show that the coerced
// array is written.
TEST_F(CoreTest, AdvancedSequenceCoercesMarkersAndPlaysPartialWaveforms) {
    std::vector<double> ramp(64);
    for (int i = 0; i < 64; ++i) ramp[std::size_t(i)] = i / 64.0;
    std::int32_t h = inst.memory().createWaveform(0, SampleFormat::F64, 64, ramp.data());
    std::int32_t wfms[] = {h, h}, loops[] = {1, 2}, counts[] = {0, 32}, markers[] = {13, -1};
    std::int32_t coerced[2] = {99, 99};
    std::int32_t seq = inst.memory().createSequence(2, wfms, loops, counts, markers, coerced);
    EXPECT_EQ(coerced[0], 8);
    EXPECT_EQ(coerced[1], kNoMarker);
    inst.config().outputMode = kOutputSeq;
    ch0().outputEnabled = true;
    ch0().arbSequence = seq;
    ch0().triggerMode = kSingle;
    EXPECT_EQ(inst.source(0)->length(), 64 + 2 * 32);
}

// I16 samples scale so that 32767 reads 1.0 and -32768 reads -1.0, while 16384 is about 0.5. After
// those 4 samples the position moves 4 past the current one, to 8. The F64 pair then lands at 8
// and 9, and the position ends at 10.
TEST_F(CoreTest, IncrementalWritesFollowTheWritePosition) {
    std::int32_t h = inst.memory().allocateWaveform(0, 16);
    std::vector<std::int16_t> first = {32767, -32768, 0, 16384};
    inst.memory().writeWaveform(h, SampleFormat::I16, 4, first.data());
    inst.memory().setWritePosition(h, kPositionCurrent, 4);
    const double more[] = {0.5, -0.5};
    inst.memory().writeWaveform(h, SampleFormat::F64, 2, more);
    const Waveform& w = inst.memory().waveform(h);
    EXPECT_EQ(w.real.data()[0], 1.0);
    EXPECT_EQ(w.real.data()[1], -1.0);
    EXPECT_NEAR(w.real.data()[3], 0.5, 1e-4);
    EXPECT_EQ(w.real.data()[8], 0.5);
    EXPECT_EQ(w.real.data()[9], -0.5);
    EXPECT_EQ(w.writePosition, 10);
    // From position 10, 7 samples would reach 17 in a 16-sample waveform; position 17 from the
    // start is past the end as well.
    std::vector<double> tooMany(7, 0.0);
    EXPECT_THROW(inst.memory().writeWaveform(h, SampleFormat::F64, 7, tooMany.data()), SimError);
    EXPECT_THROW(inst.memory().setWritePosition(h, kPositionStart, 17), SimError);
}

// 1000 samples at 1 MS/s in a single pass last 1 ms of fake time, so half of that is not enough to
// be done.
TEST_F(CoreTest, GenerationStateFollowsSimulatedTime) {
    std::vector<double> d(1000, 0.1);
    inst.config().sampleRate = 1e6;
    inst.config().outputMode = kOutputArb;
    ch0().outputEnabled = true;
    ch0().arbWaveform = inst.memory().createWaveform(0, SampleFormat::F64, 1000, d.data());
    ch0().triggerMode = kSingle;  // one pass of 1 ms
    EXPECT_EQ(inst.hardwareState(), kStateIdle);
    inst.initiate();
    EXPECT_EQ(inst.hardwareState(), kStateRunning);
    EXPECT_FALSE(inst.isDone());
    // A waveform that is being generated cannot be cleared; after abort the same clear succeeds.
    try {
        inst.memory().clearWaveform(ch0().arbWaveform);
        FAIL();
    } catch (const SimError& e) {
        EXPECT_EQ(e.status(), kErrWfmInUse);
    }
    time.t += 0.5e-3;
    EXPECT_FALSE(inst.isDone());
    // The wait moves the fake clock on until the pass has ended.
    inst.waitUntilDone(10);
    EXPECT_EQ(inst.hardwareState(), kStateDone);
    inst.abort();
    EXPECT_EQ(inst.hardwareState(), kStateIdle);
    inst.memory().clearWaveform(ch0().arbWaveform);
}

// The default settings give a continuous sine, which never finishes.
TEST_F(CoreTest, ContinuousGenerationTimesOutAndSoftwareStartTriggerIsAwaited) {
    ch0().outputEnabled = true;  // a continuous sine
    inst.config().startTrigger = kTrigSoftwareEdge;
    EXPECT_THROW(inst.sendSoftwareTrigger(kSignalStartTrigger), SimError);  // idle
    inst.initiate();
    EXPECT_EQ(inst.hardwareState(), kStateWaitingForStartTrigger);
    inst.sendSoftwareTrigger(kSignalStartTrigger);
    EXPECT_EQ(inst.hardwareState(), kStateRunning);
    double before = time.t;
    // Continuous output never ends, so the wait times out once the fake clock has moved about 250
    // ms, checked within 11 ms.
    try {
        inst.waitUntilDone(250);
        FAIL();
    } catch (const SimError& e) {
        EXPECT_EQ(e.status(), kErrMaxTimeExceeded);
    }
    EXPECT_NEAR(time.t - before, 0.25, 0.011);
    inst.initiate();  // already generating: changes nothing
    EXPECT_EQ(inst.hardwareState(), kStateRunning);
}

// Entries are "Tag:Value" separated by semicolons, with blanks around either part ignored. A
// "PXI-" prefix on the model is accepted, an empty string gives model 0, and unknown tags are
// passed over.
TEST(DriverSetupTags, ReadsModelAndCaptureEntries) {
    SimSetup s = parseSimSetup("Model:7305; capture : /tmp/x.wav ;CaptureLength:4096;Other:1");
    EXPECT_EQ(s.model, 7305);
    EXPECT_EQ(s.capturePath, "/tmp/x.wav");
    EXPECT_EQ(s.captureLength, 4096);
    EXPECT_EQ(parseSimSetup("Model:PXI-7311").model, 7311);
    EXPECT_EQ(parseSimSetup("").model, 0);
    EXPECT_EQ(parseSimSetup("Model:7302;;Other: ;").model, 7302);  // empty entries pass
    // Malformed entries fail with a sentence naming them, never fall back to a default.
    const struct {
        const char* text;
        const char* message;
    } bad[] = {
        {"CaptureLength:abc", "\"CaptureLength:abc\" needs a positive whole number"},
        {"CaptureLength:-5", "\"CaptureLength:-5\" needs a positive whole number"},
        {"Model=7302", "\"Model=7302\" is not a tag and a value"},
        {"Model:;Language:fr", "\"Model\" has no value"},
        {"Model:7302;model:7311", "\"model\" is given twice"},
    };
    // A tag repeated in another case ("Model", then "model") counts as given twice.
    for (const auto& c : bad) {
        try {
            parseSimSetup(c.text);
            ADD_FAILURE() << c.text;
        } catch (const SimError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// For each of the 11 models: its number spelled as its name, at least one channel, sizes that are
// multiples of the quantum, and sequence or frequency-list support exactly when the matching
// maximum count is positive.
TEST(Models, TableIsConsistent) {
    ASSERT_EQ(allModels().size(), 11u);
    for (const ModelInfo& m : allModels()) {
        SCOPED_TRACE(m.name);
        EXPECT_EQ(std::to_string(m.number), m.name);
        EXPECT_GE(m.channels, 1);
        EXPECT_LT(m.minSampleRate, m.maxSampleRate);
        EXPECT_LE(m.maxWaveformSize, m.memorySamples);
        EXPECT_EQ(m.maxWaveformSize % m.waveformQuantum, 0);
        EXPECT_EQ(m.minWaveformSize % m.waveformQuantum, 0);
        EXPECT_EQ(m.sequences, m.maxSequences > 0);
        EXPECT_EQ(m.frequencyLists, m.maxFreqLists > 0);
        EXPECT_LT(m.minAmplitude, m.maxAmplitude);
    }
    EXPECT_NE(findModel(kDefaultModel), nullptr);
    // 7300 is not in the table, so the lookup gives null.
    EXPECT_EQ(findModel(7300), nullptr);
}

// Amplitude, offset and phase are set per step: 2 Vpp then 1 Vpp give peaks of 1 and 0.5. Each 1
// ms step holds 1 and then 2 whole cycles at 1 MS/s, as measureTone needs.
TEST_F(CoreTest, AdvancedFrequencyListSetsAmplitudeOffsetAndPhasePerStep) {
    inst.config().sampleRate = 1e6;
    const double f[] = {1000.0, 2000.0}, d[] = {1e-3, 1e-3};
    const double amp[] = {2.0, 1.0}, off[] = {0.5, -0.25}, phase[] = {0.0, 90.0}, mark[] = {-1, 0};
    std::int32_t fl = inst.memory().createFreqList(kWfmSine, 2, f, d, mark, amp, off, phase);
    inst.config().outputMode = kOutputFreqList;
    ch0().outputEnabled = true;
    ch0().freqList = fl;
    ch0().triggerMode = kSingle;
    std::vector<double> out(2000);
    inst.source(0)->fill(out.data(), 2000);
    simtest::Tone first = simtest::measureTone({out.begin(), out.begin() + 1000}, 1.0);
    simtest::Tone second = simtest::measureTone({out.begin() + 1000, out.end()}, 2.0);
    EXPECT_NEAR(first.amplitude, 1.0, 1e-9);
    EXPECT_NEAR(first.offset, 0.5, 1e-9);
    EXPECT_NEAR(first.phaseDeg, 0.0, 1e-6);
    EXPECT_NEAR(second.amplitude, 0.5, 1e-9);
    EXPECT_NEAR(second.offset, -0.25, 1e-9);
    EXPECT_NEAR(second.phaseDeg, 90.0, 1e-6);
}

TEST_F(CoreTest, ComplexDataKeepsBothPartsAndOutputsTheRealPart) {
    // Complex data needs a model with onboard I/Q processing (7305); 7302 refuses it.
    Instrument iqModel{*findModel(7305), time.clock()};
    // Real and imaginary parts are interleaved: 32 doubles make 16 complex samples, each imaginary
    // part the negative of its real part.
    std::vector<double> iq(32);
    for (std::size_t i = 0; i < 16; ++i) {
        iq[2 * i] = i / 16.0;
        iq[2 * i + 1] = -(i / 16.0);
    }
    std::int32_t h = iqModel.memory().createWaveform(0, SampleFormat::ComplexF64, 16, iq.data());
    const Waveform& w = iqModel.memory().waveform(h);
    ASSERT_EQ(w.imag.size(), 16);
    EXPECT_EQ(w.imag.data()[5], -5 / 16.0);
    iqModel.config().outputMode = kOutputArb;
    iqModel.config().channels[0].outputEnabled = true;
    iqModel.config().channels[0].arbWaveform = h;
    std::vector<double> out(16);
    iqModel.source(0)->fill(out.data(), 16);
    // Only the real part reaches the output.
    EXPECT_EQ(out[5], 5 / 16.0);
    // Index 7 is the imaginary part of sample 3, so the message names the imaginary part.
    iq[7] = 1.5;
    try {
        iqModel.memory().createWaveform(0, SampleFormat::ComplexF64, 16, iq.data());
        FAIL();
    } catch (const SimError& e) {
        EXPECT_EQ(e.status(), kErrInvalidWfmElement);
        EXPECT_NE(std::string(e.what()).find("imaginary"), std::string::npos);
    }
    try {
        // inst is the 7302, which refuses complex data.
        inst.memory().createWaveform(0, SampleFormat::ComplexF64, 16, iq.data());
        FAIL();
    } catch (const SimError& e) {
        EXPECT_EQ(e.status(), kErrFunctionNotSupported);
    }
}

// Trigger source x trigger mode x operation mode on the time line (1 sample = 1 ms of the fake
// clock). A two-step sequence A (16 x +0.5) then B (16 x -0.5): a pass is AB, a step is A or
// B, a burst of two cycles is ABAB. Immediate and hardware sources trigger once, at the start;
// software triggers are sent at samples 100 and 200 and play 32 samples later; the output
// holds the offset (0 V) before the first trigger.
TEST_F(CoreTest, TriggerSourceModeAndOperationModeOnTheTimeLine) {
    // At 1000 S/s a sample is 1 ms of fake time. Software triggers at 100 and 200 play at 132 and
    // 232, and a software start trigger at 50 makes the immediate case play at 82. In burst mode
    // the seventh repetition of A is under way at 232 and ends at 132 + 7 x 16 = 244.
    constexpr double kA = 0.5, kB = -0.5;
    constexpr std::int64_t kLen = 600;
    enum Src { Imm = kTrigSourceImmediate, Ext = kTrigSourceExternal, Sw = kTrigSourceSoftware };
    // What the output shows: `plays` lists (first sample, steps played); "*" after the steps
    // repeats them without end. Between and after plays the output holds the last value.
    struct Play {
        std::int64_t at;
        std::string steps;
    };
    struct Case {
        const char* name;
        int source, triggerMode, operationMode;
        bool softwareStart;  // start trigger by software edge, sent at sample 50
        std::vector<Play> plays;
        std::int32_t stateAtEnd;
    };
    // The state expected at sample 600: still running, or done.
    const std::int32_t R = kStateRunning, D = kStateDone;
    const Case cases[] = {
        {"single, immediate", Imm, kSingle, kOperateContinuous, false, {{0, "AB"}}, D},
        {"single, external line", Ext, kSingle, kOperateContinuous, false, {{0, "AB"}}, D},
        {"single, software", Sw, kSingle, kOperateContinuous, false, {{132, "AB"}}, D},
        {"continuous, immediate", Imm, kContinuous, kOperateContinuous, false, {{0, "AB*"}}, R},
        {"continuous, software", Sw, kContinuous, kOperateContinuous, false, {{132, "AB*"}}, R},
        {"stepped, immediate", Imm, kStepped, kOperateContinuous, false, {{0, "A"}}, D},
        {"stepped, software", Sw, kStepped, kOperateContinuous, false, {{132, "A"}, {232, "B"}}, R},
        // Step A repeats until the second trigger; B starts when that repetition ends (244).
        {"burst mode, software",
         Sw,
         kBurst,
         kOperateContinuous,
         false,
         {{132, "AAAAAAA"}, {244, "B*"}},
         R},
        {"burst mode, immediate", Imm, kBurst, kOperateContinuous, false, {{0, "A*"}}, R},
        {"burst operation, single, immediate", Imm, kSingle, kBurst, false, {{0, "ABAB"}}, D},
        {"burst operation, single, software", Sw, kSingle, kBurst, false, {{132, "ABAB"}}, D},
        {"burst operation, continuous, software",
         Sw,
         kContinuous,
         kBurst,
         false,
         {{132, "ABAB"}, {232, "ABAB"}},
         R},
        {"burst operation, stepped, software",
         Sw,
         kStepped,
         kBurst,
         false,
         {{132, "ABAB"}, {232, "ABAB"}},
         R},
        // One trigger, one burst: done (the 3-cycle burst that never stopped).
        {"burst operation, continuous, immediate",
         Imm,
         kContinuous,
         kBurst,
         false,
         {{0, "ABAB"}},
         D},
        {"burst operation, burst mode, external", Ext, kBurst, kBurst, false, {{0, "ABAB"}}, D},
        {"start trigger, immediate", Imm, kSingle, kOperateContinuous, true, {{82, "AB"}}, D},
        {"start trigger, software",
         Sw,
         kStepped,
         kOperateContinuous,
         true,
         {{132, "A"}, {232, "B"}},
         R},
    };

    // Two 16-sample waveforms with a loop count of 1 each make one pass AB; burstCount 2 makes a
    // burst ABAB.
    std::vector<double> a(16, kA), b(16, kB);
    const std::int32_t wfms[] = {inst.memory().createWaveform(0, SampleFormat::F64, 16, a.data()),
                                 inst.memory().createWaveform(0, SampleFormat::F64, 16, b.data())};
    const std::int32_t loops[] = {1, 1};
    const std::int32_t seq =
        inst.memory().createSequence(2, wfms, loops, nullptr, nullptr, nullptr);
    inst.config().sampleRate = 1000.0;
    inst.config().outputMode = kOutputSeq;
    ch0().outputEnabled = true;
    ch0().arbSequence = seq;
    ch0().burstCount = 2;

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ch0().triggerSource = c.source;
        ch0().triggerMode = c.triggerMode;
        ch0().operationMode = c.operationMode;
        // Only the start-trigger rows wait for a start trigger.
        inst.config().startTrigger = c.softwareStart ? kTrigSoftwareEdge : kTrigNone;
        // Each row starts from time 0, and the abort at its end returns the instrument to idle for
        // the next row.
        time.t = 0.0;
        inst.initiate();
        // Half a sample in puts the time inside that sample, so rounding at the boundary cannot
        // shift it.
        auto at = [&](std::int64_t sample) { time.t = (double(sample) + 0.5) / 1000.0; };
        if (c.softwareStart) {
            EXPECT_EQ(inst.hardwareState(), kStateWaitingForStartTrigger);
            at(50);
            inst.sendSoftwareTrigger(kSignalStartTrigger);
        }
        if (c.source == Sw) {
            at(100);
            inst.sendClassTrigger();
            at(200);
            // A single run has ended by then: a further trigger is refused.
            if (c.stateAtEnd == D) {
                EXPECT_THROW(inst.sendClassTrigger(), SimError);
            } else {
                inst.sendClassTrigger();
            }
        }
        // Moves the clock past the whole window before reading the state.
        at(kLen);
        EXPECT_EQ(inst.hardwareState(), c.stateAtEnd);

        // Builds the expected channel 0 from the plays: the last value held up to each play's
        // first sample, 16 samples per step, endless plays repeated to the end of the window, then
        // the last value held.
        std::vector<double> expected(kLen, 0.0);
        std::int64_t k = 0;
        double hold = 0.0;
        for (std::size_t p = 0; p < c.plays.size(); ++p) {
            for (; k < c.plays[p].at; ++k) expected[std::size_t(k)] = hold;
            std::string steps = c.plays[p].steps;
            bool endless = steps.back() == '*';
            if (endless) steps.pop_back();
            // Plays the steps once; only an endless play loops.
            do {
                for (char step : steps) {
                    for (int i = 0; i < 16 && k < kLen; ++i, ++k) {
                        expected[std::size_t(k)] = hold = step == 'A' ? kA : kB;
                    }
                }
            } while (endless && k < kLen);
        }
        for (; k < kLen; ++k) expected[std::size_t(k)] = hold;

        // Two channels are interleaved, so channel 0 is every even index.
        std::vector<double> out = inst.render(kLen);
        for (std::int64_t i = 0; i < kLen; ++i) {
            ASSERT_EQ(out[std::size_t(i) * 2], expected[std::size_t(i)]) << "sample " << i;
        }
        inst.abort();
    }
}

// One trigger plays one period of a function (from its start phase again) and one step of a
// frequency list; a trigger sent while the output still plays is kept and plays next.
TEST_F(CoreTest, SteppedTriggersPlayOnePeriodOrOneListStep) {
    // Ramp up at 10 samples per period, 2 Vpp about 0.5, so it runs from -0.5 to 1.3 in steps of
    // 0.2. With stepped software triggers, the output holds the offset until the first trigger
    // plays.
    inst.config().sampleRate = 1000.0;
    ch0().outputEnabled = true;
    ch0().funcWaveform = kWfmRampUp;
    ch0().funcFrequency = 100.0;  // 10 samples a period
    ch0().funcAmplitude = 2.0;
    ch0().funcOffset = 0.5;
    ch0().triggerSource = kTrigSourceSoftware;
    ch0().triggerMode = kStepped;
    inst.initiate();
    time.t = 0.0105;  // sample 10: plays at 42
    inst.sendClassTrigger();
    inst.sendClassTrigger();  // while the first plays: right after it, at 52
    std::vector<double> out = inst.render(80);
    for (std::int64_t i = 0; i < 80; ++i) {
        // Two periods from 42 to 62, each restarting at the start phase; then the last value, 0.5
        // + 0.8 = 1.3, is held.
        double expected = i < 42   ? 0.5
                          : i < 62 ? 0.5 + (2.0 * double((i - 42) % 10) / 10.0 - 1.0)
                                   : 1.3;
        ASSERT_NEAR(out[std::size_t(i) * 2], expected, 1e-12) << "sample " << i;
    }
    inst.abort();

    // Step 1 is 20 ms at 100 Hz, which is 20 samples and two whole periods; one trigger plays only
    // that step.
    const double freqs[] = {100.0, 250.0};
    const double durations[] = {0.02, 0.008};
    ch0().freqList = inst.memory().createFreqList(kWfmSine, 2, freqs, durations, nullptr, nullptr,
                                                  nullptr, nullptr);
    inst.config().outputMode = kOutputFreqList;
    time.t = 0.0;
    inst.initiate();
    time.t = 0.0005;  // sample 0: plays at 32
    inst.sendClassTrigger();
    out = inst.render(100);
    for (std::int64_t i = 0; i < 100; ++i) {
        // 100 Hz at 1000 S/s is 0.1 cycles per sample; the 2 Vpp amplitude and the 0.5 offset
        // still apply.
        double expected = i < 32   ? 0.5
                          : i < 52 ? 0.5 + std::sin(6.283185307179586 * 0.1 * double(i - 32))
                                   : out[51 * 2];  // one step (20 samples at 100 Hz), then holds
        ASSERT_NEAR(out[std::size_t(i) * 2], expected, 1e-9) << "sample " << i;
    }
    // The last sample of the step is 19 samples in, which is 1.9 cycles.
    EXPECT_NEAR(out[51 * 2], 0.5 + std::sin(6.283185307179586 * 1.9), 1e-9);
}

// The realistic analog model of every model: a non-coherent full-scale sine has the SINAD of
// an ideal N-bit converter (6.02 N + 1.76 dB) within half a bit, and a sine at the documented
// bandwidth (or analog filter cutoff) comes out 3 dB down within 0.5 dB.
TEST(AnalogModel, SinadAndBandwidthPerModel) {
    for (const ModelInfo& m : allModels()) {
        SCOPED_TRACE(m.name);
        const AnalogFigures a = analogFigures(m);
        FakeTime time;
        Instrument inst(m, time.clock());
        inst.setAnalogReal(true);
        ChannelConfig& c = inst.config().channels[0];
        c.outputEnabled = true;
        // A full-scale sine of 2 x peakMatched Vpp.
        c.funcAmplitude = 2.0 * a.peakMatched;
        const double rate = inst.actualSampleRate();
        // Picks channel 0 out of the interleaved frames (stride m.channels) after dropping the
        // first `skip` frames.
        auto channel0 = [&](std::int64_t n, std::int64_t skip) {
            std::vector<double> all = inst.render(n), x;
            for (std::int64_t i = skip; i < n; ++i) {
                x.push_back(all[std::size_t(i) * std::size_t(m.channels)]);
            }
            return x;
        };

        // 0.0123456789 cycles per sample puts no whole number of periods in the record, so fitSine
        // is used rather than measureTone.
        c.funcFrequency = rate * 0.0123456789;
        // Measured once the output path has settled (its first samples carry the start).
        simtest::SineFit fit = simtest::fitSine(channel0(20100, 100), 0.0123456789);
        // SINAD compares the sine's RMS, its peak over root 2, with the RMS of what the fit
        // leaves.
        const double sinad = 20.0 * std::log10(fit.amplitude / std::sqrt(2.0) / fit.residualRms);
        // The 3.01 dB tolerance is half of the 6.02 dB per bit.
        EXPECT_NEAR(sinad, 6.02 * a.dacBits + 1.76, 3.01) << a.dacBits << " bits";

        struct Corner {
            bool filter;
            double frequency;
        };
        // The bandwidth is always checked; the filter cutoff is checked only on models that have a
        // filter.
        std::vector<Corner> corners = {{false, a.bandwidth}};
        if (a.filterCutoff > 0.0) corners.push_back({true, a.filterCutoff});
        for (const Corner& k : corners) {
            c.analogFilter = k.filter;
            c.funcFrequency = k.frequency;
            const double cycles = k.frequency / rate;
            // Samples 100 on: past the filter's start.
            fit = simtest::fitSine(channel0(4100, 100), cycles);
            // -3.01 dB against the full-scale peak, within 0.5 dB.
            EXPECT_NEAR(20.0 * std::log10(fit.amplitude / a.peakMatched), -3.01, 0.5)
                << (k.filter ? "analog filter " : "bandwidth ") << k.frequency << " Hz";
        }
        c.analogFilter = false;
    }
}

// The highest level depends on the load (the driver sets levels as the load sees them), and
// the combination is checked whatever order it was configured in: when generation starts
// and for a capture.
TEST(AnalogModel, OutputLevelLimitForTheLoad) {
    // In these cases the limit is 12 V x load / (load + 50): 6 V into 50 Ohm, 7.2 V into 75 Ohm,
    // and 12 V for high impedance (-1 or 1 MOhm). The peak is half the Vpp plus the offset, so 5 +
    // 2.5 = 7.5 V is refused into 75 Ohm and 5 + 2 = 7 V is accepted.
    struct Case {
        double amplitude, offset, load;
        bool ok;
        const char* limit;  // in the description
    };
    const Case cases[] = {
        {12.0, 0.0, 50.0, true, ""},
        {12.0, 5.0, 50.0, false, "above the 6 V"},  // 11 V peak into 50 Ohm
        {12.0, 5.0, -1.0, true, ""},                // high impedance: up to 12 V
        {12.0, 5.0, 1e6, true, ""},
        {10.0, 2.5, 75.0, false, "above the 7.2 V"},  // 12 V * 75 / 125
        {10.0, 2.0, 75.0, true, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.amplitude) + " Vpp, " + std::to_string(k.offset) + " V, " +
                     std::to_string(k.load) + " Ohm");
        FakeTime time;
        Instrument inst(*findModel(7302), time.clock());
        ChannelConfig& c = inst.config().channels[0];
        c.outputEnabled = true;
        c.funcAmplitude = k.amplitude;
        c.funcOffset = k.offset;
        c.loadImpedance = k.load;
        if (k.ok) {
            EXPECT_NO_THROW(inst.initiate());
            continue;
        }
        try {
            inst.initiate();
            ADD_FAILURE() << "generation started";
        } catch (const SimError& e) {
            EXPECT_EQ(e.status(), kErrInvalidValue);
            EXPECT_NE(std::string(e.what()).find(k.limit), std::string::npos) << e.what();
        }
        // A refused start leaves the instrument idle, and a capture refuses the same settings.
        EXPECT_EQ(inst.hardwareState(), kStateIdle);
        EXPECT_THROW(writeCapture(inst, tempPath("limit.csv"), 10), SimError);
    }
    // Arbitrary output: offset plus gain.
    FakeTime time;
    // The arbitrary peak is data 1.0 x gain 5.5 plus the offset: 6.5 V is refused and 6.0 V is
    // accepted.
    Instrument inst(*findModel(7302), time.clock());
    std::vector<double> d(16, 1.0);
    inst.config().outputMode = kOutputArb;
    ChannelConfig& c = inst.config().channels[0];
    c.outputEnabled = true;
    c.arbWaveform = inst.memory().createWaveform(0, SampleFormat::F64, 16, d.data());
    c.arbGain = 5.5;
    c.arbOffset = 1.0;
    EXPECT_THROW(inst.initiate(), SimError);
    c.arbOffset = 0.5;
    EXPECT_NO_THROW(inst.initiate());
}

// A capture measures the output at its own rate: a function as the continuous signal (the
// sample rate is for arbitrary output), arbitrary samples held for their clock period, and
// a trigger at the same instant of the time line.
TEST_F(CoreTest, CaptureRateMeasuresTheSameTimeLine) {
    // The capture rate is four times the sample rate. A 1 kHz function then takes 4 capture
    // samples a period, so 400 samples hold 100 periods. The crossing at sample 0 is not counted,
    // leaving 99.
    inst.config().sampleRate = 1000.0;
    inst.setCaptureRate(4000.0);
    ch0().outputEnabled = true;
    ch0().funcFrequency = 1000.0;  // at the sample rate itself
    ch0().funcAmplitude = 2.0;
    std::vector<double> all = inst.render(400), x;
    for (std::size_t i = 0; i < 400; ++i) x.push_back(all[2 * i]);
    simtest::Tone tone = simtest::measureTone(x, 100.0);
    EXPECT_NEAR(tone.amplitude, 1.0, 1e-9);
    EXPECT_EQ(simtest::risingCrossings(x, 0, x.size()), 99);
    std::string message;
    EXPECT_EQ(captureWarning(inst, message), 0) << message;

    std::vector<double> ramp(16);
    for (int i = 0; i < 16; ++i) ramp[std::size_t(i)] = i / 16.0;
    inst.config().outputMode = kOutputArb;
    ch0().arbWaveform = inst.memory().createWaveform(0, SampleFormat::F64, 16, ramp.data());
    ch0().triggerSource = kTrigSourceSoftware;
    ch0().triggerMode = kSingle;
    inst.initiate();
    time.t = 0.0105;  // sample clock period 10: plays at 42, captured at 168
    inst.sendClassTrigger();
    all = inst.render(300);
    // Before the trigger the output is 0. Each of the 16 arbitrary samples is then held for 4
    // capture samples, 64 in all, and ramp[15] is held after that.
    for (std::size_t i = 0; i < 300; ++i) {
        double expected = i < 168 ? 0.0 : i < 168 + 64 ? ramp[(i - 168) / 4] : ramp[15];
        ASSERT_EQ(all[2 * i], expected) << "sample " << i;
    }
    EXPECT_EQ(captureWarning(inst, message), 0) << message;
    inst.setCaptureRate(500.0);  // below the sample rate: samples may be lost
    EXPECT_EQ(captureWarning(inst, message), kWarnCaptureAliased);
    EXPECT_NE(message.find("CaptureRate"), std::string::npos) << message;
}

// A WAV header holds the rate as a signed 32-bit count: a faster capture is refused (nothing
// written) rather than stored with a wrong rate; CSV takes it.
TEST_F(CoreTest, CaptureFasterThanAWavHeaderHoldsIsRefused) {
    // 3e9 is more than the largest signed 32-bit value, 2147483647, and the message points to .csv
    // instead.
    ch0().outputEnabled = true;
    inst.setCaptureRate(3e9);
    const std::string wav = tempPath("fast.wav"), csv = tempPath("fast.csv");
    try {
        writeCapture(inst, wav, 4);
        ADD_FAILURE() << "a 3e9 S/s WAV was written";
    } catch (const SimError& e) {
        EXPECT_EQ(e.status(), kErrInvalidValue);
        EXPECT_NE(std::string(e.what()).find(".csv"), std::string::npos) << e.what();
    }
    // A refused WAV capture must leave no file behind.
    if (std::FILE* left = std::fopen(wav.c_str(), "rb")) {
        ADD_FAILURE() << "the refused capture left " << wav;
        std::fclose(left);
        std::remove(wav.c_str());
    }
    // The same rate is accepted for a CSV capture.
    writeCapture(inst, csv, 4);
    std::remove(csv.c_str());
}
