// The instrument's output signal: the sources of every output mode, their triggered
// timeline, the held and analog capture paths, and rendering. Its state and generation
// control are in InstrumentControl.cpp.
#include "Instrument.h"

#include "SimExtraStatus.h"

#include <cmath>

namespace simbackend {

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;

// Shape of a standard waveform at a phase in [0, 1), between -1 and +1.
double shape(std::int32_t wfm, double phase, double dutyCycle, const std::vector<double>& user,
             std::uint64_t& noise) {
    // Every shape maps phase in [0, 1) to [-1, 1]: square is +1 while phase is below dutyCycle
    // percent, so 25 gives +1 under 0.25; triangle climbs from 0 to +1 at 0.25, falls to -1 at
    // 0.75 and returns to 0; DC gives 0 so only the offset shows.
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
            // Noise ignores phase and advances the caller's xorshift state, so a source repeats
            // the same sequence for the same seed; the top 53 bits divided by 2^52 span [0, 2),
            // moved to [-1, 1).
            noise ^= noise << 13;
            noise ^= noise >> 7;
            noise ^= noise << 17;
            return static_cast<double>(noise >> 11) / 4503599627370496.0 - 1.0;
        }
        case kWfmUser: {
            if (user.empty()) return 0.0;
            // User points are interpolated linearly and wrap to the first point: with 4 points at
            // phase 0.9, x is 3.6, so the value lies 0.6 of the way from point 3 to point 0.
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

// Sample counts saturate far beyond any time line instead of overflowing.
constexpr std::int64_t kForever = std::int64_t(1) << 62;
// Values at or beyond kForever are clamped so llround only sees representable counts.
std::int64_t samplesOf(double n) { return n >= double(kForever) ? kForever : std::llround(n); }
std::int64_t times(std::int64_t a, std::int64_t b) {
    // For non-negative counts, any product that would pass kForever returns kForever; b of 0 gives
    // 0.
    return b != 0 && a > kForever / b ? kForever : a * b;
}

class SilentSource : public SignalSource {
public:
    void fill(double* out, std::int64_t count) override {
        for (std::int64_t i = 0; i < count; ++i) out[i] = 0.0;
    }
    // A length of -1 means the source never ends; TriggeredSource and HeldSource treat it so.
    std::int64_t length() const override { return -1; }
};

// Generates a function waveform from k_, the samples produced since construction; the phase is
// recomputed each sample from the start phase and k_, so rounding does not accumulate. After
// length_ samples (-1 never) it repeats the last value.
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
            // Example: 1 kHz at 1 MS/s with a 90-degree start phase begins at 0.25 cycles and
            // reaches 0.5 at k_ = 250.
            double cycles = cycles0 + c_.funcFrequency * static_cast<double>(k_) / rate_;
            double phase = cycles - std::floor(cycles);
            double s = shape(c_.funcWaveform, phase, c_.funcDutyCycle, c_.userWaveform, noise_);
            // Amplitude is peak to peak: amplitude 2 with offset 1 swings between 0 and 2.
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
    // Borrowed sample data; the waveform memory it points into must stay in place while the source
    // plays.
    const double* data;
    std::int64_t samples;
    std::int64_t loops;
};

// Segments played in order, each `loops` times; the whole `passes` times (-1: without end).
class SegmentSource : public SignalSource {
public:
    SegmentSource(std::vector<Segment> segments, double gain, double offset, std::int64_t passes)
        : segs_(std::move(segments)), gain_(gain), offset_(offset), passes_(passes) {
        pass_ = 0;
        for (const Segment& s : segs_) {
            // pass_ holds the samples in one pass, each segment's samples times its loops,
            // saturated at kForever.
            pass_ = std::min(kForever, pass_ + times(s.samples, s.loops));
        }
    }
    void fill(double* out, std::int64_t count) override {
        std::int64_t i = 0;
        while (i < count) {
            if (seg_ >= segs_.size()) {
                // pass_done_ counts finished passes; with passes_ 2 the second finish ends
                // playback and the remaining samples repeat the last value.
                if (passes_ >= 0 && ++pass_done_ >= passes_) {
                    for (; i < count; ++i) out[i] = last_;
                    return;
                }
                seg_ = 0;
            }
            const Segment& s = segs_[seg_];
            // A copy stops at the end of the current segment or of the request, so segments span
            // fill calls; pos_ and loop_ carry the place across them.
            std::int64_t n = std::min(count - i, s.samples - pos_);
            for (std::int64_t j = 0; j < n; ++j) {
                out[i + j] = gain_ * s.data[pos_ + j] + offset_;
            }
            i += n;
            pos_ += n;
            last_ = out[i - 1];
            if (pos_ == s.samples) {
                pos_ = 0;
                // A segment with loops 3 replays from position 0 until its third finish, then the
                // next segment starts.
                if (++loop_ == s.loops) {
                    loop_ = 0;
                    ++seg_;
                }
            }
        }
    }
    // The total over all passes, saturated; -1 when passes are endless.
    std::int64_t length() const override { return passes_ < 0 ? -1 : times(pass_, passes_); }

private:
    std::vector<Segment> segs_;
    double gain_, offset_;
    std::int64_t passes_;
    std::int64_t pass_;
    std::int64_t pass_done_ = 0;
    std::size_t seg_ = 0;
    std::int64_t loop_ = 0, pos_ = 0;
    double last_ = 0.0;
};

// A frequency list played `passes` times (-1: without end).
class FreqListSource : public SignalSource {
public:
    FreqListSource(const FreqList& list, const ChannelConfig& c, double rate, std::int64_t passes)
        : list_(list), c_(c), rate_(rate), passes_(passes), cycles_(c.funcStartPhase / 360.0) {
        pass_ = 0;
        for (const FreqListStep& s : list_.steps) {
            // Durations round to samples with a minimum of one: 1.5 us at 1 MS/s gives 2 samples,
            // 0.2 us gives 1.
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
            // Advanced lists carry amplitude and offset per step; plain lists use the channel's
            // function settings.
            double amp = list_.advanced ? s.amplitude : c_.funcAmplitude;
            double off = list_.advanced ? s.offset : c_.funcOffset;
            double phase = cycles_ - std::floor(cycles_);
            last_ = off + 0.5 * amp * shape(list_.waveform, phase, c_.funcDutyCycle, {}, noise_);
            out[i] = last_;
            // Phase accumulates from sample to sample, so plain lists change frequency without a
            // phase jump.
            cycles_ += s.frequency / rate_;
            if (++pos_ == samples_[step_]) {
                pos_ = 0;
                ++step_;
                // After the last step the list restarts until passes_ passes are done; then step_
                // stays past the end and the last value is held.
                if (step_ == list_.steps.size() && (passes_ < 0 || ++passDone_ < passes_)) {
                    step_ = 0;
                }
                enterStep();
            }
        }
    }
    std::int64_t length() const override { return passes_ < 0 ? -1 : times(pass_, passes_); }

private:
    void enterStep() {
        // Advanced steps restart at their own phase in degrees, so their frequency changes may
        // jump in phase.
        if (list_.advanced && step_ < list_.steps.size()) {
            cycles_ = list_.steps[step_].phase / 360.0;
        }
    }
    FreqList list_;
    ChannelConfig c_;
    double rate_;
    std::int64_t passes_;
    double cycles_;
    std::vector<std::int64_t> samples_;
    std::int64_t pass_ = 0;
    std::int64_t passDone_ = 0;
    std::size_t step_ = 0;
    std::int64_t pos_ = 0;
    double last_ = 0.0;
    std::uint64_t noise_ = 1;
};

// What one trigger plays, for a channel's output mode: one pass, one step, one burst of
// cycles, or the endless output.
struct Programme {
    // Units the stepped plans cycle through; step indices wrap modulo this.
    std::size_t steps = 1;
    // Each factory call builds a new source from its beginning, so every trigger replays its unit
    // from the start.
    std::function<std::unique_ptr<SignalSource>()> pass;
    std::function<std::unique_ptr<SignalSource>(std::size_t)> step;
    std::function<std::unique_ptr<SignalSource>()> burst;
    std::function<std::unique_ptr<SignalSource>()> endless;
    double idleLevel = 0.0;  // before the first trigger
};

// When a channel's triggers come: `arm` is the first sample a trigger can play at (-1 while
// the start trigger has not arrived) and `triggers` lists the sample each trigger plays at;
// `final` when no other trigger can come (sources other than software trigger once).
struct TriggerTimeline {
    std::int64_t arm = 0;
    std::vector<std::int64_t> triggers;
    bool final = true;
};

// A channel's output under its operation mode and trigger mode.
class TriggeredSource : public SignalSource {
public:
    // OnePass and OneBurst play one unit and then hold; BurstPerTrigger plays a burst per trigger;
    // Endless plays one unit without end, so later triggers have no effect; Stepped moves one step
    // per trigger; StepUntilTrigger repeats a step until a trigger moves it on.
    enum class Plan { OnePass, OneBurst, BurstPerTrigger, Endless, Stepped, StepUntilTrigger };

