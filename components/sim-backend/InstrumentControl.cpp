// The instrument's state: sample rate, output levels, generation and its triggers, the
// error queue. The output signal itself is rendered in Instrument.cpp.
#include "Instrument.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "SimExtraStatus.h"

namespace simbackend {

// The returned clock reads the monotonic steady clock as seconds, so only differences between
// readings carry meaning; sleep blocks the calling thread for the given number of seconds.
Clock Clock::system() {
    Clock c;
    c.now = [] {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    };
    c.sleep = [](double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); };
    return c;
}

// The memory is built from the same model, and reset() then fills the configuration from it, so a
// new instrument always has one channel configuration per model channel and the model's highest
// sample rate.
Instrument::Instrument(const ModelInfo& model, Clock clock)
    : model_(&model), clock_(std::move(clock)), memory_(model) {
    reset();
}

// Stops generation, drops the waveforms and sequences pinned by the last initiate, then clears
// frequency lists and all memory. The analog-model switch, the capture rate and scriptSource are
// not touched here and keep their values across a reset.
void Instrument::reset() {
    state_ = kStateIdle;
    memory_.setPinned({}, {});
    memory_.clearFreqList(kAllHandles);
    memory_.clearAll();
    config_ = InstrumentConfig{};
    config_.sampleRate = model_->maxSampleRate;
    config_.channels.assign(static_cast<std::size_t>(model_->channels), ChannelConfig{});
    errors_.clear();
}

// In high resolution mode the requested rate is returned unchanged. Otherwise the maximum rate is
// divided by a whole divisor n, rounded from max/requested and clamped to 1..maxClockDivisor.
// Example: maximum 100e6 and request 30e6 give n = round(3.33) = 3 and 33.33e6. In automatic mode
// the divided clock is used only when it matches the request within a relative 1e-9; any other
// request is returned as asked.
double Instrument::actualSampleRate() const {
    double requested = config_.sampleRate;
    if (config_.clockMode == kHighResolution) {
        return requested;
    }
    double n = std::round(model_->maxSampleRate / requested);
    if (n < 1.0) n = 1.0;
    if (n > model_->maxClockDivisor) n = model_->maxClockDivisor;
    double divided = model_->maxSampleRate / n;
    if (config_.clockMode == kAutomatic && std::fabs(divided - requested) > 1e-9 * requested) {
        return requested;
    }
    return divided;
}

// Unknown waveform values fall back to their decimal number, so a detail still carries something
// identifiable.
std::string standardWaveformConstant(std::int32_t waveform) {
    switch (waveform) {
        case kWfmSine:
            return "TOVAR_VAL_WFM_SINE";
        case kWfmSquare:
            return "TOVAR_VAL_WFM_SQUARE";
        case kWfmTriangle:
            return "TOVAR_VAL_WFM_TRIANGLE";
        case kWfmRampUp:
            return "TOVAR_VAL_WFM_RAMP_UP";
        case kWfmRampDown:
            return "TOVAR_VAL_WFM_RAMP_DOWN";
        case kWfmDC:
            return "TOVAR_VAL_WFM_DC";
        case kWfmNoise:
            return "TOVAR_VAL_WFM_NOISE";
        case kWfmUser:
            return "TOVAR_VAL_WFM_USER";
        default:
            return std::to_string(waveform);
    }
}

// Unknown values give "unknown" rather than failing, since this only feeds message text.
const char* standardWaveformName(std::int32_t waveform) {
    switch (waveform) {
        case kWfmSine:
            return "sine";
        case kWfmSquare:
            return "square";
        case kWfmTriangle:
            return "triangle";
        case kWfmRampUp:
            return "ramp up";
        case kWfmRampDown:
            return "ramp down";
        case kWfmDC:
            return "DC";
        case kWfmNoise:
            return "noise";
        case kWfmUser:
            return "user";
        default:
            return "unknown";
    }
}

