#pragma once
// The message language every language accessor of the driver starts with. The
// driver defines a weak default, 0 (English); the graphical-environment glue
// (RuntimeEngine.cpp) replaces it with the run-time engine's language when it
// is linked in. This header is all the two share: neither includes the other's.

#include <cstdint>

namespace Tovar {

uint32_t loadTimeLanguage();

}  // namespace Tovar
