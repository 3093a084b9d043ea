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

}  // namespace simbackend