// DC has no frequency and always passes. Other waveforms are checked against the per-waveform
// limit from memory_, with a frequency equal to the limit accepted. Only the upper bound is tested
// here; kMinFuncFrequency appears only in the message text. The channel number is used only in the
// report.
void Instrument::checkFunctionFrequency(int channel, std::int32_t waveform,
                                        double frequency) const {
    if (waveform == kWfmDC) return;
    const double limit = memory_.maxFrequency(waveform);
    if (frequency <= limit) return;
    fail(kErrInvalidValue,
         "The frequency " + formatReal(frequency) + " Hz of the " + standardWaveformName(waveform) +
             " waveform on channel " + std::to_string(channel) + " is above what model " +
             model_->name + " generates for that waveform: " + formatReal(kMinFuncFrequency) +
             " Hz to " + formatReal(limit) + " Hz.",
         {Detail::explanation("kAuxTermSimGenFuncFrequency"),
          Detail::of("kUsageTypeChannelName", std::to_string(channel)),
          Detail::of("kUsageTypeSimStandardWaveform", standardWaveformConstant(waveform)),
          Detail::of("kUsageTypeValue", formatReal(frequency) + " Hz"),
          Detail::of("kUsageTypeMinimum", formatReal(kMinFuncFrequency) + " Hz"),
          Detail::of("kUsageTypeMaximum", formatReal(limit) + " Hz"),
          Detail::of("kUsageTypeModel", model_->name)});
}

// Worked example: peakMatched 5 V, output impedance 50 Ohm and load 50 Ohm give 2*5*50/100 = 5 V.
// A load below zero or of 1e6 Ohm and above counts as an open circuit and gets the full 10 V. A 0
// Ohm load gives a limit of 0.
double Instrument::peakAtLoad(int channel) const {
    const ChannelConfig& c = config_.channels.at(static_cast<std::size_t>(channel));
    const double matched = analogFigures(*model_).peakMatched;
    // The output is a source of twice the matched level behind its output impedance; the
    // driver sets levels as the load sees them, so the load decides the highest level.
    const double load = c.loadImpedance;
    if (load < 0.0 || load >= 1e6) return 2.0 * matched;  // high impedance
    return 2.0 * matched * load / (load + c.outputImpedance);
}

// Disabled channels are skipped. For each enabled channel an offset and a swing are chosen by
// output mode, and their peak |offset| + swing is compared with peakAtLoad. The first channel over
// its limit is reported through fail with the mode's own wording and detail key.
void Instrument::checkOutputLevels() const {
    for (std::size_t ch = 0; ch < config_.channels.size(); ++ch) {
        const ChannelConfig& c = config_.channels[ch];
        if (!c.outputEnabled) continue;
        double offset = 0.0, swing = 0.0;
        std::string what;
        const char* swingKey = "kUsageTypeSimHalfAmplitude";
        switch (config_.outputMode) {
            case kOutputFunc:
                offset = c.funcOffset;
                // A DC waveform ignores the amplitude, so DC with 2 V offset and 4 Vpp amplitude
                // peaks at 2 V.
                swing = c.funcWaveform == kWfmDC ? 0.0 : c.funcAmplitude / 2.0;
                what = "offset " + formatReal(offset) + " V plus half the amplitude " +
                       formatReal(swing) + " V";
                break;
            // An advanced frequency list carries its own offset and amplitude per step, and the
            // step with the highest |offset| + amplitude/2 is kept. Example: steps (1 V, 2 Vpp)
            // give 2 V and (-2 V, 1 Vpp) give 2.5 V, so the second is checked. The comparison
            // starts from |funcOffset| with a swing of 0.
            case kOutputFreqList:
                offset = c.funcOffset;
                swing = c.funcAmplitude / 2.0;
                if (c.freqList >= 0 && memory_.freqList(c.freqList).advanced) {
                    swing = 0.0;
                    for (const FreqListStep& st : memory_.freqList(c.freqList).steps) {
                        if (std::fabs(st.offset) + st.amplitude / 2.0 > std::fabs(offset) + swing) {
                            offset = st.offset;
                            swing = st.amplitude / 2.0;
                        }
                    }
                }
                what = "offset " + formatReal(offset) + " V plus half the amplitude " +
                       formatReal(swing) + " V";
                break;
            // Arbitrary, sequence and other modes treat the gain as the peak swing, taken by
            // magnitude so a negative gain counts like a positive one.
            default:
                offset = c.arbOffset;
                swing = std::fabs(c.arbGain);
                swingKey = "kUsageTypeSimArbGain";
                what = "arbitrary offset " + formatReal(offset) + " V plus gain " +
                       formatReal(swing) + " V";
                break;
        }
        const double peak = std::fabs(offset) + swing;
        const double limit = peakAtLoad(static_cast<int>(ch));
        // The relative margin of 1e-12 lets a level set exactly at the limit pass despite rounding
        // in the divider formula.
        if (peak > limit * (1.0 + 1e-12)) {
            const double load = c.loadImpedance;
            const bool highImpedance = load < 0.0 || load >= 1e6;
            std::string loadText =
                highImpedance ? std::string("high impedance") : formatReal(load) + " Ohm";
            // The details stay in a fixed order: the explanation, the high-impedance note when it
            // applies, the level figures, the load only when it is finite, and the output
            // impedance last.
            std::vector<Detail> details = {Detail::explanation("kAuxTermSimGenLevelTooHigh")};
            if (highImpedance)
                details.push_back(Detail::explanation("kAuxTermSimGenLoadHighImpedance"));
            details.insert(details.end(),
                           {Detail::of("kUsageTypeChannelName", std::to_string(ch)),
                            Detail::of("kUsageTypeSimOffset", formatReal(offset) + " V"),
                            Detail::of(swingKey, formatReal(swing) + " V"),
                            Detail::of("kUsageTypeSimPeakLevel", formatReal(peak) + " V"),
                            Detail::of("kUsageTypeMaximum", formatReal(limit) + " V"),
                            Detail::of("kUsageTypeModel", model_->name)});
            if (!highImpedance) details.push_back(Detail::of("kUsageTypeLoadImpedance", loadText));
            details.push_back(
                Detail::of("kUsageTypeSimOutputImpedance", formatReal(c.outputImpedance) + " Ohm"));
            fail(kErrInvalidValue,
                 "Channel " + std::to_string(ch) + ": " + what + " reaches " + formatReal(peak) +
                     " V, above the " + formatReal(limit) + " V that model " + model_->name +
                     " outputs into a load of " + loadText + " (output impedance " +
                     formatReal(c.outputImpedance) + " Ohm); lower the amplitude or the offset.",
                 std::move(details));
        }
    }
}

