#pragma once
// The driver's session object: plug-in and resource name of one open session.

#include <cstdint>
#include <memory>
#include <string>

#include "miivi/session/SessionBase.h"

class Plugin;

namespace dvlgen {

// The hidden engine attribute that carries the session object's address.
struct DVLSessionAttributeStructDefinition {
    static constexpr uint32_t kId = 1104130;  // 0x10D902
    static constexpr const char* kName = "TOVAR_ATTR_DVL_SESSION_PTR";
    static constexpr int32_t kFlags = 0x18;  // neither user-readable nor user-writable
    static constexpr int32_t kSetOptionFlags = 4;
};

class DVLSession : public miivi::Session<DVLSessionAttributeStructDefinition> {
public:
    DVLSession(std::unique_ptr<miivi::IviWrapper> engine, uint32_t language,
               uint8_t openedFromGraphical, Plugin* plugin, const char* resourceName);
    ~DVLSession() override;

    Plugin* plugin() const { return plugin_; }
    const std::string& resourceName() const { return resourceName_; }

private:
    Plugin* plugin_;
    std::string resourceName_;
};

}  // namespace dvlgen
