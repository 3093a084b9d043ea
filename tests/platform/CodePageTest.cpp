/*
 * Checks the platform code-page converters and how the ANSI code page is chosen. Each known pair
 * must convert from UTF-8 to the native bytes and back again unchanged. Each malformed or
 * unmappable input must fail and leave the output string as it was. The TOVAR_ACP variable picks
 * the ANSI code page only when its whole value names a supported page.
 */
#include <gtest/gtest.h>

#include "TempDir.h"
#include "platform/CodePage.h"

TEST(CodePage, RoundTrips) {
    struct Case {
        unsigned cp;
        const char* utf8;
        const char* native;
    } cases[] = {
        {1252, "caf\xc3\xa9 \xe2\x82\xac 5", "caf\xe9 \x80 5"},
        {932, "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", "\x93\xfa\x96\x7b\x8c\xea"},  // 日本語
        {932, "\xef\xbd\xb1", "\xb1"},                          // half-width ｱ
        {949, "\xed\x95\x9c\xea\xb5\xad", "\xc7\xd1\xb1\xb9"},  // 한국
        {936, "\xe4\xb8\xad\xe6\x96\x87", "\xd6\xd0\xce\xc4"},  // 中文
        {1252, "plain ASCII", "plain ASCII"},
        {932, "", ""},
    };
    for (const Case& c : cases) {
        std::string native, back;
        // ASSERT rather than EXPECT, because the round-trip check below would be meaningless after
        // a failed conversion, so the test stops there.
        ASSERT_TRUE(platform::utf8ToCodePage(c.cp, c.utf8, native)) << c.cp << " " << c.utf8;
        EXPECT_EQ(native, c.native) << c.cp;
        // The native bytes produced above are fed straight back, so each row checks both
        // directions on the same data.
        ASSERT_TRUE(platform::codePageToUtf8(c.cp, native, back)) << c.cp;
        EXPECT_EQ(back, c.utf8) << c.cp;
    }
}

TEST(CodePage, InvalidInputRejectedNeverReplaced) {
    struct Case {
        bool toUtf8;
        unsigned cp;
        const char* in;
    } cases[] = {
        {true, 932, "ab\x81"},          // truncated double-byte character
        {true, 932, "\x81\x20"},        // bad trail byte
        {true, 1252, "a\x81z"},         // undefined in 1252
        {true, 949, "\xc7"},            // truncated
        {false, 1252, "\xe6\x97\xa5"},  // 日 has no 1252 form
        {false, 932, "\xc3\xa9\xff"},   // invalid UTF-8
        {false, 932, "\xed\xa0\x80"},   // encoded surrogate
        {true, 12345, "abc"},           // unknown code page
    };
    for (const Case& c : cases) {
        // The output is seeded with a sentinel so the check below proves that a failing call
        // writes nothing, not even a partial result.
        std::string out = "unchanged";
        bool ok = c.toUtf8 ? platform::codePageToUtf8(c.cp, c.in, out)
                           : platform::utf8ToCodePage(c.cp, c.in, out);
        EXPECT_FALSE(ok) << c.cp << " " << c.in;
        EXPECT_EQ(out, "unchanged");
    }
}

TEST(CodePage, AnsiCodePage) {
    struct Case {
        const char* env;
        unsigned expected;
    } cases[] = {{nullptr, 1252}, {"932", 932},    {"936", 936},
                 {"junk", 1252},  {"12345", 1252}, {"932x", 1252}};
    for (const Case& c : cases) {
        ScopedEnv env("TOVAR_ACP", c.env);
        EXPECT_EQ(platform::ansiCodePage(), c.expected) << (c.env ? c.env : "(unset)");
    }
    EXPECT_TRUE(platform::codePageSupported(949));
    EXPECT_FALSE(platform::codePageSupported(12345));
}
