#include "Instrument.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace simbackend {

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;

// Shape of a standard waveform at a phase in [0, 1), between -1 and +1.
double shape(std::int32_t wfm, double phase, double dutyCycle, const std::vector<double>& user,
             std::uint64_t& noise) {
    switch (wfm) {
        case kWfmSine:
            return std::sin(kTwoPi * phase);
        case kWfmSquare:
            return phase < dutyCycle / 100.0 ? 1.0 : -1.0;
        case kWfmTriangle:
            if (phase < 0.25) return 4.0 * phase;
            if (phase < 0.75) return 2.0 - 4.0 * phase;
            return 4.0 * phase - 4.0;
        case kWfmRampUp:
            return 2.0 * phase - 1.0;
        case kWfmRampDown:
            return 1.0 - 2.0 * phase;
        case kWfmDC:
            return 0.0;
        case kWfmNoise: {
            noise ^= noise << 13;
            noise ^= noise >> 7;
            noise ^= noise << 17;
            return static_cast<double>(noise >> 11) / 4503599627370496.0 - 1.0;
        }
        case kWfmUser: {
            if (user.empty()) return 0.0;
            double x = phase * static_cast<double>(user.size());
            std::size_t i = static_cast<std::size_t>(x) % user.size();
            std::size_t j = (i + 1) % user.size();
            double f = x - std::floor(x);
            return user[i] + (user[j] - user[i]) * f;
        }
        default:
            return 0.0;
    }
}

class SilentSource : public SignalSource {
public:
    void fill(double* out, std::int64_t count) override {
        for (std::int64_t i = 0; i < count; ++i) out[i] = 0.0;
    }
    std::int64_t length() const override { return -1; }
};

class FuncSource : public SignalSource {
public:
    FuncSource(const ChannelConfig& c, double rate, std::int64_t length, std::uint64_t seed)
        : c_(c), rate_(rate), length_(length), noise_(seed) {}
    void fill(double* out, std::int64_t count) override {
        double cycles0 = c_.funcStartPhase / 360.0;
        for (std::int64_t i = 0; i < count; ++i, ++k_) {
            if (length_ >= 0 && k_ >= length_) {
                out[i] = last_;
                continue;
            }
            double cycles = cycles0 + c_.funcFrequency * static_cast<double>(k_) / rate_;
            double phase = cycles - std::floor(cycles);
            double s = shape(c_.funcWaveform, phase, c_.funcDutyCycle, c_.userWaveform, noise_);
            last_ = c_.funcOffset + 0.5 * c_.funcAmplitude * s;
            out[i] = last_;
        }
    }
    std::int64_t length() const override { return length_; }

private:
    ChannelConfig c_;
    double rate_;
    std::int64_t length_;
    std::uint64_t noise_;
    std::int64_t k_ = 0;
    double last_ = 0.0;
};

struct Segment {
    const double* data;
    std::int64_t samples;
    std::int64_t loops;
};

class SegmentSource : public SignalSource {
public:
    SegmentSource(std::vector<Segment> segments, double gain, double offset, bool repeat)
        : segs_(std::move(segments)), gain_(gain), offset_(offset), repeat_(repeat) {
        pass_ = 0;
        for (const Segment& s : segs_) pass_ += s.samples * s.loops;
    }
    void fill(double* out, std::int64_t count) override {
        std::int64_t i = 0;
        while (i < count) {
            if (seg_ >= segs_.size()) {
                if (!repeat_) {
                    for (; i < count; ++i) out[i] = last_;
                    return;
                }
                seg_ = 0;
            }
            const Segment& s = segs_[seg_];
            std::int64_t n = std::min(count - i, s.samples - pos_);
            for (std::int64_t j = 0; j < n; ++j) {
                out[i + j] = gain_ * s.data[pos_ + j] + offset_;
            }
            i += n;
            pos_ += n;
            last_ = out[i - 1];
            if (pos_ == s.samples) {
                pos_ = 0;
                if (++loop_ == s.loops) {
                    loop_ = 0;
                    ++seg_;
                }
            }
        }
    }
    std::int64_t length() const override { return repeat_ ? -1 : pass_; }

private:
    std::vector<Segment> segs_;
    double gain_, offset_;
    bool repeat_;
    std::int64_t pass_;
    std::size_t seg_ = 0;
    std::int64_t loop_ = 0, pos_ = 0;
    double last_ = 0.0;
};

