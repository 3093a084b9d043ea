// Fuzzes the device configuration store's file parser.
#include <cstddef>
#include <cstdint>
#include <string>

#include "sysconfig_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        // A ConfigError is the expected rejection of malformed text and is swallowed below. Any
        // other exception or crash reaches the fuzzer.
        const zusys::Configuration config = zusys::parseConfiguration(text, "fuzz.ini");
        // Compares each parsed device's resource name with its model, ignoring case. The result is
        // discarded, so only the comparison's handling of parsed strings is tested.
        for (const auto& device : config.devices)
            zusys::equalsNoCase(device.resourceName, device.model);
    } catch (const zusys::ConfigError&) {
    }
    return 0;
}
