// Output exports: generation control, output and clock configuration, standard functions,
// onboard signal processing and configuration lists.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "ExportGuard.h"
#include "ExportHelpers.h"
#include "SessionExtras.h"
#include "SimExtraStatus.h"
#include "SimSession.h"
#include "Tovar.h"

using namespace simbackend;
using namespace simbackend::exports;

namespace {

// An action the generator refuses while generating (a setting that cannot change then:
// requireIdle).
void requireIdleFor(SimSession& s, const char* what) {
    // Only the instrument's generating flag is checked. The caller's phrase starts the message, so
    // "Defining a user standard waveform" becomes "Defining a user standard waveform is not
    // possible while the generator is generating; abort generation first." Nothing is written
    // here, so callers call it before touching any configuration.
    if (s.instrument().generating()) {
        fail(kErrNotConfigurable,
             std::string(what) +
                 " is not possible while the generator is generating; abort generation first.",
             {Detail::explanation("kAuxTermSimCallNotWhileGenerating")});
    }
}

}  // namespace

extern "C" {

// ---- Generation -----------------------------------------------------------------------------

ViStatus Tovar_InitiateGeneration(ViSession vi) {
    // Order matters here. Configuration is pushed first, then script triggers are reset, then the
    // instrument is initiated and checked, and only after recapture succeeds is the time line
    // started.
    return run(vi, [](SimSession& s) {
        // A second initiate while generating changes nothing.
        if (s.instrument().generating()) return VI_SUCCESS;
        // Pending settings reach the instrument before initiate(), so generation starts from the
        // current configuration rather than from the last one synced.
        s.syncConfig();
        resetScriptTriggers(s);
        s.instrument().initiate();
        s.interchangeCheck();
        ViStatus status = VI_SUCCESS;
        try {
            // The status from recapture() becomes this call's return value. This lets whatever it
            // reports reach the caller instead of a plain VI_SUCCESS.
            status = recapture(s);
        } catch (...) {
            // If recapture throws, the instrument was already initiated. It is aborted before
            // rethrowing so a failed initiate does not leave it generating.
            s.instrument().abort();
            throw;
        }
        // Sample 0 of the instrument's time line is when this call returns.
        s.instrument().startClock();
        return status;
    });
}

// Aborts unconditionally, with no generating check, unlike initiate.
ViStatus Tovar_AbortGeneration(ViSession vi) {
    return run(vi, [](SimSession& s) {
        s.instrument().abort();
        return VI_SUCCESS;
    });
}

// Prepares the outputs without starting generation: it syncs settings, checks output levels, then
// calls source() once for each channel index from 0 to model().channels - 1.
ViStatus Tovar_Commit(ViSession vi) {
    return run(vi, [](SimSession& s) {
        s.syncConfig();
        s.instrument().checkOutputLevels();
        for (int ch = 0; ch < s.model().channels; ++ch) s.instrument().source(ch);
        return VI_SUCCESS;
    });
}

// Generation is aborted before outputs are switched off, so no channel is disabled while the
// instrument is still generating.
ViStatus Tovar_Disable(ViSession vi) {
    return run(vi, [](SimSession& s) {
        // Every channel of the model gets kOutputEnabled false, whatever its earlier state, so
        // with two channels both indices 0 and 1 are written.
        s.instrument().abort();
        for (int ch = 0; ch < s.model().channels; ++ch)
            s.setBoolean(ch, attr::kOutputEnabled, false);
        return VI_SUCCESS;
    });
}

// The null check runs before the write, so a missing output pointer is reported as an error
// instead of being dereferenced.
ViStatus Tovar_GetHardwareState(ViSession vi, ViInt32* state) {
    return run(vi, [&](SimSession& s) {
        need(state, "state output", "state");
        *state = s.instrument().hardwareState();
        return VI_SUCCESS;
    });
}

// The instrument's bool is mapped to the two VISA values, so the caller sees exactly VI_TRUE or
// VI_FALSE.
ViStatus Tovar_IsDone(ViSession vi, ViBoolean* done) {
    return run(vi, [&](SimSession& s) {
        need(done, "done output", "done");
        *done = s.instrument().isDone() ? VI_TRUE : VI_FALSE;
        return VI_SUCCESS;
    });
}

// maxTime is passed through unchanged; any interpretation or timeout is up to waitUntilDone().
ViStatus Tovar_WaitUntilDone(ViSession vi, ViInt32 maxTime) {
    return run(vi, [&](SimSession& s) {
        s.instrument().waitUntilDone(maxTime);
        return VI_SUCCESS;
    });
}

// ---- Output configuration -------------------------------------------------------------------

ViStatus Tovar_ConfigureOutputMode(ViSession vi, ViInt32 outputMode) {
    // This setting takes no channel name, so it is written at index 0.
    return run(vi, [&](SimSession& s) {
        s.setInt32(0, attr::kOutputMode, outputMode);
        return VI_SUCCESS;
    });
}

// channelIndex() resolves the name before any write. An unknown name fails without changing the
// attribute; the same pattern holds for the per-channel setters below.
ViStatus Tovar_ConfigureOperationMode(ViSession vi, ViConstString channelName, ViInt32 mode) {
    return run(vi, [&](SimSession& s) {
        s.setInt32(s.channelIndex(channelName), attr::kOperationMode, mode);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_ConfigureTriggerMode(ViSession vi, ViConstString channelName, ViInt32 mode) {
    return run(vi, [&](SimSession& s) {
        s.setInt32(s.channelIndex(channelName), attr::kTriggerMode, mode);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_ConfigureOutputImpedance(ViSession vi, ViConstString channelName,
                                        ViReal64 impedance) {
    return run(vi, [&](SimSession& s) {
        s.setReal64(s.channelIndex(channelName), attr::kOutputImpedance, impedance);
        return VI_SUCCESS;
    });
}

// Any nonzero ViBoolean counts as enabled, not only VI_TRUE.
ViStatus Tovar_ConfigureOutputEnabled(ViSession vi, ViConstString channelName, ViBoolean enabled) {
    return run(vi, [&](SimSession& s) {
        s.setBoolean(s.channelIndex(channelName), attr::kOutputEnabled, enabled != VI_FALSE);
        return VI_SUCCESS;
    });
}

// Only the channel name is validated; no attribute is written, so a valid name makes this a no-op.
ViStatus Tovar_ConfigureChannels(ViSession vi, ViConstString channelName) {
    return run(vi, [&](SimSession& s) {
        s.channelIndex(channelName);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_ConfigureSynchronization(ViSession vi, ViConstString channelName, ViInt32 sync) {
    return run(vi, [&](SimSession& s) {
        s.setInt32(s.channelIndex(channelName), attr::kSynchronization, sync);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_EnableAnalogFilter(ViSession vi, ViConstString channelName,
                                  ViReal64 correctionFreq) {
    return run(vi, [&](SimSession& s) {
        // The enable flag is written before the correction frequency. If setReal64 rejects the
        // frequency, the filter stays enabled with its previous frequency.
        int ch = s.channelIndex(channelName);
        s.setBoolean(ch, attr::kAnalogFilterEnabled, true);
        s.setReal64(ch, attr::kFilterCorrectionFrequency, correctionFreq);
        return VI_SUCCESS;
    });
}

// Disabling touches only the enable flag; the stored correction frequency is kept for a later
// enable.
ViStatus Tovar_DisableAnalogFilter(ViSession vi, ViConstString channelName) {
    return run(vi, [&](SimSession& s) {
        s.setBoolean(s.channelIndex(channelName), attr::kAnalogFilterEnabled, false);
        return VI_SUCCESS;
    });
}

// The digital filter has a single flag and no parameters, unlike the analog filter.
ViStatus Tovar_EnableDigitalFilter(ViSession vi, ViConstString channelName) {
    return run(vi, [&](SimSession& s) {
        s.setBoolean(s.channelIndex(channelName), attr::kDigitalFilterEnabled, true);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_DisableDigitalFilter(ViSession vi, ViConstString channelName) {
    return run(vi, [&](SimSession& s) {
        s.setBoolean(s.channelIndex(channelName), attr::kDigitalFilterEnabled, false);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_EnableDigitalPatterning(ViSession vi, ViConstString channelName) {
    return run(vi, [&](SimSession& s) {
        s.setBoolean(s.channelIndex(channelName), attr::kDigitalPatternEnabled, true);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_DisableDigitalPatterning(ViSession vi, ViConstString channelName) {
    return run(vi, [&](SimSession& s) {
        s.setBoolean(s.channelIndex(channelName), attr::kDigitalPatternEnabled, false);
        return VI_SUCCESS;
    });
}

// The gain goes straight to kArbGain with no range check here; any limits are applied by
// setReal64.
ViStatus Tovar_ConfigureGain(ViSession vi, ViConstString channelName, ViReal64 gain) {
    return run(vi, [&](SimSession& s) {
        s.setReal64(s.channelIndex(channelName), attr::kArbGain, gain);
        return VI_SUCCESS;
    });
}

// EnableOutput and DisableOutput are thin wrappers over ConfigureOutputEnabled, so both follow the
// same channel-name handling.
ViStatus Tovar_EnableOutput(ViSession vi, ViConstString channelName) {
    return Tovar_ConfigureOutputEnabled(vi, channelName, VI_TRUE);
}

ViStatus Tovar_DisableOutput(ViSession vi, ViConstString channelName) {
    return Tovar_ConfigureOutputEnabled(vi, channelName, VI_FALSE);
}

// ---- Clocks ---------------------------------------------------------------------------------

ViStatus Tovar_ConfigureSampleRate(ViSession vi, ViReal64 sampleRate) {
    return run(vi, [&](SimSession& s) {
        // Like the other clock settings, the sample rate is session-wide and written at index 0.
        s.setReal64(0, attr::kArbSampleRate, sampleRate);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_ConfigureClockMode(ViSession vi, ViInt32 clockMode) {
    return run(vi, [&](SimSession& s) {
        s.setInt32(0, attr::kClockMode, clockMode);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_ConfigureSampleClockSource(ViSession vi, ViString source) {
    return run(vi, [&](SimSession& s) {
        // A null source is rejected before setString is reached.
        need(source, "clock source", "source");
        s.setString(0, attr::kSampleClockSource, source);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_ConfigureReferenceClock(ViSession vi, ViString source, ViReal64 frequency) {
    return run(vi, [&](SimSession& s) {
        // The source is written before the frequency. If the frequency is rejected, the new source
        // has already been stored.
        need(source, "reference clock source", "source");
        s.setString(0, attr::kReferenceClockSource, source);
        s.setReal64(0, attr::kRefClockFrequency, frequency);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_AdjustSampleClockRelativeDelay(ViSession vi, ViReal64 time) {
    return run(vi, [&](SimSession& s) {
        // The allowed window is one sample period from the actual rate, not the requested one. At
        // an actual rate of 100e6 S/s, the period is 1e-8 s, so delays from -1e-8 to +1e-8 s pass.
        double period = 1.0 / s.instrument().actualSampleRate();
        // The negated comparison also rejects NaN, since any comparison with NaN is false.
        if (!(std::fabs(time) <= period))
            fail(kErrInvalidValue,
                 "A relative sample clock delay of " + num(time) +
                     " s is outside one sample period (+/- " + num(period) + " s).",
                 {Detail::explanation("kAuxTermSimClockDelayOutside"),
                  Detail::of("kUsageTypeValue", num(time) + " s"),
                  Detail::of("kUsageTypeMinimum", num(-period) + " s"),
                  Detail::of("kUsageTypeMaximum", num(period) + " s")});
        // The delay is kept in the session extras rather than written through an attribute setter.
        extrasOf(s).sampleClockDelay = time;
        return VI_SUCCESS;
    });
}

ViStatus Tovar_ConfigureSampleClockOutputEnabled(ViSession vi, ViBoolean enabled) {
    return run(vi, [&](SimSession& s) {
        // The sample clock leaves on PFI4 when enabled.
        s.setString(0, 1150320, enabled ? "PFI4" : "");
        return VI_SUCCESS;
    });
}

ViStatus Tovar_ConfigureSampleClockInputSource(ViSession vi, ViInt32 source) {
    return run(vi, [&](SimSession& s) {
        // Only 0 and 1 are accepted: 0 selects "OnboardClock" and 1 selects "ClkIn". Any other
        // value leaves name null and fails before the attribute is written.
        const char* name = source == 0 ? "OnboardClock" : source == 1 ? "ClkIn" : nullptr;
        if (name == nullptr)
            fail(kErrInvalidValue,
                 "Sample clock input " + std::to_string(source) +
                     " is not valid; use 0 (onboard) or 1 (external).",
                 {Detail::explanation("kAuxTermSimClockInputInvalid"),
                  Detail::of("kUsageTypeValue", std::to_string(source))});
        s.setString(0, 1150112, name);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_ConfigureRefClockSource(ViSession vi, ViInt32 referenceClockSource) {
    return run(vi, [&](SimSession& s) {
        // This goes through setInt32 at index 0 with no range check in this function.
        s.setInt32(0, 1250002, referenceClockSource);  // TOVAR_ATTR_REF_CLOCK_SOURCE
        return VI_SUCCESS;
    });
}

ViStatus Tovar_ConfigureRefClockFrequency(ViSession vi, ViReal64 frequency) {
    return run(vi, [&](SimSession& s) {
        s.setReal64(0, 1150107, frequency);  // TOVAR_ATTR_REF_CLOCK_FREQUENCY
        return VI_SUCCESS;
    });
}

ViStatus Tovar_ConfigureUpdateClockSource(ViSession vi, ViInt32 source) {
    return run(vi, [&](SimSession& s) {
        s.setInt32(0, 1150106, source);  // TOVAR_ATTR_UPDATE_CLOCK_SOURCE
        return VI_SUCCESS;
    });
}

// ---- Standard functions ---------------------------------------------------------------------

ViStatus Tovar_ConfigureStandardWaveform(ViSession vi, ViConstString channelName, ViInt32 waveform,
                                         ViReal64 amplitude, ViReal64 dcOffset, ViReal64 frequency,
                                         ViReal64 startPhase) {
    return run(vi, [&](SimSession& s) {
        int ch = s.channelIndex(channelName);
        // The frequency is checked against the waveform before any attribute is written, so a
        // rejected combination leaves the channel's function settings unchanged.
        s.instrument().checkFunctionFrequency(ch, waveform, frequency);
        s.setInt32(ch, attr::kFuncWaveform, waveform);
        // The offset is written for every waveform, including DC, where it is the only value
        // stored.
        s.setReal64(ch, attr::kFuncDcOffset, dcOffset);
        // DC is its offset alone: amplitude, frequency and phase are ignored.
        if (waveform != kWfmDC) {
            s.setReal64(ch, attr::kFuncAmplitude, amplitude);
            s.setReal64(ch, attr::kFuncFrequency, frequency);
            s.setReal64(ch, attr::kFuncStartPhase, startPhase);
        }
        return VI_SUCCESS;
    });
}

ViStatus Tovar_ConfigureFrequency(ViSession vi, ViConstString channelName, ViReal64 frequency) {
    return run(vi, [&](SimSession& s) {
        s.setReal64(s.channelIndex(channelName), attr::kFuncFrequency, frequency);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_ConfigureAmplitude(ViSession vi, ViConstString channelName, ViReal64 amplitude) {
    return run(vi, [&](SimSession& s) {
        s.setReal64(s.channelIndex(channelName), attr::kFuncAmplitude, amplitude);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_DefineUserStandardWaveform(ViSession vi, ViConstString channelName, ViInt32 n,
                                          ViReal64 data[]) {
    return run(vi, [&](SimSession& s) {
        int ch = s.channelIndex(channelName);
        need(data, "waveform data array", "data");
        // The bounds are inclusive: n = 2 and n = 65536 pass, while n = 1 or n = 65537 fail before
        // any element is read.
        if (n < 2 || n > 65536)
            fail(
                kErrInvalidWfmLength,
                "A user standard waveform needs 2 to 65536 samples, not " + std::to_string(n) + ".",
                {Detail::explanation("kAuxTermSimUserWaveformLength"),
                 Detail::of("kUsageTypeValue", std::to_string(n)),
                 Detail::of("kUsageTypeMinimum", "2"), Detail::of("kUsageTypeMaximum", "65536")});
        for (ViInt32 i = 0; i < n; ++i) {
            // The inverted range test also rejects NaN elements. The first bad index is reported,
            // so for {0.5, 1.2} the error names element 1.
            if (!(data[i] >= -1.0 && data[i] <= 1.0)) {
                fail(kErrInvalidWfmElement,
                     "Element " + std::to_string(i) + " of the user waveform is " + num(data[i]) +
                         ", outside -1.0 to +1.0.",
                     {Detail::explanation("kAuxTermSimUserWaveformElement"),
                      Detail::of("kUsageTypeSimElementIndex", std::to_string(i)),
                      Detail::of("kUsageTypeValue", num(data[i]))});
            }
        }
        // The idle check comes after all data validation, so bad input is reported as such even
        // while generating. No write happens in either case.
        requireIdleFor(s, "Defining a user standard waveform");
        // The samples are copied into the channel's configuration directly, bypassing the
        // attribute setters, and replace any earlier user waveform.
        s.instrument().config().channels[std::size_t(ch)].userWaveform.assign(data, data + n);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_ClearUserStandardWaveform(ViSession vi, ViConstString channelName) {
    return run(vi, [&](SimSession& s) {
        int ch = s.channelIndex(channelName);
        // Clearing also requires an idle generator, matching define, so the waveform never changes
        // during generation.
        requireIdleFor(s, "Clearing the user standard waveform");
        s.instrument().config().channels[std::size_t(ch)].userWaveform.clear();
        return VI_SUCCESS;
    });
}

// ---- Onboard signal processing, digital gain and configuration lists ------------------------

ViStatus Tovar_ConfigureCustomFIRFilterCoefficients(ViSession vi, ViConstString channelName,
                                                    ViInt32 numberOfCoefficients,
                                                    ViReal64 coefficients[]) {
    return run(vi, [&](SimSession& s) {
        int ch = s.channelIndex(channelName);
        // Models without complexData reject the call with IVI_ERROR_FUNCTION_NOT_SUPPORTED before
        // the count or array is looked at.
        if (!s.model().complexData)
            fail(IVI_ERROR_FUNCTION_NOT_SUPPORTED,
                 std::string("Model ") + s.model().name + " has no onboard signal processing.",
                 {Detail::explanation("kAuxTermSimModelNoOnboardProcessing"),
                  Detail::of("kUsageTypeModel", s.model().name)});
        // The count is checked before the pointer: 0 or 96 fails on the range, and only a valid
        // count leads to the null check.
        if (numberOfCoefficients < 1 || numberOfCoefficients > 95)
            fail(kErrInvalidValue,
                 "A custom FIR filter takes 1 to 95 coefficients, not " +
                     std::to_string(numberOfCoefficients) + ".",
                 {Detail::explanation("kAuxTermSimFirCoefficientCount"),
                  Detail::of("kUsageTypeValue", std::to_string(numberOfCoefficients)),
                  Detail::of("kUsageTypeMinimum", "1"), Detail::of("kUsageTypeMaximum", "95")});
        need(coefficients, "coefficient array", "coefficients");
        // This uses requireIdle rather than the local requireIdleFor. It runs after all argument
        // checks and before the stored coefficients change.
        requireIdle(s, "FIR filter coefficients");
        // The new list replaces the channel's previous coefficients entirely, so a shorter list
        // does not keep old trailing values.
        extrasOf(s).firCoefficients[ch].assign(coefficients, coefficients + numberOfCoefficients);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_GetFIRFilterCoefficients(ViSession vi, ViConstString channelName, ViInt32 arraySize,
                                        ViReal64 coefficients[],
                                        ViInt32* numberOfCoefficientsRead) {
    return run(vi, [&](SimSession& s) {
        int ch = s.channelIndex(channelName);
        // Reading is gated on complexData the same way as configuring.
        if (!s.model().complexData)
            fail(IVI_ERROR_FUNCTION_NOT_SUPPORTED,
                 std::string("Model ") + s.model().name + " has no onboard signal processing.",
                 {Detail::explanation("kAuxTermSimModelNoOnboardProcessing"),
                  Detail::of("kUsageTypeModel", s.model().name)});
        need(numberOfCoefficientsRead, "coefficient count output", "numberOfCoefficientsRead");
        // The full stored count is always reported, whatever arraySize is.
        const std::vector<double>& c = extrasOf(s).firCoefficients[ch];
        *numberOfCoefficientsRead = static_cast<ViInt32>(c.size());
        // A caller can pass arraySize 0 (and a null array) to learn the count first. The array is
        // required only when arraySize is positive.
        if (arraySize > 0) {
            need(coefficients, "coefficient array", "coefficients");
            // At most arraySize values are copied. With 10 stored and arraySize 4, the first 4 are
            // written while *numberOfCoefficientsRead reports 10.
            std::copy_n(c.begin(), std::min<std::size_t>(c.size(), std::size_t(arraySize)),
                        coefficients);
        }
        return VI_SUCCESS;
    });
}

ViStatus Tovar_ConfigureDigitalGainAndOffset(ViSession vi, ViConstString channelName,
                                             ViInt32 arraySizes, ViReal64 digitalGain[],
                                             ViReal64 digitalCrossGain[],
                                             ViReal64 digitalOffset[]) {
    return run(vi, [&](SimSession& s) {
        int ch = s.channelIndex(channelName);
        // A size below 1 fails before any array is checked or read.
        if (arraySizes < 1)
            fail(kErrInvalidValue,
                 "The array size must be at least 1, not " + std::to_string(arraySizes) + ".",
                 {Detail::explanation("kAuxTermSimArraySizeTooSmall"),
                  Detail::of("kUsageTypeValue", std::to_string(arraySizes)),
                  Detail::of("kUsageTypeMinimum", "1")});
        need(digitalGain, "gain array", "digitalGain");
        need(digitalCrossGain, "cross gain array", "digitalCrossGain");
        need(digitalOffset, "offset array", "digitalOffset");
        // Every element of all three arrays is range-checked: gains within ±1.5, offsets within
        // ±1.0, NaN rejected. The first offending index is named.
        for (ViInt32 i = 0; i < arraySizes; ++i)
            if (!(std::fabs(digitalGain[i]) <= 1.5) || !(std::fabs(digitalCrossGain[i]) <= 1.5) ||
                !(std::fabs(digitalOffset[i]) <= 1.0))
                fail(kErrInvalidValue,
                     "Element " + std::to_string(i) +
                         ": gains must lie within +/-1.5 and offsets within +/-1.",
                     {Detail::explanation("kAuxTermSimDigitalGainRange"),
                      Detail::of("kUsageTypeSimElementIndex", std::to_string(i))});
        // Element 0 of the gain array goes to the attribute by raw id, and element 0 of each array
        // is recorded in the session extras for the channel.
        s.setReal64(ch, 1150254, digitalGain[0]);
        extrasOf(s).digitalGainOffset[ch] = {digitalGain[0], digitalCrossGain[0], digitalOffset[0]};
        return VI_SUCCESS;
    });
}

// One configuration command per element: opcode 1 frequency, 2 amplitude, 3 offset,
// 4 start phase, 5 arbitrary gain, 6 arbitrary offset; applied in order.
ViStatus Tovar_SetConfigList(ViSession vi, ViInt64 numCommands, ViInt32 opCodes[],
                             ViInt32 channelNumbers[], ViReal64 values[]) {
    return run(vi, [&](SimSession& s) {
        // The count is validated before the arrays; a zero count skips the null checks and the
        // loop does nothing.
        requireCount(numCommands, "command count", "numCommands");
        if (numCommands > 0) {
            need(opCodes, "opcode array", "opCodes");
            need(channelNumbers, "channel array", "channelNumbers");
            need(values, "value array", "values");
        }
        // Slot 0 is filler so that opcodes index the table directly: opcode 3 maps to kAttr[3],
        // which is kFuncDcOffset.
        static const std::uint32_t kAttr[] = {0,
                                              attr::kFuncFrequency,
                                              attr::kFuncAmplitude,
                                              attr::kFuncDcOffset,
                                              attr::kFuncStartPhase,
                                              attr::kArbGain,
                                              attr::kArbOffset};
        // Each command is validated and applied in turn. An error at command i leaves commands 0
        // to i-1 already applied.
        for (ViInt64 i = 0; i < numCommands; ++i) {
            if (opCodes[i] < 1 || opCodes[i] > 6)
                fail(kErrInvalidValue,
                     "Command " + std::to_string(i) + " has unknown opcode " +
                         std::to_string(opCodes[i]) + ".",
                     {Detail::explanation("kAuxTermSimUnknownOpcode"),
                      Detail::of("kUsageTypeSimCommandIndex", std::to_string(i)),
                      Detail::of("kUsageTypeValue", std::to_string(opCodes[i])),
                      Detail::of("kUsageTypeMinimum", "1"), Detail::of("kUsageTypeMaximum", "6")});
            // Channel numbers here are zero-based indices checked against model().channels, not
            // channel names. With two channels, only 0 and 1 pass.
            if (channelNumbers[i] < 0 || channelNumbers[i] >= s.model().channels)
                fail(IVI_ERROR_UNKNOWN_CHANNEL_NAME,
                     "Command " + std::to_string(i) + " names channel " +
                         std::to_string(channelNumbers[i]) + ".",
                     {Detail::explanation("kAuxTermSimCommandChannel"),
                      Detail::of("kUsageTypeSimCommandIndex", std::to_string(i)),
                      Detail::of("kUsageTypeChannelName", std::to_string(channelNumbers[i])),
                      s.validChannels()});
            // Every opcode writes a real value through setReal64, so any per-attribute limits are
            // enforced there, command by command.
            s.setReal64(channelNumbers[i], kAttr[opCodes[i]], values[i]);
        }
        return VI_SUCCESS;
    });
}

}  // extern "C"
