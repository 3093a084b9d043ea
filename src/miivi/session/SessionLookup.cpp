#include "miivi/session/SessionLookup.h"

#include <atomic>
#include <cstring>

#include "miivi/EngineForwarders_gen.h"
#include "miivi/IviWrapper.h"
#include "platform/PerThread.h"
#include "zuerr/Raise.h"

namespace miivi {
namespace {

constexpr int32_t kInvalidSession = static_cast<int32_t>(0xBFFA1190u);
constexpr int kNameBufferSize = 256;
// Location reported for an invalid handle, whatever the build's source layout.
constexpr const char* kLookupFile = "miivi/session/SessionBase.h";
constexpr int kLookupLine = 76;

// Counts deletions of session-object attributes.
std::atomic<uint64_t> g_generation{1};

// The calling thread's last validated lookup. While no session-object attribute has been
// deleted since, an attribute of the same session and id that still holds the same object is
// the one validated, so its name needs no second test.
struct ValidatedLookup {
    uint32_t vi = 0;
    uint32_t attributeId = 0;
    const char* expectedName = nullptr;
    void* object = nullptr;
    uint64_t generation = 0;
};

#if defined(_WIN32)
ValidatedLookup& lastLookup() { return platform::perThread<ValidatedLookup>(); }
#else
// Trivially destroyed, so a plain thread-local; initial-exec makes its address
// one offset from the thread pointer (32 bytes of the loader's static block).
__attribute__((tls_model("initial-exec"))) thread_local ValidatedLookup t_lastLookup;
inline ValidatedLookup& lastLookup() { return t_lastLookup; }
#endif

// The attribute's value when the engine gives it; null otherwise.
bool readObject(IviWrapperInterface& engine, uint32_t attributeId, void*& object) {
    object = nullptr;
    return engine.Ivi_GetAttributeViAddr(nullptr, attributeId, 0, &object, true) >= 0;
}

// The full test and the read, recorded as the thread's last validated lookup.
bool validateAndRead(IviWrapperInterface& engine, uint32_t vi, uint32_t attributeId,
                     const char* expectedName, uint64_t generation, void*& object) {
    if (!isValidSession(engine, attributeId, expectedName)) return false;
    if (!readObject(engine, attributeId, object)) return false;
    lastLookup() = ValidatedLookup{vi, attributeId, expectedName, object, generation};
    return true;
}

[[noreturn]] void raiseInvalidSession() {
    zuerr::raise(kInvalidSession, "(-1074130544L)", kLookupFile, kLookupLine);
}

// isValidSession and the read of the attribute's value: one engine read when this thread
// validated the same object last, the full test otherwise. False when either fails.
bool isValidSessionCached(IviWrapperInterface& engine, uint32_t attributeId,
                          const char* expectedName, void*& object) {
    object = nullptr;
    const uint32_t vi = engine.getSessionHandle();
    if (vi == 0) return false;
    ValidatedLookup& last = lastLookup();
    // Read before the validation: a deletion during it makes the record stale.
    const uint64_t generation = g_generation.load(std::memory_order_acquire);
    if (last.vi == vi && last.attributeId == attributeId && last.expectedName == expectedName &&
        last.generation == generation) {
        if (!readObject(engine, attributeId, object)) return false;
        if (object == last.object) return true;
    }
    return validateAndRead(engine, vi, attributeId, expectedName, generation, object);
}

}  // namespace

void sessionObjectsChanged() noexcept { g_generation.fetch_add(1, std::memory_order_acq_rel); }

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
    // Raised also when the read after the test fails: another thread closed the handle.
    void* object = nullptr;
    if (isValidSessionCached(engine, attributeId, expectedName, object)) return object;
    raiseInvalidSession();
}

void* getSessionObject(uint32_t vi, uint32_t attributeId, const char* expectedName) {
    if (vi == 0) raiseInvalidSession();
    const ValidatedLookup& last = lastLookup();
    const uint64_t generation = g_generation.load(std::memory_order_acquire);
    void* object = nullptr;
    if (last.vi == vi && last.attributeId == attributeId && last.expectedName == expectedName &&
        last.generation == generation) {
        // The wrapper's query without its virtual call.
        if (engine::Ivi_GetAttributeViAddr(vi, nullptr, attributeId, 0, &object) < 0) {
            raiseInvalidSession();
        }
        if (object == last.object) return object;
    }
    IviWrapper engine(vi);
    if (validateAndRead(engine, vi, attributeId, expectedName, generation, object)) return object;
    raiseInvalidSession();
}

void* findSessionObject(IviWrapperInterface& engine, uint32_t attributeId,
                        const char* expectedName) noexcept {
    void* object = nullptr;
    return isValidSessionCached(engine, attributeId, expectedName, object) ? object : nullptr;
}

}  // namespace miivi
