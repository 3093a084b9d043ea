/*
 * Gives the open/close test programs a shared device store, access to each test plug-in's state,
 * and a view of the session object the driver attaches to a session. A global gtest environment
 * writes kStore to a per-process temp file and points TOVAR_SYSCONFIG at it before any test runs.
 * Tests that repoint the variable restore it with storePath(). plugin() dlopens a named library
 * and returns the state behind its exported ocPluginState.
 */
#pragma once
// Store file, plug-in state and session-object access shared by the open/close
// test programs.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "Tovar.h"
#include "miivi/session/SessionBase.h"
#include "open-close/OcPluginState.h"
#include "zuivi.h"

namespace oc {

// The driver stores its session object under this attribute id; the plug-in can pre-add it so that
// the driver's own add fails.
inline const ViAttr kSessionAttribute = 1104130;

// Twin and twin differ only in case, Gerä has a non-ASCII name, and the tests expect no plug-in
// for Odd's product id.
inline const char* const kStore = R"(
[component taskio]
[component tovar7314]
[device OC1]
component = taskio
product_id = 0x9A11
[device OCH]
component = tovar7314
product_id = 0x9D12
[device OC9]
component = taskio
product_id = 0x9B04D5D5
[device Odd]
component = taskio
product_id = 0x1234
[device Twin]
component = taskio
product_id = 0x9A11
[device twin]
component = tovar7314
product_id = 0x9D01
[device Gerä]
component = taskio
product_id = 0x9A12
)";

inline std::string storePath() {
    // The pid in the name keeps concurrently running test programs from sharing one store file.
    return ::testing::TempDir() + "open_close_" + std::to_string(getpid()) + ".ini";
}

class StoreEnvironment : public ::testing::Environment {
    void SetUp() override {
        std::ofstream(storePath()) << kStore;
        setenv("TOVAR_SYSCONFIG", storePath().c_str(), 1);
    }
};
inline const auto* const storeEnvironment =
    ::testing::AddGlobalTestEnvironment(new StoreEnvironment);

inline OcPluginState& plugin(const char* library) {
    void* lib = dlopen(library, RTLD_NOW);
    EXPECT_NE(lib, nullptr) << dlerror();
    auto fn = reinterpret_cast<OcPluginStateFn>(dlsym(lib, "ocPluginState"));
    return *fn();
}
inline OcPluginState& mainPlugin() { return plugin("libTovarPAL.so"); }
inline OcPluginState& harborPlugin() { return plugin("libzu7314TovarPlugin.so"); }

// The session object the driver attached to vi, or null.
inline const miivi::SessionBase* sessionObject(ViSession vi) {
    ViAddr addr = nullptr;
    // A negative status means the attribute is absent, and then null is returned instead of
    // whatever addr holds.
    if (Ivi_GetAttributeViAddr(vi, "", kSessionAttribute, 0, &addr) < 0) return nullptr;
    return static_cast<const miivi::SessionBase*>(addr);
}

inline std::string attributeName(ViSession vi) {
    char name[256] = {};
    if (Ivi_GetAttributeName(vi, kSessionAttribute, sizeof name, name) < 0) return "(none)";
    return name;
}

}  // namespace oc
