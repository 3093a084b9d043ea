// Calibration adjustments of an external calibration session, self-calibration, the
// calibration dates and temperatures, the cal ADC and static output values.
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "Calibration.h"
#include "ExportGuard.h"
#include "ExportHelpers.h"
#include "SessionExtras.h"
#include "SimExtraStatus.h"
#include "SimSession.h"
#include "Tovar.h"

using namespace simbackend;
using namespace simbackend::exports;

namespace {

// Checks a computed constant and queues it in the external calibration session's pending map under
// key, then marks that session as having pending changes. Nothing reaches the calibration store
// here. A later call with the same key overwrites the queued value.
void setConstant(SimSession& s, const std::string& key, double value) {
    // Rejects NaN and infinities. These reach here when a measured input is NaN or infinite, or
    // when a quotient overflows. The check runs before the map is touched.
    if (!std::isfinite(value))
        fail(kErrInvalidValue,
             "The measurements give a calibration constant that is not a finite number.",
             {Detail::explanation("kAuxTermSimCalConstantNotFinite")});
    SessionExtras& e = extCalSession(s);
    e.pendingConstants[key] = value;
    e.calPending = true;
}

// The key prefix uses the channel's numeric index, not its name: "ch" followed by the index, for
// example "ch1" for the channel at index 1. Every per-channel constant in this file starts with
// this prefix.
std::string chKey(SimSession& s, ViConstString ch) {
    return "ch" + std::to_string(s.channelIndex(ch));
}

// The straight line y = gain * x + offset through two points.
std::pair<double, double> line(double x0, double y0, double x1, double y1) {
    // Equal x values would divide by zero below. NaN x values compare unequal and pass this check;
    // the NaN gain that follows is then caught by setConstant's finiteness test.
    if (x1 == x0)
        fail(kErrInvalidValue, "The two calibration points must differ.",
             {Detail::explanation("kAuxTermSimCalPointsEqual"),
              Detail::of("kUsageTypeValue", formatReal(x0))});
    // Slope through the two points, then the intercept at x = 0. Example: (0, 0.1) and (100, 2.1)
    // give gain 2.0 / 100 = 0.02 and offset 0.1 - 0.02 * 0 = 0.1.
    double gain = (y1 - y0) / (x1 - x0);
    return {gain, y0 - gain * x0};
}

// Copies the five calendar fields of a stored calibration time to the caller's outputs.
void outputDate(const CalTime& t, ViInt32* y, ViInt32* mo, ViInt32* d, ViInt32* h, ViInt32* mi) {
    // Every pointer is checked before any is written, so a single null output leaves all five
    // untouched.
    need(y, "year output", "y");
    need(mo, "month output", "mo");
    need(d, "day output", "d");
    need(h, "hour output", "h");
    need(mi, "minute output", "mi");
    *y = t.year, *mo = t.month, *d = t.day, *h = t.hour, *mi = t.minute;
}

}  // namespace

extern "C" {

// ---- Adjustments ----------------------------------------------------------------------------

#define SIM_CAL_STEP(Name)                    \
    ViStatus Tovar_##Name(ViSession vi) {     \
        return run(vi, [&](SimSession& s) {   \
            extCalSession(s).calStep = #Name; \
            return VI_SUCCESS;                \
        });                                   \
    }
// Each expansion defines an export that only records the step's own name as text in the
// calibration session. For example, calStep becomes "InitializeFlatnessCalibration". No instrument
// state changes.
SIM_CAL_STEP(InitializeOscillatorFrequencyCalibration)
SIM_CAL_STEP(InitializeAnalogOutputCalibration)
SIM_CAL_STEP(InitializeCalADCCalibration)
SIM_CAL_STEP(InitializeFlatnessCalibration)
#undef SIM_CAL_STEP