    // hold_ starts at the idle level, so samples before the first trigger show it.
    TriggeredSource(Programme p, Plan plan, TriggerTimeline t)
        : p_(std::move(p)), plan_(plan), t_(std::move(t)), hold_(p_.idleLevel) {}

    // Output alternates between playing the current unit and holding the last value until the next
    // trigger. For OnePass with arm 0, a trigger at 100 and a 50-sample pass, samples 0 to 99 hold
    // the idle level, 100 to 149 play, and later samples hold the pass's last value.
    void fill(double* out, std::int64_t count) override {
        std::int64_t i = 0;
        while (i < count) {
            if (unit_) {
                // An endless unit (left_ -1) fills everything left of the request.
                std::int64_t n = left_ < 0 ? count - i : std::min(count - i, left_);
                unit_->fill(out + i, n);
                hold_ = out[i + n - 1];
                i += n;
                k_ += n;
                if (left_ > 0 && (left_ -= n) == 0) endUnit();
                continue;
            }
            std::int64_t next = finished_ ? -1 : nextTrigger();
            // A trigger that came while a unit played starts as soon as that unit ends, because
            // its sample is already behind k_.
            if (next >= 0 && next <= k_) {
                consumeTrigger();
                startUnit();
                continue;
            }
            // Without a coming trigger the rest of the request is held; otherwise holding stops at
            // the trigger's sample.
            std::int64_t until = next < 0 ? count : std::min(count, i + (next - k_));
            for (; i < until; ++i, ++k_) out[i] = hold_;
        }
    }

