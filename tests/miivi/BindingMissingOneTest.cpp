/*
 * Every forwarder gives its unloaded result for IVI_ERROR_FUNCTION_NOT_FOUND. Each call adds
 * exactly one load attempt, since a failed binding is not remembered. No binding ever counts, and
 * no engine path is recorded.
 */
#include <gtest/gtest.h>

#include "miivi/EngineForwarders_gen.h"
#include "miivi/EngineLoader.h"
#include "miivi/EngineTestSupport_gen.h"

// The stand-in engine lacks one required function (Ivi_ValidateAttribute).
namespace {

namespace eng = miivi::engine;

TEST(MissingRequiredFunction, EveryForwarderFailsAndEachCallRetries) {
    const int before = eng::loaderStatistics().attempts;
    int calls = 0;
    for (const auto& c : eng::test_support::kForwarderCases) {
        EXPECT_EQ(c.call(), c.expectUnloaded(IVI_ERROR_FUNCTION_NOT_FOUND)) << c.name;
        ++calls;
    }
    EXPECT_EQ(eng::loaderStatistics().attempts, before + calls);
    EXPECT_EQ(eng::loaderStatistics().bindings, 0);
    EXPECT_EQ(eng::ensureLoaded(), IVI_ERROR_FUNCTION_NOT_FOUND);
    EXPECT_EQ(eng::loadedEnginePath(), "");
}

}  // namespace
