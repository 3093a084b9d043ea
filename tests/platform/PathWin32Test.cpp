// Which override paths Windows counts as independent of the current directory.
#include <gtest/gtest.h>

#include "platform/Env.h"

TEST(PathOverrides, WindowsAbsolutePaths) {
    struct Case {
        const char* path;
        bool absolute;
    } cases[] = {
        {"C:\\tovar\\lib", true},
        {"c:/tovar", true},
        {"\\\\server\\share", true},
        {"\\\\?\\C:\\x", true},
        {"\\tovar", true},
        {"/work/build/lib", true},
        {"C:tovar", false},
        {"tovar\\lib", false},
        {".\\lib", false},
        {"..", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::isAbsolutePath(c.path), c.absolute) << c.path;
}
