#pragma once
// The driver's session object of a handle (attribute 1104130).

#include <cstdint>

#include "Tovar/session/DVLSession.h"

namespace miivi {
class IviWrapperInterface;
}

namespace Tovar {

// Null when the handle has no session object of this library.
dvlgen::DVLSession* findSession(miivi::IviWrapperInterface& engine) noexcept;

// Raises 0xBFFA1190 when the handle has no session object.
dvlgen::DVLSession& getSession(miivi::IviWrapperInterface& engine);

// The same for the engine's handle vi (the driver's own engine wrapper).
dvlgen::DVLSession& getSession(uint32_t vi);

// The lookup's error for a handle without a session object (0xBFFA1190).
[[noreturn]] void raiseInvalidSession();

}  // namespace Tovar
