#pragma once

#include "Tovar/session/DVLSession.h"

namespace Tovar {

// The first session object of the process also pins the driver library in
// memory, so that it stays loaded while sessions may exist.
class Session final : public dvlgen::DVLSession {
public:
    Session(std::unique_ptr<miivi::IviWrapper> engine, uint32_t language,
            uint8_t openedFromGraphical, Plugin* plugin, const char* resourceName);
    ~Session() override;
};

}  // namespace Tovar
