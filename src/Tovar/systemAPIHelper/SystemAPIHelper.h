#pragma once
// Device lookup in the configuration store: the one device of a resource name
// and its product identifier; the installed store components.

#include <cstdint>
#include <string>
#include <vector>

#include "Tovar/systemAPIHelper/sysapicpp.h"
#include "zuerr/Codes.h"

// Status of a lookup or model that names no device this driver serves.
#define TOVAR_ERROR_INVALID_IDENTIFIER (ZUERR_IVI_ERROR_BASE + 0x60)

namespace Tovar {

inline constexpr int32_t kErrorInvalidIdentifier = static_cast<int32_t>(0xBFFA0060u);
inline constexpr int32_t kErrorAmbiguousResourceName = static_cast<int32_t>(0xBFFA9175u);

// Store properties used by the lookup.
inline constexpr uint32_t kPropertyResourceName = 0x101F000u;
inline constexpr uint32_t kPropertyProductId = 0x1005000u;
inline constexpr uint32_t kSearchModeFiltered = 2u;

class SystemAPIHelperInterface {
public:
    virtual ~SystemAPIHelperInterface() = default;
    virtual uint32_t getProductId() = 0;
};

class SystemAPIHelper final : public SystemAPIHelperInterface {
public:
    // Finds the one device named resourceName among the devices of the
    // comma-separated store components. Raises 0xBFFA0058 for a null name,
    // 0xBFFA0060 when none matches, 0xBFFA9175 when several do, and the store's
    // failures as sysapicpp::HResultException.
    SystemAPIHelper(const char* resourceName, const std::string& componentNames);
    uint32_t getProductId() override;

private:
    sysapicpp::Item item_;
};

class SystemAPIHelperFactoryInterface {
public:
    virtual ~SystemAPIHelperFactoryInterface() = default;
    // A new helper owned by the caller, or raises as the constructor does.
    virtual SystemAPIHelperInterface* create(const char* resourceName,
                                             const std::string& componentNames) = 0;
};

class SystemAPIHelperFactory final : public SystemAPIHelperFactoryInterface {
public:
    SystemAPIHelperInterface* create(const char* resourceName,
                                     const std::string& componentNames) override;
};

// The process-wide factory.
SystemAPIHelperFactoryInterface& systemAPIHelperFactory();

// For every name, whether a store component of that name (ignoring case) is
// installed on this machine. Store failures raise.
std::vector<bool> listInstalledComponents(const std::vector<std::string>& names);

}  // namespace Tovar