    // The output ends after one unit when the plan plays one, or when the only trigger that
    // can come has played its unit.
    std::int64_t length() const override {
        if (t_.arm < 0 || t_.triggers.empty()) return -1;
        const bool oneUnit = plan_ == Plan::OnePass || plan_ == Plan::OneBurst;
        const bool lastTrigger = t_.final && t_.triggers.size() == 1 &&
                                 (plan_ == Plan::BurstPerTrigger || plan_ == Plan::Stepped);
        if (!oneUnit && !lastTrigger) return -1;
        // The first unit starts at the later of arm and first trigger: arm 10 and trigger 5 with a
        // 100-sample unit give length 110.
        const std::int64_t first = std::max(t_.arm, t_.triggers.front());
        // A throwaway unit is built only to read its length.
        auto unit = plan_ == Plan::OnePass   ? p_.pass()
                    : plan_ == Plan::Stepped ? p_.step(0)
                                             : p_.burst();
        return std::min(kForever, first + unit->length());
    }

private:
    // Sample of the next unconsumed trigger, or -1.
    std::int64_t nextTrigger() const {
        if (t_.arm < 0) return -1;
        if (next_ >= t_.triggers.size()) return -1;
        // A trigger before the arm sample waits for it.
        return std::max(t_.arm, t_.triggers[next_]);
    }
    void consumeTrigger() { ++next_; }
    void play(std::unique_ptr<SignalSource> unit) {
        left_ = unit->length();
        unit_ = std::move(unit);
        // A zero-length unit ends at once so the next trigger can be taken.
        if (left_ == 0) endUnit();
    }
    void startUnit() {
        switch (plan_) {
            case Plan::OnePass:
                play(p_.pass());
                break;
            case Plan::OneBurst:
            case Plan::BurstPerTrigger:
                play(p_.burst());
                break;
            case Plan::Endless:
                play(p_.endless());
                break;
            case Plan::Stepped:
            case Plan::StepUntilTrigger:
                play(p_.step(step_));
                break;
        }
    }
    void endUnit() {
        unit_.reset();
        switch (plan_) {
            case Plan::OnePass:
            case Plan::OneBurst:
                finished_ = true;
                break;
            case Plan::BurstPerTrigger:
            case Plan::Endless:
                break;
            case Plan::Stepped:
                step_ = (step_ + 1) % p_.steps;
                break;
            case Plan::StepUntilTrigger: {
                // The step repeats; a trigger that has come moves on to the next step.
                std::int64_t next = nextTrigger();
                if (next >= 0 && next <= k_) {
                    consumeTrigger();
                    step_ = (step_ + 1) % p_.steps;
                }
                play(p_.step(step_));
                break;
            }
        }
    }

