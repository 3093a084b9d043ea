// What the device configuration store knows about a resource.
#pragma once

#include <string>

namespace simbackend {

struct StoredDevice {
    bool found = false;
    bool simulated = false;
    int model = 0;           // 0 when the store names none
    std::string modelText;   // the store's model as written
    std::string storeError;  // why the store could not answer; empty when it did
};

// Looks `resource` up in the store; a store that cannot be read finds nothing
// and says why in storeError (for a broken file: its name, line and problem).
StoredDevice lookupDevice(const std::string& resource);

}  // namespace simbackend
