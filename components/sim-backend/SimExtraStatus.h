// Statuses of the simulator's scripts, calibration, streams and session registry.
#pragma once

#include "SimStatus.h"

namespace simbackend {

constexpr Status kErrScriptSyntax = static_cast<Status>(0xBFFA6001u);
constexpr Status kErrScriptNotFound = static_cast<Status>(0xBFFA6002u);
constexpr Status kErrCalPassword = static_cast<Status>(0xBFFA6003u);
constexpr Status kErrDeviceReserved = static_cast<Status>(0xBFFA6004u);
constexpr Status kErrNotExtCalSession = static_cast<Status>(0xBFFA6005u);
constexpr Status kErrEndpointFull = static_cast<Status>(0xBFFA6006u);
constexpr Status kErrTriggerNotSoftware = static_cast<Status>(0xBFFA6007u);
// Triggers and waveform ownership.
constexpr Status kErrTriggerSourceNotSoftware = static_cast<Status>(0xBFFA6010u);
constexpr Status kErrTriggerNotAwaited = static_cast<Status>(0xBFFA6011u);
constexpr Status kErrWfmOtherChannel = static_cast<Status>(0xBFFA6012u);

// Warnings of a capture: every output is disabled, so the file holds only 0 V; a function
// output is above half the capture's sample rate, so its samples alias.
constexpr Status kWarnCaptureSilent = static_cast<Status>(0x3FFA6001);
constexpr Status kWarnCaptureAliased = static_cast<Status>(0x3FFA6002);

}  // namespace simbackend
