/*
 * Exercises the in-place JSON editing and reading functions that build an error context inside a
 * Status buffer. A Status owns a zero-filled text buffer whose last byte is the sentinel 'J'.
 * assignJson fills the buffer, and endOf validates the text and returns a cursor on its closing
 * bracket. Each add call inserts one member or element at a cursor and returns the cursor for the
 * next call, so chained inserts keep call order. The Status-taking add calls can enlarge the
 * buffer through the Status's reallocate function, while the plain ones fail when there is no
 * room; the readers never change the text.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "zuerr/Json.h"
#include "zuerr/Status.h"

using zuerr::Status;

namespace {

// Builds a Status holding an error code and the given text. The code is set first because an
// accepted code resets the text to "{}", so setting it afterwards would wipe the assigned JSON.
Status withText(const char* json) {
    Status s;
    s.setCode(-1);
    EXPECT_TRUE(s.assignJson(json));
    return s;
}

}  // namespace

TEST(Json, FourTagsInOrderWithoutSpaces) {
    Status s = withText("{}");
    // The cursor sits on the closing brace, and every insert returns that brace again. So the four
    // tags come out in call order, with commas between them and no spaces.
    char* c = zuerr::endOf(s.text());
    c = zuerr::addString(s, c, "error_constant", "E");
    c = zuerr::addString(s, c, "file", "f.cpp");
    c = zuerr::addInt(s, c, "line", 42);
    c = zuerr::addString(s, c, "component", "Tovar");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(*c, '}');
    EXPECT_STREQ(
        s.text(),
        "{\"error_constant\":\"E\",\"file\":\"f.cpp\",\"line\":42,\"component\":\"Tovar\"}");
}

TEST(Json, EscapingRules) {
    struct Case {
        const char* in;
        const char* escaped;
    } cases[] = {
        {"a\tb", "a\\tb"},       {"a\nb", "a\\nb"},
        {"\x01", "\\u0001"},     {"q\"q", "q\\\"q"},
        {"b\\s", "b\\\\s"},      {"\x7f", "\\u007f"},
        {"\b\f\r", "\\b\\f\\r"}, {"\xc3\xa9\xff", "\xc3\xa9\xff"},
        {"\x1f", "\\u001f"},
    };
    for (const Case& k : cases) {
        Status s = withText("{}");
        // The same rules apply to keys and values.
        ASSERT_NE(zuerr::addString(s, zuerr::endOf(s.text()), k.in, k.in), nullptr);
        // For the input a, tab, b, the escaped form is the four bytes a, backslash, t, b, and that
        // form appears once as the key and once as the value.
        std::string expected = std::string("{\"") + k.escaped + "\":\"" + k.escaped + "\"}";
        EXPECT_EQ(expected, s.text());
        EXPECT_EQ(zuerr::escapedLength(k.in), std::strlen(k.escaped));
        // And the reader gives the original bytes back.
        std::string back;
        // findMember is given the unescaped input as its key, so the lookup only succeeds when the
        // stored key decodes back to the same bytes.
        ASSERT_TRUE(zuerr::readString(zuerr::findMember(s.text(), k.in), back)) << k.escaped;
        EXPECT_EQ(back, k.in);
    }
}

TEST(Json, CursorPlacementAndCommas) {
    // Object and array nesting; inserts after an opening bracket put the comma last.
    Status s = withText("{}");
    char* root = zuerr::endOf(s.text());
    // addArray inserts "a":[] before the root brace and returns a cursor on the new array's ']',
    // so the next inserts land inside the array.
    char* arr = zuerr::addArray(s, root, "a");
    ASSERT_NE(arr, nullptr);
    EXPECT_EQ(*arr, ']');
    // A null key writes a bare array element; 4000000000 needs the unsigned writer because it does
    // not fit in int32.
    char* c = zuerr::addUInt(s, arr, nullptr, 4000000000u);
    c = zuerr::addInt(s, c, nullptr, -7);
    char* obj = zuerr::addObject(s, c, nullptr);
    zuerr::addString(s, obj, "k", "v");
    EXPECT_STREQ(s.text(), "{\"a\":[4000000000,-7,{\"k\":\"v\"}]}");
    // Insert right after the opening brace of a non-empty object.
    char* first = zuerr::addInt(s, s.text(), "z", 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(*first, ',');
    EXPECT_STREQ(s.text(), "{\"z\":1,\"a\":[4000000000,-7,{\"k\":\"v\"}]}");
    // Empty containers with whitespace need no comma.
    Status w = withText("{ \t\r\n}");
    zuerr::addInt(w, zuerr::endOf(w.text()), "n", 1);
    EXPECT_STREQ(w.text(), "{ \t\r\n\"n\":1}");
    Status w2 = withText("[ ]");
    zuerr::addInt(w2, w2.text(), nullptr, 2);
    EXPECT_STREQ(w2.text(), "[2 ]");
}

TEST(Json, GrowsFrom512To1024KeepingSentinel) {
    // A 510-byte context leaves no room in a 512-byte buffer.
    std::string ctx = "{\"p\":\"" + std::string(510 - 8, 'x') + "\"}";
    ASSERT_EQ(ctx.size(), 510u);
    Status s = withText(ctx.c_str());
    ASSERT_EQ(s.capacity(), 512u);
    char* c = zuerr::addString(s, zuerr::endOf(s.text()), "abc", "d");  // ,"abc":"d" = 10 bytes
    ASSERT_NE(c, nullptr);
    // A 512-byte buffer holds at most 510 text bytes plus the NUL and the sentinel, so the 10-byte
    // insert forces growth. The text goes from 510 to 520 bytes and the sentinel moves to index
    // 1023. substr(508) starts at the value's closing quote, which shows the member went between
    // that quote and the final brace.
    EXPECT_EQ(s.capacity(), 1024u);
    EXPECT_EQ(std::strlen(s.text()), 520u);
    EXPECT_EQ(s.text()[1023], 'J');
    EXPECT_EQ(std::string(s.text()).substr(508), "\",\"abc\":\"d\"}");
    EXPECT_NE(zuerr::endOf(s.text()), nullptr);
}

TEST(Json, PlainInsertWithoutRoomLeavesTextUnchanged) {
    // The text is 6 + 502 + 2 = 510 bytes and fills the buffer. The plain addString has no Status
    // to grow through, so it returns null and leaves the text as it was; a null cursor also gives
    // null.
    std::string ctx = "{\"p\":\"" + std::string(502, 'x') + "\"}";
    Status s = withText(ctx.c_str());
    EXPECT_EQ(zuerr::addString(zuerr::endOf(s.text()), "abc", "d"), nullptr);
    EXPECT_EQ(ctx, s.text());
    EXPECT_EQ(zuerr::addString(nullptr, "a", "b"), nullptr);
    // A buffer with a damaged sentinel is treated as full.
    Status t = withText("{}");
    // Room is judged from the zero fill before the sentinel: a non-NUL byte just before the last
    // byte makes the buffer look full even for a small insert. The later writes restore the NUL
    // and the sentinel.
    t.text()[t.capacity() - 1] = '\0';
    t.text()[t.capacity() - 2] = 'x';
    EXPECT_EQ(zuerr::addInt(zuerr::endOf(t.text()), "a", 1), nullptr);
    t.text()[t.capacity() - 2] = '\0';
    t.text()[t.capacity() - 1] = 'J';
}

namespace {
int gAllowGrowth = 0;
bool limitedRealloc(Status& s, uint32_t n) {
    // Size 0 is a release request and is always forwarded. Every other request succeeds only while
    // gAllowGrowth is still positive, and each one uses up one allowance.
    if (n == 0 || gAllowGrowth-- > 0) return zuerr::growBuffer(s, n);
    return false;
}
// Pretends the buffer could not be enlarged although the call succeeds.
bool stuckRealloc(Status& s, uint32_t n) {
    // The first allocation and the release are real, so the Status starts with a usable buffer.
    // Later growth reports success with the capacity unchanged, and the test expects inserts to
    // fail in that case.
    if (n == 0 || !s.text()) return zuerr::growBuffer(s, n);
    return true;
}
}  // namespace

TEST(Json, GrowthFailureDropsTagsButKeepsValidText) {
    gAllowGrowth = 1;  // only the first 512-byte buffer
    Status s(&limitedRealloc);
    s.setCode(-1);
    ASSERT_TRUE(s.assignJson("{}"));
    std::string big(600, 'y');
    char* c = zuerr::endOf(s.text());
    // "a":"1" fits in the first buffer. The 600-byte value needs growth, which is refused, so
    // nothing of it reaches the text.
    c = zuerr::addString(s, c, "a", "1");
    ASSERT_NE(c, nullptr);
    char* dropped = zuerr::addString(s, c, "big", big.c_str());
    EXPECT_EQ(dropped, nullptr);
    EXPECT_EQ(zuerr::addInt(s, dropped, "later", 1), nullptr);  // cascades
    EXPECT_STREQ(s.text(), "{\"a\":\"1\"}");
    EXPECT_EQ(s.capacity(), 512u);

    Status stuck(&stuckRealloc);
    stuck.setCode(-1);
    ASSERT_TRUE(stuck.assignJson("{}"));
    // Growth reports success but brings no larger buffer; the insert still returns null and "{}"
    // stays as is.
    EXPECT_EQ(zuerr::addString(stuck, zuerr::endOf(stuck.text()), "big", big.c_str()), nullptr);
    EXPECT_STREQ(stuck.text(), "{}");
}

namespace {
// Hands out one lazily zeroed buffer of just over 1 GiB (pages stay untouched) and
// records every growth request.
constexpr uint32_t kHuge = 0x40000001u;
int gHugeRequests = 0;
// Only the first request, made when there is no buffer, allocates. It writes "{}" and the sentinel
// into a calloc buffer whose zero fill supplies the NULs between them; every later growth request
// is counted and refused.
bool hugeRealloc(Status& s, uint32_t n) {
    if (n == 0) {
        std::free(s.text());
        s.setBuffer(nullptr, 0);
        return true;
    }
    ++gHugeRequests;
    if (s.text()) return false;
    char* p = static_cast<char*>(std::calloc(kHuge, 1));
    if (!p) return false;
    std::memcpy(p, "{}", 2);
    p[kHuge - 1] = 'J';
    s.setBuffer(p, kHuge);
    return true;
}
}  // namespace

TEST(Json, GrowthRefusesSizesPastLimit) {
    Status s = withText("{}");
    // growBuffer refuses any size of 0x80000000 or more and keeps the existing buffer.
    EXPECT_FALSE(zuerr::growBuffer(s, 0x80000000u));
    EXPECT_FALSE(zuerr::growBuffer(s, 0xFFFFFFFFu));
    EXPECT_EQ(s.capacity(), 512u);
    // Doubling a buffer above 1 GiB would pass 0x7FFFFFFF: growth fails without
    // asking the reallocate function.
    Status huge(&hugeRealloc);
    huge.setCode(-1);
    // ensureCapacity makes the allocating request, so the counter is reset afterwards and counts
    // only growth requests.
    if (!huge.ensureCapacity(4)) GTEST_SKIP() << "cannot reserve 1 GiB of address space";
    gHugeRequests = 0;
    // Worked numbers: 2 x 0x40000001 - 2 = 0x80000000, which is above 0x7FFFFFFF, so growContext
    // returns null without calling hugeRealloc.
    EXPECT_EQ(zuerr::growContext(huge, zuerr::endOf(huge.text())), nullptr);
    EXPECT_EQ(gHugeRequests, 0);
    EXPECT_STREQ(huge.text(), "{}");
    // A normal buffer asks for 2 x capacity - 2.
    Status small = withText("{}");
    // For a 512-byte buffer the request is 1022 and the result is 1024 bytes with the sentinel in
    // the new last byte. The returned cursor points at the brace in the moved text.
    char* c = zuerr::growContext(small, zuerr::endOf(small.text()));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(*c, '}');
    EXPECT_EQ(small.capacity(), 1024u);
    EXPECT_EQ(small.text()[1023], 'J');
}

// endOf accepts one object or array with optional surrounding whitespace, and rejects a bare
// string or a second value. Unescaped control bytes such as tab and 0x7f inside strings are
// refused, and numbers and literals must be complete.
TEST(Json, EndOfValidation) {
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {
        {"{}", true},
        {" [1, -2.5e+3, true, false, null, \"s\\u00e9\\ud83d\\ude00\"] ", true},
        {"{\"a\":{\"b\":[{}]}}", true},
        {"{\"a\":1,}", false},
        {"{\"a\" 1}", false},
        {"{\"a\":\"\\x\"}", false},
        {"{\"a\":\"tab\tinside\"}", false},
        {"{\"a\":\"\x7f\"}", false},
        {"{\"a\":1.}", false},
        {"{\"a\":tru}", false},
        {"\"str\"", false},
        {"{} {}", false},
        {"{", false},
        {"", false},
    };
    for (const Case& c : cases) {
        const char* end = zuerr::endOf(c.text);
        EXPECT_EQ(end != nullptr, c.valid) << c.text;
    }
    std::string deep(100000, '[');
    EXPECT_EQ(zuerr::endOf(deep.c_str()), nullptr);  // no stack exhaustion
}

// n arrays nested in each other, closed, optionally wrapped in {"a":...}.
std::string nestedArrays(int n, bool inObject) {
    // With n = 2 and inObject the text is {"a":[[]],"b":1}; the trailing "b" member shows whether
    // a reader gets past the nested arrays.
    std::string arrays =
        std::string(static_cast<size_t>(n), '[') + std::string(static_cast<size_t>(n), ']');
    return inObject ? "{\"a\":" + arrays + ",\"b\":1}" : arrays;
}

// With n = 2 the text is {"k":{"k":1}}.
std::string objects(int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += "{\"k\":";
    return text + "1" + std::string(static_cast<size_t>(n), '}');
}

TEST(Json, NestingIsLimitedInEveryReader) {
    // The object wrapper counts as one level, so limit - 1 arrays inside it reach exactly the
    // limit. Each reader is expected to reject one level more, giving null or an empty list rather
    // than a partial result.
    const int limit = zuerr::kMaxJsonDepth;
    struct Case {
        std::string text;
        bool valid;
    } cases[] = {
        {nestedArrays(limit, false), true},    {nestedArrays(limit + 1, false), false},
        {nestedArrays(limit - 1, true), true},  // the object is one more level
        {nestedArrays(limit, true), false},    {nestedArrays(100000, false), false},
        {nestedArrays(100000, true), false},   {objects(100000), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 12) + "... (" + std::to_string(c.text.size()) + " bytes)");
        const char* text = c.text.c_str();
        EXPECT_EQ(zuerr::endOf(text) != nullptr, c.valid);
        EXPECT_EQ(zuerr::skipValue(text) != nullptr, c.valid);
        EXPECT_EQ(zuerr::closingBracketOf(text) != nullptr, c.valid);
        if (c.text[0] == '{') {
            // A member behind a too deep one cannot be reached.
            EXPECT_EQ(zuerr::findMember(text, "b") != nullptr, c.valid);
            EXPECT_EQ(zuerr::objectMembers(text).size(), c.valid ? 2u : 0u);
        } else {
            // The outermost array has one element, the next array in.
            EXPECT_EQ(zuerr::arrayElements(text).size(), c.valid ? 1u : 0u);
        }
    }
}

TEST(Json, FindMemberAndReaders) {
    const char* text =
        "{ \"a\" : 1, \"n\\u0061me\" :\"v\", \"o\":{\"x\":[1,2]}, \"f\":2.75, \"h\":010 }";
    const char* v = zuerr::findMember(text, "name");
    ASSERT_NE(v, nullptr);
    std::string s;
    EXPECT_TRUE(zuerr::readString(v, s));
    EXPECT_EQ(s, "v");
    int32_t i = 0;
    EXPECT_TRUE(zuerr::readInt(zuerr::findMember(text, "a"), i));
    EXPECT_EQ(i, 1);
    // readInt accepts 2.75 and yields 2.
    EXPECT_TRUE(zuerr::readInt(zuerr::findMember(text, "f"), i));
    EXPECT_EQ(i, 2);
    EXPECT_TRUE(zuerr::readInt(zuerr::findMember(text, "h"), i));
    EXPECT_EQ(i, 8);                                   // "%i" reads a leading zero as octal
    EXPECT_EQ(zuerr::findMember(text, "x"), nullptr);  // not a top-level member
    // A prefix of a key does not match.
    EXPECT_EQ(zuerr::findMember(text, "nam"), nullptr);
    auto members = zuerr::objectMembers(text);
    ASSERT_EQ(members.size(), 5u);
    EXPECT_EQ(members[1].first, "name");
    // findMember also works from a nested value's pointer, and arrayElements gives a pointer to
    // each element's first byte.
    auto elems = zuerr::arrayElements(zuerr::findMember(zuerr::findMember(text, "o"), "x"));
    ASSERT_EQ(elems.size(), 2u);
    EXPECT_EQ(*elems[1], '2');
    // readString fails on a value that is not a string.
    EXPECT_FALSE(zuerr::readString(zuerr::findMember(text, "a"), s));
}

// Plain runs are scanned several bytes at a time: every stop byte is found at every
// offset, and strings that mix runs and escapes read and compare as decoded text.
TEST(Json, PlainRunsAndEscapesAtEveryOffset) {
    const char stops[] = {'"', '\\', '\x01', '\x1f', '\x7f', '\0'};
    // Each stop byte follows k = 0..8 plain bytes plus a two-byte UTF-8 sequence, so the stop
    // lands at every offset of a multi-byte scan block. For k = 3 the stop is at offset 5.
    for (size_t k = 0; k < 9; ++k) {
        for (char stop : stops) {
            std::string text = std::string(k, 'a') + "\xc3\xa9";  // UTF-8 is plain
            text += stop;
            text += "zz";
            EXPECT_EQ(zuerr::plainRunEnd(text.c_str()), text.c_str() + k + 2) << k << int(stop);
        }
        // The escapes \n and \" sit between two runs, so reading and key comparison have to decode
        // across run boundaries.
        const std::string decoded = std::string(k, 'a') + "\n\"" + std::string(k, 'b');
        const std::string quoted =
            "\"" + std::string(k, 'a') + "\\n\\\"" + std::string(k, 'b') + "\"";
        std::string read;
        EXPECT_TRUE(zuerr::readString(quoted.c_str(), read));
        EXPECT_EQ(read, decoded);
        const std::string object = "{" + quoted + ":1}";
        EXPECT_NE(zuerr::findMember(object.c_str(), decoded.c_str()), nullptr) << k;
        // Keys one byte longer or shorter than the decoded one do not match.
        EXPECT_EQ(zuerr::findMember(object.c_str(), (decoded + "b").c_str()), nullptr) << k;
        EXPECT_EQ(zuerr::findMember(object.c_str(), decoded.substr(0, decoded.size() - 1).c_str()),
                  nullptr)
            << k;
        EXPECT_NE(zuerr::endOf(object.c_str()), nullptr) << object;
        // An unescaped 0x1f after the run makes the object invalid at every offset.
        const std::string control = "{\"" + std::string(k, 'a') + "\x1f\":1}";
        EXPECT_EQ(zuerr::endOf(control.c_str()), nullptr) << k;
    }
}

TEST(Json, TranslatorSection) {
    // New section on an empty context, with the initialiser.
    Status s = withText("{\"k\":1}");
    // On a context without a translator member, the call appends "translator" and
    // "translator_info", and lets the initialiser write its members. It then adds
    // "ordered_data":[] and returns a cursor on that array's ']'.
    char* list = zuerr::addTranslatorSection(s, "mxlator_Tovar", &zuerr::initTovarTranslator);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(*list, ']');
    zuerr::addString(s, list, nullptr, "first");
    EXPECT_STREQ(s.text(),
                 "{\"k\":1,\"translator\":\"mxlator_Tovar\",\"translator_info\":"
                 "{\"is_debug\":\"0\",\"version\":1,\"ordered_data\":[\"first\"]}}");
    // Existing ordered_data: appended to, initialiser not called again.
    list = zuerr::addTranslatorSection(s, "mxlator_Tovar", &zuerr::initTovarTranslator);
    ASSERT_NE(list, nullptr);
    zuerr::addString(s, list, nullptr, "second");
    EXPECT_STREQ(s.text(),
                 "{\"k\":1,\"translator\":\"mxlator_Tovar\",\"translator_info\":"
                 "{\"is_debug\":\"0\",\"version\":1,\"ordered_data\":[\"first\","
                 "\"second\"]}}");
    // Same translator without translator_info.
    Status t = withText("{\"translator\":\"mxlator_Tovar\"}");
    // With a null initialiser, only ordered_data is created inside the new translator_info.
    ASSERT_NE(zuerr::addTranslatorSection(t, "mxlator_Tovar", nullptr), nullptr);
    EXPECT_STREQ(t.text(),
                 "{\"translator\":\"mxlator_Tovar\",\"translator_info\":{\"ordered_data\":[]}}");
    // Foreign or malformed owners: null cursor, text untouched.
    const char* untouched[] = {
        "{\"translator\":\"other\",\"translator_info\":{\"ordered_data\":[]}}",
        "{\"translator\":\"mxlator_Tovarx\"}",
        "{\"translator\":5}",
        "{\"translator\":\"mxlator_Tovar\",\"translator_info\":\"x\"}",
        "[1]",
    };
    for (const char* text : untouched) {
        Status u = withText(text);
        EXPECT_EQ(zuerr::addTranslatorSection(u, "mxlator_Tovar", nullptr), nullptr) << text;
        EXPECT_STREQ(u.text(), text);
    }
    Status bad = withText("{\"a\":");
    // An invalid context also yields null and stays unchanged.
    EXPECT_EQ(zuerr::addTranslatorSection(bad, "mxlator_Tovar", nullptr), nullptr);
    EXPECT_STREQ(bad.text(), "{\"a\":");
}