    Programme p_;
    Plan plan_;
    TriggerTimeline t_;
    double hold_;
    std::unique_ptr<SignalSource> unit_;
    std::int64_t left_ = 0;  // samples left in the unit, -1 without end
    std::int64_t k_ = 0;     // samples output so far
    std::size_t next_ = 0;   // next software trigger
    std::size_t step_ = 0;
    bool finished_ = false;
};

// A source at the sample clock measured at another rate: each value is held for its sample
// clock period (`ratio` = clock periods per measured sample).
class HeldSource : public SignalSource {
public:
    HeldSource(std::unique_ptr<SignalSource> inner, double ratio)
        : inner_(std::move(inner)), ratio_(ratio) {}
    void fill(double* out, std::int64_t count) override {
        for (std::int64_t i = 0; i < count; ++i, ++k_) {
            // Measured sample k_ shows clock sample floor(k_ * ratio): at ratio 2.5, k_ = 3 wants
            // clock sample 7; the 1e-9 keeps products that should be whole, computed slightly low,
            // from rounding down one sample.
            auto want = static_cast<std::int64_t>(std::floor(double(k_) * ratio_ + 1e-9));
            while (pulled_ <= want) {
                // Clock samples are pulled in blocks of at most 65536 up to and including the
                // wanted one, whose value is the last in the block.
                std::int64_t n = std::min<std::int64_t>(want - pulled_ + 1, 65536);
                buf_.resize(std::size_t(n));
                inner_->fill(buf_.data(), n);
                pulled_ += n;
                value_ = buf_.back();
            }
            out[i] = value_;
        }
    }
    std::int64_t length() const override {
        std::int64_t n = inner_->length();
        // Inner length over ratio, rounded up: 1000 clock samples at ratio 2.5 give 400.
        return n < 0 ? -1 : static_cast<std::int64_t>(std::ceil(double(n) / ratio_));
    }

private:
    std::unique_ptr<SignalSource> inner_;
    double ratio_;
    std::int64_t k_ = 0, pulled_ = 0;
    double value_ = 0.0;
    std::vector<double> buf_;
};

// The realistic analog path after a channel's ideal output: the DAC quantises the
// normalised waveform (offset removed, divided by the channel's scale) to `bits`, adds
// Gaussian noise of `noiseLsb` steps RMS, and a first-order low-pass (bilinear transform,
// -3 dB exactly at `cutoff`) limits the bandwidth; a cutoff of 0 leaves the bandwidth open.
class AnalogSource : public SignalSource {
public:
    // steps_ is the largest code on each side of zero, 32767 for 16 bits; random_ is forced odd so
    // the xorshift state is never zero.
    AnalogSource(std::unique_ptr<SignalSource> inner, double offset, double scale, int bits,
                 double noiseLsb, double cutoff, double rate, std::uint64_t seed)
        : inner_(std::move(inner)),
          offset_(offset),
          scale_(scale),
          steps_(std::ldexp(1.0, bits - 1) - 1.0),
          noise_(noiseLsb),
          random_(seed | 1) {
        if (cutoff > 0.0) {
            // With k = tan(pi fc / fs), a cutoff of a quarter of the rate gives k = 1, b0 = 0.5
            // and a1 = 0, so each output averages the current and previous input.
            double k = std::tan(kTwoPi / 2.0 * cutoff / rate);
            b0_ = k / (1.0 + k);
            a1_ = (k - 1.0) / (k + 1.0);
        }
    }
    void fill(double* out, std::int64_t count) override {
        inner_->fill(out, count);
        for (std::int64_t i = 0; i < count; ++i) {
            double v = out[i];
            if (scale_ > 0.0) {
                // The value is normalised around the offset and clamped to [-1, 1] before
                // quantising; a scale of 0 skips quantisation and noise.
                double x = std::max(-1.0, std::min(1.0, (v - offset_) / scale_));
                // Noise is added in code steps after rounding, so noiseLsb 0.5 gives half a step
                // RMS.
                x = (std::round(x * steps_) + noise_ * gaussian()) / steps_;
                v = offset_ + scale_ * x;
            }
            if (b0_ > 0.0) {
                // The first sample seeds both filter states so the output starts settled instead
                // of rising from zero.
                if (first_) x1_ = y1_ = v;
                double y = b0_ * (v + x1_) - a1_ * y1_;
                x1_ = v;
                y1_ = y;
                v = y;
            }
            first_ = false;
            out[i] = v;
        }
    }
    std::int64_t length() const override { return inner_->length(); }

private:
    // Box-Muller transform: each pair of uniforms yields two normal values; the second is kept for
    // the next call.
    double gaussian() {
        if (spare_) {
            spare_ = false;
            return spareValue_;
        }
        double u1 = uniform(), u2 = uniform();
        double r = std::sqrt(-2.0 * std::log(u1));
        spareValue_ = r * std::sin(kTwoPi * u2);
        spare_ = true;
        return r * std::cos(kTwoPi * u2);
    }
    double uniform() {  // in (0, 1]
        random_ ^= random_ << 13;
        random_ ^= random_ >> 7;
        random_ ^= random_ << 17;
        // The top 53 bits plus one over 2^53 fall in (0, 1], so the log in gaussian never sees
        // zero.
        return (double(random_ >> 11) + 1.0) / 9007199254740992.0;
    }
    std::unique_ptr<SignalSource> inner_;
    double offset_, scale_, steps_, noise_;
    std::uint64_t random_;
    bool spare_ = false, first_ = true;
    double spareValue_ = 0.0;
    double b0_ = 0.0, a1_ = 0.0, x1_ = 0.0, y1_ = 0.0;
};

}  // namespace

