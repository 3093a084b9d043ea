/*
 * Tests the UTF-8 helpers and exception types: conversion between UTF-8 and UTF-16 in both
 * directions, and the validator. It also checks the messages and codes of the exception family,
 * and case-insensitive comparison by simple per-code-point folding. Invalid input to either
 * conversion throws InvalidSequence.
 */
#include <gtest/gtest.h>

#include <string>

#include "zu/dsc/Exceptions.h"
#include "zu/dsc/Utf8.h"

using namespace zu::dsc;

TEST(Utf8, RoundTripIncludingSurrogatePairs) {
    const std::string text = "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80z";  // a é € 😀 z
    // The four-byte sequence becomes a surrogate pair in UTF-16 and converts back to the same four
    // bytes.
    std::u16string wide = Utf8ToWide(text);
    EXPECT_EQ(wide, u"a\u00e9\u20ac\U0001F600z");
    EXPECT_EQ(WideToUtf8(wide), text);
    EXPECT_TRUE(isValidUtf8(text));
}

TEST(Utf8, InvalidInputThrowsInvalidSequence) {
    const char* bad[] = {
        "\x80",              // stray continuation
        "\xc0\xaf",          // overlong
        "\xe0\x80\xaf",      // overlong 3-byte
        "\xed\xa0\x80",      // surrogate
        "\xf4\x90\x80\x80",  // above U+10FFFF
        "\xe2\x82",          // truncated
        "\xff",
    };
    for (const char* b : bad) {
        EXPECT_FALSE(isValidUtf8(b)) << b;
        try {
            // The "ok" prefix puts the bad bytes after valid input.
            Utf8ToWide(std::string("ok") + b);
            ADD_FAILURE() << "no throw";
        } catch (const exception::InvalidSequence& e) {
            EXPECT_STREQ(e.what(), "Invalid UTF8 encoding sequence");
            EXPECT_EQ(e.errorCode(), static_cast<int32_t>(0x8ABC7030u));
        }
    }
    // A lone high or low surrogate cannot be converted to UTF-8 and throws.
    EXPECT_THROW(WideToUtf8(std::u16string(1, char16_t(0xD800))), exception::InvalidSequence);
    EXPECT_THROW(WideToUtf8(std::u16string(1, char16_t(0xDC00)) + u"x"),
                 exception::InvalidSequence);
}

TEST(Utf8, ExceptionFamily) {
    struct Case {
        const exception::Exception& e;
        const char* what;
        uint32_t code;
    };
    // The first constructor argument is the line, as line() shows below; the base class has its
    // own message and an all-ones code.
    exception::Exception base(1, "f");
    exception::InvalidArgument arg(2, "f");
    exception::OutOfRange range(3, "f");
    exception::BufferOverflow overflow(4, "f");
    const Case cases[] = {
        {base, "unspecified exception", 0xFFFFFFFFu},
        {arg, "Invalid argument(s)", 0x8ABC700Fu},
        {range, "Out of range", 0x8ABC7007u},
        {overflow, "Buffer overflowed", 0x8ABC7017u},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.e.what(), c.what);
        EXPECT_EQ(static_cast<uint32_t>(c.e.errorCode()), c.code);
    }
    EXPECT_EQ(overflow.line(), 4);
}

TEST(Utf8, CaseInsensitiveComparison) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"TovarPAL", "tovarpal", true},
        {"\xc3\x89t\xc3\xa9", "\xc3\xa9T\xc3\x89", true},  // Latin-1: ÉtÉ
        {"\xc5\x81\xc3\xb3"
         "d\xc5\xba",
         "\xc5\x82\xc3\x93"
         "D\xc5\xb9",
         true},                                                          // Latin Ext-A: Łódź
        {"\xce\xa3\xce\x9f\xce\xa6", "\xcf\x83\xce\xbf\xcf\x86", true},  // Greek ΣΟΦ / σοφ
        {"\xcf\x82", "\xce\xa3", true},                                  // final sigma folds to σ
        {"\xd0\x9c\xd0\x98\xd0\xa0", "\xd0\xbc\xd0\xb8\xd1\x80", true},  // Cyrillic МИР / мир
        {"\xef\xbc\xa1\xef\xbc\xa2", "\xef\xbd\x81\xef\xbd\x82", true},  // fullwidth ＡＢ / ａｂ
        {"\xc2\xb5", "\xce\xbc", true},                                  // micro sign
        {"\xc3\x9f", "ss", false},                                       // simple folding only
        {"abc", "abd", false},
        {"abc", "ab", false},
        {"ab\xff", "AB\xff", true},  // invalid bytes by value
        {"ab\xff", "ab\xfe", false},
    };
    // equalsNoCase folds each code point, including the final sigma and the micro sign, and
    // differing lengths never match. Invalid bytes are compared by value while the ASCII letters
    // around them still fold.
    for (const Case& c : cases) EXPECT_EQ(equalsNoCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
    // compareNoCase orders folded text: "apple" sorts before "banana", and a string sorts after
    // its own prefix.
    EXPECT_LT(compareNoCase("apple", "BANANA"), 0);
    EXPECT_GT(compareNoCase("b", "A"), 0);
    EXPECT_GT(compareNoCase("abc", "AB"), 0);
    // foldCase maps a single code point and returns it unchanged when it has no simple folding.
    EXPECT_EQ(foldCase(U'\u0130'), U'\u0130');  // no simple folding
    EXPECT_EQ(foldCase(U'\u1E9E'), U'\u00DF');
}
