/*
 * Exercises the IVI engine through its C API on sessions made by Ivi_SpecificDriverNew. It covers
 * adding, setting and reading typed attributes with caching, callbacks, invalidation and
 * simulation, range tables with coercion records, channels and repeated capabilities, and
 * recursive session locks. It also covers error info kept per session and per thread (session 0),
 * the interchange-warning queue, option strings, and logical names read from the file named by
 * TOVAR_IVI_CONFIG. SessionFixture gives most tests a fresh session, so attributes added in one
 * test never exist in another. The file-scope counters and values used by the callbacks are reset
 * by each test that reads them.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>
#include <fstream>
#include <string>
#include <thread>

#include "zuivi.h"

namespace {

// Attribute id that the tests add themselves; on a fresh session it is not available until added.
constexpr ViAttr kUserAttr = 1150100;
// Id given to the hidden session-pointer attribute in its test.
constexpr ViAttr kHiddenAttr = 1104130;

// Opens a non-simulated session before each test and disposes it after; TearDown skips Ivi_Dispose
// when opening failed and vi stayed 0.
struct SessionFixture : ::testing::Test {
    ViSession vi = 0;
    void open(const char* options) {
        ASSERT_EQ(Ivi_SpecificDriverNew("Tovar", options, &vi), VI_SUCCESS);
    }
    void SetUp() override { open("Simulate=0"); }
    void TearDown() override {
        if (vi != 0) Ivi_Dispose(vi);
    }
};

// An attribute is added once and a second add reports that it exists. It reads back its default
// and its type, and is written through an empty channel name. It refuses a wrong-typed getter and
// a real channel name, and after deletion it is invalid.
TEST_F(SessionFixture, AttributeLifeCycle) {
    EXPECT_EQ(Ivi_AttributeIsAvailable(vi, kUserAttr), VI_FALSE);
    ASSERT_EQ(
        Ivi_AddAttributeViInt32(vi, kUserAttr, "TOVAR_ATTR_X", 7, 0, nullptr, nullptr, nullptr),
        VI_SUCCESS);
    EXPECT_EQ(Ivi_AddAttributeViInt32(vi, kUserAttr, "again", 0, 0, nullptr, nullptr, nullptr),
              ZUIVI_ERROR_ATTRIBUTE_EXISTS);
    ViInt32 v = 0, type = 0;
    ASSERT_EQ(Ivi_GetAttributeViInt32(vi, nullptr, kUserAttr, 0, &v), VI_SUCCESS);
    EXPECT_EQ(v, 7);
    EXPECT_EQ(Ivi_GetAttributeType(vi, kUserAttr, &type), VI_SUCCESS);
    EXPECT_EQ(type, IVI_VAL_INT32);
    // An empty channel string is accepted like nullptr for an attribute added without
    // IVI_VAL_MULTI_CHANNEL.
    ASSERT_EQ(Ivi_SetAttributeViInt32(vi, "", kUserAttr, 0, 42), VI_SUCCESS);
    ASSERT_EQ(Ivi_GetAttributeViInt32(vi, "", kUserAttr, 0, &v), VI_SUCCESS);
    EXPECT_EQ(v, 42);
    // A set with option flags 0 counts as set by the user; compare the hidden attribute below, set
    // with flags 4, which does not.
    EXPECT_EQ(Ivi_AttributeWasSetByUser(vi, nullptr, kUserAttr), VI_TRUE);
    ViReal64 r = 0;
    // The engine does not convert between types: an Int32 attribute read through the Real64 getter
    // fails.
    EXPECT_EQ(Ivi_GetAttributeViReal64(vi, nullptr, kUserAttr, 0, &r),
              IVI_ERROR_TYPES_DO_NOT_MATCH);
    EXPECT_EQ(Ivi_SetAttributeViInt32(vi, "1", kUserAttr, 0, 1),
              IVI_ERROR_CHANNEL_NAME_NOT_ALLOWED);
    ASSERT_EQ(Ivi_DeleteAttribute(vi, kUserAttr), VI_SUCCESS);
    EXPECT_EQ(Ivi_AttributeIsAvailable(vi, kUserAttr), VI_FALSE);
    EXPECT_EQ(Ivi_GetAttributeViInt32(vi, nullptr, kUserAttr, 0, &v), IVI_ERROR_INVALID_ATTRIBUTE);
}

// Ids 1 to 6 each get a different type. 1LL << 40 does not fit in 32 bits, so the Int64 value
// proves full-width storage, and the address is checked for pointer identity.
TEST_F(SessionFixture, EveryTypeRoundTrips) {
    int marker = 0;
    ASSERT_EQ(Ivi_AddAttributeViInt64(vi, 1, "I64", 0, 0, nullptr, nullptr, nullptr), VI_SUCCESS);
    ASSERT_EQ(Ivi_AddAttributeViReal64(vi, 2, "R64", 0, 0, nullptr, nullptr, nullptr, 0),
              VI_SUCCESS);
    ASSERT_EQ(Ivi_AddAttributeViString(vi, 3, "STR", "d", 0, nullptr, nullptr), VI_SUCCESS);
    ASSERT_EQ(Ivi_AddAttributeViBoolean(vi, 4, "B", VI_FALSE, 0, nullptr, nullptr), VI_SUCCESS);
    ASSERT_EQ(Ivi_AddAttributeViSession(vi, 5, "S", 0, 0, nullptr, nullptr), VI_SUCCESS);
    ASSERT_EQ(Ivi_AddAttributeViAddr(vi, 6, "A", nullptr, 0, nullptr, nullptr), VI_SUCCESS);
    EXPECT_EQ(Ivi_SetAttributeViInt64(vi, nullptr, 1, 0, 1LL << 40), VI_SUCCESS);
    EXPECT_EQ(Ivi_SetAttributeViReal64(vi, nullptr, 2, 0, 2.5), VI_SUCCESS);
    EXPECT_EQ(Ivi_SetAttributeViString(vi, nullptr, 3, 0, "text"), VI_SUCCESS);
    EXPECT_EQ(Ivi_SetAttributeViBoolean(vi, nullptr, 4, 0, VI_TRUE), VI_SUCCESS);
    EXPECT_EQ(Ivi_SetAttributeViSession(vi, nullptr, 5, 0, 99), VI_SUCCESS);
    EXPECT_EQ(Ivi_SetAttributeViAddr(vi, nullptr, 6, 0, &marker), VI_SUCCESS);
    ViInt64 i64 = 0;
    ViReal64 r = 0;
    ViChar s[16] = {};
    ViBoolean b = VI_FALSE;
    ViSession ses = 0;
    ViAddr a = nullptr;
    EXPECT_EQ(Ivi_GetAttributeViInt64(vi, nullptr, 1, 0, &i64), VI_SUCCESS);
    EXPECT_EQ(Ivi_GetAttributeViReal64(vi, nullptr, 2, 0, &r), VI_SUCCESS);
    EXPECT_EQ(Ivi_GetAttributeViString(vi, nullptr, 3, 0, sizeof s, s), VI_SUCCESS);
    EXPECT_EQ(Ivi_GetAttributeViBoolean(vi, nullptr, 4, 0, &b), VI_SUCCESS);
    EXPECT_EQ(Ivi_GetAttributeViSession(vi, nullptr, 5, 0, &ses), VI_SUCCESS);
    EXPECT_EQ(Ivi_GetAttributeViAddr(vi, nullptr, 6, 0, &a), VI_SUCCESS);
    EXPECT_EQ(i64, 1LL << 40);
    EXPECT_EQ(r, 2.5);
    EXPECT_STREQ(s, "text");
    EXPECT_EQ(b, VI_TRUE);
    EXPECT_EQ(ses, 99u);
    EXPECT_EQ(a, &marker);
}

TEST_F(SessionFixture, StringBufferRule) {
    ASSERT_EQ(Ivi_AddAttributeViString(vi, 3, "STR", "hello", 0, nullptr, nullptr), VI_SUCCESS);
    ViChar buf[8];
    // With size 0 and a null buffer, the call returns the bytes needed including the terminator:
    // "hello" is 5 + 1 = 6.
    EXPECT_EQ(Ivi_GetAttributeViString(vi, nullptr, 3, 0, 0, nullptr), 6);  // size query
    std::memset(buf, 'x', sizeof buf);
    // A 3-byte buffer receives 2 characters plus NUL, and bytes past it stay untouched. The
    // positive return still gives the full size needed.
    EXPECT_EQ(Ivi_GetAttributeViString(vi, nullptr, 3, 0, 3, buf), 6);  // too small: truncated
    EXPECT_STREQ(buf, "he");
    EXPECT_EQ(buf[3], 'x');
    // A buffer of exactly the needed size, 6, fits and returns VI_SUCCESS instead of a size.
    EXPECT_EQ(Ivi_GetAttributeViString(vi, nullptr, 3, 0, 6, buf), VI_SUCCESS);
    EXPECT_STREQ(buf, "hello");
    ViChar name[256] = {};
    // The name query follows the same rule: "STR" needs 3 + 1 = 4 bytes.
    EXPECT_EQ(Ivi_GetAttributeName(vi, 3, 0, nullptr), 4);
    EXPECT_EQ(Ivi_GetAttributeName(vi, 3, sizeof name, name), VI_SUCCESS);
    EXPECT_STREQ(name, "STR");
}

// The driver keeps its session pointer in a hidden attribute: added with flags 0x18, set with
// option flags 4 and read with option flags 0; back-ends' user calls must not reach it.
TEST_F(SessionFixture, HiddenAttributeForDriverButNotForUserCalls) {
    int object = 0;
    ASSERT_EQ(Ivi_AddAttributeViAddr(vi, kHiddenAttr, "TOVAR_ATTR_DVL_SESSION_PTR", nullptr, 0x18,
                                     nullptr, nullptr),
              VI_SUCCESS);
    // Written with option flags 4 and read with 0, as the driver does; neither is marked as a
    // direct user call.
    ASSERT_EQ(Ivi_SetAttributeViAddr(vi, nullptr, kHiddenAttr, 4, &object), VI_SUCCESS);
    ViAddr got = nullptr;
    ASSERT_EQ(Ivi_GetAttributeViAddr(vi, nullptr, kHiddenAttr, 0, &got), VI_SUCCESS);
    EXPECT_EQ(got, &object);
    // Writes with these flags do not count as set by the user.
    EXPECT_EQ(Ivi_AttributeWasSetByUser(vi, nullptr, kHiddenAttr), VI_FALSE);
    // A direct user call is answered as if the attribute did not exist, for both reading and
    // writing.
    EXPECT_EQ(Ivi_GetAttributeViAddr(vi, nullptr, kHiddenAttr, IVI_VAL_DIRECT_USER_CALL, &got),
              IVI_ERROR_INVALID_ATTRIBUTE);
    EXPECT_EQ(Ivi_SetAttributeViAddr(vi, nullptr, kHiddenAttr, IVI_VAL_DIRECT_USER_CALL, nullptr),
              IVI_ERROR_INVALID_ATTRIBUTE);
    ViInt32 flags = 0;
    // The flags given at creation are reported back unchanged by the sets above.
    EXPECT_EQ(Ivi_GetAttributeFlags(vi, kHiddenAttr, &flags), VI_SUCCESS);
    EXPECT_EQ(flags, 0x18);
}

// IVI_VAL_NOT_USER_WRITABLE blocks only the write marked as a direct user call. An internal write
// with flags 0 succeeds, and a user read is still allowed.
TEST_F(SessionFixture, UserFlagsOnReadOnlyAttribute) {
    ASSERT_EQ(Ivi_AddAttributeViInt32(vi, kUserAttr, "RO", 1, IVI_VAL_NOT_USER_WRITABLE, nullptr,
                                      nullptr, nullptr),
              VI_SUCCESS);
    EXPECT_EQ(Ivi_SetAttributeViInt32(vi, nullptr, kUserAttr, IVI_VAL_DIRECT_USER_CALL, 2),
              IVI_ERROR_ATTR_NOT_WRITABLE);
    EXPECT_EQ(Ivi_SetAttributeViInt32(vi, nullptr, kUserAttr, 0, 2), VI_SUCCESS);
    ViInt32 v = 0;
    EXPECT_EQ(Ivi_GetAttributeViInt32(vi, nullptr, kUserAttr, IVI_VAL_DIRECT_USER_CALL, &v),
              VI_SUCCESS);
    EXPECT_EQ(v, 2);
}

// Shared by readCb and writeCb below and by the tests that use them; each test resets the ones it
// checks. g_instrument stands for the value held by the instrument.
int g_reads = 0;
int g_writes = 0;
ViInt32 g_instrument = 0;
// Ignores the session, channel and id, and returns whatever g_instrument holds, counting each
// call.
ViStatus readCb(ViSession, ViSession, ViConstString, ViAttr, ViInt32* value) {
    ++g_reads;
    *value = g_instrument;
    return VI_SUCCESS;
}
ViStatus writeCb(ViSession, ViSession, ViConstString, ViAttr, ViInt32 value) {
    ++g_writes;
    g_instrument = value;
    return VI_SUCCESS;
}

// Attribute A reads and writes through the counting callbacks; setting B marks A's cached value
// invalid. The counters show when the engine reaches the instrument and when it serves or skips a
// call from the cache.
TEST_F(SessionFixture, CallbacksCachingAndInvalidation) {
    g_reads = g_writes = 0;
    g_instrument = 5;
    ASSERT_EQ(Ivi_AddAttributeViInt32(vi, 10, "A", 0, 0, readCb, writeCb, nullptr), VI_SUCCESS);
    ASSERT_EQ(Ivi_AddAttributeViInt32(vi, 11, "B", 0, 0, nullptr, nullptr, nullptr), VI_SUCCESS);
    // Argument order as the test uses it: setting 11 (B) invalidates 10 (A), as checked at 673 to
    // 676.
    ASSERT_EQ(Ivi_AddAttributeInvalidation(vi, 11, 10, VI_FALSE), VI_SUCCESS);
    ViInt32 v = 0;
    ASSERT_EQ(Ivi_GetAttributeViInt32(vi, nullptr, 10, 0, &v), VI_SUCCESS);
    ASSERT_EQ(Ivi_GetAttributeViInt32(vi, nullptr, 10, 0, &v), VI_SUCCESS);
    EXPECT_EQ(v, 5);
    EXPECT_EQ(g_reads, 1);  // second read from the cache
    ASSERT_EQ(Ivi_SetAttributeViInt32(vi, nullptr, 10, 0, 8), VI_SUCCESS);
    ASSERT_EQ(Ivi_SetAttributeViInt32(vi, nullptr, 10, 0, 8), VI_SUCCESS);
    EXPECT_EQ(g_writes, 1);  // same value: no second write
    // Asserted after a write that reached the instrument callback.
    EXPECT_EQ(Ivi_NeedToCheckStatus(vi), VI_TRUE);
    ASSERT_EQ(Ivi_SetAttributeViInt32(vi, nullptr, 11, 0, 1), VI_SUCCESS);  // invalidates A
    ViBoolean cached = VI_TRUE;
    EXPECT_EQ(Ivi_AttributeIsCached(vi, nullptr, 10, &cached), VI_SUCCESS);
    EXPECT_EQ(cached, VI_FALSE);
    g_instrument = 9;
    // The cache was invalidated, so this get calls readCb again and sees the new instrument value
    // 9.
    ASSERT_EQ(Ivi_GetAttributeViInt32(vi, nullptr, 10, 0, &v), VI_SUCCESS);
    EXPECT_EQ(v, 9);
    EXPECT_EQ(g_reads, 2);
    // After an instrument reset every cached value is stale: the same value is written again.
    ASSERT_EQ(Ivi_InvalidateAllAttributes(vi), VI_SUCCESS);
    // 9 equals the value just cached by the read above; without the invalidate-all, this write
    // would be skipped as at 670 and g_writes would stay 1.
    ASSERT_EQ(Ivi_SetAttributeViInt32(vi, nullptr, 10, 0, 9), VI_SUCCESS);
    EXPECT_EQ(g_writes, 2);
    ViBoolean cache = VI_FALSE;
    EXPECT_EQ(Ivi_GetAttributeViBoolean(vi, nullptr, IVI_ATTR_CACHE, 0, &cache), VI_SUCCESS);
    EXPECT_EQ(cache, VI_TRUE);
}

// In a simulated session, the write callback of attribute 10 is skipped, while attribute 11,
// flagged IVI_VAL_USE_CALLBACKS_FOR_SIMULATION, still calls it. Instrument writes succeed here,
// unlike the non-simulated session in EngineUnavailable.
TEST(EngineSimulation, CallbacksSkippedWhenSimulatingUnlessFlagged) {
    ViSession vi = 0;
    ASSERT_EQ(Ivi_SpecificDriverNew("Tovar", "Simulate=1", &vi), VI_SUCCESS);
    g_writes = 0;
    ASSERT_EQ(Ivi_AddAttributeViInt32(vi, 10, "A", 0, 0, nullptr, writeCb, nullptr), VI_SUCCESS);
    ASSERT_EQ(Ivi_AddAttributeViInt32(vi, 11, "B", 0, IVI_VAL_USE_CALLBACKS_FOR_SIMULATION, nullptr,
                                      writeCb, nullptr),
              VI_SUCCESS);
    EXPECT_EQ(Ivi_SetAttributeViInt32(vi, nullptr, 10, 0, 1), VI_SUCCESS);
    EXPECT_EQ(g_writes, 0);
    EXPECT_EQ(Ivi_SetAttributeViInt32(vi, nullptr, 11, 0, 1), VI_SUCCESS);
    EXPECT_EQ(g_writes, 1);
    EXPECT_EQ(Ivi_WriteInstrData(vi, "*RST"), VI_SUCCESS);
    Ivi_Dispose(vi);
}

// The table coerces [0, 10] to 10 and [10.5, 100] to 100. With coercion recording on, a value that
// lands in a range and is changed leaves a readable record. A value in neither range is an error
// from both set and check.
TEST_F(SessionFixture, RangeCheckCoercionAndRecords) {
    ASSERT_EQ(Ivi_SetAttributeViBoolean(vi, nullptr, IVI_ATTR_RECORD_COERCIONS, 0, VI_TRUE),
              VI_SUCCESS);
    IviRangeTableEntry entries[] = {
        {0, 10, 10, nullptr, 0}, {10.5, 100, 100, nullptr, 1}, IVI_RANGE_TABLE_LAST_ENTRY};
    IviRangeTable table = {IVI_VAL_COERCED, VI_TRUE, VI_TRUE, nullptr, entries};
    ASSERT_EQ(
        Ivi_AddAttributeViReal64(vi, 20, "TOVAR_ATTR_GAIN", 0, 0, nullptr, nullptr, &table, 0),
        VI_SUCCESS);
    EXPECT_EQ(Ivi_SetAttributeViReal64(vi, nullptr, 20, 0, 500.0), IVI_ERROR_INVALID_VALUE);
    EXPECT_EQ(Ivi_CheckAttributeViReal64(vi, nullptr, 20, 0, 500.0), IVI_ERROR_INVALID_VALUE);
    // 42 falls in [10.5, 100], so it is stored as 100; the read below and the record both show
    // that.
    ASSERT_EQ(Ivi_SetAttributeViReal64(vi, nullptr, 20, 0, 42.0), VI_SUCCESS);
    ViReal64 r = 0;
    ASSERT_EQ(Ivi_GetAttributeViReal64(vi, nullptr, 20, 0, &r), VI_SUCCESS);
    EXPECT_EQ(r, 100.0);
    ViChar rec[256];
    // The size query gives the length of the next record plus its terminator, so a value above 1
    // means a record is waiting.
    const ViStatus need = Ivi_GetNextCoercionString(vi, 0, nullptr);
    ASSERT_GT(need, 1);
    ASSERT_EQ(Ivi_GetNextCoercionString(vi, sizeof rec, rec), VI_SUCCESS);
    EXPECT_EQ(std::string(rec), "Attribute TOVAR_ATTR_GAIN was coerced from 42 to 100.");
    // The single record was consumed by the read above; an empty queue reads as success with an
    // empty string.
    EXPECT_EQ(Ivi_GetNextCoercionString(vi, sizeof rec, rec), VI_SUCCESS);
    EXPECT_STREQ(rec, "");
    ViReal64 lo = 0, hi = 0;
    ViBoolean hasMin = VI_FALSE, hasMax = VI_FALSE;
    // The table's overall bounds: the lowest minimum, 0, and the highest maximum, 100.
    EXPECT_EQ(Ivi_GetAttrMinMaxViReal64(vi, nullptr, 20, &lo, &hi, &hasMin, &hasMax), VI_SUCCESS);
    EXPECT_EQ(lo, 0.0);
    EXPECT_EQ(hi, 100.0);
    // With range checking off the check is skipped but coercion still applies.
    ASSERT_EQ(Ivi_SetAttributeViBoolean(vi, nullptr, IVI_ATTR_RANGE_CHECK, 0, VI_FALSE),
              VI_SUCCESS);
    EXPECT_EQ(Ivi_SetAttributeViReal64(vi, nullptr, 20, 0, 5.0), VI_SUCCESS);
}

TEST_F(SessionFixture, ChannelBasedAttributes) {
    // The list "0, 1" yields the names "0" and "1", as the sets below show, and sets the channel
    // count to 2.
    ASSERT_EQ(Ivi_BuildChannelTable(vi, "0, 1", VI_FALSE, nullptr), VI_SUCCESS);
    ViInt32 count = 0;
    EXPECT_EQ(Ivi_GetAttributeViInt32(vi, nullptr, IVI_ATTR_CHANNEL_COUNT, 0, &count), VI_SUCCESS);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(Ivi_AddAttributeViInt32(vi, 30, "PER_CH", 0, IVI_VAL_MULTI_CHANNEL, nullptr, nullptr,
                                      nullptr),
              VI_SUCCESS);
    EXPECT_EQ(Ivi_SetAttributeViInt32(vi, "0", 30, 0, 1), VI_SUCCESS);
    EXPECT_EQ(Ivi_SetAttributeViInt32(vi, "1", 30, 0, 2), VI_SUCCESS);
    // An unknown name is refused, and a multi-channel attribute needs a channel name rather than
    // "".
    EXPECT_EQ(Ivi_SetAttributeViInt32(vi, "7", 30, 0, 2), IVI_ERROR_UNKNOWN_CHANNEL_NAME);
    EXPECT_EQ(Ivi_SetAttributeViInt32(vi, "", 30, 0, 2), IVI_ERROR_CHANNEL_NAME_REQUIRED);
    ViInt32 v0 = 0, v1 = 0, index = 0;
    EXPECT_EQ(Ivi_GetAttributeViInt32(vi, "0", 30, 0, &v0), VI_SUCCESS);
    EXPECT_EQ(Ivi_GetAttributeViInt32(vi, "1", 30, 0, &v1), VI_SUCCESS);
    EXPECT_EQ(v0, 1);
    EXPECT_EQ(v1, 2);
    EXPECT_EQ(Ivi_GetChannelIndex(vi, "1", &index), VI_SUCCESS);
    // Indices are 1-based: "1" is the second name in "0, 1", so its index is 2.
    EXPECT_EQ(index, 2);
    ASSERT_EQ(Ivi_RestrictAttrToChannels(vi, 30, "0"), VI_SUCCESS);
    // After the restriction to "0", channel "1" still exists but this attribute no longer applies
    // to it.
    EXPECT_EQ(Ivi_SetAttributeViInt32(vi, "1", 30, 0, 3), IVI_ERROR_ATTRIBUTE_NOT_SUPPORTED);
    ASSERT_EQ(Ivi_BuildRepCapTable(vi, "Marker", "M0,M1,M2"), VI_SUCCESS);
    ASSERT_EQ(Ivi_AddRepeatedAttributeViReal64(vi, "Marker", 31, "DELAY", 0.0, 0, nullptr, nullptr,
                                               nullptr, 0),
              VI_SUCCESS);
    EXPECT_EQ(Ivi_SetAttributeViReal64(vi, "M2", 31, 0, 1.5), VI_SUCCESS);
    // A repeated attribute takes only names from its own capability table; the channel name "0" is
    // not a Marker name.
    EXPECT_EQ(Ivi_SetAttributeViReal64(vi, "0", 31, 0, 1.5), IVI_ERROR_UNKNOWN_CHANNEL_NAME);
    ViConstString repCap = nullptr;
    EXPECT_EQ(Ivi_GetAttributeRepCapName(vi, 31, &repCap), VI_SUCCESS);
    EXPECT_STREQ(repCap, "Marker");
}

// Locks nest. A lock with a has-lock flag that is already TRUE adds no level, and the unlock with
// that flag releases and clears it. The nullptr pair adds and removes one extra level. An unlock
// with no level held reports ZUIVI_ERROR_NOT_LOCKED.
TEST_F(SessionFixture, LockIsRecursiveAndTracksCallerHasLock) {
    ViBoolean has = VI_FALSE;
    ASSERT_EQ(Ivi_LockSession(vi, &has), VI_SUCCESS);
    EXPECT_EQ(has, VI_TRUE);
    ASSERT_EQ(Ivi_LockSession(vi, &has), VI_SUCCESS);  // already held: no second lock
    ASSERT_EQ(Ivi_LockSession(vi, nullptr), VI_SUCCESS);
    ASSERT_EQ(Ivi_UnlockSession(vi, nullptr), VI_SUCCESS);
    // Written by the worker and read only after join, which orders the two accesses.
    bool otherGotIt = false;
    // The worker tries to lock while the main thread may still hold the session; the test only
    // requires that it succeeds once the main thread releases it below.
    std::thread t([&] {
        ViBoolean h = VI_FALSE;
        otherGotIt = Ivi_LockSession(vi, &h) == VI_SUCCESS;
        Ivi_UnlockSession(vi, &h);
    });
    ASSERT_EQ(Ivi_UnlockSession(vi, &has), VI_SUCCESS);
    EXPECT_EQ(has, VI_FALSE);
    t.join();
    EXPECT_TRUE(otherGotIt);
    EXPECT_EQ(Ivi_UnlockSession(vi, nullptr), ZUIVI_ERROR_NOT_LOCKED);
}

// Once disposed, the handle is refused by every call, including a second dispose; handle 0 is
// never an available session.
TEST(EngineSessions, DisposedHandleIsInvalid) {
    ViSession vi = 0;
    ASSERT_EQ(Ivi_SpecificDriverNew("Tovar", "", &vi), VI_SUCCESS);
    ASSERT_NE(vi, 0u);
    EXPECT_EQ(Ivi_SessionIsAvailable(vi), VI_TRUE);
    EXPECT_EQ(Ivi_Dispose(vi), VI_SUCCESS);
    EXPECT_EQ(Ivi_SessionIsAvailable(vi), VI_FALSE);
    EXPECT_EQ(Ivi_ValidateSession(vi), IVI_ERROR_INVALID_SESSION_HANDLE);
    EXPECT_EQ(Ivi_Dispose(vi), IVI_ERROR_INVALID_SESSION_HANDLE);
    ViInt32 v;
    EXPECT_EQ(Ivi_GetAttributeViInt32(vi, nullptr, IVI_ATTR_CHANNEL_COUNT, 0, &v),
              IVI_ERROR_INVALID_SESSION_HANDLE);
    EXPECT_EQ(Ivi_SessionIsAvailable(0), VI_FALSE);
}

TEST_F(SessionFixture, ErrorInfoKeepsFirstErrorAndReadClears) {
    // A positive status is a warning. A negative one replaces it when overwrite is false, but a
    // later error does not replace the first error.
    ASSERT_EQ(Ivi_SetErrorInfo(vi, VI_FALSE, 5, 0, "warning"), VI_SUCCESS);
    ASSERT_EQ(Ivi_SetErrorInfo(vi, VI_FALSE, -1, 2, "first error"),
              VI_SUCCESS);  // error replaces warning
    ASSERT_EQ(Ivi_SetErrorInfo(vi, VI_FALSE, -3, 0, "second error"),
              VI_SUCCESS);  // kept: first error
    ViInt32 primary = 0;
    ViChar elab[IVI_MAX_ELABORATION_SIZE];
    EXPECT_EQ(Ivi_GetAttributeViInt32(vi, nullptr, IVI_ATTR_PRIMARY_ERROR, 0, &primary),
              VI_SUCCESS);
    EXPECT_EQ(primary, -1);
    ViStatus p = 0, s = 0;
    ASSERT_EQ(Ivi_GetErrorInfo(vi, &p, &s, sizeof elab, elab), VI_SUCCESS);
    EXPECT_EQ(p, -1);
    EXPECT_EQ(s, 2);
    EXPECT_STREQ(elab, "first error");
    // The read above returned the stored info and cleared it, so a second read gives 0 and an
    // empty elaboration.
    ASSERT_EQ(Ivi_GetErrorInfo(vi, &p, &s, sizeof elab, elab), VI_SUCCESS);
    EXPECT_EQ(p, 0);
    EXPECT_STREQ(elab, "");
    ASSERT_EQ(Ivi_SetErrorInfo(vi, VI_FALSE, -1, 0, "a"), VI_SUCCESS);
    ASSERT_EQ(Ivi_SetErrorInfo(vi, VI_TRUE, -7, 0, "b"), VI_SUCCESS);  // overwrite
    ASSERT_EQ(Ivi_GetErrorInfo(vi, &p, nullptr, 0, nullptr), VI_SUCCESS);
    EXPECT_EQ(p, -7);
    // Long elaborations are kept up to 1023 bytes.
    const std::string longText(2000, 'e');
    // 2000 bytes are cut to 1023; the size query below returns 1023 plus the terminator, 1024.
    ASSERT_EQ(Ivi_SetErrorInfo(vi, VI_FALSE, -1, 0, longText.c_str()), VI_SUCCESS);
    EXPECT_EQ(Ivi_GetAttributeViString(vi, nullptr, IVI_ATTR_ERROR_ELABORATION, 0, 0, nullptr),
              1024);
}

// Session 0 reaches the calling thread's own error info. The worker's -22 does not disturb the
// main thread's -11, and attributes read on session 0 report the same per-thread data.
TEST(EngineErrors, ThreadErrorInfoIsPerThread) {
    Ivi_ClearErrorInfo(0);
    ASSERT_EQ(Ivi_SetErrorInfo(0, VI_FALSE, -11, 0, "main thread"), VI_SUCCESS);
    ViStatus otherPrimary = 1;
    std::thread t([&] {
        Ivi_SetErrorInfo(0, VI_FALSE, -22, 0, "worker");
        Ivi_GetErrorInfo(0, &otherPrimary, nullptr, 0, nullptr);
    });
    t.join();
    EXPECT_EQ(otherPrimary, -22);
    ViInt32 primary = 0;
    ViChar elab[64];
    EXPECT_EQ(Ivi_GetAttributeViInt32(0, nullptr, IVI_ATTR_PRIMARY_ERROR, 0, &primary), VI_SUCCESS);
    EXPECT_EQ(primary, -11);
    EXPECT_EQ(Ivi_GetAttributeViString(0, "", IVI_ATTR_ERROR_ELABORATION, 0, sizeof elab, elab),
              VI_SUCCESS);
    EXPECT_STREQ(elab, "main thread");
    EXPECT_EQ(Ivi_ClearErrorInfo(0), VI_SUCCESS);
    EXPECT_EQ(Ivi_GetAttributeViInt32(0, nullptr, IVI_ATTR_PRIMARY_ERROR, 0, &primary), VI_SUCCESS);
    EXPECT_EQ(primary, 0);
}

TEST(EngineErrors, MessagesAndParameterPositions) {
    ViChar msg[IVI_MAX_MESSAGE_BUF_SIZE];
    EXPECT_EQ(Ivi_GetErrorMessage(IVI_ERROR_INVALID_SESSION_HANDLE, msg), VI_SUCCESS);
    EXPECT_STREQ(msg, "The session handle is not valid.");
    // An unknown code gets a warning status and a message with the code written as 8 hex digits.
    EXPECT_EQ(Ivi_GetErrorMessage(0x12345, msg), VI_WARN_UNKNOWN_STATUS);
    EXPECT_STREQ(msg, "Unknown status code 0x00012345.");
    // Positions 1 to 9 map to IVI_ERROR_PARAMETER1 + (n - 1), e.g. 9 gives +8; position 10 falls
    // back to IVI_ERROR_INVALID_VALUE.
    EXPECT_EQ(Ivi_ParamPositionError(1), IVI_ERROR_PARAMETER1);
    EXPECT_EQ(Ivi_ParamPositionError(9), IVI_ERROR_PARAMETER1 + 8);
    EXPECT_EQ(Ivi_ParamPositionError(10), IVI_ERROR_INVALID_VALUE);
    EXPECT_EQ(Ivi_GetErrorMessage(Ivi_ParamPositionError(3), msg), VI_SUCCESS);
    EXPECT_STREQ(msg, "Parameter 3 is invalid.");
}

TEST(EngineInterchange, QueueDrainedBySizeQueryThenRead) {
    ViSession vi = 0;
    ASSERT_EQ(Ivi_SpecificDriverNew("Tovar", "InterchangeCheck=1", &vi), VI_SUCCESS);
    ASSERT_EQ(Ivi_LogInterchangeWarning(vi, "first warning"), VI_SUCCESS);
    ASSERT_EQ(Ivi_LogInterchangeWarning(vi, "second"), VI_SUCCESS);
    std::vector<std::string> got;
    for (;;) {
        // A value of 1 or less means no warning is queued, which ends the loop; otherwise it is
        // the needed size with the terminator.
        const ViStatus need = Ivi_GetNextInterchangeCheckString(vi, 0, nullptr);
        if (need <= 1) break;
        // Sized exactly to the reported need, so the read returns VI_SUCCESS and removes that
        // entry.
        std::vector<ViChar> buf(static_cast<size_t>(need));
        ASSERT_EQ(Ivi_GetNextInterchangeCheckString(vi, need, buf.data()), VI_SUCCESS);
        got.emplace_back(buf.data());
    }
    EXPECT_EQ(got, (std::vector<std::string>{"first warning", "second"}));
    ViChar small[4];
    ASSERT_EQ(Ivi_LogInterchangeWarning(vi, "kept when truncated"), VI_SUCCESS);
    // The 4-byte buffer gets "kep" plus NUL, and the return is the full need: 19 characters + 1 =
    // 20.
    EXPECT_EQ(Ivi_GetNextInterchangeCheckString(vi, sizeof small, small), 20);
    EXPECT_STREQ(small, "kep");
    // A truncated read leaves the entry queued; the size query still reports 20.
    EXPECT_EQ(Ivi_GetNextInterchangeCheckString(vi, 0, nullptr), 20);
    ASSERT_EQ(Ivi_ClearInterchangeWarnings(vi), VI_SUCCESS);
    EXPECT_EQ(Ivi_GetNextInterchangeCheckString(vi, sizeof small, small), VI_SUCCESS);
    EXPECT_STREQ(small, "");
    Ivi_Dispose(vi);
}

TEST(EngineSessions, OptionStringSetsInherentAttributes) {
    ViSession vi = 0;
    // Option keys match without regard to case, and "true" and "VI_FALSE" are accepted as values.
    // DriverSetup keeps its whole text, colons and semicolons included.
    ASSERT_EQ(
        Ivi_SpecificDriverNew(
            "Tovar", "simulate=true, Cache=VI_FALSE, DriverSetup=Model:7302; Language:jp", &vi),
        VI_SUCCESS);
    EXPECT_EQ(Ivi_Simulating(vi), VI_TRUE);
    // Range checking is on by default, since the option string does not name it.
    EXPECT_EQ(Ivi_RangeChecking(vi), VI_TRUE);
    ViBoolean cache = VI_TRUE;
    EXPECT_EQ(Ivi_GetAttributeViBoolean(vi, nullptr, IVI_ATTR_CACHE, 0, &cache), VI_SUCCESS);
    EXPECT_EQ(cache, VI_FALSE);
    ViChar setup[256];
    EXPECT_EQ(Ivi_GetAttributeViString(vi, "", IVI_ATTR_DRIVER_SETUP, 0, 256, setup), VI_SUCCESS);
    EXPECT_STREQ(setup, "Model:7302; Language:jp");
    Ivi_Dispose(vi);
    ViSession bad = 123;
    // An unparsable value fails the call and sets the output handle to 0, overwriting the 123.
    EXPECT_EQ(Ivi_SpecificDriverNew("Tovar", "Simulate=maybe", &bad), IVI_ERROR_BAD_OPTION_VALUE);
    EXPECT_EQ(bad, 0u);
}

// write puts the text in a temporary file and points TOVAR_IVI_CONFIG at it. TearDown clears the
// variable and removes the file, so other tests see no configuration.
struct ConfigFile : ::testing::Test {
    std::string path;
    void write(const std::string& text) {
        path = ::testing::TempDir() + "ivi_engine_test.conf";
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before any lookup reads it.
        std::ofstream(path) << text;
        setenv("TOVAR_IVI_CONFIG", path.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("TOVAR_IVI_CONFIG");
        std::remove(path.c_str());
    }
};

TEST_F(ConfigFile, LogicalNameResolvesAndMergesOptions) {
    write(
        "# test\n[MyFgen]\nResource = PXI1Slot2\nOptions = Simulate=1, RangeCheck=0, "
        "DriverSetup=Model:7302\n");
    ViChar rsrc[256], opts[256];
    ViBoolean logical = VI_FALSE;
    // The section [MyFgen] is found for "myfgen", so logical names match without regard to case.
    ASSERT_EQ(Ivi_GetInfoFromResourceName("myfgen", "RangeCheck=1, Cache=0", rsrc, opts, &logical),
              VI_SUCCESS);
    EXPECT_EQ(logical, VI_TRUE);
    EXPECT_STREQ(rsrc, "PXI1Slot2");
    // File options "Simulate=1, RangeCheck=0, DriverSetup=…" merged with the caller's
    // "RangeCheck=1, Cache=0". The caller's RangeCheck=1 replaces the file's value in place,
    // Cache=0 is added, and DriverSetup ends up last.
    EXPECT_STREQ(opts, "Simulate=1, RangeCheck=1, Cache=0, DriverSetup=Model:7302");
    // A name with no section passes through unchanged, with only the caller's options.
    ASSERT_EQ(Ivi_GetInfoFromResourceName("PXI1Slot3", "Simulate=1", rsrc, opts, &logical),
              VI_SUCCESS);
    EXPECT_EQ(logical, VI_FALSE);
    EXPECT_STREQ(rsrc, "PXI1Slot3");
    EXPECT_STREQ(opts, "Simulate=1");
    ViAddr list = nullptr;
    ViInt32 n = 0;
    ViChar name[32];
    ASSERT_EQ(Ivi_GetLogicalNamesList(&list, &n), VI_SUCCESS);
    ASSERT_EQ(n, 1);
    // Names are numbered from 1 and come back in the case written in the file.
    EXPECT_EQ(Ivi_GetNthLogicalName(list, 1, sizeof name, name), VI_SUCCESS);
    EXPECT_STREQ(name, "MyFgen");
    Ivi_DisposeLogicalNamesList(list);
}

TEST_F(ConfigFile, MalformedFileNamesFileAndLine) {
    write("[Good]\nResource = X\n\nthis line is wrong\n");
    ViChar rsrc[256], opts[256];
    ViBoolean logical = VI_FALSE;
    Ivi_ClearErrorInfo(0);
    EXPECT_EQ(Ivi_GetInfoFromResourceName("Good", "", rsrc, opts, &logical),
              ZUIVI_ERROR_CONFIG_FILE);
    ViChar elab[IVI_MAX_ELABORATION_SIZE];
    ViStatus primary = 0;
    ASSERT_EQ(Ivi_GetErrorInfo(0, &primary, nullptr, sizeof elab, elab), VI_SUCCESS);
    EXPECT_EQ(primary, ZUIVI_ERROR_CONFIG_FILE);
    EXPECT_EQ(std::string(elab), path + ":4: expected 'key = value'");
}

TEST_F(ConfigFile, ResultLongerThanTheBuffersIsRefused) {
    write("[Long]\nResource = R\nOptions = DriverSetup=" + std::string(300, 'x') + "\n");
    ViChar rsrc[256], opts[256];
    ViBoolean logical = VI_FALSE;
    // 300 characters of DriverSetup cannot fit the 256-byte option buffer; the call is refused
    // rather than truncating. Clearing afterwards leaves the thread's error info empty for later
    // tests.
    EXPECT_EQ(Ivi_GetInfoFromResourceName("Long", "", rsrc, opts, &logical),
              ZUIVI_ERROR_TEXT_TOO_LONG);
    Ivi_ClearErrorInfo(0);
}

// Files of hostile size and shape, and files that exist but cannot be read: the
// call fails with the file (and line) and the reason, never with an empty
// configuration that turns every logical name into an unknown resource.
TEST_F(ConfigFile, HostileAndUnreadableFiles) {
    std::string many;
    for (int i = 0; i < 20000; ++i)
        many += "[Name" + std::to_string(i) + "]\nResource = R" + std::to_string(i) + "\n";
    struct Case {
        std::string text;  // null path below: the directory case
        const char* name;
        ViStatus status;
        std::string result;  // resolved resource, or the elaboration after the path
    } cases[] = {
        {many, "NAME19999", VI_SUCCESS, "R19999"},
        {many + "[name7]\nResource = X\n", "Name7", ZUIVI_ERROR_CONFIG_FILE,
         ":40001: logical name 'name7' defined twice"},
        {"[A]\r\nResource = R\r\n[B]\r\n", "A", ZUIVI_ERROR_CONFIG_FILE,
         ":3: logical name 'B' has no Resource"},
        {"", "", ZUIVI_ERROR_CONFIG_FILE, ": cannot "},  // open (Windows) or read (POSIX)
    };
    for (const Case& c : cases) {
        if (c.name[0] != '\0') {
            write(c.text);
        } else {
            path =
                ::testing::TempDir() + "ivi_engine_test_dir";  // a directory in place of the file
            std::filesystem::create_directory(path);
            setenv("TOVAR_IVI_CONFIG", path.c_str(), 1);
        }
        ViChar rsrc[256] = {}, opts[256];
        ViBoolean logical = VI_FALSE;
        Ivi_ClearErrorInfo(0);
        // The directory case has no name of its own, so any name serves; "Logical" is used.
        const char* name = c.name[0] != '\0' ? c.name : "Logical";
        // The ASSERT stops the loop at the first wrong status, printing the expected result.
        ASSERT_EQ(Ivi_GetInfoFromResourceName(name, "", rsrc, opts, &logical), c.status)
            << c.result;
        if (c.status == VI_SUCCESS) {
            EXPECT_EQ(logical, VI_TRUE);
            EXPECT_EQ(std::string(rsrc), c.result);
            continue;
        }
        ViChar elab[IVI_MAX_ELABORATION_SIZE] = {};
        ViStatus primary = 0;
        ASSERT_EQ(Ivi_GetErrorInfo(0, &primary, nullptr, sizeof elab, elab), VI_SUCCESS);
        EXPECT_EQ(primary, c.status);
        // rfind(…, 0) == 0 holds only when the elaboration begins with the path followed by the
        // case's text.
        EXPECT_EQ(std::string(elab).rfind(path + c.result, 0), 0u) << elab;
    }
}

// The file is parsed again whenever its bytes change, also when a rewrite keeps
// the size and lands within the file system's time granularity.
TEST_F(ConfigFile, EditsOfTheSameSizeAreSeen) {
    // The three resource names have equal length, so each rewrite keeps the file size; each lookup
    // must still see the new value.
    for (const char* resource : {"PXI1Slot1", "PXI1Slot2", "PXI1Slot3"}) {
        write(std::string("[Fgen]\nResource = ") + resource + "\n");
        ViChar rsrc[256] = {}, opts[256];
        ViBoolean logical = VI_FALSE;
        ASSERT_EQ(Ivi_GetInfoFromResourceName("Fgen", "", rsrc, opts, &logical), VI_SUCCESS);
        EXPECT_STREQ(rsrc, resource);
    }
}

TEST_F(ConfigFile, MissingFileMeansNoLogicalNames) {
    // A file that does not exist, unlike the unreadable directory case above, is not an error:
    // there are simply no logical names.
    setenv("TOVAR_IVI_CONFIG", "/nonexistent/ivi.conf", 1);
    ViChar rsrc[256], opts[256];
    ViBoolean logical = VI_TRUE;
    EXPECT_EQ(Ivi_GetInfoFromResourceName("Dev1", "", rsrc, opts, &logical), VI_SUCCESS);
    // logical starts TRUE, so the FALSE shows that the call wrote it.
    EXPECT_EQ(logical, VI_FALSE);
    EXPECT_STREQ(rsrc, "Dev1");
}

// A non-simulated session here has no instrument I/O. Writes and reads report
// ZUIVI_ERROR_NO_INSTRUMENT_IO, and class-driver creation is refused with its output set to 0.
TEST(EngineUnavailable, OperationsWithoutMeaningReportIt) {
    ViSession vi = 0;
    ASSERT_EQ(Ivi_SpecificDriverNew("Tovar", "Simulate=0", &vi), VI_SUCCESS);
    ViInt32 n = -1;
    ViChar buf[8];
    EXPECT_EQ(Ivi_WriteInstrData(vi, "*IDN?"), ZUIVI_ERROR_NO_INSTRUMENT_IO);
    EXPECT_EQ(Ivi_ReadInstrData(vi, sizeof buf, buf, &n), ZUIVI_ERROR_NO_INSTRUMENT_IO);
    ViSession cls = 1;
    EXPECT_EQ(Ivi_ClassDriverNew("IviFgen", "x", "", &cls), ZUIVI_ERROR_NOT_AVAILABLE);
    EXPECT_EQ(cls, 0u);
    Ivi_Dispose(vi);
}

}  // namespace

namespace {

TEST(EngineRangeTables, BuiltTableAnswersEveryLookup) {
    ViSession vi = 0;
    ASSERT_EQ(Ivi_SpecificDriverNew("Tovar", "", &vi), VI_SUCCESS);
    IviRangeTablePtr t = nullptr;
    // Room for 3 entries: two values and the end marker set at index 2, which is why the entry
    // count reads 2.
    ASSERT_EQ(Ivi_RangeTableNew(vi, 3, IVI_VAL_DISCRETE, VI_TRUE, VI_TRUE, &t), VI_SUCCESS);
    ASSERT_EQ(Ivi_SetRangeTableEntry(t, 0, 1, 0, 0, "SIN", 10), VI_SUCCESS);
    ASSERT_EQ(Ivi_SetRangeTableEntry(t, 1, 2, 0, 0, "SQU", 20), VI_SUCCESS);
    ASSERT_EQ(Ivi_SetRangeTableEnd(t, 2), VI_SUCCESS);
    ViInt32 n = 0;
    EXPECT_EQ(Ivi_GetRangeTableNumEntries(t, &n), VI_SUCCESS);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(Ivi_ValidateRangeTable(t), VI_SUCCESS);
    struct Lookup {
        const char* what;
        ViStatus status;
        ViInt32 index;
    };
    ViInt32 index = -1, cmd = 0, value = 0;
    ViConstString text = nullptr;
    // The lookups run in the order they are listed, all writing the same outputs. The outputs
    // afterwards hold the last one, "command 10" (index 0), so a single lookup is run again below
    // to check its outputs.
    const Lookup lookups[] = {
        {"value 2",
         Ivi_GetViInt32EntryFromValue(2, t, &value, nullptr, nullptr, &index, &text, &cmd), 1},
        {"string SIN",
         Ivi_GetViInt32EntryFromString("SIN", t, &value, nullptr, nullptr, &index, &text, &cmd), 0},
        {"index 1",
         Ivi_GetViInt32EntryFromIndex(1, t, &value, nullptr, nullptr, &index, &text, &cmd), 1},
        {"command 10",
         Ivi_GetViInt32EntryFromCmdValue(10, t, &value, nullptr, nullptr, &index, &text, &cmd), 0},
    };
    // Each lookup overwrote the outputs; check the statuses and re-run one for its outputs.
    for (const auto& l : lookups) EXPECT_EQ(l.status, VI_SUCCESS) << l.what;
    ASSERT_EQ(Ivi_GetViInt32EntryFromValue(2, t, &value, nullptr, nullptr, &index, &text, &cmd),
              VI_SUCCESS);
    EXPECT_EQ(index, 1);
    EXPECT_STREQ(text, "SQU");
    EXPECT_EQ(cmd, 20);
    // 3 has no entry in this discrete table.
    EXPECT_EQ(Ivi_GetViInt32EntryFromValue(3, t, &value, nullptr, nullptr, &index, &text, &cmd),
              ZUIVI_ERROR_NOT_IN_TABLE);
    // The table also limits the attribute: 3 is refused and 2 is accepted.
    ASSERT_EQ(Ivi_AddAttributeViInt32(vi, 40, "WFM", 1, 0, nullptr, nullptr, t), VI_SUCCESS);
    EXPECT_EQ(Ivi_SetAttributeViInt32(vi, nullptr, 40, 0, 3), IVI_ERROR_INVALID_VALUE);
    EXPECT_EQ(Ivi_SetAttributeViInt32(vi, nullptr, 40, 0, 2), VI_SUCCESS);
    Ivi_Dispose(vi);
    // The session was disposed above, so the table is freed with session 0; the test expects
    // success.
    EXPECT_EQ(Ivi_RangeTableFree(0, t, VI_TRUE), VI_SUCCESS);
}

// Returned by readText; the test changes it to show that with Cache=0 every get reads again.
std::string g_instrumentText = "from instrument";
// The read callback returns its string through Ivi_SetValInStringCallback rather than an output
// parameter; its last argument is not used.
ViStatus readText(ViSession vi, ViSession, ViConstString, ViAttr id, ViConstString) {
    return Ivi_SetValInStringCallback(vi, id, g_instrumentText.c_str());
}
// Coerce callback that returns the upper-cased copy through the same call, so a set of "wave1" is
// stored as "WAVE1".
ViStatus upperCase(ViSession vi, ViConstString, ViAttr id, ViConstString value) {
    std::string s = value;
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return Ivi_SetValInStringCallback(vi, id, s.c_str());
}

TEST(EngineStrings, CallbacksHandBackValuesWithSetValInStringCallback) {
    ViSession vi = 0;
    ASSERT_EQ(Ivi_SpecificDriverNew("Tovar", "Cache=0", &vi), VI_SUCCESS);
    ASSERT_EQ(Ivi_AddAttributeViString(vi, 50, "NAME", "", 0, readText, nullptr), VI_SUCCESS);
    ASSERT_EQ(Ivi_SetAttrCoerceCallbackViString(vi, 50, upperCase), VI_SUCCESS);
    ViChar buf[32];
    ASSERT_EQ(Ivi_GetAttributeViString(vi, nullptr, 50, 0, sizeof buf, buf), VI_SUCCESS);
    EXPECT_STREQ(buf, "from instrument");
    g_instrumentText = "changed";
    ASSERT_EQ(Ivi_GetAttributeViString(vi, nullptr, 50, 0, sizeof buf, buf), VI_SUCCESS);
    EXPECT_STREQ(buf, "changed");  // Cache=0: read again
    // With the read callback removed, the get below returns the stored, coerced value instead of
    // g_instrumentText.
    ASSERT_EQ(Ivi_SetAttrReadCallbackViString(vi, 50, nullptr), VI_SUCCESS);
    ASSERT_EQ(Ivi_SetAttributeViString(vi, nullptr, 50, 0, "wave1"), VI_SUCCESS);
    ASSERT_EQ(Ivi_GetAttributeViString(vi, nullptr, 50, 0, sizeof buf, buf), VI_SUCCESS);
    EXPECT_STREQ(buf, "WAVE1");
    // Outside a callback there is no value waiting to be handed back, and the call fails.
    EXPECT_EQ(Ivi_SetValInStringCallback(vi, 50, "outside a callback"),
              IVI_ERROR_INVALID_ATTRIBUTE);
    Ivi_Dispose(vi);
}

}  // namespace