std::unique_ptr<SignalSource> Instrument::source(int channel) const {
    return sourceAt(channel, actualSampleRate());
}

// Function and frequency-list output is computed directly at the capture rate; other modes
// generate at the sample clock and are held through HeldSource; the analog path is added only with
// analogReal_ set and the output enabled.
std::unique_ptr<SignalSource> Instrument::captureSource(int channel) const {
    const double rate = captureRate();
    const double clock = actualSampleRate();
    const bool function =
        config_.outputMode == kOutputFunc || config_.outputMode == kOutputFreqList;
    std::unique_ptr<SignalSource> out;
    if (function || rate == clock) {
        out = sourceAt(channel, rate);
    } else {
        out = std::make_unique<HeldSource>(sourceAt(channel, clock), clock / rate);
    }
    if (analogReal_ && config_.channels.at(std::size_t(channel)).outputEnabled) {
        out = analog(channel, std::move(out), rate);
    }
    return out;
}

std::unique_ptr<SignalSource> Instrument::sourceAt(int channel, double rate) const {
    // config_.channels.at throws std::out_of_range for a channel past the end.
    const ChannelConfig& c = config_.channels.at(static_cast<std::size_t>(channel));
    // A disabled channel is silent and skips every mode check below.
    if (!c.outputEnabled) {
        return std::make_unique<SilentSource>();
    }
    const double clock = actualSampleRate();
    // burstCount serves as cycles for function bursts and as passes for segment and list bursts.
    const std::int64_t cycles = c.burstCount;
    Programme p;
    switch (config_.outputMode) {
        case kOutputFunc: {
            if (c.funcWaveform == kWfmUser && c.userWaveform.empty()) {
                fail(kErrInvalidWaveform,
                     "Channel " + std::to_string(channel) +
                         " has no user standard waveform defined.",
                     {Detail::explanation("kAuxTermSimGenNoUserWaveform"),
                      Detail::of("kUsageTypeChannelName", std::to_string(channel))});
            }
            // Each waveform has its own limit; the attribute's range is the sine's.
            checkFunctionFrequency(channel, c.funcWaveform, c.funcFrequency);
            // The seed is fixed and differs per channel, so noise differs between channels and
            // repeats between renders.
            const std::uint64_t seed = 0x9E3779B97F4A7C15ull + std::uint64_t(channel);
            // Every trigger starts the waveform again at its start phase.
            auto periods = [c, rate, seed](double n) {
                std::int64_t length =
                    std::max<std::int64_t>(1, samplesOf(n * rate / c.funcFrequency));
                return std::make_unique<FuncSource>(c, rate, length, seed);
            };
            p.pass = [periods] { return periods(1.0); };
            p.step = [periods](std::size_t) { return periods(1.0); };
            p.burst = [periods, cycles] { return periods(double(cycles)); };
            p.endless = [c, rate, seed] { return std::make_unique<FuncSource>(c, rate, -1, seed); };
            p.idleLevel = c.funcOffset;
            break;
        }
        case kOutputArb:
        case kOutputSeq: {
            std::vector<Segment> segs;
            if (config_.outputMode == kOutputArb) {
                if (c.arbWaveform < 0) {
                    fail(kErrInvalidWaveform,
                         "No arbitrary waveform is configured on channel " +
                             std::to_string(channel) + ".",
                         {Detail::explanation("kAuxTermSimGenNoArbWaveform"),
                          Detail::of("kUsageTypeChannelName", std::to_string(channel))});
                }
                const Waveform& w = memory_.waveform(c.arbWaveform);
                // An arbitrary waveform is one segment played once per pass.
                segs.push_back({w.real.data(), w.size(), 1});
            } else {
                if (c.arbSequence < 0) {
                    fail(kErrInvalidSequence,
                         "No sequence is configured on channel " + std::to_string(channel) + ".",
                         {Detail::explanation("kAuxTermSimGenNoSequence"),
                          Detail::of("kUsageTypeChannelName", std::to_string(channel))});
                }
                for (const SequenceStep& st : memory_.sequence(c.arbSequence).steps) {
                    const Waveform& w = memory_.waveform(st.waveform);
                    // Sequence steps use their own sample and loop counts, not the waveform's
                    // size.
                    segs.push_back({w.real.data(), st.samples, st.loops});
                }
            }
            const double gain = c.arbGain, offset = c.arbOffset;
            // Stepped plans then play one sequence step per trigger, including its loops.
            p.steps = segs.size();
            p.pass = [segs, gain, offset] {
                return std::make_unique<SegmentSource>(segs, gain, offset, 1);
            };
            p.step = [segs, gain, offset](std::size_t i) {
                return std::make_unique<SegmentSource>(std::vector<Segment>{segs[i]}, gain, offset,
                                                       1);
            };
            p.burst = [segs, gain, offset, cycles] {
                return std::make_unique<SegmentSource>(segs, gain, offset, cycles);
            };
            p.endless = [segs, gain, offset] {
                return std::make_unique<SegmentSource>(segs, gain, offset, -1);
            };
            p.idleLevel = offset;
            break;
        }
        case kOutputFreqList: {
            if (c.freqList < 0) {
                fail(kErrInvalidFreqList,
                     "No frequency list is configured on channel " + std::to_string(channel) + ".",
                     {Detail::explanation("kAuxTermSimGenNoFreqList"),
                      Detail::of("kUsageTypeChannelName", std::to_string(channel))});
            }
            const FreqList& list = memory_.freqList(c.freqList);
            // Each list step is one unit for the stepped plans.
            p.steps = list.steps.size();
            p.pass = [list, c, rate] { return std::make_unique<FreqListSource>(list, c, rate, 1); };
            p.step = [list, c, rate](std::size_t i) {
                FreqList one = list;
                one.steps.assign(1, list.steps[i]);
                return std::make_unique<FreqListSource>(one, c, rate, 1);
            };
            p.burst = [list, c, rate, cycles] {
                return std::make_unique<FreqListSource>(list, c, rate, cycles);
            };
            p.endless = [list, c, rate] {
                return std::make_unique<FreqListSource>(list, c, rate, -1);
            };
            p.idleLevel = c.funcOffset;
            break;
        }
        case kOutputScript:
            // A script has its own triggers; trigger source and trigger mode do not apply.
            if (scriptSource) return scriptSource(channel);
            [[fallthrough]];
        default:
            fail(kErrInvalidMode,
                 "Output mode " + std::to_string(config_.outputMode) +
                     " cannot be generated by the simulator.",
                 {Detail::explanation("kAuxTermSimGenModeNotSimulated"),
                  Detail::of("kUsageTypeValue", std::to_string(config_.outputMode))});
    }

    using Plan = TriggeredSource::Plan;
    Plan plan;
    // Burst operation plays bursts, one in single trigger mode, else one per trigger; otherwise
    // single plays one pass, stepped one step per trigger, burst trigger mode repeats a step until
    // a trigger, and every other mode plays endlessly.
    if (c.operationMode == kBurst) {
        plan = c.triggerMode == kSingle ? Plan::OneBurst : Plan::BurstPerTrigger;
    } else {
        switch (c.triggerMode) {
            case kSingle:
                plan = Plan::OnePass;
                break;
            case kStepped:
                plan = Plan::Stepped;
                break;
            case kBurst:
                plan = Plan::StepUntilTrigger;
                break;
            default:
                plan = Plan::Endless;
                break;
        }
    }
    // Immediate and hardware sources trigger once, when the channel is armed; while idle (a
    // preview capture) so does every source. The time line counts sample clock periods;
    // another rate sees each trigger at its first sample at or after it.
    auto at = [rate, clock](std::int64_t k) -> std::int64_t {
        // Rounds up to the first sample at or after the clock sample: clock 1 MS/s and rate 400
        // kS/s turn 5 into 2 and 6 into 3; negatives pass unchanged.
        if (k < 0 || rate == clock) return k;
        return static_cast<std::int64_t>(std::ceil(double(k) * rate / clock - 1e-9));
    };
    TriggerTimeline t;
    // While idle the channel is armed at sample 0 so a preview shows the first unit.
    t.arm = state_ == kStateIdle ? 0 : at(armSample_);
    // Software-triggered channels take every recorded trigger, and final is false because more can
    // come; others get one trigger at the arm sample, or none while unarmed.
    if (state_ != kStateIdle && c.triggerSource == kTrigSourceSoftware) {
        t.final = false;
        for (std::int64_t k : classTriggers_) t.triggers.push_back(at(k));
    } else if (t.arm >= 0) {
        t.triggers.push_back(t.arm);
    }
    return std::make_unique<TriggeredSource>(std::move(p), plan, std::move(t));
}