class FreqListSource : public SignalSource {
public:
    FreqListSource(const FreqList& list, const ChannelConfig& c, double rate, bool repeat)
        : list_(list), c_(c), rate_(rate), repeat_(repeat), cycles_(c.funcStartPhase / 360.0) {
        pass_ = 0;
        for (const FreqListStep& s : list_.steps) {
            std::int64_t n = std::llround(s.duration * rate_);
            samples_.push_back(n > 0 ? n : 1);
            pass_ += samples_.back();
        }
        enterStep();
    }
    void fill(double* out, std::int64_t count) override {
        for (std::int64_t i = 0; i < count; ++i) {
            if (step_ >= list_.steps.size()) {
                out[i] = last_;
                continue;
            }
            const FreqListStep& s = list_.steps[step_];
            double amp = list_.advanced ? s.amplitude : c_.funcAmplitude;
            double off = list_.advanced ? s.offset : c_.funcOffset;
            double phase = cycles_ - std::floor(cycles_);
            last_ = off + 0.5 * amp * shape(list_.waveform, phase, c_.funcDutyCycle, {}, noise_);
            out[i] = last_;
            cycles_ += s.frequency / rate_;
            if (++pos_ == samples_[step_]) {
                pos_ = 0;
                ++step_;
                if (step_ == list_.steps.size() && repeat_) step_ = 0;
                enterStep();
            }
        }
    }
    std::int64_t length() const override { return repeat_ ? -1 : pass_; }

private:
    void enterStep() {
        if (list_.advanced && step_ < list_.steps.size()) {
            cycles_ = list_.steps[step_].phase / 360.0;
        }
    }
    FreqList list_;
    ChannelConfig c_;
    double rate_;
    bool repeat_;
    double cycles_;
    std::vector<std::int64_t> samples_;
    std::int64_t pass_ = 0;
    std::size_t step_ = 0;
    std::int64_t pos_ = 0;
    double last_ = 0.0;
    std::uint64_t noise_ = 1;
};

}  // namespace

Clock Clock::system() {
    Clock c;
    c.now = [] {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    };
    c.sleep = [](double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); };
    return c;
}

Instrument::Instrument(const ModelInfo& model, Clock clock)
    : model_(&model), clock_(std::move(clock)), memory_(model) {
    reset();
}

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

const char* standardWaveformName(std::int32_t waveform) {
    switch (waveform) {
        case kWfmSine: return "sine";
        case kWfmSquare: return "square";
        case kWfmTriangle: return "triangle";
        case kWfmRampUp: return "ramp up";
        case kWfmRampDown: return "ramp down";
        case kWfmDC: return "DC";
        case kWfmNoise: return "noise";
        case kWfmUser: return "user";
        default: return "unknown";
    }
}

void Instrument::checkFunctionFrequency(int channel, std::int32_t waveform, double frequency) const {
    if (waveform == kWfmDC) return;
    const double limit = memory_.maxFrequency(waveform);
    if (frequency <= limit) return;
    fail(kErrInvalidValue, "The frequency " + formatReal(frequency) + " Hz of the " +
                               standardWaveformName(waveform) + " waveform on channel " +
                               std::to_string(channel) + " is above what model " + model_->name +
                               " generates for that waveform: " + formatReal(kMinFuncFrequency) +
                               " Hz to " + formatReal(limit) + " Hz.");
}

std::unique_ptr<SignalSource> Instrument::source(int channel) const {
    const ChannelConfig& c = config_.channels.at(static_cast<std::size_t>(channel));
    if (!c.outputEnabled) {
        return std::make_unique<SilentSource>();
    }
    double rate = actualSampleRate();
    bool repeat = c.triggerMode != kSingle;
    switch (config_.outputMode) {
        case kOutputFunc: {
            if (c.funcWaveform == kWfmUser && c.userWaveform.empty()) {
                fail(kErrInvalidWaveform, "Channel " + std::to_string(channel) +
                                              " has no user standard waveform defined.");
            }
            // Each waveform has its own limit; the attribute's range is the sine's.
            checkFunctionFrequency(channel, c.funcWaveform, c.funcFrequency);
            std::int64_t length = -1;
            if (c.operationMode == kBurst || c.triggerMode == kSingle) {
                double cycles = c.operationMode == kBurst ? c.burstCount : 1.0;
                length = std::llround(cycles * rate / c.funcFrequency);
            }
            return std::make_unique<FuncSource>(c, rate, length,
                                                0x9E3779B97F4A7C15ull + std::uint64_t(channel));
        }
        case kOutputArb: {
            if (c.arbWaveform < 0) {
                fail(kErrInvalidWaveform, "No arbitrary waveform is configured on channel " +
                                              std::to_string(channel) + ".");
            }
            const Waveform& w = memory_.waveform(c.arbWaveform);
            return std::make_unique<SegmentSource>(
                std::vector<Segment>{{w.real.data(), w.size(), 1}}, c.arbGain, c.arbOffset, repeat);
        }
        case kOutputSeq: {
            if (c.arbSequence < 0) {
                fail(kErrInvalidSequence,
                     "No sequence is configured on channel " + std::to_string(channel) + ".");
            }
            std::vector<Segment> segs;
            for (const SequenceStep& s : memory_.sequence(c.arbSequence).steps) {
                segs.push_back({memory_.waveform(s.waveform).real.data(), s.samples, s.loops});
            }
            return std::make_unique<SegmentSource>(std::move(segs), c.arbGain, c.arbOffset, repeat);
        }
        case kOutputFreqList: {
            if (c.freqList < 0) {
                fail(kErrInvalidFreqList,
                     "No frequency list is configured on channel " + std::to_string(channel) + ".");
            }
            return std::make_unique<FreqListSource>(memory_.freqList(c.freqList), c, rate, repeat);
        }
        case kOutputScript:
            if (scriptSource) return scriptSource(channel);
            [[fallthrough]];
        default:
            fail(kErrInvalidMode, "Output mode " + std::to_string(config_.outputMode) +
                                      " cannot be generated by the simulator.");
    }
}

