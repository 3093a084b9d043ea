// The simulated instrument models and what each of them can do.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace simbackend {

struct ModelInfo {
    int number;               // 7301 .. 7311
    const char* name;         // "7302"
    const char* description;  // one line for revision and identification
    const char* bus;          // "PCI", "PXI", "PXIe"
    int channels;
    double maxSampleRate;        // samples/s, the divide-down clock's base rate
    double minSampleRate;        // samples/s
    int maxClockDivisor;         // divide-down clock: rate = maxSampleRate / n, 1 <= n <= this
    std::int64_t memorySamples;  // waveform memory per channel, in samples
    int waveformQuantum;         // sizes are multiples of this
    int minWaveformSize;
    std::int64_t maxWaveformSize;
    int maxWaveforms;  // per channel
    int maxSequences;
    int minSequenceLength;
    int maxSequenceLength;
    int maxLoopCount;
    int maxFreqLists;
    int minFreqListLength;
    int maxFreqListLength;
    double minFreqListDuration;  // seconds
    double maxFreqListDuration;
    double freqListDurationQuantum;
    int dacBits;
    double maxAmplitude;  // volts peak-to-peak into a matched load
    double minAmplitude;
    double maxOffset;         // |offset| limit, volts
    double maxFuncFrequency;  // sine; square/triangle/ramps are limited to a quarter of it
    bool analogFilter;
    bool digitalFilter;
    bool digitalPatterning;
    bool frequencyLists;
    bool sequences;
    bool scripts;
    bool complexData;  // onboard signal processing (I/Q data)
};

// All models, ordered by number.
const std::vector<ModelInfo>& allModels();

// The model with this number, or nullptr.
const ModelInfo* findModel(int number);

// The analog output path of a model (the realistic analog model uses all but the peak).
struct AnalogFigures {
    int dacBits;            // quantisation of the normalised waveform
    double bandwidth;       // Hz, -3 dB of the output path (first order)
    double filterCutoff;    // Hz, -3 dB with the analog filter on (0: the model has none)
    double noiseLsb;        // RMS output noise in DAC steps
    double peakMatched;     // V, the highest |level| into a matched load
};
AnalogFigures analogFigures(const ModelInfo& model);

// IVI_ATTR_GROUP_CAPABILITIES of a model: the class groups whose functions and attributes
// the model really has.
std::string groupCapabilities(const ModelInfo& model);

// The model used when the DriverSetup text names none.
constexpr int kDefaultModel = 7302;
// Lowest function-generator frequency of every model, in Hz.
constexpr double kMinFuncFrequency = 1e-3;

}  // namespace simbackend
