// The graphical-environment open and close exports through the driver
// library, in a host that is the environment (French) or is not (English):
// the load-time default language, the message buffer filled after a failure,
// the graphical table of the back-end and the session they leave behind.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "Tovar.h"

namespace {

constexpr bool kFrenchHost = TEST_FRENCH_HOST;
constexpr ViStatus kInvalidSession = static_cast<ViStatus>(0xBFFA1190u);
constexpr ViStatus kNotSupported = static_cast<ViStatus>(0xBFFA0011u);
constexpr ViStatus kUnknownResource = static_cast<ViStatus>(0xBFFA0060u);

std::string invalidSessionText(bool french) {
    return french ? "Le handle de session n'est pas valide." : "The session handle is not valid.";
}

std::string unknownResourceText(bool french) {
    return french ? "Le nom de ressource n'identifie aucun instrument."
                  : "The resource name does not identify an instrument.";
}

// The calling thread's pending session-less error, consumed.
std::string pendingError(ViStatus* code = nullptr) {
    char text[1024] = {};
    ViStatus c = 0;
    Tovar_GetError(0, &c, sizeof text, text);
    if (code) *code = c;
    return text;
}

const char kBadOptions[] = "Simulate=1, DriverSetup=Model:NoSuchModel";
const char kSimOptions[] = "Simulate=1, DriverSetup=Model:7302";

// Must run first: no open has replaced the load-time default yet.
TEST(GraphicalLanguage, LoadTimeDefaultDescribesSessionlessErrors) {
    EXPECT_EQ(Tovar_ConfigureSampleRate(0, 1.0e6), kInvalidSession);
    ViStatus code = 0;
    EXPECT_EQ(pendingError(&code), invalidSessionText(kFrenchHost));
    EXPECT_EQ(code, kInvalidSession);
}

TEST(GraphicalOpen, FailureIsDescribedInTheCallersBufferInTheEnvironmentsLanguage) {
    using Open = std::function<ViStatus(ViSession*, ViInt32, ViChar*)>;
    const struct {
        const char* name;
        Open open;
    } cases[] = {
        {"FD_Tovar_InitWithOptions",
         [](ViSession* vi, ViInt32 n, ViChar* m) {
             return FD_Tovar_InitWithOptions(const_cast<ViChar*>("Bogus"), VI_FALSE, VI_FALSE,
                                             kBadOptions, vi, n, m);
         }},
        {"FD_Tovar_InitializeWithChannels",
         [](ViSession* vi, ViInt32 n, ViChar* m) {
             return FD_Tovar_InitializeWithChannels(const_cast<ViChar*>("Bogus"), "0", VI_FALSE,
                                                    kBadOptions, vi, n, m);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char message[256];
        std::memset(message, '#', sizeof message);
        ViSession vi = 0;
        EXPECT_EQ(c.open(&vi, sizeof message, message), kUnknownResource);
        // The description, then the model that was not found.
        EXPECT_EQ(std::string(message).rfind(unknownResourceText(kFrenchHost), 0), 0u) << message;
        EXPECT_NE(std::string(message).find("NoSuchModel"), std::string::npos) << message;
        // Filled through FD_Tovar_GetError, which consumed the pending error.
        ViStatus code = -1;
        EXPECT_EQ(pendingError(&code), "");
        EXPECT_EQ(code, 0);

        // A short buffer gets the start of the text.
        std::memset(message, '#', sizeof message);
        EXPECT_EQ(c.open(&vi, 10, message), kUnknownResource);
        EXPECT_EQ(std::string(message), unknownResourceText(kFrenchHost).substr(0, 9));
        EXPECT_EQ(message[10], '#');
    }

    // The twin starts in English whatever the environment says.
    ViSession vi = 0;
    EXPECT_EQ(
        Tovar_InitWithOptions(const_cast<ViChar*>("Bogus"), VI_FALSE, VI_FALSE, kBadOptions, &vi),
        kUnknownResource);
    EXPECT_EQ(pendingError().rfind(unknownResourceText(false), 0), 0u);
}

TEST(GraphicalOpen, OpensWithoutOptionStringAlsoFillTheBuffer) {
    const struct {
        const char* name;
        std::function<ViStatus(ViInt32, ViChar*)> open;
    } cases[] = {
        {"FD_Tovar_init",
         [](ViInt32 n, ViChar* m) {
             ViSession vi = 0;
             return FD_Tovar_init(const_cast<ViChar*>("Bogus"), VI_FALSE, VI_FALSE, &vi, n, m);
         }},
        {"FD_Tovar_InitExtCal",
         [](ViInt32 n, ViChar* m) {
             ViSession vi = 0;
             return FD_Tovar_InitExtCal(const_cast<ViChar*>("Bogus"), "secret", &vi, n, m);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char message[256] = {};
        EXPECT_LT(c.open(sizeof message, message), 0);
        EXPECT_STRNE(message, "");
        EXPECT_EQ(pendingError(), "");
    }
}

TEST(GraphicalClose, HandleThatIsNotOpenGivesTheLookupErrorAndFillsTheBuffer) {
    char message[256];
    std::memset(message, '#', sizeof message);
    EXPECT_EQ(FD_Tovar_close(12345, sizeof message, message), kInvalidSession);
    EXPECT_EQ(std::string(message), invalidSessionText(kFrenchHost));

    // The external-calibration close leaves its buffer to the back-end.
    std::memset(message, '#', sizeof message);
    EXPECT_EQ(FD_Tovar_CloseExtCal(12345, 1, sizeof message, message), kInvalidSession);
    EXPECT_EQ(message[0], '#');
    pendingError();
}

// The back-end as loaded by the driver.
struct FDPlugin {
    using SetResult = void (*)(ViStatus);
    using LastCall = const char* (*)(ViInt32*, ViChar**);

    FDPlugin() {
        void* h = dlopen("libTovarPAL.so", RTLD_NOW | RTLD_NOLOAD);
        if (h == nullptr) return;
        setOpenResult = reinterpret_cast<SetResult>(dlsym(h, "FDPlugin_setOpenResult"));
        lastCall = reinterpret_cast<LastCall>(dlsym(h, "FDPlugin_lastCall"));
    }
    SetResult setOpenResult = nullptr;
    LastCall lastCall = nullptr;
};

ViStatus openSimulated(ViSession* vi, ViInt32 size, ViChar* message) {
    return FD_Tovar_InitWithOptions(const_cast<ViChar*>("Sim1"), VI_FALSE, VI_FALSE, kSimOptions,
                                    vi, size, message);
}

TEST(GraphicalSession, OpenAndCloseGoThroughTheGraphicalTable) {
    // A pending session-less error is cleared by the graphical open.
    ASSERT_EQ(Tovar_ConfigureSampleRate(0, 1.0e6), kInvalidSession);
    char openMessage[64] = {};
    ViSession vi = 0;
    ASSERT_EQ(openSimulated(&vi, sizeof openMessage, openMessage), 0) << openMessage;
    ASSERT_NE(vi, 0u);
    ViStatus pending = -1;
    EXPECT_EQ(pendingError(&pending), "");
    EXPECT_EQ(pending, 0);
    FDPlugin plugin;
    ASSERT_NE(plugin.lastCall, nullptr);
    ViInt32 size = 0;
    ViChar* buffer = nullptr;
    EXPECT_STREQ(plugin.lastCall(&size, &buffer), "InitWithOptions");
    EXPECT_EQ(size, 64);
    EXPECT_EQ(buffer, openMessage);

    // The session's FD_Tovar_GetError asks the graphical table, which lacks it.
    ViStatus code = 0;
    char text[256] = {};
    EXPECT_EQ(FD_Tovar_GetError(vi, &code, sizeof text, text), kNotSupported);

    char closeMessage[32] = {};
    EXPECT_EQ(FD_Tovar_close(vi, sizeof closeMessage, closeMessage), 0);
    EXPECT_STREQ(plugin.lastCall(&size, &buffer), "close");
    EXPECT_EQ(size, 32);
    EXPECT_EQ(buffer, closeMessage);
    EXPECT_EQ(FD_Tovar_close(vi, sizeof closeMessage, closeMessage), kInvalidSession);
    pendingError();
}

TEST(GraphicalSession, SupportIsTestedInTheGraphicalTable) {
    // The back-end has FD_Tovar_InitWithOptions but not Tovar_InitWithOptions...
    ViSession vi = 0;
    EXPECT_EQ(
        Tovar_InitWithOptions(const_cast<ViChar*>("Sim1"), VI_FALSE, VI_FALSE, kSimOptions, &vi),
        kNotSupported);
    pendingError();
    // ...and neither form of InitializeWithChannels: the failure is described.
    char message[256] = {};
    EXPECT_EQ(FD_Tovar_InitializeWithChannels(const_cast<ViChar*>("Sim1"), "0", VI_FALSE,
                                              kSimOptions, &vi, sizeof message, message),
              kNotSupported);
    EXPECT_STRNE(message, "");
    EXPECT_EQ(pendingError(), "");
}

TEST(GraphicalSession, BackEndStatusOfTheOpenIsReturnedUnchanged) {
    FDPlugin plugin;
    ViSession vi = 0;
    ASSERT_EQ(openSimulated(&vi, 0, nullptr), 0);  // loads the back-end
    ASSERT_EQ(FD_Tovar_close(vi, 0, nullptr), 0);
    plugin = FDPlugin();
    ASSERT_NE(plugin.setOpenResult, nullptr);

    const ViStatus failure = static_cast<ViStatus>(0xBFFA4001u);
    plugin.setOpenResult(failure);
    char message[64];
    std::memset(message, '#', sizeof message);
    EXPECT_EQ(openSimulated(&vi, sizeof message, message), failure);
    EXPECT_EQ(message[0], '#');  // not converted: the buffer is the back-end's

    const ViStatus warning = 0x3FFA4001;
    plugin.setOpenResult(warning);
    vi = 0;
    EXPECT_EQ(openSimulated(&vi, sizeof message, message), warning);
    EXPECT_EQ(FD_Tovar_close(vi, 0, nullptr), 0);
    plugin.setOpenResult(0);
}

}  // namespace