// Builds every channel's source, disabled ones included, only so that an ungeneratable
// configuration throws here. The sources themselves are discarded.
void Instrument::validateForGeneration() const {
    checkOutputLevels();
    for (std::size_t ch = 0; ch < config_.channels.size(); ++ch) {
        source(static_cast<int>(ch));
    }
}

// Returns the latest end over the enabled channels. One enabled channel without an end makes the
// whole result -1. With no channel enabled, last stays -1 as well, so generation never reads as
// done.
std::int64_t Instrument::endSample() const {
    std::int64_t last = -1;
    for (std::size_t ch = 0; ch < config_.channels.size(); ++ch) {
        if (!config_.channels[ch].outputEnabled) continue;
        std::int64_t n = -1;
        try {
            n = source(static_cast<int>(ch))->length();
        } catch (const SimError&) {
            // A live change made the output ungeneratable (a frequency above the waveform's
            // limit): its end is unknown, and the next capture reports why.
        }
        if (n < 0) return -1;
        last = std::max(last, n);
    }
    return last;
}

// Seconds since origin_ times the actual rate, floored. Example: 2.5 us at 100e6 gives sample 250.
// Readings taken before origin_ give 0.
std::int64_t Instrument::nowSample() const {
    if (state_ == kStateIdle) return 0;
    double t = (clock_.now() - origin_) * actualSampleRate();
    return t <= 0.0 ? 0 : static_cast<std::int64_t>(std::floor(t));
}

// Validation runs before any state changes, so a failing configuration leaves the instrument idle
// with nothing pinned. Every channel's arbitrary waveform or sequence, enabled or not, is pinned
// together with each waveform a sequence step names.
void Instrument::initiate() {
    if (state_ != kStateIdle) return;  // already generating: nothing changes
    validateForGeneration();
    std::vector<std::int32_t> wfms, seqs;
    for (const ChannelConfig& c : config_.channels) {
        if (config_.outputMode == kOutputArb && c.arbWaveform >= 0) wfms.push_back(c.arbWaveform);
        if (config_.outputMode == kOutputSeq && c.arbSequence >= 0) {
            seqs.push_back(c.arbSequence);
            for (const SequenceStep& s : memory_.sequence(c.arbSequence).steps) {
                wfms.push_back(s.waveform);
            }
        }
    }
    memory_.setPinned(std::move(wfms), std::move(seqs));
    classTriggers_.clear();
    // A software-edge start trigger leaves the channels unarmed (-1) and waiting. Any other start
    // trigger arms them at sample 0 and runs at once. origin_ set here is moved again by
    // startClock.
    armSample_ = config_.startTrigger == kTrigSoftwareEdge ? -1 : 0;
    state_ = armSample_ < 0 ? kStateWaitingForStartTrigger : kStateRunning;
    origin_ = clock_.now();
}

