// Enumerated values that the simulated instrument understands (the API's value constants).
#pragma once

#include <cstdint>

namespace simbackend {

enum StandardWaveform : std::int32_t {
    kWfmSine = 1,
    kWfmSquare = 2,
    kWfmTriangle = 3,
    kWfmRampUp = 4,
    kWfmRampDown = 5,
    kWfmDC = 6,
    kWfmNoise = 101,
    kWfmUser = 102,
};

enum OutputMode : std::int32_t {
    kOutputFunc = 0,
    kOutputArb = 1,
    kOutputSeq = 2,
    kOutputFreqList = 101,
    kOutputScript = 102,
};

enum TriggerMode : std::int32_t {
    kOperateContinuous = 0,  // operation mode only
    kSingle = 1,
    kContinuous = 2,
    kStepped = 3,
    kBurst = 4,
};

// Class-style trigger source of a channel (TOVAR_ATTR_TRIGGER_SOURCE). Every other value is a
// hardware line (external, TTL, PXI star, PFI).
enum TriggerSource : std::int32_t {
    kTrigSourceImmediate = 0,
    kTrigSourceExternal = 1,
    kTrigSourceSoftware = 2,
};

enum ClockMode : std::int32_t {
    kHighResolution = 0,
    kDivideDown = 1,
    kAutomatic = 2,
};

enum HardwareState : std::int32_t {
    kStateIdle = 0,
    kStateWaitingForStartTrigger = 100,
    kStateRunning = 200,
    kStateDone = 600,
    kStateHardwareError = 1000,
};

enum TriggerType : std::int32_t {
    kTrigNone = 101,
    kTrigDigitalEdge = 102,
    kTrigDigitalLevel = 103,
    kTrigSoftwareEdge = 104,
};

enum WritePosition : std::int32_t {
    kPositionStart = 0,
    kPositionCurrent = 1,
};

enum ByteOrder : std::int32_t {
    kLittleEndian = 0,
    kBigEndian = 1,
};

constexpr std::int32_t kSignalStartTrigger = 1004;
constexpr std::int32_t kSignalScriptTrigger = 104;

}  // namespace simbackend
