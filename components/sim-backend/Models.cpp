#include "Models.h"

namespace simbackend {

namespace {

// Each entry: number, name, description, bus, channels;
// sample clock: max rate, min rate, max divisor;
// memory: samples, quantum, min and max waveform size, waveforms;
// sequences: count, min and max length, max loops;
// frequency lists: count, min and max length, min and max duration, duration quantum;
// analog: DAC bits, max and min amplitude (Vpp), max offset, max sine frequency;
// features: analog filter, digital filter, digital pattern, frequency lists, sequences,
// scripts, complex data.
// clang-format off
const std::vector<ModelInfo> kModels = {
    {7301, "7301", "1-channel 100 MS/s 14-bit function/arbitrary generator", "PCI", 1,
     100e6, 10.0, 4194304,
     16777216, 4, 16, 16777216, 8192,
     1000, 1, 65536, 1000000,
     200, 1, 256, 100e-9, 1e3, 10e-9,
     14, 12.0, 5.64e-3, 5.0, 43e6,
     true, false, false, true, true, false, false},
    {7302, "7302", "2-channel 100 MS/s 14-bit function/arbitrary generator", "PXI", 2,
     100e6, 10.0, 4194304,
     33554432, 4, 16, 33554432, 8192,
     1000, 1, 65536, 1000000,
     200, 1, 256, 100e-9, 1e3, 10e-9,
     14, 12.0, 5.64e-3, 5.0, 43e6,
     true, true, false, true, true, false, false},
    {7303, "7303", "1-channel 200 MS/s 16-bit arbitrary generator", "PXI", 1,
     200e6, 10.0, 4194304,
     67108864, 2, 2, 67108864, 65536,
     65535, 1, 1048576, 16777215,
     0, 0, 0, 0.0, 0.0, 0.0,
     16, 12.0, 1.0e-3, 6.0, 80e6,
     true, true, false, false, true, true, false},
    {7304, "7304", "2-channel 200 MS/s 16-bit arbitrary generator", "PXIe", 2,
     200e6, 10.0, 4194304,
     134217728, 2, 2, 134217728, 65536,
     65535, 1, 1048576, 16777215,
     0, 0, 0, 0.0, 0.0, 0.0,
     16, 12.0, 1.0e-3, 6.0, 80e6,
     true, true, false, false, true, true, false},
    {7305, "7305", "1-channel 200 MS/s 16-bit I/Q generator with onboard processing", "PXIe", 1,
     200e6, 10.0, 4194304,
     268435456, 2, 2, 268435456, 65536,
     65535, 1, 1048576, 16777215,
     0, 0, 0, 0.0, 0.0, 0.0,
     16, 2.0, 1.0e-3, 0.5, 80e6,
     true, true, false, false, true, true, true},
    {7306, "7306", "2-channel 200 MS/s 16-bit I/Q generator with onboard processing", "PXIe", 2,
     200e6, 10.0, 4194304,
     268435456, 2, 2, 268435456, 65536,
     65535, 1, 1048576, 16777215,
     0, 0, 0, 0.0, 0.0, 0.0,
     16, 2.0, 1.0e-3, 0.5, 80e6,
     true, true, false, false, true, true, true},
    {7307, "7307", "1-channel 400 MS/s 16-bit arbitrary generator", "PXIe", 1,
     400e6, 10.0, 4194304,
     268435456, 4, 8, 268435456, 65536,
     65535, 1, 1048576, 16777215,
     0, 0, 0, 0.0, 0.0, 0.0,
     16, 1.0, 1.0e-3, 0.25, 120e6,
     false, true, false, false, true, true, false},
    {7308, "7308", "2-channel 50 MS/s 14-bit function generator with frequency lists", "PCI", 2,
     50e6, 10.0, 4194304,
     1048576, 8, 32, 1048576, 1024,
     512, 1, 4096, 65535,
     200, 1, 256, 100e-9, 1e3, 10e-9,
     14, 20.0, 10.0e-3, 10.0, 20e6,
     true, false, false, true, true, false, false},
    {7309, "7309", "1-channel 25 MS/s 12-bit low-cost function generator", "PCI", 1,
     25e6, 10.0, 4194304,
     262144, 8, 32, 262144, 256,
     0, 0, 0, 0,
     100, 1, 128, 1e-6, 100.0, 1e-6,
     12, 20.0, 10.0e-3, 10.0, 10e6,
     true, false, false, true, false, false, false},
    {7310, "7310", "2-channel 100 MS/s 14-bit generator with digital pattern output", "PXI", 2,
     100e6, 10.0, 4194304,
     33554432, 4, 16, 33554432, 8192,
     1000, 1, 65536, 1000000,
     0, 0, 0, 0.0, 0.0, 0.0,
     14, 12.0, 5.64e-3, 5.0, 43e6,
     true, true, true, false, true, false, false},
    {7311, "7311", "4-channel 100 MS/s 16-bit arbitrary generator", "PXIe", 4,
     100e6, 10.0, 4194304,
     67108864, 4, 16, 67108864, 16384,
     4096, 1, 262144, 16777215,
     0, 0, 0, 0.0, 0.0, 0.0,
     16, 10.0, 1.0e-3, 5.0, 40e6,
     true, true, false, false, true, true, false},
};
// clang-format on

}  // namespace

const std::vector<ModelInfo>& allModels() { return kModels; }

const ModelInfo* findModel(int number) {
    for (const ModelInfo& m : kModels) {
        if (m.number == number) {
            return &m;
        }
    }
    return nullptr;
}

std::string groupCapabilities(const ModelInfo& model) {
    // Burst count and arbitrary frequency have no configure function in this family, so
    // IviFgenBurst and IviFgenArbFrequency are not claimed.
    std::string groups = "IviFgenBase,IviFgenStdFunc,IviFgenArbWfm";
    if (model.sequences) groups += ",IviFgenArbSeq";
    return groups + ",IviFgenTrigger,IviFgenSoftwareTrigger";
}

AnalogFigures analogFigures(const ModelInfo& model) {
    AnalogFigures a;
    a.dacBits = model.dacBits;
    a.bandwidth = model.maxFuncFrequency;  // the highest sine is the -3 dB point
    a.filterCutoff = model.analogFilter ? 0.25 * model.maxSampleRate : 0.0;
    a.noiseLsb = 0.1;
    a.peakMatched = model.maxAmplitude / 2.0;
    return a;
}

}  // namespace simbackend
