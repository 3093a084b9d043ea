// What the device configuration store knows about a resource.
#pragma once

#include <string>

namespace simbackend {

struct StoredDevice {
    bool found = false;
    bool simulated = false;
    int model = 0;  // 0 when the store names none
    std::string modelText;  // the store's model as written
};

// Looks `resource` up in the store; a store that cannot be read finds nothing.
StoredDevice lookupDevice(const std::string& resource);

}  // namespace simbackend
