#include "Models.h"

#include <iterator>

namespace simbackend {

namespace {

const std::vector<ModelInfo> kModels(std::begin(tovarmodels::kMainModels),
                                     std::end(tovarmodels::kMainModels));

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
