// Locating the run-time engine in a host that is not the graphical
// environment: no engine means language 0 and no fatal path until an engine
// function must really be called; then loaded libraries, the stored module
// and the thread slot, in that order of preference; the two fatal exits.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <thread>

#include "Tovar.h"
#include "graphical/LoadTimeLanguage.h"
#include "graphical/RuntimeEngine.h"
#include "platform/ThreadSlot.h"

namespace {

using graphical::Module;

Module load(const char* path) {
    Module m = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(m, nullptr) << dlerror();
    return m;
}

const char kNotFlowdesk[] =
    "^Fatal Error: flowdeskv\\.lib was not called from a Flowdesk process\\.\n$";

TEST(EngineLocation, HostWithoutEngineGetsLanguageZeroWithoutFatalExit) {
    EXPECT_EQ(graphical::locateEngine(), nullptr);
    EXPECT_EQ(graphical::environmentLanguage(), 0u);
    EXPECT_EQ(Tovar::loadTimeLanguage(), 0u);
}

TEST(EngineLocationDeathTest, EngineFunctionWithoutEngineEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    unsigned char name[256] = {};
    EXPECT_EXIT(graphical::GetLangStr(name), testing::ExitedWithCode(1), kNotFlowdesk);
}

TEST(EngineLocationDeathTest, EngineWithoutTheFunctionEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    SetFDRTModule(load(TEST_ENGINE_WITHOUT_LANGSTR));
    EXPECT_EXIT(graphical::environmentLanguage(), testing::ExitedWithCode(1),
                "^Fatal Error: flowdeskv\\.lib was unable to locate a suitable location to "
                "resolve \"GetLangStr\"\\. This may happen when too many instances of "
                "Flowdesk have been loaded into the same process\\.\n$");
    SetFDRTModule(nullptr);
}

// The search order, step by step in one process (libraries stay loaded).
TEST(EngineLocation, LoadedLibrariesThenStoredModuleThenThreadSlot) {
    ASSERT_EQ(graphical::locateEngine(), nullptr);

    Module fdffrt = load(TEST_FDFFRT_ENGINE);  // German
    EXPECT_EQ(graphical::locateEngine(), fdffrt);
    EXPECT_EQ(graphical::environmentLanguage(), 2u);

    Module fdrt = load(TEST_FDRT_ENGINE);  // French, preferred to fdffrt
    EXPECT_EQ(graphical::locateEngine(), fdrt);
    EXPECT_EQ(graphical::environmentLanguage(), 1u);

    Module korean = load(TEST_KOREAN_ENGINE);
    SetFDRTModule(korean);
    EXPECT_EQ(graphical::storedModule(), korean);
    EXPECT_EQ(graphical::locateEngine(), korean);
    EXPECT_EQ(graphical::environmentLanguage(), 4u);

    // A slot that is empty on the calling thread falls back to the stored module.
    platform::ThreadSlot slot;
    ASSERT_TRUE(slot.valid());
    SetFDRTTLSIndex(slot.index());
    EXPECT_EQ(graphical::storedThreadSlot(), slot.index());
    EXPECT_EQ(graphical::locateEngine(), korean);

    ASSERT_TRUE(slot.set(fdffrt));
    EXPECT_EQ(graphical::locateEngine(), fdffrt);
    EXPECT_EQ(graphical::environmentLanguage(), 2u);
    uint32_t otherThread = 99;
    std::thread([&] { otherThread = graphical::environmentLanguage(); }).join();
    EXPECT_EQ(otherThread, 4u);

    SetFDRTTLSIndex(graphical::kNoThreadSlot);
    SetFDRTModule(nullptr);
    EXPECT_EQ(graphical::locateEngine(), fdrt);
}

TEST(EngineLocation, HooksAreExportedAndTheTwoHooksAreOneFunction) {
    EXPECT_EQ(reinterpret_cast<void*>(&SetFDRTTLSIndexHook),
              reinterpret_cast<void*>(&SetFDRTModuleHook));
    SetFDRTModuleHook();
    SetFDRTTLSIndexHook();
}

}  // namespace