std::unique_ptr<SignalSource> Instrument::analog(int channel, std::unique_ptr<SignalSource> ideal,
                                                 double rate) const {
    const ChannelConfig& c = config_.channels.at(static_cast<std::size_t>(channel));
    const AnalogFigures a = analogFigures(*model_);
    const bool function =
        config_.outputMode == kOutputFunc || config_.outputMode == kOutputFreqList;
    // Function modes quantise around the function offset with half the amplitude as full scale;
    // arbitrary modes use the arb offset and the gain's magnitude.
    const double offset = function ? c.funcOffset : c.arbOffset;
    const double scale = function ? c.funcAmplitude / 2.0 : std::fabs(c.arbGain);
    double cutoff = a.bandwidth;
    // The filter can only narrow the bandwidth: a 40 MHz bandwidth with a 20 MHz filter enabled
    // gives 20 MHz.
    if (c.analogFilter && a.filterCutoff > 0.0) cutoff = std::min(cutoff, a.filterCutoff);
    // A roll-off at or above 0.45 of the sample rate cannot show in the samples.
    if (cutoff >= 0.45 * rate) cutoff = 0.0;
    // The seed is fixed per channel, so renders repeat.
    return std::make_unique<AnalogSource>(std::move(ideal), offset, scale, a.dacBits, a.noiseLsb,
                                          cutoff, rate, 0xA5A5A5A5ull + std::uint64_t(channel));
}

// Samples are interleaved with the channel fastest: with 2 channels the order is ch0 s0, ch1 s0,
// ch0 s1. Each render builds fresh sources, so it always starts at sample 0 of the timeline.
std::vector<double> Instrument::render(std::int64_t count) const {
    std::size_t nch = config_.channels.size();
    std::vector<double> out(static_cast<std::size_t>(count) * nch);
    std::vector<double> tmp(static_cast<std::size_t>(count));
    for (std::size_t ch = 0; ch < nch; ++ch) {
        captureSource(static_cast<int>(ch))->fill(tmp.data(), count);
        for (std::int64_t i = 0; i < count; ++i) {
            out[static_cast<std::size_t>(i) * nch + ch] = tmp[static_cast<std::size_t>(i)];
        }
    }
    return out;
}

}  // namespace simbackend
