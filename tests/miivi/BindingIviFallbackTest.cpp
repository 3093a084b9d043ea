/*
 * Checks that, with zuivi absent, the loader binds the ivi library: a first call succeeds, the
 * loaded path ends in ivi's file name, and an optional entry is bound.
 */
#include <gtest/gtest.h>

#include <string>

#include "miivi/EngineForwarders_gen.h"
#include "platform/DynLib.h"
#include "miivi/EngineLoader.h"

namespace {

namespace eng = miivi::engine;

TEST(IviFallback, IviIsLoadedWhenZuiviIsAbsent) {
    EXPECT_EQ(eng::Ivi_ValidateSession(1), VI_SUCCESS);
    const std::string path = eng::loadedEnginePath();
    EXPECT_EQ(path.substr(path.find_last_of("/\\") + 1), platform::libraryFileName("ivi"));
    EXPECT_EQ(eng::Ivi_SetAttributeViInt64(1, nullptr, 1, 0, 5),
              VI_SUCCESS);  // optional entry bound
}

}  // namespace