std::vector<double> Instrument::render(std::int64_t count) const {
    std::size_t nch = config_.channels.size();
    std::vector<double> out(static_cast<std::size_t>(count) * nch);
    std::vector<double> tmp(static_cast<std::size_t>(count));
    for (std::size_t ch = 0; ch < nch; ++ch) {
        source(static_cast<int>(ch))->fill(tmp.data(), count);
        for (std::int64_t i = 0; i < count; ++i) {
            out[static_cast<std::size_t>(i) * nch + ch] = tmp[static_cast<std::size_t>(i)];
        }
    }
    return out;
}

void Instrument::validateForGeneration() const {
    for (std::size_t ch = 0; ch < config_.channels.size(); ++ch) {
        source(static_cast<int>(ch));
    }
}

double Instrument::finiteDuration() const {
    double rate = actualSampleRate();
    std::int64_t longest = 0;
    bool any = false;
    for (std::size_t ch = 0; ch < config_.channels.size(); ++ch) {
        if (!config_.channels[ch].outputEnabled) continue;
        std::int64_t n = source(static_cast<int>(ch))->length();
        if (n < 0) return -1.0;
        longest = std::max(longest, n);
        any = true;
    }
    return any ? static_cast<double>(longest) / rate : -1.0;
}

void Instrument::initiate() {
    if (state_ == kStateRunning || state_ == kStateWaitingForStartTrigger) {
        fail(kErrNotConfigurable, "Generation is already in progress; abort it first.");
    }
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
    duration_ = finiteDuration();
    startTime_ = clock_.now();
    state_ =
        config_.startTrigger == kTrigSoftwareEdge ? kStateWaitingForStartTrigger : kStateRunning;
}

void Instrument::abort() {
    state_ = kStateIdle;
    memory_.setPinned({}, {});
}

void Instrument::sendSoftwareTrigger(std::int32_t trigger) {
    if (state_ == kStateIdle) {
        fail(kErrNotGenerating, "A software trigger was sent while the generator is idle.");
    }
    if (trigger == kSignalStartTrigger && state_ == kStateWaitingForStartTrigger) {
        state_ = kStateRunning;
        startTime_ = clock_.now();
    }
}

std::int32_t Instrument::hardwareState() const {
    if (state_ == kStateRunning && duration_ >= 0.0 && clock_.now() - startTime_ >= duration_) {
        return kStateDone;
    }
    return state_;
}

bool Instrument::isDone() const {
    std::int32_t s = hardwareState();
    return s == kStateDone || s == kStateIdle;
}

void Instrument::waitUntilDone(std::int32_t maxTimeMs) const {
    double deadline = clock_.now() + maxTimeMs / 1000.0;
    while (!isDone()) {
        double now = clock_.now();
        if (now >= deadline) {
            fail(kErrMaxTimeExceeded, "Generation did not complete within the maximum time of " +
                                          std::to_string(maxTimeMs) + " ms.");
        }
        double remaining = deadline - now;
        if (state_ == kStateRunning && duration_ >= 0.0) {
            remaining = std::min(remaining, startTime_ + duration_ - now);
        }
        clock_.sleep(std::max(std::min(remaining, 0.01), 1e-4));
    }
}

void Instrument::queueError(std::int32_t code, const std::string& message) {
    errors_.emplace_back(code, message);
}

bool Instrument::popError(std::int32_t& code, std::string& message) {
    if (errors_.empty()) return false;
    code = errors_.front().first;
    message = errors_.front().second;
    errors_.erase(errors_.begin());
    return true;
}

}  // namespace simbackend
