/*
 * Checks the generated engine forwarders and the IviWrapper class against a simulated engine
 * session. WrapperFixture opens a session through the engine's own export before each test and
 * disposes it afterwards. Every wrapper built on vi therefore shares that session's state,
 * including the error info the engine records for it. The tests cover which library the forwarders
 * bound, the catalogue's counts and order, and that every slot resolved. They also cover how
 * wrapper operations turn negative statuses into zuerr exceptions, record warnings, pass buffer
 * sizes through and behave with a trailing true argument.
 */
#include <gtest/gtest.h>

#include <string>

#include "miivi/EngineForwarders_gen.h"
#include "miivi/EngineLoader.h"
#include "platform/DynLib.h"
#include "miivi/IviWrapper.h"
#include "zuerr/Exception.h"
#include "zuivi.h"

namespace {

// Each TEST_F gets a fresh simulated Tovar session; the wrappers in the tests are built over vi
// and do not create it.
struct WrapperFixture : ::testing::Test {
    ViSession vi = 0;
    void SetUp() override {
        // The engine's own export, called directly: the same engine the forwarders load.
        ASSERT_EQ(::Ivi_SpecificDriverNew("Tovar", "Simulate=1", &vi), VI_SUCCESS);
    }
    void TearDown() override { ::Ivi_Dispose(vi); }
};

// vi was made through the direct export, so the forwarder accepting it as available shows both
// reach the same engine state.
TEST_F(WrapperFixture, ForwardersReachTheEngineAlreadyInTheProcess) {
    EXPECT_EQ(miivi::engine::Ivi_SessionIsAvailable(vi), VI_TRUE);
    const std::string path = miivi::engine::loadedEnginePath();
    // If the path has no separator, find_last_of gives npos and npos + 1 wraps to 0, so substr
    // compares the whole path with the platform file name of zuivi.
    EXPECT_EQ(path.substr(path.find_last_of("/\\") + 1), platform::libraryFileName("zuivi"));
}

// The catalogue has 163 required functions and 238 in all, and the wrapper has 232 operations; a
// regenerated catalogue with other counts fails the build here.
static_assert(miivi::engine::kRequiredCount == 163 && miivi::engine::kFunctionCount == 238 &&
                  miivi::engine::kWrapperOperationCount == 232,
              "catalogue counts");

TEST(Catalogue, BindingOrderStartsEachGroupAsListed) {
    using miivi::engine::detail::kFunctionNames;
    EXPECT_STREQ(kFunctionNames[0], "Ivi_DefaultCheckCallbackViInt32");
    // Index kRequiredCount - 1 (162) holds the last required name and index 163 the first of the
    // rest, so the other 75 names fill indices 163 to 237.
    EXPECT_STREQ(kFunctionNames[miivi::engine::kRequiredCount - 1], "Ivi_ValidateAttribute");
    EXPECT_STREQ(kFunctionNames[miivi::engine::kRequiredCount], "Ivi_GetViReal64Type");
    EXPECT_STREQ(kFunctionNames[miivi::engine::kFunctionCount - 1], "Ivi_SessionIsAvailable");
}

TEST_F(WrapperFixture, RealEngineExportsEveryCatalogueFunction) {
    // ensureLoaded fills g_slots; each of the 238 slots must be non-null, and a failure message
    // names the function whose lookup gave null.
    ASSERT_EQ(miivi::engine::ensureLoaded(), VI_SUCCESS);
    for (int i = 0; i < miivi::engine::kFunctionCount; ++i) {
        EXPECT_NE(miivi::engine::detail::g_slots[i], nullptr)
            << miivi::engine::detail::kFunctionNames[i];
    }
}

TEST_F(WrapperFixture, ThrowingOperationRaisesWithContext) {
    miivi::IviWrapper engine(vi);
    ViInt32 value = 0;
    try {
        // Attribute 42 is not defined on the session, so the engine answers
        // IVI_ERROR_INVALID_ATTRIBUTE. Without the trailing flag the wrapper throws, and the
        // status context names the error constant, the wrapper source file and line, the component
        // and the translator.
        engine.Ivi_GetAttributeViInt32(nullptr, 42, 0, &value);
        FAIL() << "no exception";
    } catch (const zuerr::ExceptionBase& e) {
        EXPECT_EQ(e.code(), IVI_ERROR_INVALID_ATTRIBUTE);
        const std::string context = e.status().context();
        EXPECT_NE(context.find("\"error_constant\":\"error\""), std::string::npos) << context;
        EXPECT_NE(context.find("\"file\":\"miivi/iviwrapper/IviWrapper\""), std::string::npos)
            << context;
        EXPECT_NE(context.find("\"line\":"), std::string::npos) << context;
        EXPECT_NE(context.find("\"component\":\"Tovar\""), std::string::npos) << context;
        EXPECT_NE(context.find("\"translator\":\"mxlator_Tovar\""), std::string::npos) << context;
    }
    // With true as an extra last argument, the same failing call returns the status instead of
    // throwing.
    EXPECT_EQ(engine.Ivi_GetAttributeViInt32(nullptr, 42, 0, &value, true),
              IVI_ERROR_INVALID_ATTRIBUTE);
}

TEST_F(WrapperFixture, WarningIsReturnedAndRecordedUnlessNoThrow) {
    miivi::IviWrapper engine(vi);
    ViChar msg[IVI_MAX_MESSAGE_BUF_SIZE];
    // 0x1234 has no message in the engine, so it yields VI_WARN_UNKNOWN_STATUS. With true, the
    // warning is only returned and the primary error stays VI_SUCCESS. Without it, the warning is
    // returned and also recorded as the session's primary error.
    EXPECT_EQ(engine.Ivi_GetErrorMessage(0x1234, msg, true), VI_WARN_UNKNOWN_STATUS);
    ViStatus primary = 0;
    ASSERT_EQ(::Ivi_GetErrorInfo(vi, &primary, nullptr, 0, nullptr), VI_SUCCESS);
    EXPECT_EQ(primary, VI_SUCCESS);
    EXPECT_EQ(engine.Ivi_GetErrorMessage(0x1234, msg), VI_WARN_UNKNOWN_STATUS);
    ASSERT_EQ(::Ivi_GetErrorInfo(vi, &primary, nullptr, 0, nullptr), VI_SUCCESS);
    EXPECT_EQ(primary, VI_WARN_UNKNOWN_STATUS);
}

TEST_F(WrapperFixture, BufferSizeResultsAreNotWarnings) {
    miivi::IviWrapper engine(vi);
    ASSERT_EQ(::Ivi_SetAttributeViString(vi, "", IVI_ATTR_DRIVER_SETUP, 0, "Model:7302"),
              VI_SUCCESS);
    // A buffer size of 0 asks for the needed length: "Model:7302" is 10 characters plus the
    // terminator, so the result is 11. That positive value is a size and must not be recorded as a
    // warning; primary starts at 1 to prove GetErrorInfo overwrote it.
    EXPECT_EQ(engine.Ivi_GetAttributeViString("", IVI_ATTR_DRIVER_SETUP, 0, 0, nullptr), 11);
    ViStatus primary = 1;
    ASSERT_EQ(::Ivi_GetErrorInfo(vi, &primary, nullptr, 0, nullptr), VI_SUCCESS);
    EXPECT_EQ(primary, VI_SUCCESS);
}

TEST_F(WrapperFixture, DriverSessionAttributePattern) {
    miivi::IviWrapper engine(vi);
    int object = 0;
    // Follows how a driver keeps its session object: an address attribute 1104130 is added, set to
    // a local pointer and read back unchanged. Once deleted, the attribute is no longer available.
    engine.Ivi_AddAttributeViAddr(1104130, "TOVAR_ATTR_DVL_SESSION_PTR", nullptr, 0x18, nullptr,
                                  nullptr);
    engine.Ivi_SetAttributeViAddr(nullptr, 1104130, 4, &object);
    ViAddr got = nullptr;
    engine.Ivi_GetAttributeViAddr(nullptr, 1104130, 0, &got);
    EXPECT_EQ(got, &object);
    EXPECT_EQ(engine.Ivi_AttributeIsAvailable(1104130), VI_TRUE);
    EXPECT_EQ(engine.Ivi_Simulating(), VI_TRUE);
    engine.Ivi_DeleteAttribute(1104130);
    EXPECT_EQ(engine.Ivi_AttributeIsAvailable(1104130), VI_FALSE);
}

TEST(Wrapper, FactoryAndSize) {
    // IviWrapper may hold no more than a table pointer and the session handle.
    static_assert(sizeof(miivi::IviWrapper) <= 2 * sizeof(void*), "table pointer and handle");
    miivi::IviWrapperFactory factory;
    std::unique_ptr<miivi::IviWrapper> w = factory.create(77);
    EXPECT_EQ(w->getSessionHandle(), 77u);
    // Handle 77 is reported unchanged, but no such session exists.
    EXPECT_EQ(w->Ivi_SessionIsAvailable(), VI_FALSE);
    ViSession vi = 0;
    miivi::IviWrapper engine0(0);
    // A wrapper on handle 0 can still create a session, since the new handle is written to vi;
    // DriverSetup from the option string becomes IVI_ATTR_DRIVER_SETUP.
    ASSERT_EQ(engine0.Ivi_SpecificDriverNew("Tovar", "Simulate=1, DriverSetup=Model:7302", &vi),
              VI_SUCCESS);
    miivi::IviWrapper temp(vi);
    ViChar setup[256];
    temp.Ivi_GetAttributeViString("", IVI_ATTR_DRIVER_SETUP, 0, sizeof setup, setup);
    EXPECT_STREQ(setup, "Model:7302");
    // The first dispose, with the trailing true, succeeds; the second targets a session that no
    // longer exists and throws.
    EXPECT_EQ(temp.Ivi_Dispose(true), VI_SUCCESS);
    EXPECT_THROW(temp.Ivi_Dispose(), zuerr::ExceptionBase);
}

}  // namespace
