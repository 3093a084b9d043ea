/*
 * Tests how the platform layer finds directories, reads the environment and matches file names.
 * Every override is set through ScopedEnv, so each case restores the variable when its scope ends.
 * systemDirectory falls back to libraryDirectory, which is the executable's own directory.
 * listFiles must return only regular files that match a glob, in sorted order.
 */
#include <gtest/gtest.h>

#include "TempDir.h"
#include "platform/DynLib.h"
#include "platform/Env.h"
#include "platform/FileSearch.h"
#include "platform/SystemDirs.h"

TEST(SystemDirs, SystemDirectoryOverrideAndDefault) {
    {
        ScopedEnv env("TOVAR_SYSTEM_DIR", "/opt/tovar/lib/");
        // The override's trailing slash is dropped here, while tempDirectory keeps one, as its
        // cases below expect.
        EXPECT_EQ(platform::systemDirectory(), "/opt/tovar/lib");
    }
    // An unset variable and an empty one are treated alike: both fall back to the library
    // directory.
    for (const char* unset : {static_cast<const char*>(nullptr), ""}) {
        ScopedEnv env("TOVAR_SYSTEM_DIR", unset);
        EXPECT_EQ(platform::systemDirectory(), platform::libraryDirectory());
    }
    const std::string exe = platform::mainProgramPath();
    EXPECT_EQ(platform::libraryDirectory(), exe.substr(0, exe.rfind('/')));
}

TEST(SystemDirs, TempAndCommonDataDirectories) {
    struct Case {
        const char* tmpdir;
        const char* expected;
    } temps[] = {{nullptr, "/tmp/"}, {"", "/tmp/"}, {"/var/tmp", "/var/tmp/"}, {"/x/", "/x/"}};
    for (const Case& c : temps) {
        ScopedEnv env("TMPDIR", c.tmpdir);
        EXPECT_EQ(platform::tempDirectory(), c.expected);
    }
    // Machine-wide, never below the user's home.
    struct DataCase {
        const char* override;
        const char* expected;
    } data[] = {{nullptr, "/var/lib"},
                {"", "/var/lib"},
                {"relative", "/var/lib"},
                {"/srv/data/", "/srv/data"}};
    // XDG_DATA_HOME and HOME are set in every row, so a result under /home/u would show that
    // per-user places leaked in; a relative override is ignored just like an empty one.
    for (const DataCase& c : data) {
        ScopedEnv env("TOVAR_COMMON_DATA_DIR", c.override);
        ScopedEnv xdg("XDG_DATA_HOME", "/home/u/.local/share");
        ScopedEnv home("HOME", "/home/u");
        EXPECT_EQ(platform::commonDataDirectory(), c.expected)
            << (c.override ? c.override : "unset");
    }
    EXPECT_EQ(platform::getEnv("TOVAR_SURELY_UNSET_VARIABLE"), std::nullopt);
}

TEST(FileSearch, PatternsAndListing) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.txt", "a.txt", true},
        {"*.txt", "a.TXT", false},
        {"*.txt", "a.txt.bak", false},
        {"?.err", "1.err", true},
        {"?.err", "12.err", false},
        {"*", "", true},
        {"a*b*c", "axxbyyc", true},
        {"a*b*c", "axxbyy", false},
        {"libZuSpyLog.so", "libZuSpyLog.so", true},
    };
    // Matching is case-sensitive and must cover the whole name, '?' stands for exactly one
    // character, and "*" matches even an empty name.
    for (const Case& c : cases)
        EXPECT_EQ(platform::matchPattern(c.pattern, c.name), c.match) << c.pattern << " " << c.name;

    TempDir dir;
    dir.write("b.txt", "x");
    dir.write("a.txt", "x");
    dir.write("c.err", "x");
    // d.txt matches the pattern but is a directory, so it must be left out of the listing and fail
    // fileExists.
    mkdir((dir.path() + "/d.txt").c_str(), 0700);  // directories are not files
    // a.txt was written after b.txt, so the expected order shows that the result is sorted rather
    // than kept in write order.
    EXPECT_EQ(platform::listFiles(dir.path(), "*.txt"),
              (std::vector<std::string>{"a.txt", "b.txt"}));
    // A directory that does not exist yields an empty list rather than an error.
    EXPECT_TRUE(platform::listFiles(dir.path() + "/missing", "*").empty());
    EXPECT_TRUE(platform::fileExists(dir.path() + "/c.err"));
    EXPECT_FALSE(platform::fileExists(dir.path() + "/d.txt"));
    EXPECT_TRUE(platform::directoryExists(dir.path() + "/d.txt"));
    EXPECT_FALSE(platform::fileExists(dir.path() + "/none"));
}
