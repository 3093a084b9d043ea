// Plug-in factory, plug-in cache and table binding against the test back-ends.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Tovar/dvlgen/PluginTables.h"
#include "Tovar/plugins/BindTable.h"
#include "Tovar/plugins/Multiton.h"
#include "Tovar/plugins/PluginFactory.h"
#include "miivi/IviWrapper.h"
#include "platform/DynLib.h"
#include "plugins/TestPluginState.h"
#include "zuerr/Exception.h"

// The address the factory hands to every plug-in.
extern "C" ViStatus Tovar_close(ViSession) { return 0; }

namespace {

using Tovar::PluginKey;

// Tells which test back-ends this run loaded, from TP_SCENARIO; an unset variable gives an empty
// string, so every scenario-gated test skips.
std::string scenario() {
    const char* s = std::getenv("TP_SCENARIO");
    return s ? s : "";
}

// The recording state of an already loaded test back-end.
TestPluginState& stateOf(const char* library) {
    // The state lives in the back-end library and is reached through its tp_state export; the
    // handle is not closed.
    platform::LibHandle lib = platform::openLibrary(platform::libraryFileName(library));
    auto fn = reinterpret_cast<TestPluginState* (*)()>(platform::findSymbol(lib, "tp_state"));
    if (!fn) {
        ADD_FAILURE() << library << " has no tp_state";
        // A fallback object, so callers still get a usable reference after the failure has been
        // recorded.
        static TestPluginState none;
        return none;
    }
    return *fn();
}

struct Failure {
    int32_t code = 0;
    std::string context;
};

// Runs fn and returns the code and context of any zuerr::Exception it throws; a code of 0 means
// nothing was thrown, and other exception types pass through.
template <typename Fn>
Failure failureOf(Fn&& fn) {
    Failure f;
    try {
        fn();
    } catch (const zuerr::Exception& e) {
        f.code = e.code();
        f.context = e.errorContext();
    }
    return f;
}

class PluginFactoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (scenario() != "basic") {
            GTEST_SKIP() << "runs with the basic test back-ends";
        }
        // TP_CLOSE_STATUS is cleared before and after each test, so a status set by one test
        // cannot change what the back-end returns in the next.
        unsetenv("TP_CLOSE_STATUS");
    }
    void TearDown() override { unsetenv("TP_CLOSE_STATUS"); }

    // A fresh cache: plug-ins are built again while the libraries stay loaded.
    Tovar::PluginFactory factory;
};

// One accessor per table name, so tableOf_##table in the macro below picks the matching getter.
TovarWrapperInterface* tableOf_TovarWrapper(Plugin& p) { return p.getTovarWrapper(); }
TovarPrivateWrapperInterface* tableOf_TovarPrivateWrapper(Plugin& p) {
    return p.getPrivateWrapper();
}
TovarObsoleteWrapperInterface* tableOf_TovarObsoleteWrapper(Plugin& p) {
    return p.getObsoleteWrapper();
}
TovarFDWrapperInterface* tableOf_TovarFDWrapper(Plugin& p) { return p.getFDWrapper(); }
TovarInternalIviWrapperInterface* tableOf_TovarInternalIviWrapper(Plugin& p) {
    return p.getInternalIviWrapper();
}

