// The attributes the simulated instrument registers with the IVI engine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Models.h"

namespace simbackend {

enum class AttrType { Int32, Int64, Real64, String, Boolean };

enum AttrFlag : unsigned {
    kChannelBased = 1u << 0,  // one value per output channel
    kReadOnly = 1u << 1,
    kDerived = 1u << 2,      // value computed by the instrument, never cached
    kLive = 1u << 3,         // may change while generating
    kUnsupported = 1u << 4,  // present in the catalogue, not on this model
};

enum class RangeKind { None, Ranged, Discrete, Coerced };

struct AttrSpec {
    std::uint32_t id;
    std::string name;  // "TOVAR_ATTR_FUNC_AMPLITUDE"
    AttrType type;
    unsigned flags;
    double defaultValue;      // numeric and boolean attributes
    std::string defaultText;  // string attributes
    RangeKind range;
    // Ranged: {min, max}. Discrete: the allowed values. Coerced: triples
    // {min, max, coerced value} per entry. String attributes: unused.
    std::vector<double> values;
    std::vector<std::string> allowedTexts;  // string attributes with a fixed set of values
    std::string unit;                       // for messages: "V", "Hz", ...
};

// Every class and driver-specific attribute, with ranges and defaults for `model`;
// attributes the model lacks carry kUnsupported.
std::vector<AttrSpec> attributeSpecs(const ModelInfo& model);

// A readable description of the valid values ("0.00564 to 12 V", "one of 0, 1, 2").
std::string describeRange(const AttrSpec& spec);

// Attribute ids the instrument reads when it generates.
namespace attr {
constexpr std::uint32_t kOutputMode = 1250001;
constexpr std::uint32_t kOutputEnabled = 1250003;
constexpr std::uint32_t kOutputImpedance = 1250004;
constexpr std::uint32_t kOperationMode = 1250005;
constexpr std::uint32_t kFuncWaveform = 1250101;
constexpr std::uint32_t kFuncAmplitude = 1250102;
constexpr std::uint32_t kFuncDcOffset = 1250103;
constexpr std::uint32_t kFuncFrequency = 1250104;
constexpr std::uint32_t kFuncStartPhase = 1250105;
constexpr std::uint32_t kFuncDutyCycleHigh = 1250106;
constexpr std::uint32_t kArbWaveformHandle = 1250201;
constexpr std::uint32_t kArbGain = 1250202;
constexpr std::uint32_t kArbOffset = 1250203;
constexpr std::uint32_t kArbSampleRate = 1250204;
constexpr std::uint32_t kArbFrequency = 1250209;
constexpr std::uint32_t kArbSequenceHandle = 1250211;
constexpr std::uint32_t kTriggerSource = 1250302;
constexpr std::uint32_t kBurstCount = 1250350;
constexpr std::uint32_t kRefClockSourceObsolete = 1250002;
constexpr std::uint32_t kIdQueryResponse = 1150001;
constexpr std::uint32_t kDigitalPatternEnabled = 1150101;
constexpr std::uint32_t kDigitalFilterEnabled = 1150102;
constexpr std::uint32_t kAnalogFilterEnabled = 1150103;
constexpr std::uint32_t kFilterCorrectionFrequency = 1150104;
constexpr std::uint32_t kUpdateClockSource = 1150106;
constexpr std::uint32_t kRefClockFrequency = 1150107;
constexpr std::uint32_t kTriggerMode = 1150108;
constexpr std::uint32_t kActualArbSampleRate = 1150109;
constexpr std::uint32_t kClockMode = 1150110;
constexpr std::uint32_t kSynchronization = 1150111;
constexpr std::uint32_t kSampleClockSource = 1150112;
constexpr std::uint32_t kReferenceClockSource = 1150113;
constexpr std::uint32_t kFreqListHandle = 1150208;
constexpr std::uint32_t kLoadImpedance = 1150220;
constexpr std::uint32_t kSerialNumber = 1150243;
constexpr std::uint32_t kDigitalGain = 1150254;
constexpr std::uint32_t kScriptToGenerate = 1150270;
constexpr std::uint32_t kStartTriggerType = 1150280;
constexpr std::uint32_t kDigitalEdgeStartTriggerSource = 1150281;
constexpr std::uint32_t kDigitalEdgeStartTriggerEdge = 1150282;
constexpr std::uint32_t kReadyForStartEventLiveStatus = 1150348;
constexpr std::uint32_t kDoneEventLatchedStatus = 1150351;
constexpr std::uint32_t kStartedEventLatchedStatus = 1150352;
constexpr std::uint32_t kStreamingSpaceAvailable = 1150325;
constexpr std::uint32_t kModuleRevision = 1150390;
}  // namespace attr

}  // namespace simbackend
