// The simulated generator: configuration, generation state, simulated time and the
// samples it outputs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ArbMemory.h"
#include "Models.h"
#include "Values.h"

namespace simbackend {

struct ChannelConfig {
    std::int32_t operationMode = kOperateContinuous;
    std::int32_t triggerMode = kContinuous;
    std::int32_t triggerSource = kTrigSourceImmediate;
    std::int32_t burstCount = 1;
    bool outputEnabled = false;
    double outputImpedance = 50.0;
    double loadImpedance = 50.0;
    std::int32_t funcWaveform = kWfmSine;
    double funcAmplitude = 1.0;     // volts peak-to-peak
    double funcOffset = 0.0;        // volts
    double funcFrequency = 1000.0;  // Hz
    double funcStartPhase = 0.0;    // degrees
    double funcDutyCycle = 50.0;    // percent
    std::int32_t arbWaveform = -1;
    double arbGain = 1.0;
    double arbOffset = 0.0;
    std::int32_t arbSequence = -1;
    std::int32_t freqList = -1;
    bool analogFilter = false;
    double filterCorrectionFrequency = 0.0;
    bool digitalFilter = false;
    bool digitalPattern = false;
    std::vector<double> userWaveform;  // one period of the user standard waveform
};

struct InstrumentConfig {
    std::int32_t outputMode = kOutputFunc;
    double sampleRate = 100e6;
    std::int32_t clockMode = kHighResolution;
    std::int32_t startTrigger = kTrigNone;
    std::vector<ChannelConfig> channels;
};

// "sine", "square", ... for messages.
const char* standardWaveformName(std::int32_t waveform);

// The waveform's attribute value as the API names it ("TOVAR_VAL_WFM_SINE"): language-neutral,
// for the translator.
std::string standardWaveformConstant(std::int32_t waveform);

// Source of simulated time, in seconds; tests substitute their own.
struct Clock {
    std::function<double()> now;
    std::function<void(double)> sleep;  // seconds
    static Clock system();
};

// One channel's output as a stream of samples, starting at sample 0 of generation.
class SignalSource {
public:
    virtual ~SignalSource() = default;
    virtual void fill(double* out, std::int64_t count) = 0;
    // Sample at which the output has ended and holds its last value, or -1 when it never
    // ends (or waits for a trigger that has not been sent).
    virtual std::int64_t length() const = 0;
};

// Sample clock periods from a software trigger (start or class trigger) to its first sample.
constexpr std::int64_t kSoftwareTriggerLatency = 32;

class Instrument {
public:
    Instrument(const ModelInfo& model, Clock clock = Clock::system());

    const ModelInfo& model() const { return *model_; }
    InstrumentConfig& config() { return config_; }
    const InstrumentConfig& config() const { return config_; }
    ArbMemory& memory() { return memory_; }

    // Restores the power-on configuration and clears all memory.
    void reset();

    // Sample rate the clock really produces for the requested one.
    double actualSampleRate() const;

    // Generation. Sample 0 of the time line is the moment generation starts; the plug-in
    // restarts the clock with startClock() once InitiateGeneration has done its work.
    void initiate();
    void startClock();
    // The sample of the time line the instrument is at now (0 while idle).
    std::int64_t nowSample() const;
    // Fails with the model's range when `frequency` is above its limit for `waveform`
    // (square, triangle, ramps and user waveforms reach a quarter of the sine's).
    void checkFunctionFrequency(int channel, std::int32_t waveform, double frequency) const;
    void abort();
    std::int32_t hardwareState() const;
    bool isDone() const;
    void waitUntilDone(std::int32_t maxTimeMs) const;
    // Start trigger (TOVAR_VAL_START_TRIGGER) by software edge.
    void sendSoftwareTrigger(std::int32_t trigger);
    // Class software trigger: one trigger to every enabled channel whose source is software.
    void sendClassTrigger();
    bool generating() const { return state_ != kStateIdle; }

    // The output of a channel under the current configuration, one value per sample clock
    // period; throws when the configuration cannot be generated.
    std::unique_ptr<SignalSource> source(int channel) const;

    // What a capture measures at the capture rate: function output as the continuous signal,
    // arbitrary output held for each sample clock period.
    void setCaptureRate(double rate) { captureRate_ = rate; }  // 0: the actual sample rate
    double captureRate() const { return captureRate_ > 0.0 ? captureRate_ : actualSampleRate(); }
    std::unique_ptr<SignalSource> captureSource(int channel) const;

    // Output of script mode, supplied by the plug-in; without it script mode cannot be
    // generated.
    std::function<std::unique_ptr<SignalSource>(int channel)> scriptSource;

    // The realistic analog model (DAC steps, output noise, bandwidth and analog filter); off
    // by default so that outputs are exact.
    void setAnalogReal(bool on) { analogReal_ = on; }
    bool analogReal() const { return analogReal_; }

    // Fails when an enabled output's peak level (offset plus half the amplitude, or offset
    // plus gain) is above what the model outputs into the channel's load.
    void checkOutputLevels() const;

    // Renders `count` samples of every channel as a capture measures them (at the capture
    // rate), channel-interleaved, from sample 0.
    std::vector<double> render(std::int64_t count) const;

    // The instrument error queue (error_query).
    void queueError(std::int32_t code, const std::string& message);
    bool popError(std::int32_t& code, std::string& message);

private:
    void validateForGeneration() const;
    std::unique_ptr<SignalSource> sourceAt(int channel, double rate) const;
    std::unique_ptr<SignalSource> analog(int channel, std::unique_ptr<SignalSource> ideal,
                                         double rate) const;
    double peakAtLoad(int channel) const;  // V, the highest |level| the channel's load gets
    std::int64_t endSample() const;        // -1 while any enabled output has no end

    const ModelInfo* model_;
    Clock clock_;
    InstrumentConfig config_;
    ArbMemory memory_;
    std::int32_t state_ = kStateIdle;
    double origin_ = 0.0;                      // clock time of sample 0
    std::int64_t armSample_ = 0;               // channels armed (start trigger), -1 = not yet
    std::vector<std::int64_t> classTriggers_;  // first sample each software trigger plays at
    std::vector<std::pair<std::int32_t, std::string>> errors_;
    bool analogReal_ = false;
    double captureRate_ = 0.0;
};

}  // namespace simbackend
