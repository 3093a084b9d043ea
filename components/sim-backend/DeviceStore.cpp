/*
 * Asks the device configuration store what it knows about one resource name, through the zusys
 * API. It creates a framework, filters the local hardware by resource name, and reads the
 * simulated flag and model text of the first match. Failures are returned in storeError rather
 * than thrown.
 */
#include "DeviceStore.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include "zusysapi.h"

namespace simbackend {

namespace {

// The store's message for the calling thread's last failure.
std::string storeMessage() {
    // The first call, with no buffer, gives the size; the second fills the string, and the last
    // character, the terminator, is dropped.
    std::string text(zusysGetLastErrorText(nullptr, 0), '\0');
    zusysGetLastErrorText(&text[0], text.size());
    text.pop_back();
    return text.empty() ? "unknown store failure" : text;
}

}  // namespace

StoredDevice lookupDevice(const std::string& resource) {
    StoredDevice out;
    // An empty name finds nothing without opening the store, and storeError stays empty.
    if (resource.empty()) return out;
    zusysFramework* fw = nullptr;
    if (zusysInstantiateFramework2(ZUSYS_FRAMEWORK_VERSION, 0, &fw) < 0) {
        out.storeError = storeMessage();
        return out;
    }
    zusysFilter* filter = nullptr;
    zusysEnum* items = nullptr;
    // The chain stops at its first failing step, and the filter is released below whenever it was
    // created.
    if (zusysCreateFilter(fw, &filter) < 0 ||
        zusysFilterSetString(filter, ZUSYS_PROP_RESOURCE_NAME, resource.c_str()) < 0 ||
        zusysFindHardware(fw, "//localhost/", ZUSYS_SEARCH_FILTERED, filter, &items) < 0) {
        out.storeError = storeMessage();
    } else {
        zusysItem* item = nullptr;
        // Only the first matching item is read.
        if (zusysEnumNext(items, &item) == ZUSYS_OK && item != nullptr) {
            out.found = true;
            std::uint32_t simulated = 0;
            if (zusysGetU32(item, ZUSYS_PROP_IS_SIMULATED, &simulated) >= 0) {
                out.simulated = simulated != 0;
            }
            char model[64] = {};
            if (zusysGetString(item, ZUSYS_PROP_MODEL, model, sizeof model, nullptr) >= 0) {
                // atoi reads leading digits only: "7302" gives 7302 and a name such as "Harbor"
                // gives 0, while modelText keeps the text as written.
                out.model = std::atoi(model);
                out.modelText = model;
            }
            zusysReleaseItem(item);
        }
        zusysReleaseEnum(items);
    }
    if (filter != nullptr) zusysReleaseFilter(filter);
    zusysReleaseFramework(fw);
    return out;
}

}  // namespace simbackend
