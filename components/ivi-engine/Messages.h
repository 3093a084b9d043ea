#pragma once

#include <string>

#include "zuivi.h"

namespace zuivi {

// The engine's English text for a status; false when the code is not one of the engine's.
bool lookupMessage(ViStatus code, std::string& text);

// As lookupMessage, with a generic text and VI_WARN_UNKNOWN_STATUS for unknown codes.
ViStatus describeStatus(ViStatus code, std::string& text);

}  // namespace zuivi
