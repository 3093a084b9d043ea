// A host whose main program is the run-time engine: it exports
// "gFDRTVersion", GetLangStr and PStrCmp itself.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "graphical/LoadTimeLanguage.h"
#include "graphical/RuntimeEngine.h"

namespace {
// Read by the exported GetLangStr below; the language test rewrites it to choose the name that the
// engine lookup receives.
std::string g_hostLanguage = "French";
}

extern "C" {

// A default-visibility export of gFDRTVersion, which the first test expects to make the main
// program count as the engine.
__attribute__((visibility("default"))) uint32_t gFDRTVersion = 0x0E000000;

// Writes a length-prefixed string: byte 0 holds the size and the characters follow, with no
// terminator.
__attribute__((visibility("default"))) int32_t GetLangStr(unsigned char* name) {
    name[0] = static_cast<unsigned char>(g_hostLanguage.size());
    std::memcpy(name + 1, g_hostLanguage.data(), g_hostLanguage.size());
    return 0;
}

__attribute__((visibility("default"))) int32_t PStrCmp(const unsigned char* a,
                                                       const unsigned char* b) {
    // Shorter strings order first, e.g. "French" (6) against "Frenchy" (7) gives -1; equal lengths
    // fall back to a byte comparison.
    if (a[0] != b[0]) return a[0] < b[0] ? -1 : 1;
    return std::memcmp(a + 1, b + 1, a[0]);
}

}  // extern "C"

namespace {

TEST(HostEngine, MainProgramExportingTheVersionIsTheEngine) {
    EXPECT_EQ(graphical::locateEngine(), graphical::mainProgramModule());
    EXPECT_EQ(Tovar::loadTimeLanguage(), 1u);
}

TEST(HostEngine, LanguageNamesGiveTheirNumbers) {
    struct Case {
        const char* name;
        uint32_t language;
    };
    // Only exact, case-sensitive names map to a number; "french", "Frenchy", "ChineseT" and the
    // empty name all give 0.
    const Case cases[] = {
        {"French", 1},  {"German", 2}, {"Japanese", 3}, {"Korean", 4},  {"ChineseS", 5},
        {"English", 0}, {"french", 0}, {"ChineseT", 0}, {"Frenchy", 0}, {"", 0},
    };
    for (const Case& c : cases) {
        g_hostLanguage = c.name;
        EXPECT_EQ(graphical::environmentLanguage(), c.language) << c.name;
    }
    // Fixed at the first detection.
    EXPECT_EQ(Tovar::loadTimeLanguage(), 1u);
}

}  // namespace
