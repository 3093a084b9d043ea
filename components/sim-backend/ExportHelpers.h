// Helpers the export files share: argument checks, text buffers, status texts, the
// capture after a trigger and the calibration session's device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "SessionExtras.h"
#include "SimSession.h"
#include "SimStatus.h"

namespace simbackend::exports {

constexpr double kSimTemperature = 25.0;  // degrees Celsius, constant in simulation

// A real value in messages ("%.9g").
std::string num(double v);
std::string lower(std::string v);

// `what` reads in the instrument's English error text; `param` is the parameter's name
// in the function's prototype.
void need(const void* p, const char* what, const char* param);
// A count argument that must not be negative.
void requireCount(ViInt64 count, const char* what, const char* param);
// A setting that cannot change while the generator is generating.
void requireIdle(SimSession& s, const char* what);
void requireScripts(SimSession& s);

// The error information a SimError leaves: its details in `language`, else its sentence.
std::string describeFailure(const SimError& e, std::uint32_t language);

// IVI buffer rule: size 0 asks for the size; a short buffer gets a truncated text and the
// needed size comes back as a positive value.
ViStatus copyText(const std::string& text, ViInt32 size, ViChar* buffer);
void copyFixed(const std::string& text, ViChar* buffer, std::size_t size = 256);

// A status described in the language and code page of the session (English for handle 0).
std::string statusTextIn(ViSession vi, ViStatus status);
std::string statusText(ViStatus status);

ArbMemory& memoryOf(SimSession& s);

// The warning a capture just written deserves, stored as the session's error
// information; VI_SUCCESS when there is none.
ViStatus captureWarningOf(SimSession& s);
// Rewrites the DriverSetup capture, if any, so that it shows the triggers sent so far.
ViStatus recapture(SimSession& s);

// The serial number the calibration store files a device under.
std::string calSerialOf(const std::string& resource);
std::string serialOf(SimSession& s);
// The session's calibration state; fails unless it is an external calibration session.
SessionExtras& extCalSession(SimSession& s);

}  // namespace simbackend::exports