// Moves sample 0 to now, so the time InitiateGeneration spent after initiate() is not counted as
// generated output. Does nothing while idle.
void Instrument::startClock() {
    if (state_ != kStateIdle) origin_ = clock_.now();
}

// armSample_ and origin_ are left as they are; nowSample ignores them while idle and the next
// initiate sets them again.
void Instrument::abort() {
    state_ = kStateIdle;
    classTriggers_.clear();
    memory_.setPinned({}, {});
}

// The checks run in a fixed order: the instrument must be generating, the trigger must be the
// start trigger, the start trigger type must be software edge, and the instrument must still be
// waiting for it.
void Instrument::sendSoftwareTrigger(std::int32_t trigger) {
    if (state_ == kStateIdle) {
        fail(kErrNotGenerating,
             "A software trigger was sent while the generator is idle; call "
             "Tovar_InitiateGeneration first.",
             {Detail::explanation("kAuxTermSimGenSwTriggerWhileIdle")});
    }
    if (trigger != kSignalStartTrigger) {
        fail(kErrInvalidValue,
             "Trigger " + std::to_string(trigger) +
                 " cannot be sent by software edge; use TOVAR_VAL_START_TRIGGER "
                 "(1004) or TOVAR_VAL_SCRIPT_TRIGGER (104).",
             {Detail::explanation("kAuxTermSimGenTriggerNotBySoftware"),
              Detail::of("kUsageTypeValue", std::to_string(trigger)),
              Detail::list("kUsageTypeValidValues",
                           {"TOVAR_VAL_START_TRIGGER (1004)", "TOVAR_VAL_SCRIPT_TRIGGER (104)"})});
    }
    if (config_.startTrigger != kTrigSoftwareEdge) {
        fail(kErrTriggerSourceNotSoftware,
             "The start trigger is not a software edge trigger (TOVAR_ATTR_START_TRIGGER_TYPE is " +
                 std::to_string(config_.startTrigger) +
                 "); call Tovar_ConfigureSoftwareEdgeStartTrigger before generating.",
             {Detail::explanation("kAuxTermSimGenStartTriggerNotSoftware"),
              Detail::of("kUsageTypeAttributeIdentifier", "TOVAR_ATTR_START_TRIGGER_TYPE"),
              Detail::of("kUsageTypeValue", std::to_string(config_.startTrigger))});
    }
    if (state_ != kStateWaitingForStartTrigger) {
        fail(kErrTriggerNotAwaited, "The start trigger has already arrived; generation is running.",
             {Detail::explanation("kAuxTermSimGenStartTriggerArrived")});
    }
    // The channels arm a fixed latency after the current sample: a trigger sent at sample 1000
    // arms them at 1032.
    armSample_ = nowSample() + kSoftwareTriggerLatency;
    state_ = kStateRunning;
}