std::vector<std::string> supportedEntries(Plugin& p) {
    std::vector<std::string> names;
// TOVAR_PLUGIN_ENTRY is expanded once for each entry in TovarPluginEntries.h, collecting
// "table::Name" for every entry the plug-in supports.
#define TOVAR_PLUGIN_ENTRY(table, index, Name, params, args) \
    if (tableOf_##table(p)->isSupported_##Name()) names.push_back(#table "::" #Name);
#include "Tovar/dvlgen/TovarPluginEntries.h"
    return names;
}

TEST_F(PluginFactoryTest, PluginOfOnlyCloseExportSupportsNothingElse) {
    TestPluginState& state = stateOf("TovarPAL");
    // The shared state is reset so the counts below cover only this test's plug-in build.
    state = {};
    Tovar::PluginMultiton cache(&factory);
    Plugin* plugin = cache.getInstance(PluginKey::kMainPlugin);
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(supportedEntries(*plugin),
              std::vector<std::string>{"TovarPrivateWrapper::SetCloseFunctionPointer"});
    EXPECT_EQ(state.closeCalls, 1);
    // Building the plug-in calls SetCloseFunctionPointer once, passing the address of Tovar_close
    // defined above.
    EXPECT_EQ(state.closeFunction, reinterpret_cast<void*>(&Tovar_close));
    // Only the unprefixed thread-slot export is called, once, with "none".
    EXPECT_EQ(state.tlsCalls, 1);
    EXPECT_EQ(state.tlsIndex, 0xFFFFFFFFu);
    EXPECT_EQ(state.prefixedTlsCalls, 0);
}

TEST_F(PluginFactoryTest, OnePluginPerKeyAlsoUnderConcurrentFirstUse) {
    TestPluginState& state = stateOf("TovarPAL");
    state = {};
    Tovar::PluginMultiton cache(&factory);
    Plugin* first = cache.getInstance(PluginKey::kMainPlugin);
    // A second request is served from the cache, so closeCalls stays at 1.
    EXPECT_EQ(cache.getInstance(PluginKey::kMainPlugin), first);
    EXPECT_EQ(state.closeCalls, 1);

    state = {};
    Tovar::PluginMultiton racing(&factory);
    std::atomic<bool> go{false};
    Plugin* seen[2] = {};
    std::vector<std::thread> threads;
    for (Plugin*& slot : seen) {
        // Both threads spin on go so that their first getInstance calls overlap as closely as
        // possible.
        threads.emplace_back([&] {
            while (!go.load()) {
            }
            slot = racing.getInstance(PluginKey::kMainPlugin);
        });
    }
    go = true;
    for (auto& t : threads) {
        t.join();
    }
    ASSERT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[0], seen[1]);
    // There is one build despite the race: the back-end saw a single close call and a single
    // thread-slot call.
    EXPECT_EQ(state.closeCalls, 1);
    EXPECT_EQ(state.tlsCalls, 1);
}

TEST_F(PluginFactoryTest, ProcessWideCacheKeepsItsPlugin) {
    // pluginMultiton() is the process-wide cache, not one built on the fixture's factory.
    Plugin* a = Tovar::pluginMultiton().getInstance(PluginKey::kMainPlugin);
    EXPECT_EQ(Tovar::pluginMultiton().getInstance(PluginKey::kMainPlugin), a);
}

TEST_F(PluginFactoryTest, HarborKeyBindsHarborNames) {
    Tovar::PluginMultiton cache(&factory);
    Plugin* plugin = cache.getInstance(PluginKey::kHarborPlugin);
    TestPluginState& state = stateOf("zu7314TovarPlugin");
    // The Harbor key never calls this back-end's thread-slot export.
    EXPECT_EQ(state.tlsCalls, 0);

    TovarWrapperInterface* main = plugin->getTovarWrapper();
    ASSERT_TRUE(main->isSupported_ConfigureSampleRate());
    // Each bound test entry returns its own status from 1 to 5, so every check shows which export
    // actually ran; the arguments are recorded in the state.
    EXPECT_EQ(main->ConfigureSampleRate(0x10002u, 2.5e6), 1);
    EXPECT_EQ(state.lastVi, 0x10002u);
    EXPECT_EQ(state.lastRate, 2.5e6);
    EXPECT_EQ(plugin->getPrivateWrapper()->SetConfigList(1, 0, nullptr, nullptr, nullptr), 2);
    EXPECT_EQ(plugin->getObsoleteWrapper()->IviClose(1), 3);
    EXPECT_EQ(plugin->getInternalIviWrapper()->DisableAllSparseMarkers(1), 4);
    ViSession vi = 0;
    ASSERT_TRUE(plugin->getFDWrapper()->isSupported_init());
    EXPECT_EQ(plugin->getFDWrapper()->init(const_cast<char*>("r"), 0, 0, &vi, 0, nullptr), 5);
    EXPECT_EQ(vi, 77u);
    // Main-prefix decoys in the same library are not bound for this key.
    EXPECT_FALSE(plugin->getFDWrapper()->isSupported_close());
    // Exactly the six entries exercised above are bound for this key.
    EXPECT_EQ(supportedEntries(*plugin).size(), 6u);
}

