#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "miivi/EngineForwarders_gen.h"
#include "platform/DynLib.h"
#include "miivi/EngineLoader.h"
#include "miivi/EngineTestSupport_gen.h"

// The directory holds a stand-in "zuivi" with only the required functions and a complete
// stand-in "ivi": the loader must take "zuivi".
namespace {

namespace eng = miivi::engine;

// Runs first in this process: two threads make the first engine call together.
TEST(RequiredOnlyEngine, TwoThreadsBindTheTableOnce) {
    std::atomic<int> ready{0};
    ViStatus results[2] = {-1, -1};
    auto first = [&](int i) {
        ++ready;
        while (ready.load() < 2) {
        }
        results[i] = eng::Ivi_ValidateSession(1);
    };
    std::thread a(first, 0), b(first, 1);
    a.join();
    b.join();
    EXPECT_EQ(results[0], VI_SUCCESS);
    EXPECT_EQ(results[1], VI_SUCCESS);
    EXPECT_EQ(eng::loaderStatistics().bindings, 1);
    EXPECT_EQ(eng::loaderStatistics().attempts, 1);
}

TEST(RequiredOnlyEngine, ZuiviIsPreferredOverIvi) {
    ASSERT_EQ(eng::ensureLoaded(), VI_SUCCESS);
    const std::string path = eng::loadedEnginePath();
    EXPECT_EQ(path.substr(path.find_last_of("/\\") + 1), platform::libraryFileName("zuivi"));
}

TEST(RequiredOnlyEngine, MissingOptionalFunctionsUseTheirFallbacks) {
    ASSERT_EQ(eng::ensureLoaded(), VI_SUCCESS);
    for (const auto& c : eng::test_support::kForwarderCases) {
        if (!c.optional) continue;
        EXPECT_EQ(c.call(), c.expectMissing()) << c.name;
    }
    EXPECT_EQ(eng::Ivi_SetAttributeViInt64(1, nullptr, 1, 0, 5), IVI_ERROR_FUNCTION_NOT_FOUND);
    EXPECT_EQ(eng::Ivi_AttributeIsAvailable(1, 1104130), VI_TRUE);
    EXPECT_EQ(eng::IviFgen_InterchangeCheck(1, "x"), VI_SUCCESS);
    EXPECT_EQ(eng::Ivi_SpecificDriverSession(1), 0u);
    EXPECT_EQ(*eng::Ivi_GetPtrToSpecialViReal64Value(IVI_VAL_TYPE_PINF), 0.0);
    EXPECT_EQ(eng::loaderStatistics().bindings, 1);
}

}  // namespace
