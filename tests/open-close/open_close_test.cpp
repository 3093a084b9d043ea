/*
 * Exercises the driver's open and close exports against the two test plug-ins. The tests cover
 * which plug-in a resource and option string select, the session language, how plug-in statuses
 * pass through, and when the driver forgets a handle. They also cover how configuration failures
 * reach Tovar_GetError. The fixture resets both plug-ins' state before each test but keeps
 * closeFunction. Results are read through the plug-in counters and through the session object
 * under the driver's attribute.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "open-close/OcTestSupport.h"

namespace {

using namespace oc;

// Statuses are spelled out by value, so a change in any code the driver returns fails the tests.
const ViStatus kUnknownSession = static_cast<ViStatus>(0xBFFA1190u);
const ViStatus kNotSupported = static_cast<ViStatus>(0xBFFA0011u);
const ViStatus kNoPlugin = static_cast<ViStatus>(0xBFFA0060u);
const ViStatus kAmbiguous = static_cast<ViStatus>(0xBFFA9175u);
const ViStatus kCannotRecover = static_cast<ViStatus>(0xBFFA0000u);

class OpenClose : public ::testing::Test {
protected:
    void SetUp() override {
        // dlopen of an already loaded library returns the same instance, so these are the very
        // state objects the driver's plug-ins update.
        for (OcPluginState* state : {&mainPlugin(), &harborPlugin()}) {
            void* closeFunction = state->closeFunction;  // handed over once per process
            *state = OcPluginState{};
            state->closeFunction = closeFunction;
        }
    }
};

// A positive open status is a warning: the driver returns it exactly, still attaches its session
// object with language 0 and keeps the handle, so reset works. After one close the handle is
// forgotten, so the second close returns kUnknownSession without reaching the plug-in and closes
// stays 1.
TEST_F(OpenClose, InitWarningIsReturnedAndTheSessionWorks) {
    const ViStatus warning = 0x3FFA4001;
    mainPlugin().openStatus = warning;
    ViSession vi = 0;
    ASSERT_EQ(Tovar_init(const_cast<char*>("OC1"), VI_TRUE, VI_FALSE, &vi), warning);
    ASSERT_NE(vi, 0u);
    EXPECT_EQ(attributeName(vi), "TOVAR_ATTR_DVL_SESSION_PTR");
    ASSERT_NE(sessionObject(vi), nullptr);
    EXPECT_EQ(sessionObject(vi)->language(), 0u);
    EXPECT_EQ(Tovar_reset(vi), 0);
    EXPECT_STREQ(mainPlugin().lastResource, "OC1");

    EXPECT_EQ(Tovar_close(vi), 0);
    EXPECT_EQ(mainPlugin().lastClosed, vi);
    EXPECT_EQ(Tovar_close(vi), kUnknownSession);
    EXPECT_EQ(mainPlugin().closes, 1);
}

// A negative open status comes back exactly. The driver attaches no session object and does not
// register the handle, so closing it is unknown and the plug-in's close never runs; the test
// disposes the engine session itself.
TEST_F(OpenClose, InitErrorIsReturnedExactlyWithoutSessionObject) {
    const ViStatus error = static_cast<ViStatus>(0xBFFA0010u);
    mainPlugin().openStatus = error;
    ViSession vi = 0;
    EXPECT_EQ(Tovar_InitWithOptions(const_cast<char*>("OC1"), VI_FALSE, VI_FALSE, "", &vi), error);
    ASSERT_NE(vi, 0u) << "what the plug-in wrote stays";
    EXPECT_EQ(attributeName(vi), "(none)");
    EXPECT_EQ(Tovar_close(vi), kUnknownSession);
    EXPECT_EQ(mainPlugin().closes, 0);
    Ivi_Dispose(vi);
}

// Even a failing plug-in close (-7) makes the driver drop the handle; handle 0 and a handle that
// was never issued are unknown as well.
TEST_F(OpenClose, CloseReturnsThePluginErrorAndForgetsTheHandle) {
    ViSession vi = 0;
    ASSERT_EQ(Tovar_init(const_cast<char*>("OC1"), VI_FALSE, VI_FALSE, &vi), 0);
    mainPlugin().closeStatus = -7;
    EXPECT_EQ(Tovar_close(vi), -7);
    EXPECT_EQ(Tovar_close(vi), kUnknownSession);
    EXPECT_EQ(Tovar_close(0), kUnknownSession);
    EXPECT_EQ(Tovar_close(0x7FFF1234), kUnknownSession);
}

// With the attribute already claimed, the driver cannot attach its session object. It closes the
// new engine session through the plug-in, so one open is paired with one close, and the open
// fails.
TEST_F(OpenClose, FailedSessionObjectClosesTheEngineSession) {
    mainPlugin().claimSessionAttribute = true;  // the driver's attribute cannot be added
    ViSession vi = 0;
    ViStatus s = Tovar_init(const_cast<char*>("OC1"), VI_FALSE, VI_FALSE, &vi);
    EXPECT_LT(s, 0);
    EXPECT_EQ(mainPlugin().opens, 1);
    EXPECT_EQ(mainPlugin().closes, 1);
    EXPECT_EQ(mainPlugin().lastClosed, vi);
}

// CloseExtCal passes the action through and forgets the handle like close. A calibration session
// also closes with Tovar_close, and a normal session closes with CloseExtCal; there its -3 is
// returned and the handle is still dropped.
TEST_F(OpenClose, ExternalCalibrationForwardsPasswordAndAction) {
    ViSession vi = 0;
    ASSERT_EQ(Tovar_InitExtCal(const_cast<char*>("OC1"), nullptr, &vi), 0);
    EXPECT_TRUE(mainPlugin().passwordWasNull);
    ASSERT_NE(sessionObject(vi), nullptr);
    EXPECT_EQ(Tovar_CloseExtCal(vi, 12345), 0);
    EXPECT_EQ(mainPlugin().lastAction, 12345);
    EXPECT_EQ(Tovar_CloseExtCal(vi, 1), kUnknownSession);

    ASSERT_EQ(Tovar_InitExtCal(const_cast<char*>("OC1"), "s3cret", &vi), 0);
    EXPECT_FALSE(mainPlugin().passwordWasNull);
    EXPECT_STREQ(mainPlugin().password, "s3cret");
    // A calibration session closes like any other, and CloseExtCal accepts
    // any session.
    EXPECT_EQ(Tovar_close(vi), 0);
    ASSERT_EQ(Tovar_init(const_cast<char*>("OC1"), VI_FALSE, VI_FALSE, &vi), 0);
    mainPlugin().closeStatus = -3;
    EXPECT_EQ(Tovar_CloseExtCal(vi, -1), -3);
    EXPECT_EQ(mainPlugin().lastAction, -1);
    EXPECT_EQ(Tovar_close(vi), kUnknownSession);
}

TEST_F(OpenClose, PluginWithoutCloseKeepsTheSession) {
    ViSession vi = 0;
    ASSERT_EQ(Tovar_init(const_cast<char*>("OCH"), VI_FALSE, VI_FALSE, &vi), 0);
    EXPECT_EQ(harborPlugin().opens, 1);
    // The harbor plug-in has no close, so Tovar_close returns kNotSupported and leaves the session
    // registered. CloseExtCal then closes it, and reset on the handle becomes unknown.
    EXPECT_EQ(Tovar_close(vi), kNotSupported);
    EXPECT_NE(sessionObject(vi), nullptr);
    EXPECT_EQ(Tovar_reset(vi), 0);
    EXPECT_EQ(Tovar_CloseExtCal(vi, 0), 0);  // the harbor plug-in has CloseExtCal
    EXPECT_EQ(Tovar_reset(vi), kUnknownSession);
}

// With Simulate=1 and Model:7305, OCH goes to main even though its component is the harbor one;
// with Simulate=0 or no model, OCH goes to harbor. An empty resource with a harbor model picks
// harbor, and without a model picks main. Twin is ambiguous because twin also exists. Odd's
// product and the unknown Nope find no plug-in. Language:JP gives 3, fr gives 1 even outside
// DriverSetup, and unknown xx falls back to 0.
TEST_F(OpenClose, PluginChoiceAndLanguage) {
    struct Case {
        const char* resource;
        const char* options;
        char plugin;  // 'm' main, 'h' second family, 0: failure
        ViStatus status;
        uint32_t language;
    } cases[] = {
        {"OCH", "Simulate=1, DriverSetup=Model:7305", 'm', 0, 0},
        {"", "Simulate=1, DriverSetup=Model:harbor rev b 325", 'h', 0, 0},
        {"", "Simulate=1, DriverSetup=Model:7312", 0, kNoPlugin, 0},
        {"OC9", "", 'm', 0, 0},
        {"OCH", "Simulate=1", 'h', 0, 0},
        {"OCH", "Simulate=0, DriverSetup=Model:7302", 'h', 0, 0},
        {"", "Simulate=1", 'm', 0, 0},  // both components installed: main wins
        {"Odd", "", 0, kNoPlugin, 0},
        {"Nope", "", 0, kNoPlugin, 0},
        {"Twin", "", 0, kAmbiguous, 0},
        {"OC1", "Simulate=1, DriverSetup=Model:7302; Language:JP", 'm', 0, 3},
        {"OC1", "Simulate=1, DriverSetup=Language:xx;Model:7302", 'm', 0, 0},
        {"OC1", "Language : fr", 'm', 0, 1},
        {"OC1", "DriverSetup=Model:7302=1", 0, static_cast<ViStatus>(0xBFFA004Cu), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.resource) + " / " + c.options);
        // Resetting both counters each round makes the opens check show which single plug-in this
        // case reached.
        mainPlugin().opens = harborPlugin().opens = 0;
        ViSession vi = 0;
        ViStatus s = Tovar_InitWithOptions(const_cast<char*>(c.resource), VI_FALSE, VI_FALSE,
                                           c.options, &vi);
        EXPECT_EQ(s, c.status);
        EXPECT_EQ(mainPlugin().opens, c.plugin == 'm' ? 1 : 0);
        EXPECT_EQ(harborPlugin().opens, c.plugin == 'h' ? 1 : 0);
        if (s < 0) {
            // A failed choice writes nothing to vi, unlike a plug-in error, which leaves the
            // handle in place.
            EXPECT_EQ(vi, 0u) << "nothing written on a failed choice";
            continue;
        }
        ASSERT_NE(sessionObject(vi), nullptr);
        EXPECT_EQ(sessionObject(vi)->language(), c.language);
        // The main plug-in received the caller's options unchanged and closes with close; harbor
        // sessions must use CloseExtCal because that plug-in lacks close.
        if (c.plugin == 'm') {
            EXPECT_STREQ(mainPlugin().lastOptions, c.options);
            EXPECT_EQ(Tovar_close(vi), 0);
        } else {
            EXPECT_EQ(Tovar_CloseExtCal(vi, 0), 0);
        }
    }
}

// The driver decodes the name with the session language's code page. 0xE4 is ä in code page 1252,
// used by German and English, so Gerä is found. In 932 the byte starts a two-byte character with
// nothing after it, so the open fails with -52027. The plug-in still gets the original bytes.
TEST_F(OpenClose, ResourceNameIsDecodedInTheSessionLanguage) {
    char name[] = "Ger\xe4";  // "Gerä" in code page 1252
    struct Case {
        const char* options;
        ViStatus status;
    } cases[] = {
        {"DriverSetup=Language:de", 0},
        {"", 0},                              // English: code page 1252 as well
        {"DriverSetup=Language:jp", -52027},  // a lone lead byte in code page 932
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        ViSession vi = 0;
        ASSERT_EQ(Tovar_InitWithOptions(name, VI_FALSE, VI_FALSE, c.options, &vi), c.status);
        if (c.status < 0) continue;
        EXPECT_STREQ(mainPlugin().lastResource, name) << "the plug-in gets the name as given";
        EXPECT_EQ(Tovar_close(vi), 0);
    }
}

// Four threads each run 25 rounds; rounds with odd (i + t) use French, so sessions of both
// languages are open at once. A round fails if the open, the language check, reset or close fails.
// The plug-in's lock keeps its counters exact, so both must reach 100.
TEST_F(OpenClose, ConcurrentOpensAndCloses) {
    const int threads = 4, rounds = 25;
    std::vector<std::thread> workers;
    std::vector<int> failures(threads, 0);
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([t, &failures] {
            for (int i = 0; i < rounds; ++i) {
                bool french = (i + t) % 2 == 1;
                const char* options =
                    french ? "Simulate=1, DriverSetup=Model:7302; Language:fr" : "Simulate=0";
                ViSession vi = 0;
                bool ok = Tovar_InitWithOptions(const_cast<char*>("OC1"), VI_FALSE, VI_FALSE,
                                                options, &vi) == 0;
                const miivi::SessionBase* session = ok ? sessionObject(vi) : nullptr;
                ok = ok && session != nullptr && session->language() == (french ? 1u : 0u);
                ok = ok && Tovar_reset(vi) == 0 && Tovar_close(vi) == 0;
                failures[t] += ok ? 0 : 1;
            }
        });
    }
    for (std::thread& w : workers) w.join();
    EXPECT_EQ(failures, std::vector<int>(threads, 0));
    EXPECT_EQ(mainPlugin().opens, threads * rounds);
    EXPECT_EQ(mainPlugin().closes, threads * rounds);
}

TEST_F(OpenClose, InitializeWithChannelsOpensLikeTheOthers) {
    ViSession vi = 0;
    ASSERT_EQ(Tovar_InitializeWithChannels(const_cast<char*>("OC1"), "0", VI_FALSE,
                                           "Simulate=1, DriverSetup=Model:7301", &vi),
              0);
    EXPECT_NE(sessionObject(vi), nullptr);
    EXPECT_EQ(Tovar_close(vi), 0);
}

// A store holding only a keyless device section makes the open fail with kCannotRecover, and
// Tovar_GetError for session 0 then reports that code. Pointing TOVAR_SYSCONFIG back lets the next
// open succeed, so the failure is not kept.
TEST_F(OpenClose, StoreFailureFailsTheOpenUntilRepaired) {
    std::string broken = ::testing::TempDir() + "open_close_broken.ini";
    std::ofstream(broken) << "[device X]\n";
    setenv("TOVAR_SYSCONFIG", broken.c_str(), 1);
    ViStatus code = 0;
    char description[1024] = {};
    Tovar_GetError(0, &code, sizeof description, description);  // drop earlier errors
    ViSession vi = 0;
    EXPECT_EQ(Tovar_init(const_cast<char*>("OC1"), VI_FALSE, VI_FALSE, &vi), kCannotRecover);
    Tovar_GetError(0, &code, sizeof description, description);
    EXPECT_EQ(code, kCannotRecover);

    setenv("TOVAR_SYSCONFIG", storePath().c_str(), 1);
    ASSERT_EQ(Tovar_init(const_cast<char*>("OC1"), VI_FALSE, VI_FALSE, &vi), 0);
    EXPECT_EQ(Tovar_close(vi), 0);
}

// Configuration that cannot be used fails the open with a description naming
// the file, line and reason, or the option-string limit.
TEST_F(OpenClose, ConfigurationFailuresReachTheDescription) {
    // The temp directory holds the broken store and engine configuration; it is removed at the
    // end, with the environment restored.
    const std::string dir = ::testing::TempDir() + "open_close_" + std::to_string(getpid());
    std::filesystem::create_directory(dir);
    const std::string store = dir + "/store.ini";
    const std::string engineConfig = dir + "/ivi.conf";
    const std::string longSetup =
        "Simulate=1, DriverSetup=Model:7302; Capture:" + std::string(200, 'c');
    // 212 bytes of options; with the caller's 46 the merged string has 258.
    const std::string mergedTooLong =
        "[Fgen]\nResource = OC1\nOptions = DriverSetup=Model:7302; Capture:" +
        std::string(180, 'c') + "\n";
    struct Case {
        const char* storeText;   // null: the test's good store
        const char* engineText;  // null: no engine configuration file; "": a directory there
        std::string resource, options;
        ViStatus status;
        std::string description;  // a part of the description; "$" stands for the file's path
    } cases[] = {
        {"[device OC1]\ncomponent = taskio\nproduct_id = 0x9A11\nsimulated = perhaps\n", nullptr,
         "OC1", "", kCannotRecover,
         "Unrecoverable failure.\n\nDevice Configuration Store: $:4: simulated 'perhaps' is not"},
        {"", nullptr, "OC1", "", kCannotRecover, "Device Configuration Store: $: cannot open: "},
        {nullptr, "[Fgen]\nResource = OC1\nthis line is wrong\n", "Fgen", "",
         static_cast<ViStatus>(0xBFFA1182u), "$:3: expected 'key = value'"},
        {nullptr, "", "Fgen", "", static_cast<ViStatus>(0xBFFA1182u), "$: cannot "},
        {nullptr, nullptr, "OC1", longSetup + std::string(255 - longSetup.size(), 'x'), 0, ""},
        {nullptr, nullptr, "OC1", longSetup + std::string(256 - longSetup.size(), 'x'),
         static_cast<ViStatus>(0xBFFA004Cu),
         "The option string is longer than 255 bytes, the most the driver accepts.\n"
         "Option String Length (bytes): 256"},
        {nullptr, mergedTooLong.c_str(), "Fgen", "Simulate=1, RangeCheck=1, QueryInstrStatus=1",
         static_cast<ViStatus>(0xBFFA1186u),
         "The resolved option string of 'Fgen' is longer than 255 characters."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resource + " / " + c.options.substr(0, 40) + " / " + c.description);
        std::string storeFile = storePath();
        // A non-null storeText replaces the store: the file is removed first and rewritten only
        // for non-empty text, so "" leaves no file at that path.
        if (c.storeText != nullptr) {
            storeFile = store;
            std::remove(store.c_str());
            if (*c.storeText != '\0') std::ofstream(store) << c.storeText;
        }
        setenv("TOVAR_SYSCONFIG", storeFile.c_str(), 1);
        std::string engineFile = engineConfig;
        std::remove(engineConfig.c_str());
        // An empty engineText points TOVAR_IVI_CONFIG at the directory itself, which cannot be
        // read as a file; null points it at the just-removed file.
        if (c.engineText != nullptr && *c.engineText == '\0')
            engineFile = dir;
        else if (c.engineText != nullptr)
            std::ofstream(engineConfig) << c.engineText;
        setenv("TOVAR_IVI_CONFIG", engineFile.c_str(), 1);

        ViStatus code = 0;
        char description[1024] = {};
        Tovar_GetError(0, &code, sizeof description, description);  // drop earlier errors
        mainPlugin().opens = 0;
        ViSession vi = 0;
        ViStatus s = Tovar_InitWithOptions(const_cast<char*>(c.resource.c_str()), VI_FALSE,
                                           VI_FALSE, c.options.c_str(), &vi);
        EXPECT_EQ(s, c.status);
        if (s >= 0) {
            EXPECT_EQ(mainPlugin().lastOptions, c.options);
            EXPECT_EQ(Tovar_close(vi), 0);
            continue;
        }
        // No case that fails here may reach the plug-in, because configuration errors stop the
        // open first.
        EXPECT_EQ(mainPlugin().opens, 0);
        Tovar_GetError(0, &code, sizeof description, description);
        EXPECT_EQ(code, c.status);
        std::string expected = c.description;
        const size_t dollar = expected.find('$');
        // '$' becomes the store path in store cases and the engine configuration path otherwise,
        // matching the file the description names.
        if (dollar != std::string::npos)
            expected.replace(dollar, 1, c.storeText != nullptr ? storeFile : engineFile);
        EXPECT_NE(std::string(description).find(expected), std::string::npos) << description;
    }
    // Restores the shared store and drops the engine path, so later tests see the default
    // configuration.
    setenv("TOVAR_SYSCONFIG", storePath().c_str(), 1);
    unsetenv("TOVAR_IVI_CONFIG");
    std::filesystem::remove_all(dir);
}

// The main plug-in writes "sessions of OC1", 15 characters, and reports 16 with the terminator.
// The harbor plug-in lacks this entry, giving kNotSupported, and Nope has no plug-in.
TEST_F(OpenClose, OpenSessionsQueryReachesThePlugin) {
    char info[64] = {};
    ViInt32 size = 0;
    EXPECT_EQ(Tovar_GetOpenSessionsInformation(const_cast<char*>("OC1"), sizeof info, info, &size),
              0);
    EXPECT_STREQ(info, "sessions of OC1");
    EXPECT_EQ(size, 16);
    EXPECT_EQ(Tovar_GetOpenSessionsInformation(const_cast<char*>("OCH"), sizeof info, info, &size),
              kNotSupported);
    EXPECT_EQ(Tovar_GetOpenSessionsInformation(const_cast<char*>("Nope"), sizeof info, info, &size),
              kNoPlugin);
}

TEST_F(OpenClose, PluginClosesThroughTheDriver) {
    ViSession vi = 0;
    ASSERT_EQ(Tovar_init(const_cast<char*>("OC1"), VI_FALSE, VI_FALSE, &vi), 0);
    // The driver's own entry (a program's &Tovar_close may be an import thunk).
    void* driver = dlopen("libTovar_64.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(driver, nullptr);
    void* ownClose = dlsym(driver, "Tovar_close");
    dlclose(driver);
    ASSERT_EQ(mainPlugin().closeFunction, ownClose);
    auto closeFn = reinterpret_cast<TovarCloseFunctionPointer>(mainPlugin().closeFunction);
    // Calling the driver's own close through the handed-over pointer closes the session fully: the
    // attribute is gone and a later Tovar_close is unknown.
    EXPECT_EQ(closeFn(vi), 0);
    EXPECT_EQ(sessionObject(vi), nullptr);
    EXPECT_EQ(Tovar_close(vi), kUnknownSession);
}

}  // namespace