TEST_F(PluginFactoryTest, FailingSetCloseFunctionPointerFailsAndCachesNothing) {
    TestPluginState& state = stateOf("TovarPAL");
    state = {};
    // Makes the back-end's SetCloseFunctionPointer return this status.
    setenv("TP_CLOSE_STATUS", "-1074118650", 1);
    Tovar::PluginMultiton cache(&factory);
    // closeCalls rises with each attempt, so a failed build is never cached and is retried; once
    // the status is cleared, the third build succeeds.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        Failure f = failureOf([&] { cache.getInstance(PluginKey::kMainPlugin); });
        EXPECT_EQ(f.code, -1074118650);
        EXPECT_NE(f.context.find("\"error_\""), std::string::npos) << f.context;
        EXPECT_NE(f.context.find("PluginFactory"), std::string::npos) << f.context;
        EXPECT_NE(f.context.find("mxlator_Tovar"), std::string::npos) << f.context;
        EXPECT_EQ(state.closeCalls, attempt);
    }
    unsetenv("TP_CLOSE_STATUS");
    EXPECT_NE(cache.getInstance(PluginKey::kMainPlugin), nullptr);
    EXPECT_EQ(state.closeCalls, 3);
}

// Statuses collected by keepWarning while it is installed as the sessionless warning handler.
std::vector<int32_t> warnings;
void keepWarning(int32_t status) { warnings.push_back(status); }

TEST_F(PluginFactoryTest, WarningFromSetCloseFunctionPointerIsRecordedAndPluginCached) {
    setenv("TP_CLOSE_STATUS", "0x3FFA4001", 1);
    warnings.clear();
    // The previous handler is restored at the end of the test, so later tests see it again.
    auto previous = Tovar::setSessionlessWarningHandler(&keepWarning);
    Tovar::PluginMultiton cache(&factory);
    Plugin* plugin = cache.getInstance(PluginKey::kMainPlugin);
    EXPECT_NE(plugin, nullptr);
    EXPECT_EQ(cache.getInstance(PluginKey::kMainPlugin), plugin);
    EXPECT_EQ(warnings, std::vector<int32_t>{0x3FFA4001});
    Tovar::setSessionlessWarningHandler(previous);
}

TEST_F(PluginFactoryTest, WarningLandsInTheSessionlessErrorInformation) {
    setenv("TP_CLOSE_STATUS", "0x3FFA4002", 1);
    miivi::IviWrapper engine(0);
    // Cleared first, so the information read afterwards comes only from the plug-in build.
    engine.Ivi_ClearErrorInfo(true);
    Tovar::PluginMultiton cache(&factory);
    ASSERT_NE(cache.getInstance(PluginKey::kMainPlugin), nullptr);
    ViStatus primary = 0;
    ViStatus secondary = -1;
    ViChar elaboration[256] = "x";
    // The warning becomes the primary status, with 0 as the secondary and an empty elaboration.
    engine.Ivi_GetErrorInfo(&primary, &secondary, sizeof elaboration, elaboration, true);
    EXPECT_EQ(primary, 0x3FFA4002);
    EXPECT_EQ(secondary, 0);
    EXPECT_STREQ(elaboration, "");
}

TEST_F(PluginFactoryTest, UnknownKeyFailsWithLoaderStatusEachTime) {
    Tovar::PluginMultiton cache(&factory);
    for (int attempt = 0; attempt < 2; ++attempt) {
        // 7 is not one of the plug-in keys; the same error comes back on each attempt, so nothing
        // is cached.
        Failure f = failureOf([&] { cache.getInstance(static_cast<PluginKey>(7)); });
        EXPECT_EQ(f.code, -52005);
        EXPECT_NE(f.context.find("zuapalerr_invalidParameter"), std::string::npos) << f.context;
    }
}

