// The simulated instrument models and what each of them can do.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tovar/ModelTable.h"

namespace simbackend {

// A model and what it can do. The table of both families is api/models.json; the
// build writes it as C++ (tools/codegen/gen_models.py), and the driver's plug-in
// resolver takes its model names from the same table.
using ModelInfo = tovarmodels::ModelInfo;

// All models of the main family, in the order of the table (by number).
const std::vector<ModelInfo>& allModels();

// The model with this number, or nullptr.
const ModelInfo* findModel(int number);

// The analog output path of a model (the realistic analog model uses all but the peak).
struct AnalogFigures {
    int dacBits;          // quantisation of the normalised waveform
    double bandwidth;     // Hz, -3 dB of the output path (first order)
    double filterCutoff;  // Hz, -3 dB with the analog filter on (0: the model has none)
    double noiseLsb;      // RMS output noise in DAC steps
    double peakMatched;   // V, the highest |level| into a matched load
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