// Adjustments take two-point arrays (elements 0 and 1) unless a count is passed.
ViStatus Tovar_CalAdjustMainPathPreAmpOffset(ViSession vi, ViConstString channelName,
                                             ViInt32 configuration, ViInt32 gainDACValues[],
                                             ViInt32 offsetDACValues[],
                                             ViReal64 measuredOutputs[]) {
    // Fits measured output against offset DAC value, using elements 0 and 1 only. It stores the
    // offset DAC code at which that line crosses zero output, keyed by channel index and
    // configuration.
    return run(vi, [&](SimSession& s) {
        need(gainDACValues, "gain DAC values", "gainDACValues");
        need(offsetDACValues, "offset DAC values", "offsetDACValues");
        need(measuredOutputs, "measured outputs", "measuredOutputs");
        auto [gain, offset] =
            line(offsetDACValues[0], measuredOutputs[0], offsetDACValues[1], measuredOutputs[1]);
        std::string k = chKey(s, channelName) + ".cfg" + std::to_string(configuration);
        // The zero crossing is x = -offset / gain. With gain 0.02 and offset 0.1 that is -5. A
        // flat line (gain 0) stores 0 instead of dividing. With channel index 0 and configuration
        // 3 the key is "ch0.cfg3.preamp_offset_dac".
        setConstant(s, k + ".preamp_offset_dac", gain != 0.0 ? -offset / gain : 0.0);
        return VI_SUCCESS;
    });
}

// The main path's gain stages: a line through two (main DAC value, measured output) points
// gives the stage's gain and offset constants.
static ViStatus mainPathGainStage(ViSession vi, ViConstString channelName, ViInt32 configuration,
                                  ViInt32 mainDACValues[], ViInt32 gainDACValues[],
                                  ViInt32 offsetDACValues[], ViReal64 measuredOutputs[],
                                  const char* gainKey, const char* offsetKey) {
    // Shared by the pre-amp gain and post-amp gain/offset exports. The fit takes main DAC values
    // as x and measured outputs as y, and the two results go under the caller's key suffixes.
    return run(vi, [&](SimSession& s) {
        need(mainDACValues, "main DAC values", "mainDACValues");
        need(gainDACValues, "gain DAC values", "gainDACValues");
        need(offsetDACValues, "offset DAC values", "offsetDACValues");
        need(measuredOutputs, "measured outputs", "measuredOutputs");
        auto [gain, offset] =
            line(mainDACValues[0], measuredOutputs[0], mainDACValues[1], measuredOutputs[1]);
        std::string k = chKey(s, channelName) + ".cfg" + std::to_string(configuration);
        // The gain is queued before the offset. If the offset alone were rejected as non-finite,
        // this call's gain would already be pending.
        setConstant(s, k + gainKey, gain);
        setConstant(s, k + offsetKey, offset);
        return VI_SUCCESS;
    });
}

// Stores the fit as ".preamp_gain" and ".preamp_gain_offset" after the channel and configuration
// prefix, e.g. "ch1.cfg0.preamp_gain".
ViStatus Tovar_CalAdjustMainPathPreAmpGain(ViSession vi, ViConstString channelName,
                                           ViInt32 configuration, ViInt32 mainDACValues[],
                                           ViInt32 gainDACValues[], ViInt32 offsetDACValues[],
                                           ViReal64 measuredOutputs[]) {
    return mainPathGainStage(vi, channelName, configuration, mainDACValues, gainDACValues,
                             offsetDACValues, measuredOutputs, ".preamp_gain",
                             ".preamp_gain_offset");
}

// Same fit as the pre-amp gain, stored under the plain ".gain" and ".offset" suffixes of the
// channel and configuration.
ViStatus Tovar_CalAdjustMainPathPostAmpGainAndOffset(ViSession vi, ViConstString channelName,
                                                     ViInt32 configuration, ViInt32 mainDACValues[],
                                                     ViInt32 gainDACValues[],
                                                     ViInt32 offsetDACValues[],
                                                     ViReal64 measuredOutputs[]) {
    return mainPathGainStage(vi, channelName, configuration, mainDACValues, gainDACValues,
                             offsetDACValues, measuredOutputs, ".gain", ".offset");
}

