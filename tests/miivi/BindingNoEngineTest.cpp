/*
 * With no engine to load, every forwarder returns IVI_ERROR_CANNOT_RECOVER or the fallback value
 * it declares, and each call retries the load.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "miivi/EngineForwarders_gen.h"
#include "miivi/EngineLoader.h"
#include "miivi/EngineTestSupport_gen.h"
#include "miivi/IviWrapper.h"

namespace {

namespace eng = miivi::engine;

TEST(NoEngine, EveryForwarderGivesTheLoadStatusOrItsFallback) {
    for (const auto& c : eng::test_support::kForwarderCases) {
        EXPECT_EQ(c.call(), c.expectUnloaded(IVI_ERROR_CANNOT_RECOVER)) << c.name;
    }
    EXPECT_EQ(eng::Ivi_SessionIsAvailable(1), VI_FALSE);
    EXPECT_EQ(eng::Ivi_Simulating(1), VI_FALSE);
    // Even unloaded, the returned pointer can be dereferenced and reads 0.0.
    EXPECT_EQ(*eng::Ivi_GetPtrToSpecialViReal64Value(IVI_VAL_TYPE_NAN), 0.0);
    // A forwarder returning a session hands back the load status cast to ViSession.
    EXPECT_EQ(eng::Ivi_SpecificDriverSession(1), static_cast<ViSession>(IVI_ERROR_CANNOT_RECOVER));
    EXPECT_EQ(eng::loadedEnginePath(), "");
}

TEST(NoEngine, ErrorMessageExplainsTheMissingEngine) {
    ViChar buf[IVI_MAX_MESSAGE_BUF_SIZE] = {};
    EXPECT_EQ(eng::Ivi_GetErrorMessage(IVI_ERROR_CANNOT_RECOVER, buf), VI_SUCCESS);
    EXPECT_STREQ(buf, "Unable to load IVI Engine (ivi.dll)");
    std::memset(buf, 0, sizeof buf);
    // Only the load-failure code has a message without an engine. Other codes return the load
    // status and leave the buffer empty.
    EXPECT_EQ(eng::Ivi_GetErrorMessage(IVI_ERROR_INVALID_VALUE, buf), IVI_ERROR_CANNOT_RECOVER);
    EXPECT_STREQ(buf, "");
}

TEST(NoEngine, EveryCallRetriesTheLoad) {
    const int before = eng::loaderStatistics().attempts;
    eng::Ivi_ClearErrorInfo(0);
    eng::Ivi_ClearErrorInfo(0);
    EXPECT_EQ(eng::loaderStatistics().attempts, before + 2);
    EXPECT_EQ(eng::loaderStatistics().bindings, 0);
}

// Session 5 is never opened. Passing true makes ClearErrorInfo return the status, while the
// default form throws it; the boolean query just reports VI_FALSE.
TEST(NoEngine, WrapperRaisesTheLoadStatusButPlainOperationsDoNot) {
    miivi::IviWrapper engine(5);
    EXPECT_EQ(engine.Ivi_SessionIsAvailable(), VI_FALSE);
    EXPECT_EQ(engine.Ivi_ClearErrorInfo(true), IVI_ERROR_CANNOT_RECOVER);
    EXPECT_ANY_THROW(engine.Ivi_ClearErrorInfo());
}

}  // namespace
