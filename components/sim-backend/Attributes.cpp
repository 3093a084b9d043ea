/*
 * Builds the attribute table for one simulated model and formats each attribute's accepted values
 * as text. `attributeSpecs` feeds every row through the local `Builder`, whose helpers fix the
 * type and range kind and pass everything to `add`, so each `AttrSpec` is built in one place.
 * Whether the model has each optional feature is read once. `need` turns a missing feature into
 * the `kUnsupported` flag, which is OR-ed into the rows that depend on it. `describeRange` reads
 * the resulting specs: for numeric ranges it reads only the first values of `values`, and for
 * strings it reads `allowedTexts`.
 */
#include "Attributes.h"

#include <algorithm>
#include <cstdio>

namespace simbackend {

namespace {

// Short aliases for the flag constants, OR-ed together in the table rows below; `D` always carries
// `kReadOnly` as well.
constexpr unsigned C = kChannelBased;
constexpr unsigned RO = kReadOnly;
constexpr unsigned D = kDerived | kReadOnly;
constexpr unsigned L = kLive;

// Collects specs in the order they are added; `attributeSpecs` returns `specs` as built.
class Builder {
public:
    std::vector<AttrSpec> specs;

    // Ranged integer: `values` holds exactly `{min, max}`, which `describeRange` reads as elements
    // 0 and 1.
    void i32(std::uint32_t id, const char* name, unsigned flags, double def, double min, double max,
             const char* unit = "") {
        add(id, name, AttrType::Int32, flags, def, RangeKind::Ranged, {min, max}, unit);
    }
    // Discrete integer: `allowed` becomes `values` in the given order, and no unit is stored.
    void i32d(std::uint32_t id, const char* name, unsigned flags, double def,
              std::vector<double> allowed) {
        add(id, name, AttrType::Int32, flags, def, RangeKind::Discrete, std::move(allowed), "");
    }
    // Read-only constant: `value` is stored as the default, `RO` is always added to `flags`, and
    // the range kind is `None`, so `describeRange` reports "any value".
    void i32ro(std::uint32_t id, const char* name, unsigned flags, double value) {
        add(id, name, AttrType::Int32, flags | RO, value, RangeKind::None, {}, "");
    }
    void r64(std::uint32_t id, const char* name, unsigned flags, double def, double min, double max,
             const char* unit) {
        add(id, name, AttrType::Real64, flags, def, RangeKind::Ranged, {min, max}, unit);
    }
    void r64d(std::uint32_t id, const char* name, unsigned flags, double def,
              std::vector<double> allowed, const char* unit) {
        add(id, name, AttrType::Real64, flags, def, RangeKind::Discrete, std::move(allowed), unit);
    }
    void r64ro(std::uint32_t id, const char* name, unsigned flags, double value, const char* unit) {
        add(id, name, AttrType::Real64, flags | RO, value, RangeKind::None, {}, unit);
    }
    // Booleans keep their default as 1.0 or 0.0 in the numeric default field; there is no
    // read-only variant, so callers pass `RO` in `flags` themselves.
    void b(std::uint32_t id, const char* name, unsigned flags, bool def) {
        add(id, name, AttrType::Boolean, flags, def ? 1.0 : 0.0, RangeKind::None, {}, "");
    }
    // String attributes go through `add` with a zero numeric default and no range. The text
    // default and allowed list are then set on `specs.back()`, which is the entry just pushed, so
    // nothing may be added between these calls.
    void s(std::uint32_t id, const char* name, unsigned flags, const std::string& def,
           std::vector<std::string> allowed = {}) {
        add(id, name, AttrType::String, flags, 0.0, RangeKind::None, {}, "");
        specs.back().defaultText = def;
        specs.back().allowedTexts = std::move(allowed);
    }
    // The single place a spec is assembled; the name gets the fixed prefix, e.g. "OUTPUT_MODE"
    // becomes "TOVAR_ATTR_OUTPUT_MODE".
    void add(std::uint32_t id, const char* name, AttrType type, unsigned flags, double def,
             RangeKind range, std::vector<double> values, const char* unit) {
        AttrSpec a;
        a.id = id;
        a.name = std::string("TOVAR_ATTR_") + name;
        a.type = type;
        a.flags = flags;
        a.defaultValue = def;
        a.range = range;
        a.values = std::move(values);
        a.unit = unit;
        specs.push_back(std::move(a));
    }
};

// Yields no extra flag when the model has the feature and `kUnsupported` when it does not, so `C |
// need(x)` is plain `C` on a model that has the feature.
unsigned need(bool feature) { return feature ? 0u : unsigned(kUnsupported); }

// Allowed texts for every terminal-valued string attribute. The first entry is the empty string,
// so the "" defaults used below are in the list.
const std::vector<std::string> kTerminals = {
    "",          "PFI0",      "PFI1",      "PFI4",      "PFI5",      "PXI_Trig0", "PXI_Trig1",
    "PXI_Trig2", "PXI_Trig3", "PXI_Trig4", "PXI_Trig5", "PXI_Trig6", "PXI_Trig7", "PXI_Star"};

}  // namespace

// Entries come out in the order added, not sorted by id: REF_CLOCK_SOURCE (1250002) follows
// BURST_COUNT (1250350).
std::vector<AttrSpec> attributeSpecs(const ModelInfo& m) {
    Builder a;
    const double maxA = m.maxAmplitude, maxOff = m.maxOffset, maxF = m.maxFuncFrequency;
    const double rate = m.maxSampleRate;
    // Each of these is either 0 or `kUnsupported` and is OR-ed into the flags of the rows for that
    // feature.
    const unsigned seq = need(m.sequences), fl = need(m.frequencyLists);
    const unsigned osp = need(m.complexData), scr = need(m.scripts);
    // Maps the model's bus text to a number: "PCI" gives 2, "PXI" gives 3, and anything else gives
    // 6.
    const double busType = std::string(m.bus) == "PCI" ? 2 : std::string(m.bus) == "PXI" ? 3 : 6;
    const double noHandle = -1;

    // Function-generator class.
    std::vector<double> modes = {0, 1};
    // The allowed output modes grow with the model's features. A model with sequences but neither
    // of the other features allows 0, 1 and 2.
    if (m.sequences) modes.push_back(2);
    if (m.frequencyLists) modes.push_back(101);
    if (m.scripts) modes.push_back(102);
    a.i32d(1250001, "OUTPUT_MODE", 0, 0, modes);
    a.b(1250003, "OUTPUT_ENABLED", C | L, false);
    // No helper builds a coerced range, so this row calls `add` directly. `describeRange` prints
    // only the first entry and the second-to-last, so this list shows as "0 to 1000000 Ohm".
    a.add(1250004, "OUTPUT_IMPEDANCE", AttrType::Real64, C, 50.0, RangeKind::Coerced,
          {0.0, 62.5, 50.0, 62.5, 1e6, 75.0}, "Ohm");
    a.i32d(1250005, "OPERATION_MODE", C, 0, {0, 4});
    a.i32d(1250101, "FUNC_WAVEFORM", C, 1, {1, 2, 3, 4, 5, 6, 101, 102});
    a.r64(1250102, "FUNC_AMPLITUDE", C | L, 1.0, m.minAmplitude, maxA, "Vpp");
    a.r64(1250103, "FUNC_DC_OFFSET", C | L, 0.0, m.minOffset, maxOff, "V");
    a.r64(1250104, "FUNC_FREQUENCY", C | L, 1000.0, kMinFuncFrequency, maxF, "Hz");
    a.r64(1250105, "FUNC_START_PHASE", C | L, 0.0, 0.0, 360.0, "degrees");
    a.r64(1250106, "FUNC_DUTY_CYCLE_HIGH", C | L, 50.0, 1.0, 99.0, "%");
    // The upper bounds of the three handle attributes are literals that equal
    // `kLastWaveformHandle`, `kLastSequenceHandle` and `kLastFreqListHandle` in ArbMemory.h; they
    // must change together with those constants.
    a.i32(1250201, "ARB_WAVEFORM_HANDLE", C, noHandle, -1, 19999);
    // The default gain is 1 V, or the largest the model has (7307: 0.5 V).
    a.r64(1250202, "ARB_GAIN", C | L, std::min(1.0, m.maxArbGain), m.minArbGain, m.maxArbGain, "V");
    a.r64(1250203, "ARB_OFFSET", C | L, 0.0, m.minOffset, maxOff, "V");
    a.r64(1250204, "ARB_SAMPLE_RATE", 0, rate, m.minSampleRate, rate, "S/s");
    a.i32ro(1250205, "MAX_NUM_WAVEFORMS", 0, m.maxWaveforms);
    a.i32ro(1250206, "WAVEFORM_QUANTUM", 0, m.waveformQuantum);
    a.i32ro(1250207, "MIN_WAVEFORM_SIZE", 0, m.minWaveformSize);
    a.i32ro(1250208, "MAX_WAVEFORM_SIZE", 0, double(m.maxWaveformSize));
    // Derived rows go through `add` because no helper takes `D`; with range `None` and no allowed
    // texts, `describeRange` reports "any value".
    a.add(1250209, "ARB_FREQUENCY", AttrType::Real64, C | D, 0.0, RangeKind::None, {}, "Hz");
    // `seq` is OR-ed in here and into the four read-only sequence limits, so on a model without
    // sequences all five rows are unsupported.
    a.i32(1250211, "ARB_SEQUENCE_HANDLE", C | seq, noHandle, -1, 109999);
    a.i32ro(1250212, "MAX_NUM_SEQUENCES", seq, m.maxSequences);
    a.i32ro(1250213, "MIN_SEQUENCE_LENGTH", seq, m.minSequenceLength);
    a.i32ro(1250214, "MAX_SEQUENCE_LENGTH", seq, m.maxSequenceLength);
    a.i32ro(1250215, "MAX_LOOP_COUNT", seq, m.maxLoopCount);
    a.i32d(
        1250302, "TRIGGER_SOURCE", C, 0,
        {0, 1, 2, 111, 112, 113, 114, 115, 116, 117, 118, 131, 1010, 1011, 1012, 1013, 1014, 1015});
    a.i32(1250350, "BURST_COUNT", C, 1, 1, 16777215);
    a.i32d(1250002, "REF_CLOCK_SOURCE", 0, 0, {0, 1, 101, 118, 1200, 1201, 1202, 1203});

    // Driver-specific.
    a.s(1150001, "ID_QUERY_RESPONSE", RO, "");
    a.b(1150101, "DIGITAL_PATTERN_ENABLED", C | need(m.digitalPatterning), false);
    a.b(1150102, "DIGITAL_FILTER_ENABLED", C | need(m.digitalFilter), false);
    a.b(1150103, "ANALOG_FILTER_ENABLED", C | need(m.analogFilter), false);
    a.r64(1150104, "FILTER_CORRECTION_FREQUENCY", C | need(m.analogFilter), 0.0, 0.0, maxF, "Hz");
    a.r64(1150105, "SYNC_DUTY_CYCLE_HIGH", C, 50.0, 0.0, 100.0, "%");
    a.i32d(1150106, "UPDATE_CLOCK_SOURCE", 0, 0, {0, 1, 1016, 1003});
    a.r64(1150107, "REF_CLOCK_FREQUENCY", 0, 10e6, 5e6, 100e6, "Hz");
    a.i32d(1150108, "TRIGGER_MODE", C, 2, {1, 2, 3, 4});
    a.add(1150109, "ACTUAL_ARB_SAMPLE_RATE", AttrType::Real64, D, rate, RangeKind::None, {}, "S/s");
    a.i32d(1150110, "CLOCK_MODE", 0, 0, {0, 1, 2});
    a.i32d(1150111, "SYNCHRONIZATION", C, 0, {0, 1});
    a.s(1150112, "SAMPLE_CLOCK_SOURCE", 0, "OnboardClock",
        {"OnboardClock", "ClkIn", "DDC_ClkIn", "PXI_Star", "PXI_Trig0", "PXI_Trig1", "PXI_Trig2",
         "PXI_Trig3", "PXI_Trig4", "PXI_Trig5", "PXI_Trig6", "PXI_Trig7"});
    a.s(1150113, "REFERENCE_CLOCK_SOURCE", 0, "None",
        {"None", "OnboardRefClock", "RefIn", "PXI_Clk", "ClkIn", "PXI_Star"});
    a.i32(1150208, "FREQ_LIST_HANDLE", C | fl, noHandle, -1, 209999);
    a.i32ro(1150209, "MAX_NUM_FREQ_LISTS", fl, m.maxFreqLists);
    a.i32ro(1150210, "MIN_FREQ_LIST_LENGTH", fl, m.minFreqListLength);
    a.i32ro(1150211, "MAX_FREQ_LIST_LENGTH", fl, m.maxFreqListLength);
    a.r64ro(1150212, "MIN_FREQ_LIST_DURATION", fl, m.minFreqListDuration, "s");
    a.r64ro(1150213, "MAX_FREQ_LIST_DURATION", fl, m.maxFreqListDuration, "s");
    a.r64ro(1150214, "FREQ_LIST_DURATION_QUANTUM", fl, m.freqListDurationQuantum, "s");
    a.i32ro(1150215, "BUS_TYPE", 0, busType);
    // Unsupported on every model, whatever its features.
    a.i32d(1150216, "VIDEO_WAVEFORM_TYPE", C | kUnsupported, 0, {0, 1, 2, 3, 4, 5, 6, 7});
    a.r64d(1150218, "DIGITAL_FILTER_INTERPOLATION_FACTOR", C | need(m.digitalFilter), 4.0,
           {2, 4, 8}, "");
    a.i32(1150219, "EXPORTED_SAMPLE_CLOCK_DIVISOR", 0, 1, 1, m.maxClockDivisor);
    a.r64(1150220, "LOAD_IMPEDANCE", C, 50.0, -1.0, 1e6, "Ohm");
    a.s(1150221, "TASKIO_TASK", RO, "");
    a.i32d(1150222, "ANALOG_PATH", C, 0, {0, 1, 2, 3});
    a.i32(1150223, "GAIN_DAC_VALUE", C, 2048, 0, 4095);
    a.i32(1150224, "OFFSET_DAC_VALUE", C, 2048, 0, 4095);
    a.i32(1150225, "OSCILLATOR_FREQ_DAC_VALUE", 0, 32768, 0, 65535);
    a.i32d(1150227, "CAL_ADC_INPUT", 0, 0, {0, 1, 2, 3, 4, 5, 6});
    a.r64(1150228, "PRE_AMPLIFIER_ATTENUATION", C, 0.0, 0.0, 12.0, "dB");
    a.r64(1150229, "POST_AMPLIFIER_ATTENUATION", C, 0.0, 0.0, 36.0, "dB");
    a.i32(1150230, "EXPORTED_SAMPLE_CLOCK_TIMEBASE_DIVISOR", 0, 1, 1, m.maxClockDivisor);
    a.r64(1150231, "SAMPLE_CLOCK_ABSOLUTE_DELAY", 0, 0.0, -5e-9, 5e-9, "s");
    a.i32(1150232, "OSCILLATOR_PHASE_DAC_VALUE", 0, 0, 0, 4095);
    a.i32(1150233, "EXTERNAL_CLOCK_DELAY_BINARY_VALUE", 0, 0, 0, 1023);
    a.i32(1150234, "ANALOG_DATA_MASK", C, 65535, 0, 65535);
    a.i32(1150235, "ANALOG_STATIC_VALUE", C, 0, -32768, 32767);
    a.i32(1150236, "DIGITAL_DATA_MASK", C | need(m.digitalPatterning), 65535, 0, 65535);
    a.i32(1150237, "DIGITAL_STATIC_VALUE", C | need(m.digitalPatterning), 0, 0, 65535);
    // The upper bound 65536 equals the value of FUNC_MAX_BUFFER_SIZE on the next row; the two
    // literals must agree.
    a.i32(1150238, "FUNC_BUFFER_SIZE", C, 16384, m.minWaveformSize, 65536);
    a.i32ro(1150239, "FUNC_MAX_BUFFER_SIZE", 0, 65536);
    a.i32(1150240, "FILE_TRANSFER_BLOCK_SIZE", 0, 65536, 1024, 16777216);
    a.i32(1150241, "DATA_TRANSFER_BLOCK_SIZE", 0, 65536, 1024, 16777216);
    // Twice the model's sample count, multiplied in the model's integer type before the conversion
    // to double.
    a.i32ro(1150242, "MEMORY_SIZE", 0, double(m.memorySamples * 2));
    // For example, a model named "A1" gets the serial number "SIMA10001".
    a.s(1150243, "SERIAL_NUMBER", RO, std::string("SIM") + m.name + "0001");
    // The three direct-DMA rows pass `kUnsupported` alone, so they are unsupported on every model.
    a.b(1150244, "DIRECT_DMA_ENABLED", kUnsupported, false);
    a.i32(1150245, "DIRECT_DMA_WINDOW_SIZE", kUnsupported, 0, 0, 2147483647);
    a.i32(1150274, "DIRECT_DMA_WINDOW_ADDRESS", kUnsupported, 0, 0, 2147483647);

    // Onboard signal processing (I/Q models).
    a.b(1150246, "OSP_ENABLED", C | osp, false);
    a.i32d(1150247, "OSP_DATA_PROCESSING_MODE", C | osp, 1, {0, 1});
    // The default follows the model's sample rate: a rate of 100e6 gives a default of 25e6.
    a.r64(1150248, "OSP_IQ_RATE", C | osp, rate / 4, 10e3, m.maxIqRate, "S/s");
    a.b(1150249, "OSP_CARRIER_ENABLED", C | osp, true);
    a.r64(1150250, "OSP_CARRIER_FREQUENCY", C | osp | L, 0.0, m.minOspFrequency, m.maxOspFrequency,
          "Hz");
    a.r64(1150251, "OSP_CARRIER_PHASE_I", C | osp, 0.0, -180.0, 180.0, "degrees");
    a.r64(1150252, "OSP_CARRIER_PHASE_Q", C | osp, -90.0, -180.0, 180.0, "degrees");
    a.i32d(1150253, "OSP_FIR_FILTER_TYPE", C | osp, 0, {0, 1, 2, 3, 4});
    // Unlike its neighbours, DIGITAL_GAIN does not carry `osp`, so it stays supported on models
    // without complex data.
    a.r64(1150254, "DIGITAL_GAIN", C | L, 1.0, -1.5, 1.5, "");
    a.b(1150255, "OSP_FIR_FILTER_ENABLED", C | osp, true);
    a.r64(1150256, "OSP_FIR_FILTER_INTERPOLATION", C | osp, 2.0, 1.0, 16.0, "");
    a.b(1150257, "OSP_CIC_FILTER_ENABLED", C | osp, true);
    a.r64(1150258, "OSP_CIC_FILTER_INTERPOLATION", C | osp, 12.0, 12.0, 16384.0, "");
    a.r64(1150259, "OSP_FIR_FILTER_ROOT_RAISED_COSINE_ALPHA", C | osp, 0.1, 0.0, 1.0, "");
    a.r64(1150260, "OSP_FIR_FILTER_RAISED_COSINE_ALPHA", C | osp, 0.1, 0.0, 1.0, "");
    a.r64(1150261, "OSP_FIR_FILTER_FLAT_PASSBAND", C | osp, 0.4, 0.0, 0.4, "");
    a.r64(1150262, "OSP_FIR_FILTER_GAUSSIAN_BT", C | osp, 0.5, 0.1, 1.0, "");
    a.r64(1150263, "OSP_CIC_FILTER_GAIN", C | osp, 1.0, 0.0, 2.0, "");
    a.r64(1150264, "OSP_PRE_FILTER_GAIN_I", C | osp | L, 1.0, -2.0, 2.0, "");
    a.r64(1150265, "OSP_PRE_FILTER_GAIN_Q", C | osp | L, 1.0, -2.0, 2.0, "");
    a.r64(1150266, "OSP_PRE_FILTER_OFFSET_I", C | osp | L, 0.0, -1.0, 1.0, "");
    a.r64(1150267, "OSP_PRE_FILTER_OFFSET_Q", C | osp | L, 0.0, -1.0, 1.0, "");
    a.i32d(1150268, "OSP_OVERFLOW_ERROR_REPORTING", C | osp, 0, {0, 2});
    a.i32ro(1150269, "OSP_OVERFLOW_STATUS", C | osp, 0);
    a.b(1150389, "OSP_COMPENSATE_FOR_FILTER_GROUP_DELAY", C | osp, true);
    a.i32d(1150370, "OSP_MODE", C | osp, 0, {0, 1});
    a.r64(1150371, "OSP_FREQUENCY_SHIFT", C | osp, 0.0, m.minOspFrequency, m.maxOspFrequency, "Hz");

    // Scripts, triggers and events.
    a.s(1150270, "SCRIPT_TO_GENERATE", C | scr, "");
    a.i32ro(1150271, "MARKER_EVENTS_COUNT", 0, 4);
    a.i32ro(1150272, "SCRIPT_TRIGGERS_COUNT", scr, 4);
    // The count depends on the model, but the row never gets `kUnsupported`: models without
    // digital patterning read 0 here.
    a.i32ro(1150273, "DATA_MARKER_EVENTS_COUNT", 0, m.digitalPatterning ? 3 : 0);
    a.i32d(1150280, "START_TRIGGER_TYPE", 0, 101, {101, 102, 104});
    a.s(1150281, "DIGITAL_EDGE_START_TRIGGER_SOURCE", 0, "PFI0", kTerminals);
    a.i32d(1150282, "DIGITAL_EDGE_START_TRIGGER_EDGE", 0, 101, {101, 102});
    a.s(1150283, "EXPORTED_START_TRIGGER_OUTPUT_TERMINAL", 0, "", kTerminals);
    a.i32d(1150290, "SCRIPT_TRIGGER_TYPE", scr, 101, {101, 102, 103, 104});
    a.s(1150291, "DIGITAL_EDGE_SCRIPT_TRIGGER_SOURCE", scr, "PFI0", kTerminals);
    a.i32d(1150292, "DIGITAL_EDGE_SCRIPT_TRIGGER_EDGE", scr, 101, {101, 102});
    a.s(1150293, "DIGITAL_LEVEL_SCRIPT_TRIGGER_SOURCE", scr, "PFI0", kTerminals);
    a.i32d(1150294, "DIGITAL_LEVEL_SCRIPT_TRIGGER_ACTIVE_LEVEL", scr, 101, {101, 102});
    a.s(1150295, "EXPORTED_SCRIPT_TRIGGER_OUTPUT_TERMINAL", scr, "", kTerminals);
    a.s(1150310, "READY_FOR_START_EVENT_OUTPUT_TERMINAL", 0, "", kTerminals);
    a.i32d(1150311, "READY_FOR_START_EVENT_LEVEL_ACTIVE_LEVEL", 0, 101, {101, 102});
    a.s(1150312, "MARKER_EVENT_OUTPUT_TERMINAL", 0, "", kTerminals);
    a.i32d(1150313, "MARKER_EVENT_PULSE_POLARITY", 0, 101, {101, 102});
    a.s(1150314, "STARTED_EVENT_OUTPUT_TERMINAL", 0, "", kTerminals);
    a.s(1150315, "DONE_EVENT_OUTPUT_TERMINAL", 0, "", kTerminals);
    a.i32d(1150316, "STARTED_EVENT_LEVEL_ACTIVE_LEVEL", 0, 101, {101, 102});
    a.i32d(1150317, "DONE_EVENT_LEVEL_ACTIVE_LEVEL", 0, 101, {101, 102});
    a.i32d(1150318, "STARTED_EVENT_PULSE_POLARITY", 0, 101, {101, 102});
    a.i32d(1150319, "DONE_EVENT_PULSE_POLARITY", 0, 101, {101, 102});
    a.s(1150320, "EXPORTED_SAMPLE_CLOCK_OUTPUT_TERMINAL", 0, "", kTerminals);
    a.s(1150321, "EXPORTED_REFERENCE_CLOCK_OUTPUT_TERMINAL", 0, "", kTerminals);
    a.s(1150322, "EXPORTED_ONBOARD_REFERENCE_CLOCK_OUTPUT_TERMINAL", 0, "", kTerminals);
    a.b(1150323, "FLATNESS_CORRECTION_ENABLED", C, false);
    a.i32(1150324, "STREAMING_WAVEFORM_HANDLE", 0, -1, -1, 19999);
    a.add(1150325, "STREAMING_SPACE_AVAILABLE_IN_WAVEFORM", AttrType::Int32, D, 0, RangeKind::None,
          {}, "samples");
    a.s(1150326, "STREAMING_WAVEFORM_NAME", 0, "");
    a.i32(1150327, "ARB_MARKER_POSITION", C, -1, -1, 2147483647);
    a.i32(1150328, "ARB_REPEAT_COUNT", C, 1, 1, 16777215);
    a.s(1150329, "EXPORTED_SAMPLE_CLOCK_TIMEBASE_OUTPUT_TERMINAL", 0, "", kTerminals);
    a.s(1150330, "SYNC_OUT_OUTPUT_TERMINAL", C, "", kTerminals);
    a.i32d(1150331, "STARTED_EVENT_OUTPUT_BEHAVIOR", 0, 101, {101, 102});
    a.i32d(1150332, "DONE_EVENT_OUTPUT_BEHAVIOR", 0, 101, {101, 102});
    a.i32d(1150333, "STARTED_EVENT_PULSE_WIDTH_UNITS", 0, 101, {101, 102});
    a.i32d(1150334, "DONE_EVENT_PULSE_WIDTH_UNITS", 0, 101, {101, 102});
    a.r64(1150335, "STARTED_EVENT_PULSE_WIDTH", 0, 1.0, 0.0, 1e6, "");
    a.r64(1150336, "DONE_EVENT_PULSE_WIDTH", 0, 1.0, 0.0, 1e6, "");
    // These three data-marker rows are not channel-based; on models without digital patterning
    // they get only `kUnsupported`.
    a.i32(1150337, "DATA_MARKER_EVENT_DATA_BIT_NUMBER", need(m.digitalPatterning), 0, 0, 15);
    a.i32d(1150338, "DATA_MARKER_EVENT_LEVEL_POLARITY", need(m.digitalPatterning), 101, {101, 102});
    a.s(1150339, "DATA_MARKER_EVENT_OUTPUT_TERMINAL", need(m.digitalPatterning), "", kTerminals);
    a.r64(1150340, "MARKER_EVENT_PULSE_WIDTH", 0, 1.0, 0.0, 1e6, "");
    a.i32d(1150341, "MARKER_EVENT_PULSE_WIDTH_UNITS", 0, 101, {101, 102});
    a.i32d(1150342, "MARKER_EVENT_OUTPUT_BEHAVIOR", 0, 101, {101, 102, 103});
    a.i32d(1150343, "MARKER_EVENT_TOGGLE_INITIAL_STATE", 0, 102, {101, 102});
    a.i32ro(1150344, "ALL_MARKER_EVENTS_LIVE_STATUS", 0, 0);
    a.b(1150345, "MARKER_EVENT_LIVE_STATUS", RO, false);
    a.add(1150348, "READY_FOR_START_EVENT_LIVE_STATUS", AttrType::Boolean, D, 0, RangeKind::None,
          {}, "");
    a.i32ro(1150349, "ALL_MARKER_EVENTS_LATCHED_STATUS", 0, 0);
    a.b(1150350, "MARKER_EVENT_LATCHED_STATUS", RO, false);
    a.add(1150351, "DONE_EVENT_LATCHED_STATUS", AttrType::Boolean, D, 0, RangeKind::None, {}, "");
    a.add(1150352, "STARTED_EVENT_LATCHED_STATUS", AttrType::Boolean, D, 0, RangeKind::None, {},
          "");
    a.r64(1150354, "MARKER_EVENT_DELAY", 0, 0.0, 0.0, 1e6, "");
    a.i32d(1150355, "MARKER_EVENT_DELAY_UNITS", 0, 101, {101, 102});
    a.r64(1150356, "STARTED_EVENT_DELAY", 0, 0.0, 0.0, 1e6, "");
    a.i32d(1150357, "STARTED_EVENT_DELAY_UNITS", 0, 101, {101, 102});
    a.r64(1150358, "DONE_EVENT_DELAY", 0, 0.0, 0.0, 1e6, "");
    a.i32d(1150359, "DONE_EVENT_DELAY_UNITS", 0, 101, {101, 102});
    a.b(1150362, "PCI_DMA_OPTIMIZATIONS_ENABLED", 0, true);
    a.i32d(1150365, "TERMINAL_CONFIGURATION", C, 300, {300, 301});
    a.r64(1150366, "COMMON_MODE_OFFSET", C, 0.0, -1.0, 1.0, "V");
    a.s(1150367, "SAMPLE_CLOCK_TIMEBASE_SOURCE", 0, "OnboardClock", {"OnboardClock", "ClkIn"});
    a.r64(1150368, "SAMPLE_CLOCK_TIMEBASE_RATE", 0, rate, 1e6, rate, "Hz");
    a.r64(1150369, "CHANNEL_DELAY", C, 0.0, -1e-6, 1e-6, "s");
    a.r64(1150373, "DATA_TRANSFER_MAXIMUM_BANDWIDTH", 0, 0.0, 0.0, 1e10, "B/s");
    a.i32(1150374, "DATA_TRANSFER_PREFERRED_PACKET_SIZE", 0, 128, 0, 4096, "B");
    a.i32(1150375, "DATA_TRANSFER_MAXIMUM_IN_FLIGHT_READS", 0, 16, 1, 64);
    a.r64(1150376, "EXTERNAL_SAMPLE_CLOCK_MULTIPLIER", 0, 1.0, 1.0, 32.0, "");
    a.i32d(1150377, "IDLE_BEHAVIOR", C, 400, {400, 401});
    a.i32(1150378, "IDLE_VALUE", C, 0, -32768, 32767);
    a.i32d(1150379, "WAIT_BEHAVIOR", C, 400, {400, 401});
    a.i32(1150380, "WAIT_VALUE", C, 0, -32768, 32767);
    a.s(1150390, "MODULE_REVISION", RO, "A");
    a.r64(1150409, "STREAMING_WRITE_TIMEOUT", 0, 10.0, 0.0, 3600.0, "s");

    // Peer-to-peer streaming does not exist in the simulator.
    const unsigned p2p = kUnsupported;
    a.b(1150391, "P2P_ENABLED", p2p, false);
    a.s(1150392, "P2P_DESTINATION_CHANNELS", p2p, "");
    a.i32ro(1150393, "P2P_ENDPOINT_SIZE", p2p, 0);
    a.i32ro(1150394, "P2P_SPACE_AVAILABLE_IN_ENDPOINT", p2p, 0);
    a.i32ro(1150395, "P2P_MOST_SPACE_AVAILABLE_IN_ENDPOINT", p2p, 0);
    a.i32ro(1150396, "P2P_ENDPOINT_COUNT", p2p, 0);
    a.b(1150397, "P2P_MANUAL_CONFIGURATION_ENABLED", p2p, false);
    // 64-bit rows have no helper and are always added through `add`.
    a.add(1150398, "P2P_DATA_TRANSFER_PERMISSION_ADDRESS", AttrType::Int64, p2p, 0, RangeKind::None,
          {}, "");
    a.i32ro(1150399, "P2P_DATA_TRANSFER_PERMISSION_ADDRESS_TYPE", p2p, 0);
    a.i32ro(1150400, "P2P_DATA_TRANSFER_PERMISSION_INTERVAL", p2p, 0);
    a.add(1150401, "P2P_ENDPOINT_WINDOW_ADDRESS", AttrType::Int64, p2p, 0, RangeKind::None, {}, "");
    a.i32ro(1150402, "P2P_ENDPOINT_WINDOW_ADDRESS_TYPE", p2p, 0);
    a.i32ro(1150403, "P2P_ENDPOINT_WINDOW_SIZE", p2p, 0);
    a.add(1150405, "P2P_DONE_NOTIFICATION_ADDRESS", AttrType::Int64, p2p, 0, RangeKind::None, {},
          "");
    a.i32ro(1150406, "P2P_DONE_NOTIFICATION_ADDRESS_TYPE", p2p, 0);
    a.add(1150407, "P2P_DONE_NOTIFICATION_VALUE", AttrType::Int64, p2p, 0, RangeKind::None, {}, "");
    a.i32ro(1150408, "P2P_DATA_TRANSFER_PERMISSION_INITIAL_CREDITS", p2p, 0);
    a.i32(1150410, "P2P_ENDPOINT_FULLNESS_START_TRIGGER_LEVEL", p2p, 0, 0, 2147483647);
    // Returned by value; `a` is local, so the caller gets its own copy of the table.
    return a.specs;
}

// Produces text such as "0 to 360 degrees", "one of 2, 4, 8", or a quoted list of strings. It
// falls back to "VI_TRUE or VI_FALSE" for booleans and "any value" for everything else.
std::string describeRange(const AttrSpec& spec) {
    // "%.9g" keeps up to nine significant digits: 10e6 prints as "10000000" and 5e-9 prints as
    // "5e-09".
    auto num = [](double v) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.9g", v);
        return std::string(buf);
    };
    std::string unit = spec.unit.empty() ? "" : " " + spec.unit;
    switch (spec.range) {
        // Ranged specs from `i32` and `r64` always hold exactly two values; the unit is appended
        // after a space when present.
        case RangeKind::Ranged:
            return num(spec.values[0]) + " to " + num(spec.values[1]) + unit;
        case RangeKind::Coerced:
            // Reads the first entry and the second-to-last, so a coerced list needs at least two
            // values.
            return num(spec.values.front()) + " to " + num(spec.values[spec.values.size() - 2]) +
                   unit;
        // The unit is not appended here. OUTPUT_MODE on a model with sequences only gives "one of
        // 0, 1, 2".
        case RangeKind::Discrete: {
            std::string s = "one of ";
            for (std::size_t i = 0; i < spec.values.size(); ++i) {
                s += (i ? ", " : "") + num(spec.values[i]);
            }
            return s;
        }
        // Falls through to the checks below; every string spec has this range kind because
        // `Builder::s` passes `None`.
        case RangeKind::None:
            break;
    }
    // Each text is quoted. The empty first terminal shows as "", so a terminal list begins `one of
    // "", "PFI0"`.
    if (!spec.allowedTexts.empty()) {
        std::string s = "one of ";
        for (std::size_t i = 0; i < spec.allowedTexts.size(); ++i) {
            s += (i ? ", \"" : "\"") + spec.allowedTexts[i] + "\"";
        }
        return s;
    }
    // Reached by booleans, read-only numbers and derived values, and by strings without an allowed
    // list.
    return spec.type == AttrType::Boolean ? "VI_TRUE or VI_FALSE" : "any value";
}

}  // namespace simbackend