// The direct path takes no configuration argument, so its constants are keyed by channel alone, as
// "chN.direct.gain" and "chN.direct.offset".
ViStatus Tovar_CalAdjustDirectPathGain(ViSession vi, ViConstString channelName,
                                       ViInt32 mainDACValues[], ViInt32 gainDACValues[],
                                       ViReal64 measuredOutputs[]) {
    return run(vi, [&](SimSession& s) {
        need(mainDACValues, "main DAC values", "mainDACValues");
        need(gainDACValues, "gain DAC values", "gainDACValues");
        need(measuredOutputs, "measured outputs", "measuredOutputs");
        auto [gain, offset] =
            line(mainDACValues[0], measuredOutputs[0], mainDACValues[1], measuredOutputs[1]);
        setConstant(s, chKey(s, channelName) + ".direct.gain", gain);
        setConstant(s, chKey(s, channelName) + ".direct.offset", offset);
        return VI_SUCCESS;
    });
}

// Derives output impedance from a voltage divider. The source drives the unknown impedance Z in
// series with the known load, so across = source * load / (load + Z), which solves to Z = load *
// (source - across) / across.
static ViStatus impedance(ViSession vi, ViConstString channelName, ViInt32 configuration,
                          ViReal64 load, ViReal64 source, ViReal64 across, const char* path) {
    return run(vi, [&](SimSession& s) {
        // Written as negated comparisons so NaN inputs fail too. across must be positive to divide
        // by, and source >= across keeps Z from going negative; source == across gives Z = 0.
        if (!(load > 0.0) || !(across > 0.0) || !(source >= across))
            fail(kErrInvalidValue,
                 "The load must be positive and the voltage across it positive and no larger "
                 "than the source voltage.",
                 {Detail::explanation("kAuxTermSimLoadVoltage"),
                  Detail::of("kUsageTypeLoadImpedance", formatReal(load)),
                  Detail::of("kUsageTypeSourceVoltage", formatReal(source)),
                  Detail::of("kUsageTypeLoadVoltage", formatReal(across))});
        std::string k = chKey(s, channelName) + "." + path + ".cfg" + std::to_string(configuration);
        // Example: a 50 ohm load, 2 V source and 1 V across the load give 50 * (2 - 1) / 1 = 50
        // ohm. Here the path comes before the configuration, as in "ch0.main.cfg1.impedance".
        setConstant(s, k + ".impedance", load * (source - across) / across);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_CalAdjustMainPathOutputImpedance(ViSession vi, ViConstString channelName,
                                                ViInt32 configuration, ViReal64 loadImpedance,
                                                ViReal64 measuredSourceVoltage,
                                                ViReal64 measuredVoltageAcrossLoad) {
    return impedance(vi, channelName, configuration, loadImpedance, measuredSourceVoltage,
                     measuredVoltageAcrossLoad, "main");
}

ViStatus Tovar_CalAdjustDirectPathOutputImpedance(ViSession vi, ViConstString channelName,
                                                  ViInt32 configuration, ViReal64 loadImpedance,
                                                  ViReal64 measuredSourceVoltage,
                                                  ViReal64 measuredVoltageAcrossLoad) {
    return impedance(vi, channelName, configuration, loadImpedance, measuredSourceVoltage,
                     measuredVoltageAcrossLoad, "direct");
}

// Stores the ratio desired / measured as the oscillator correction, under a key with no channel
// part.
ViStatus Tovar_CalAdjustOscillatorFrequency(ViSession vi, ViReal64 desiredFrequencyInHz,
                                            ViReal64 measuredFrequencyInHz) {
    return run(vi, [&](SimSession& s) {
        if (!(desiredFrequencyInHz > 0.0) || !(measuredFrequencyInHz > 0.0))
            fail(kErrInvalidValue, "Both frequencies must be positive.",
                 {Detail::explanation("kAuxTermSimFrequenciesPositive"),
                  Detail::of("kUsageTypeDesiredFrequency", formatReal(desiredFrequencyInHz)),
                  Detail::of("kUsageTypeMeasuredFrequency", formatReal(measuredFrequencyInHz))});
        double ratio = desiredFrequencyInHz / measuredFrequencyInHz;
        // Accepts deviations of at most 1e-3. Example: desired 10 MHz and measured 10.005 MHz give
        // a ratio of about 0.9995, off by 5e-4, which is accepted. Measured 10.02 MHz gives about
        // 0.998, off by 2e-3, which is rejected.
        if (std::fabs(ratio - 1.0) > 1e-3)
            fail(kErrInvalidValue,
                 "The measured frequency is more than 1000 ppm from the desired one.",
                 {Detail::explanation("kAuxTermSimFrequencyTooFar"),
                  Detail::of("kUsageTypeDesiredFrequency", formatReal(desiredFrequencyInHz)),
                  Detail::of("kUsageTypeMeasuredFrequency", formatReal(measuredFrequencyInHz))});
        setConstant(s, "oscillator.correction", ratio);
        return VI_SUCCESS;
    });
}

ViStatus Tovar_CalAdjustADC(ViSession vi, ViConstString channelName, ViInt32 configuration,
                            ViReal64 voltagesMeasuredExternally[],
                            ViReal64 voltagesMeasuredWithCalADC[]) {
    return run(vi, [&](SimSession& s) {
        need(voltagesMeasuredExternally, "external measurements", "voltagesMeasuredExternally");
        need(voltagesMeasuredWithCalADC, "cal ADC measurements", "voltagesMeasuredWithCalADC");
        // Cal ADC readings are x and externally measured voltages are y. The stored gain and
        // offset therefore turn a cal ADC reading into the external scale.
        auto [gain, offset] = line(voltagesMeasuredWithCalADC[0], voltagesMeasuredExternally[0],
                                   voltagesMeasuredWithCalADC[1], voltagesMeasuredExternally[1]);
        std::string k = chKey(s, channelName) + ".adc.cfg" + std::to_string(configuration);
        setConstant(s, k + ".gain", gain);
        setConstant(s, k + ".offset", offset);
        return VI_SUCCESS;
    });
}

// Same mapping for the cal ADC itself, stored under the channel-free keys that Tovar_ReadCalADC
// looks up in the calibration store.
ViStatus Tovar_CalAdjustCalADC(ViSession vi, ViReal64 voltagesMeasuredExternally[],
                               ViReal64 voltagesMeasuredWithCalADC[]) {
    return run(vi, [&](SimSession& s) {
        need(voltagesMeasuredExternally, "external measurements", "voltagesMeasuredExternally");
        need(voltagesMeasuredWithCalADC, "cal ADC measurements", "voltagesMeasuredWithCalADC");
        auto [gain, offset] = line(voltagesMeasuredWithCalADC[0], voltagesMeasuredExternally[0],
                                   voltagesMeasuredWithCalADC[1], voltagesMeasuredExternally[1]);
        setConstant(s, "caladc.gain", gain);
        setConstant(s, "caladc.offset", offset);
        return VI_SUCCESS;
    });
}

// Queues one correction factor per measured frequency: requested amplitude divided by measured
// amplitude. An output that measured low gets a factor above 1.
ViStatus Tovar_CalAdjustFlatness(ViSession vi, ViConstString channelName, ViInt32 configuration,
                                 ViReal64 requestedAmplitude, ViReal64 frequencies[],
                                 ViReal64 measuredAmplitudes[], ViInt32 numberOfMeasurements) {
    return run(vi, [&](SimSession& s) {
        // The count is checked first because it bounds the reads of both arrays; elements 0 to
        // count - 1 of each must exist.
        if (numberOfMeasurements < 1 || numberOfMeasurements > 1024)
            fail(kErrInvalidValue, "Flatness takes 1 to 1024 measurements.",
                 {Detail::explanation("kAuxTermSimFlatnessCount"),
                  Detail::of("kUsageTypeValue", std::to_string(numberOfMeasurements)),
                  Detail::of("kUsageTypeMinimum", "1"), Detail::of("kUsageTypeMaximum", "1024")});
        need(frequencies, "frequencies", "frequencies");
        need(measuredAmplitudes, "measured amplitudes", "measuredAmplitudes");
        // The negated comparison also rejects NaN.
        if (!(requestedAmplitude > 0.0))
            fail(kErrInvalidValue, "The requested amplitude must be positive.",
                 {Detail::explanation("kAuxTermSimAmplitudePositive"),
                  Detail::of("kUsageTypeValue", formatReal(requestedAmplitude))});
        std::string k = chKey(s, channelName) + ".flatness.cfg" + std::to_string(configuration);
        for (ViInt32 i = 0; i < numberOfMeasurements; ++i) {
            // Each amplitude is checked just before its factor is queued. A bad element at
            // position i fails after the factors for 0 to i - 1 are already pending.
            if (!(measuredAmplitudes[i] > 0.0))
                fail(kErrInvalidValue,
                     "Measured amplitude " + std::to_string(i) + " is not positive.",
                     {Detail::explanation("kAuxTermSimMeasuredAmplitudeNotPositive"),
                      Detail::of("kUsageTypeMeasurementIndex", std::to_string(i)),
                      Detail::of("kUsageTypeValue", formatReal(measuredAmplitudes[i]))});
            char f[32];
            // The frequency enters the key as whole hertz via "%.0f". Example: 1e6 Hz with
            // requested 1.0 and measured 0.8 queues 1.25 under "ch0.flatness.cfg0.1000000Hz". Two
            // frequencies that round to the same hertz share one key, and the later factor
            // replaces the earlier.
            std::snprintf(f, sizeof f, "%.0f", frequencies[i]);
            setConstant(s, k + "." + f + "Hz", requestedAmplitude / measuredAmplitudes[i]);
        }
        return VI_SUCCESS;
    });
}

// ---- Self-calibration, dates and temperatures -----------------------------------------------

ViStatus Tovar_SelfCal(ViSession vi) {
    // Only records that a self-calibration took place: this serial's store record gets the current
    // time and the fixed simulated temperature.
    return run(vi, [&](SimSession& s) {
        if (s.instrument().generating())
            fail(kErrNotConfigurable,
                 "Self-calibration cannot run while the generator is generating.",
                 {Detail::explanation("kAuxTermSimSelfCalWhileGenerating")});
        // Keyed by the serial from serialOf, so sessions reporting the same serial read the same
        // record.
        CalStore().update(serialOf(s), [&](CalRecord& r) {
            r.selfCalTime = CalTime::now();
            r.selfCalTemp = kSimTemperature;
            return true;
        });
        return VI_SUCCESS;
    });
}

// Reports VI_TRUE whatever the model.
ViStatus Tovar_GetSelfCalSupported(ViSession vi, ViBoolean* selfCalSupported) {
    return run(vi, [&](SimSession&) {
        need(selfCalSupported, "output", "selfCalSupported");
        *selfCalSupported = VI_TRUE;
        return VI_SUCCESS;
    });
}

// Reads the last self-calibration time stored for this serial and copies its fields through
// outputDate.
ViStatus Tovar_GetSelfCalLastDateAndTime(ViSession vi, ViInt32* year, ViInt32* month, ViInt32* day,
                                         ViInt32* hour, ViInt32* minute) {
    return run(vi, [&](SimSession& s) {
        outputDate(CalStore().read(serialOf(s)).selfCalTime, year, month, day, hour, minute);
        return VI_SUCCESS;
    });
}

// Same as the self-calibration getter, but for the stored external calibration time.
ViStatus Tovar_GetExtCalLastDateAndTime(ViSession vi, ViInt32* year, ViInt32* month, ViInt32* day,
                                        ViInt32* hour, ViInt32* minute) {
    return run(vi, [&](SimSession& s) {
        outputDate(CalStore().read(serialOf(s)).extCalTime, year, month, day, hour, minute);
        return VI_SUCCESS;
    });
}

// Returns the temperature Tovar_SelfCal stored, which is kSimTemperature once a self-calibration
// has run.
ViStatus Tovar_GetSelfCalLastTemp(ViSession vi, ViReal64* temp) {
    return run(vi, [&](SimSession& s) {
        need(temp, "temperature output", "temp");
        *temp = CalStore().read(serialOf(s)).selfCalTemp;
        return VI_SUCCESS;
    });
}

ViStatus Tovar_GetExtCalLastTemp(ViSession vi, ViReal64* temp) {
    return run(vi, [&](SimSession& s) {
        need(temp, "temperature output", "temp");
        *temp = CalStore().read(serialOf(s)).extCalTemp;
        return VI_SUCCESS;
    });
}

// The interval is a fixed 24 months.
ViStatus Tovar_GetExtCalRecommendedInterval(ViSession vi, ViInt32* months) {
    return run(vi, [&](SimSession&) {
        need(months, "interval output", "months");
        *months = 24;
        return VI_SUCCESS;
    });
}

// Returns the same constant Tovar_SelfCal records, so the current temperature always equals the
// stored self-calibration temperature.
ViStatus Tovar_ReadCurrentTemperature(ViSession vi, ViReal64* temperature) {
    return run(vi, [&](SimSession&) {
        need(temperature, "temperature output", "temperature");
        *temperature = kSimTemperature;
        return VI_SUCCESS;
    });
}

// ---- Cal ADC and static values --------------------------------------------------------------

// The cal ADC reads 0 V on every input in simulation; a calibrated read applies the
// committed cal ADC constants.
ViStatus Tovar_ReadCalADC(ViSession vi, ViInt32 numberOfReadsToAverage,
                          ViBoolean returnCalibratedValue, ViReal64* calADCValue) {
    return run(vi, [&](SimSession& s) {
        need(calADCValue, "value output", "calADCValue");
        // Checked before anything is read; 0 and negative counts fail.
        if (numberOfReadsToAverage < 1)
            fail(kErrInvalidValue, "The number of reads to average must be at least 1.",
                 {Detail::explanation("kAuxTermSimReadsToAverage"),
                  Detail::of("kUsageTypeValue", std::to_string(numberOfReadsToAverage)),
                  Detail::of("kUsageTypeMinimum", "1")});
        // Every simulated read is 0 V. An uncalibrated call returns 0, and a calibrated one
        // returns just the stored offset.
        double raw = 0.0;
        if (returnCalibratedValue) {
            // Reads the record in the calibration store, not the pending constants that
            // Tovar_CalAdjustCalADC queues.
            CalRecord r = CalStore().read(serialOf(s));
            auto g = r.constants.find("caladc.gain");
            auto o = r.constants.find("caladc.offset");
            // A missing gain counts as 1 and a missing offset as 0. Example: caladc.gain 1.01 and
            // caladc.offset -0.002 give 0 * 1.01 - 0.002 = -0.002.
            raw = raw * (g != r.constants.end() ? g->second : 1.0) +
                  (o != r.constants.end() ? o->second : 0.0);
        }
        *calADCValue = raw;
        return VI_SUCCESS;
    });
}

ViStatus Tovar_WriteBinary16AnalogStaticValue(ViSession vi, ViConstString channelName,
                                              ViInt16 value) {
    return run(vi, [&](SimSession& s) {
        // The channel is resolved before the generating check.
        int ch = s.channelIndex(channelName);
        if (s.instrument().generating())
            fail(kErrNotConfigurable,
                 "A static value cannot be written while the generator is generating.",
                 {Detail::explanation("kAuxTermSimStaticWhileGenerating")});
        extCalSession(s);
        // The key has the same "chN" form chKey builds, e.g. "ch2.static_code" for index 2. The
        // int16 code, -32768 to 32767, is stored as a number in the pending map.
        extrasOf(s).pendingConstants["ch" + std::to_string(ch) + ".static_code"] = value;
        return VI_SUCCESS;
    });
}

}  // extern "C"