// Records one pending trigger for the enabled software-source channels. It is accepted only while
// running after the start trigger, outside script mode, with at least one such channel, and before
// generation has ended.
void Instrument::sendClassTrigger() {
    if (state_ == kStateIdle) {
        fail(kErrNotGenerating,
             "A software trigger was sent while the generator is idle; call "
             "Tovar_InitiateGeneration first.",
             {Detail::explanation("kAuxTermSimGenSwTriggerWhileIdle")});
    }
    // The trigger sources go into the text and the detail list as raw numbers, one entry per
    // enabled channel.
    std::string sources;
    std::vector<std::string> sourceItems;  // "<channel>: <trigger source>"
    bool software = false;
    for (std::size_t ch = 0; ch < config_.channels.size(); ++ch) {
        const ChannelConfig& c = config_.channels[ch];
        if (!c.outputEnabled) continue;
        software = software || c.triggerSource == kTrigSourceSoftware;
        sources += (sources.empty() ? "" : ", ") + std::string("channel ") + std::to_string(ch) +
                   " has " + std::to_string(c.triggerSource);
        sourceItems.push_back(std::to_string(ch) + ": " + std::to_string(c.triggerSource));
    }
    // The detail set is chosen by cause: script mode, no enabled output at all, or the list of
    // enabled channels with their sources.
    if (config_.outputMode == kOutputScript || !software) {
        fail(kErrTriggerSourceNotSoftware,
             "No enabled output takes software triggers" +
                 (config_.outputMode == kOutputScript
                      ? std::string(" in script output mode (scripts use script triggers)")
                      : " (TOVAR_ATTR_TRIGGER_SOURCE: " +
                            (sources.empty() ? "no output enabled" : sources) + ")") +
                 "; set the trigger source to TOVAR_VAL_SOFTWARE_TRIG (2).",
             config_.outputMode == kOutputScript
                 ? std::vector<Detail>{Detail::explanation("kAuxTermSimGenSwTriggerScriptMode")}
             : sourceItems.empty()
                 ? std::vector<Detail>{Detail::explanation("kAuxTermSimGenNoSwTriggerSource"),
                                       Detail::explanation("kAuxTermSimGenNoOutputEnabled")}
                 : std::vector<Detail>{Detail::explanation("kAuxTermSimGenNoSwTriggerSource"),
                                       Detail::list("kUsageTypeSimTriggerSources", sourceItems)});
    }
    if (state_ == kStateWaitingForStartTrigger) {
        fail(kErrTriggerNotAwaited,
             "A software trigger was sent before the start trigger arrived; send the start "
             "trigger first.",
             {Detail::explanation("kAuxTermSimGenTriggerBeforeStart")});
    }
    // Done is derived from the time line, so a trigger arriving after the last sample is refused
    // even though state_ still says running.
    if (hardwareState() == kStateDone) {
        fail(kErrTriggerNotAwaited,
             "A software trigger was sent after generation finished; abort and initiate again.",
             {Detail::explanation("kAuxTermSimGenTriggerAfterDone")});
    }
    // The trigger never plays before the channels are armed. Example: armed at 1032 and sent at
    // sample 1005, it plays at max(1032, 1037) = 1037.
    classTriggers_.push_back(std::max(armSample_, nowSample() + kSoftwareTriggerLatency));
}

// state_ itself never becomes Done. Only a running instrument can read as done, once its shared
// end sample has been reached on the time line. Waiting and idle are returned as stored.
std::int32_t Instrument::hardwareState() const {
    if (state_ != kStateRunning) return state_;
    std::int64_t end = endSample();
    if (end >= 0 && nowSample() >= end) return kStateDone;
    return state_;
}

// Idle counts as done, so waiting on an instrument that was never initiated or was aborted returns
// at once.
bool Instrument::isDone() const {
    std::int32_t s = hardwareState();
    return s == kStateDone || s == kStateIdle;
}

// Polls until done or until the deadline, with maxTimeMs 0 failing at the first poll unless
// already done. Each sleep lasts at most 10 ms and at least 0.1 ms. It is shortened to the moment
// sample end+1 begins, so the loop wakes right after the output ends. Example: end 1e6 at 100e6
// wakes about 10 ms after origin_.
void Instrument::waitUntilDone(std::int32_t maxTimeMs) const {
    double deadline = clock_.now() + maxTimeMs / 1000.0;
    while (!isDone()) {
        double now = clock_.now();
        if (now >= deadline) {
            fail(kErrMaxTimeExceeded,
                 "Generation did not complete within the maximum time of " +
                     std::to_string(maxTimeMs) + " ms.",
                 {Detail::explanation("kAuxTermSimGenMaxTimeExceeded"),
                  Detail::of("kUsageTypeSimMaxTime", std::to_string(maxTimeMs) + " ms")});
        }
        double remaining = deadline - now;
        std::int64_t end = state_ == kStateRunning ? endSample() : -1;
        if (end >= 0) {
            remaining = std::min(remaining, origin_ + double(end + 1) / actualSampleRate() - now);
        }
        clock_.sleep(std::max(std::min(remaining, 0.01), 1e-4));
    }
}

// Errors are kept in arrival order, with no limit on their number.
void Instrument::queueError(std::int32_t code, const std::string& message) {
    errors_.emplace_back(code, message);
}

// Removes the oldest error first. On an empty queue it returns false and leaves code and message
// unchanged.
bool Instrument::popError(std::int32_t& code, std::string& message) {
    if (errors_.empty()) return false;
    code = errors_.front().first;
    message = errors_.front().second;
    errors_.erase(errors_.begin());
    return true;
}

}  // namespace simbackend
