/*
 * Tests the Status type itself. It covers the rule deciding whether a new code replaces the
 * current one, the buffer layout kept after every change, and buffer growth, assignment, transfer
 * and allocation failure. A Status holds an int32 code, where 0 means success, positive a warning
 * and negative an error. It also holds a text buffer managed through its reallocate function.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "zuerr/Json.h"
#include "zuerr/Status.h"

using zuerr::Status;

namespace {

// Checks the buffer invariant: text, NUL, zero fill, sentinel in the last byte.
void expectWellFormed(const Status& s) {
    ASSERT_NE(s.text(), nullptr);
    const char* t = s.text();
    size_t len = std::strlen(t);
    // The text must leave room for its NUL and the sentinel, so len + 1 is strictly below the
    // capacity.
    ASSERT_LT(len + 1, s.capacity());
    for (size_t i = len; i + 1 < s.capacity(); ++i) ASSERT_EQ(t[i], '\0') << "at " << i;
    EXPECT_EQ(t[s.capacity() - 1], 'J');
}

}  // namespace

TEST(Status, MergingRule) {
    struct Case {
        int32_t cur, next;
        bool accepted;
        int32_t result;
    } cases[] = {
        {0, 0, false, 0},    {0, 5, true, 5},    {0, -1, true, -1},
        {5, -1, true, -1},   {5, 7, false, 5},   {5, 0, false, 5},
        {-1, -2, false, -1}, {-1, 5, false, -1}, {-1, 0, false, -1},
    };
    // A code is taken only when the current one is 0 and the new one non-zero, or the current one
    // positive and the new one negative. An error is never replaced, and 0 never replaces
    // anything.
    for (const Case& c : cases) {
        Status s;
        s.setCode(c.cur);
        EXPECT_EQ(s.setCode(c.next), c.accepted) << c.cur << " <- " << c.next;
        EXPECT_EQ(s.code(), c.result) << c.cur << " <- " << c.next;
    }
}

TEST(Status, AcceptedCodeResetsTextRejectedKeepsIt) {
    Status s;
    // An accepted code resets the text to "{}", while a rejected one leaves the assigned text
    // alone.
    ASSERT_TRUE(s.setCode(3));
    ASSERT_TRUE(s.assignJson("{\"a\":1}"));
    EXPECT_FALSE(s.setCode(4));
    EXPECT_STREQ(s.text(), "{\"a\":1}");
    EXPECT_TRUE(s.setCode(-4));
    EXPECT_STREQ(s.text(), "{}");
    expectWellFormed(s);
}

TEST(Status, MergeBoundaryTable) {
    struct Case {
        int32_t frame, call, expected;
    } cases[] = {
        {-5, 0, -5}, {-5, 3, -5}, {-5, -7, -5}, {4, -1, -1}, {4, 0, 4},
        {4, 9, 4},   {0, 5, 5},   {0, 0, 0},    {0, -2, -2},
    };
    // An error in the frame wins, a frame warning gives way only to an error from the call, and a
    // frame of 0 takes the call's code.
    for (const Case& c : cases)
        EXPECT_EQ(zuerr::mergeBoundary(c.frame, c.call), c.expected) << c.frame << "," << c.call;
}

TEST(Status, GrowBufferSizes) {
    Status s;
    // The first buffer is 512 bytes holding "{}", even for a request of 3.
    EXPECT_TRUE(zuerr::growBuffer(s, 3));
    EXPECT_EQ(s.capacity(), 512u);
    EXPECT_STREQ(s.text(), "{}");
    expectWellFormed(s);
    EXPECT_TRUE(zuerr::growBuffer(s, 100));  // not above capacity: unchanged
    EXPECT_EQ(s.capacity(), 512u);
    // 513 is just past 512 and gives 1024.
    EXPECT_TRUE(zuerr::growBuffer(s, 513));
    EXPECT_EQ(s.capacity(), 1024u);
    expectWellFormed(s);
    EXPECT_FALSE(zuerr::growBuffer(s, 0x80000000u));
    EXPECT_EQ(s.capacity(), 1024u);
    // Size 0 releases the buffer, and context() still gives "" when there is no text.
    EXPECT_TRUE(zuerr::growBuffer(s, 0));
    EXPECT_EQ(s.capacity(), 0u);
    EXPECT_EQ(s.text(), nullptr);
    EXPECT_STREQ(s.context(), "");
}

TEST(Status, AssignJsonGrowsAndNullMeansEmptyObject) {
    Status s;
    std::string big = "{\"k\":\"" + std::string(600, 'x') + "\"}";
    // The text is 6 + 600 + 2 = 608 bytes, too long for 512, so assignment grows the buffer to
    // 1024.
    ASSERT_TRUE(s.assignJson(big.c_str()));
    EXPECT_EQ(s.capacity(), 1024u);
    EXPECT_EQ(big, s.text());
    expectWellFormed(s);
    ASSERT_TRUE(s.assignJson(nullptr));
    EXPECT_STREQ(s.text(), "{}");
    expectWellFormed(s);
}

namespace {
int gFrees = 0;
bool countingRealloc(Status& s, uint32_t n) {
    // Counts release requests so the test sees which Status freed a buffer.
    if (n == 0) ++gFrees;
    return zuerr::growBuffer(s, n);
}
bool failingRealloc(Status& s, uint32_t n) { return n == 0 ? zuerr::growBuffer(s, 0) : false; }
}  // namespace

TEST(Status, TakeFromMovesBufferOrCopiesText) {
    {
        Status src, dst;
        src.setCode(-3);
        src.assignJson("{\"x\":1}");
        const char* buf = src.text();
        // Both use the default reallocate function, so the buffer pointer itself moves and the
        // source is left empty.
        ASSERT_TRUE(dst.takeFrom(src));
        EXPECT_EQ(dst.code(), -3);
        EXPECT_EQ(dst.text(), buf);  // same reallocate function: buffer taken over
        EXPECT_EQ(src.text(), nullptr);
        EXPECT_EQ(src.capacity(), 0u);
    }
    gFrees = 0;
    {
        // The reallocate functions differ, so the text is copied into dst's own buffer, and src
        // keeps its buffer until it is destroyed.
        Status src(&countingRealloc), dst;
        src.setCode(-3);
        src.assignJson("{\"x\":1}");
        ASSERT_TRUE(dst.takeFrom(src));
        EXPECT_STREQ(dst.text(), "{\"x\":1}");
        EXPECT_NE(dst.text(), src.text());  // copied
    }
    EXPECT_EQ(gFrees, 1);  // the source released its own buffer through its function
    {
        Status src, dst;
        dst.setCode(-1);
        src.setCode(-2);
        // dst already holds an error, so the take is refused and dst keeps -1.
        EXPECT_FALSE(dst.takeFrom(src));
        EXPECT_EQ(dst.code(), -1);
    }
}

TEST(Status, AllocationFailureLeavesStatusUsable) {
    Status s(&failingRealloc);
    // The code is stored although no buffer is ever allocated; context() then gives "" and a
    // translator section cannot be added.
    EXPECT_TRUE(s.setCode(-1));
    EXPECT_FALSE(s.assignJson("{}"));
    EXPECT_EQ(s.text(), nullptr);
    EXPECT_STREQ(s.context(), "");
    EXPECT_EQ(zuerr::addTranslatorSection(s, "mxlator_Tovar", nullptr), nullptr);
}
