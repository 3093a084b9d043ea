// Growing inserts at cursors that lie inside the status buffer but outside its
// text (past the terminating NUL, on the last zero byte, on the sentinel): none
// may read or write outside the buffer, and the sentinel stays in place.
#include <gtest/gtest.h>

#include <cstring>

#include "zuerr/Json.h"
#include "zuerr/Status.h"

TEST(CursorBounds, InsertsAtCursorsBeyondTheTextStayInsideTheBuffer) {
    for (uint32_t fromEnd : {1u, 2u, 3u, 100u}) {
        zuerr::Status status;
        ASSERT_TRUE(status.assignJson("{}"));
        const uint32_t capacity = status.capacity();
        char* cursor = status.text() + capacity - fromEnd;
        zuerr::addString(status, cursor, "key", "value", nullptr);
        zuerr::addString(status, cursor, "key", "value");
        ASSERT_EQ(status.text()[status.capacity() - 1], zuerr::kSentinel) << fromEnd;
        EXPECT_STREQ(status.text(), "{}") << fromEnd;
    }
}