TEST_F(PluginFactoryTest, BindTableKeepsFirstFailedLookupAndBindsTheRest) {
    platform::LibHandle lib = platform::openLibrary(platform::libraryFileName("zu7314TovarPlugin"));
    ASSERT_NE(lib, nullptr);
    TovarFDWrapper fd;
    zuerr::Status status;
    // Each entry is looked up as prefix plus name. Only the first failed lookup goes into status,
    // and FD_TovarHarbor_close, also absent, is left out. Exports that are present still bind.
    Tovar::bindTable(lib, fd, status, "FD_TovarHarbor_");
    EXPECT_TRUE(fd.isSupported_init());
    EXPECT_FALSE(fd.isSupported_InitWithOptions());
    EXPECT_EQ(status.code(), -52005);
    std::string context = status.context();
    EXPECT_NE(context.find("FD_TovarHarbor_InitWithOptions"), std::string::npos) << context;
    EXPECT_EQ(context.find("FD_TovarHarbor_close"), std::string::npos) << context;

    // A status that already holds an error binds nothing.
    TovarFDWrapper untouched;
    // status still holds the error from the call above.
    Tovar::bindTable(lib, untouched, status, "FD_TovarHarbor_");
    EXPECT_FALSE(untouched.isSupported_init());
}

TEST(PluginNames, ExportNameAndLibraryPerKey) {
    char name[256];
    Tovar::exportName(name, sizeof name, "FD_TovarHarbor_", "init");
    EXPECT_STREQ(name, "FD_TovarHarbor_init");
    const std::string longPrefix(300, 'x');
    Tovar::exportName(name, sizeof name, longPrefix.c_str(), "ConfigureSampleRate");
    // A 300-byte prefix is cut to fit the 256-byte buffer, leaving 255 characters plus the
    // terminator.
    EXPECT_EQ(std::strlen(name), 255u);

    struct Row {
        int key;
        const char* library;
        const char* prefix;
        const char* fdPrefix;
    };
    // Keys 0 and 1 have a library and prefixes; any other key, including a negative one, gets
    // empty strings.
    const Row rows[] = {{0, "TovarPAL.dll", "Tovar_", "FD_Tovar_"},
                        {1, "zu7314TovarPlugin.dll", "TovarHarbor_", "FD_TovarHarbor_"},
                        {2, "", "", ""},
                        {-1, "", "", ""}};
    for (const Row& row : rows) {
        Tovar::PluginLibrary lib = Tovar::pluginLibrary(static_cast<PluginKey>(row.key));
        EXPECT_STREQ(lib.library, row.library) << row.key;
        EXPECT_STREQ(lib.prefix, row.prefix) << row.key;
        EXPECT_STREQ(lib.fdPrefix, row.fdPrefix) << row.key;
    }
}

TEST(NoCloseExport, FailsWithNotSupportedAndCachesNothing) {
    if (scenario() != "noclose") {
        GTEST_SKIP() << "runs with the back-end that lacks SetCloseFunctionPointer";
    }
    Tovar::PluginFactory factory;
    Tovar::PluginMultiton cache(&factory);
    for (int attempt = 0; attempt < 2; ++attempt) {
        Failure f = failureOf([&] { cache.getInstance(PluginKey::kMainPlugin); });
        // The context holds the status as its unexpanded macro text and the source path with
        // doubled backslashes, as the literals show.
        EXPECT_EQ(f.code, static_cast<int32_t>(0xBFFA0011u));
        EXPECT_NE(f.context.find("(((-2147483647L-1) + 0x3FFA0000L) + 0x11)"), std::string::npos)
            << f.context;
        EXPECT_NE(f.context.find("source\\\\Tovar\\\\plugins\\\\PluginFactory"), std::string::npos)
            << f.context;
    }
}

}  // namespace
