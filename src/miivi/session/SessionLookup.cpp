#include "miivi/session/SessionLookup.h"

#include <cstring>

#include "miivi/IviWrapper.h"
#include "zuerr/Raise.h"

namespace miivi {
namespace {

constexpr int32_t kInvalidSession = static_cast<int32_t>(0xBFFA1190u);
constexpr int kNameBufferSize = 256;
// Location reported for an invalid handle, whatever the build's source layout.
constexpr const char* kLookupFile = "miivi/session/SessionBase.h";
constexpr int kLookupLine = 76;

}  // namespace

bool isValidSession(IviWrapperInterface& engine, uint32_t attributeId, const char* expectedName) {
    if (engine.getSessionHandle() == 0) return false;
    if (engine.Ivi_SessionIsAvailable() != 1) return false;
    if (engine.Ivi_AttributeIsAvailable(attributeId) != 1) return false;
    // Not zero-filled: the engine terminates the name; the last byte is forced
    // to 0 for an engine that fills the whole buffer.
    char name[kNameBufferSize];
    name[0] = '\0';
    if (engine.Ivi_GetAttributeName(attributeId, kNameBufferSize, name, true) < 0) return false;
    name[kNameBufferSize - 1] = '\0';
    return std::strcmp(name, expectedName) == 0;
}

void* getSessionObject(IviWrapperInterface& engine, uint32_t attributeId,
                       const char* expectedName) {
    if (!isValidSession(engine, attributeId, expectedName)) {
        zuerr::raise(kInvalidSession, "(-1074130544L)", kLookupFile, kLookupLine);
    }
    void* object = nullptr;
    // A failure here means another thread closed the handle since the test.
    if (engine.Ivi_GetAttributeViAddr(nullptr, attributeId, 0, &object, true) < 0) {
        zuerr::raise(kInvalidSession, "(-1074130544L)", kLookupFile, kLookupLine);
    }
    return object;
}

void* findSessionObject(IviWrapperInterface& engine, uint32_t attributeId,
                        const char* expectedName) noexcept {
    if (!isValidSession(engine, attributeId, expectedName)) return nullptr;
    void* object = nullptr;
    if (engine.Ivi_GetAttributeViAddr(nullptr, attributeId, 0, &object, true) < 0) return nullptr;
    return object;
}

}  // namespace miivi
