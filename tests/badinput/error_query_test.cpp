// The error queries' own failures (a negative size, a null output, a handle that is no
// open session): returned, described in the outputs the caller passed when they are
// usable, and never recorded as an error, so the error the application asks for next
// stays readable. Through the driver and the simulator back-end.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "Tovar.h"
#include "zuivi.h"

namespace {

const ViStatus kInvalidValue = static_cast<ViStatus>(0xBFFA0010u);
const ViStatus kNullPointer = static_cast<ViStatus>(0xBFFA0058u);
const ViStatus kInvalidSession = static_cast<ViStatus>(0xBFFA1190u);
// A warning the application has not read yet in every case below: a failure recorded
// on top of it would replace it.
const ViStatus kPending = 0x3FFA4001;
const char kUnset = 'x';

using GetErrorFn = ViStatus (*)(ViSession, ViStatus*, ViInt32, ViChar[]);
using MessageFn = ViStatus (*)(ViSession, ViStatus, ViChar[]);

struct GetErrorExport {
    const char* name;
    GetErrorFn call;
};
const GetErrorExport kGetErrors[] = {{"Tovar_GetError", Tovar_GetError},
                                     {"FD_Tovar_GetError", FD_Tovar_GetError}};
struct MessageExport {
    const char* name;
    MessageFn call;
};
const MessageExport kMessages[] = {{"Tovar_error_message", Tovar_error_message},
                                   {"Tovar_ErrorHandler", Tovar_ErrorHandler}};

ViSession openSession() {
    ViSession vi = 0;
    EXPECT_GE(Tovar_InitWithOptions(const_cast<ViChar*>("Dev1"), VI_FALSE, VI_FALSE,
                                    "Simulate=1,DriverSetup=Model:7302", &vi),
              0);
    return vi;
}

// The error the application has not read yet, on the handle's record (the thread's for 0).
void plant(ViSession vi) { ASSERT_EQ(Ivi_SetErrorInfo(vi, VI_TRUE, kPending, 0, "planted"), 0); }

// The record's primary error, read and cleared through the engine itself.
ViStatus takeRecord(ViSession vi) {
    ViStatus primary = 0, secondary = 0;
    ViChar elaboration[1024] = {};
    EXPECT_EQ(Ivi_GetErrorInfo(vi, &primary, &secondary, sizeof elaboration, elaboration), 0);
    return primary;
}

bool untouched(const ViChar* buffer, size_t size) {
    for (size_t i = 0; i < size; ++i)
        if (buffer[i] != kUnset) return false;
    return true;
}

std::string describe(ViStatus code) {
    ViChar text[256] = {};
    Tovar_error_message(VI_NULL, code, text);
    return text;
}

TEST(ErrorQueries, NegativeSizeFailsAndKeepsTheErrorReadable) {
    const ViSession live = openSession();
    for (const GetErrorExport& e : kGetErrors) {
        for (ViSession vi : {ViSession(0), live}) {
            for (ViInt32 size : {-1, INT_MIN}) {
                SCOPED_TRACE(std::string(e.name) + " on handle " + std::to_string(vi) + ", size " +
                             std::to_string(size));
                plant(vi);
                ViStatus code = 0x55;
                ViChar buffer[64];
                std::memset(buffer, kUnset, sizeof buffer);
                EXPECT_EQ(e.call(vi, &code, size, buffer), kInvalidValue);
                EXPECT_EQ(code, kInvalidValue);
                EXPECT_TRUE(untouched(buffer, sizeof buffer)) << "a buffer of negative size";
                // Nothing recorded anywhere; the planted error is still there to be read.
                EXPECT_EQ(takeRecord(vi == 0 ? live : 0), 0);
                EXPECT_EQ(takeRecord(vi), kPending);
            }
        }
    }
    EXPECT_EQ(Tovar_close(live), 0);
}

TEST(ErrorQueries, NullOutputsFailWithoutBeingRecorded) {
    for (const GetErrorExport& e : kGetErrors) {
        SCOPED_TRACE(e.name);
        plant(0);
        ViChar buffer[64];
        std::memset(buffer, kUnset, sizeof buffer);
        EXPECT_EQ(e.call(0, nullptr, sizeof buffer, buffer), kNullPointer);
        EXPECT_EQ(std::string(buffer), describe(kNullPointer).substr(0, sizeof buffer - 1));
        ViStatus code = 0x55;
        EXPECT_EQ(e.call(0, &code, sizeof buffer, nullptr), kNullPointer);
        EXPECT_EQ(code, kNullPointer);
        EXPECT_EQ(takeRecord(0), kPending);
    }
    for (const MessageExport& e : kMessages) {
        SCOPED_TRACE(e.name);
        plant(0);
        EXPECT_EQ(e.call(0, kPending, nullptr), kNullPointer);
        EXPECT_EQ(takeRecord(0), kPending);
    }
}

TEST(ErrorQueries, HandlesThatAreNoSessionAreDescribedNotRecorded) {
    const ViSession closed = openSession();
    ASSERT_EQ(Tovar_close(closed), 0);
    const std::string invalid = describe(kInvalidSession);
    ASSERT_NE(invalid.find("The session handle is not valid."), std::string::npos) << invalid;

    for (ViSession vi : {closed, ViSession(0x5EEDBEEF)}) {
        for (const GetErrorExport& e : kGetErrors) {
            SCOPED_TRACE(std::string(e.name) + " on handle " + std::to_string(vi));
            plant(0);
            ViStatus code = 0x55;
            ViChar buffer[512];
            std::memset(buffer, kUnset, sizeof buffer);
            EXPECT_EQ(e.call(vi, &code, sizeof buffer, buffer), kInvalidSession);
            EXPECT_EQ(code, kInvalidSession);
            EXPECT_EQ(std::string(buffer).substr(0, invalid.size()), invalid);
            // A buffer too small gets the start of the text; a size query gets the code only.
            std::memset(buffer, kUnset, sizeof buffer);
            EXPECT_EQ(e.call(vi, &code, 8, buffer), kInvalidSession);
            EXPECT_EQ(std::string(buffer), invalid.substr(0, 7));
            std::memset(buffer, kUnset, sizeof buffer);
            code = 0x55;
            EXPECT_EQ(e.call(vi, &code, 0, buffer), kInvalidSession);
            EXPECT_EQ(code, kInvalidSession);
            EXPECT_TRUE(untouched(buffer, sizeof buffer));
            EXPECT_EQ(e.call(vi, nullptr, 0, nullptr), kInvalidSession);
            EXPECT_EQ(takeRecord(0), kPending);
        }
        for (const MessageExport& e : kMessages) {
            SCOPED_TRACE(std::string(e.name) + " on handle " + std::to_string(vi));
            plant(0);
            ViChar message[256];
            std::memset(message, kUnset, sizeof message);
            EXPECT_EQ(e.call(vi, kPending, message), kInvalidSession);
            EXPECT_EQ(std::string(message).substr(0, invalid.size()), invalid);
            EXPECT_EQ(message[255], '\0');
            EXPECT_EQ(e.call(vi, kPending, nullptr), kInvalidSession);
            EXPECT_EQ(takeRecord(0), kPending);
        }
    }
}

// A query on a stale handle used to leave its failure on the thread, where it hid the
// error of the next failed open.
TEST(ErrorQueries, AFailedQueryDoesNotHideTheNextOpenError) {
    const ViSession closed = openSession();
    ASSERT_EQ(Tovar_close(closed), 0);
    takeRecord(0);
    ViStatus code = 0;
    ViChar text[512] = {};
    EXPECT_EQ(Tovar_GetError(closed, &code, sizeof text, text), kInvalidSession);
    ViSession vi = 0;
    const ViStatus openError =
        Tovar_InitWithOptions(const_cast<ViChar*>("Dev1"), VI_FALSE, VI_FALSE, "Bogus=1", &vi);
    ASSERT_LT(openError, 0);
    ASSERT_NE(openError, kInvalidSession);
    EXPECT_EQ(Tovar_GetError(VI_NULL, &code, sizeof text, text), 0);
    EXPECT_EQ(code, openError) << text;
}

}  // namespace
