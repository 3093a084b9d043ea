/*
 * Builds the driver's session objects and finds them again from an engine handle through a hidden
 * engine attribute that holds the object's address. The first Session built in the process loads
 * the driver library once more so that it stays in memory. findSession gives null for a handle
 * without a session object, while both getSession overloads raise 0xBFFA1190 in that case.
 */
#include "Tovar/session/Session.h"

#include <atomic>

#include "Tovar/session/Lookup.h"
#include "miivi/session/SessionLookup.h"
#include "zudynlib/dynload.h"
#include "zuerr/Exception.h"
#include "zuerr/Raise.h"
#include "zuerr/Status.h"

namespace dvlgen {

// A null resource name is kept as an empty string.
DVLSession::DVLSession(std::unique_ptr<miivi::IviWrapper> engine, uint32_t language,
                       uint8_t openedFromGraphical, Plugin* plugin, const char* resourceName)
    : Session(std::move(engine), language, openedFromGraphical),
      plugin_(plugin),
      resourceName_(resourceName ? resourceName : "") {}

DVLSession::~DVLSession() = default;

}  // namespace dvlgen

namespace Tovar {
namespace {

// Set once the driver library has pinned itself in memory.
std::atomic<uint8_t> g_selfLoaded{0};

}  // namespace

Session::Session(std::unique_ptr<miivi::IviWrapper> engine, uint32_t language,
                 uint8_t openedFromGraphical, Plugin* plugin, const char* resourceName)
    : DVLSession(std::move(engine), language, openedFromGraphical, plugin, resourceName) {
    if (g_selfLoaded.load(std::memory_order_relaxed) == 0) {
        zuerr::Status status;
        void* handle = zudynlib::load("Tovar_64.dll", status);
        // The failure is thrown only when no exception is already in flight; otherwise it is
        // ignored. The loaded handle is never unloaded, which is what keeps the library in memory.
        if (handle == nullptr && status.code() < 0 && std::uncaught_exceptions() == 0) {
            throw zuerr::Exception(std::move(status));
        }
        // The flag is set after any attempt that did not throw, so later sessions never load the
        // library again.
        g_selfLoaded.store(1, std::memory_order_relaxed);
    }
}

Session::~Session() = default;

dvlgen::DVLSession* findSession(miivi::IviWrapperInterface& engine) noexcept {
    using Def = dvlgen::DVLSessionAttributeStructDefinition;
    void* object = miivi::findSessionObject(engine, Def::kId, Def::kName);
    if (object == nullptr) return nullptr;
    // The address is cast back to SessionBase first and only then down to DVLSession, which relies
    // on the attribute holding a SessionBase address.
    return static_cast<dvlgen::DVLSession*>(static_cast<miivi::SessionBase*>(object));
}

dvlgen::DVLSession& getSession(miivi::IviWrapperInterface& engine) {
    using Def = dvlgen::DVLSessionAttributeStructDefinition;
    void* object = miivi::getSessionObject(engine, Def::kId, Def::kName);
    // Null: attribute present but not yet set, the object is still being built.
    if (object == nullptr) raiseInvalidSession();
    return *static_cast<dvlgen::DVLSession*>(static_cast<miivi::SessionBase*>(object));
}

dvlgen::DVLSession& getSession(uint32_t vi) {
    using Def = dvlgen::DVLSessionAttributeStructDefinition;
    void* object = miivi::getSessionObject(vi, Def::kId, Def::kName);
    if (object == nullptr) raiseInvalidSession();
    return *static_cast<dvlgen::DVLSession*>(static_cast<miivi::SessionBase*>(object));
}

void raiseInvalidSession() {
    // Always the same code and reported location, whichever lookup failed.
    zuerr::raise(static_cast<int32_t>(0xBFFA1190u), "(-1074130544L)", "miivi/session/SessionBase.h",
                 76);
}

}  // namespace Tovar
