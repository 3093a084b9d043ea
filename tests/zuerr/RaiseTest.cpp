/*
 * Checks the raise and tag macros and translateException. The macros set the code in a Status and
 * build its context: error_constant, file, line and component first, then named field groups, then
 * the translator section whose ordered_data holds the detail entries. The raise form throws an
 * exception carrying that Status. translateException, called inside a catch block, maps the active
 * exception to a code and context in a given Status. A frame already holding an error keeps its
 * code.
 */
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

#include "zu/dsc/Exceptions.h"
#include "zuerr/Codes.h"
#include "zuerr/Exception.h"
#include "zuerr/Json.h"
#include "zuerr/Raise.h"
#include "zuerr/TranslateException.h"

using zuerr::Status;

namespace {

std::string member(const char* text, const char* key) {
    // The read result is not checked; callers compare the returned string directly.
    std::string s;
    zuerr::readString(zuerr::findMember(text, key), s);
    return s;
}

}  // namespace

TEST(Raise, TagsInOrderWithTranslatorSectionAndDetails) {
    int line = 0;
    try {
        // The macro records the line it is written on, which is the next one.
        line = __LINE__ + 1;
        ZUERR_RAISE_EX(ZUERR_IVI_ERROR_NULL_POINTER, {},
                       {{{"type", "comment"}, {"comment", "Null parameter received."}}});
    } catch (const zuerr::ExceptionBase& e) {
        EXPECT_EQ(e.code(), static_cast<int32_t>(0xBFFA0058u));
        // error_constant holds the code argument as text after macro expansion, not its value, and
        // the single details entry becomes one object in ordered_data.
        const std::string expected =
            "{\"error_constant\":\"(((-2147483647L-1) + 0x3FFA0000L) + 0x58)\",\"file\":\"" +
            std::string(__FILE__) + "\",\"line\":" + std::to_string(line) +
            ",\"component\":\"Tovar\",\"translator\":\"mxlator_Tovar\",\"translator_info\":{"
            "\"is_debug\":\"0\",\"version\":1,\"ordered_data\":[{\"type\":\"comment\","
            "\"comment\":\"Null parameter received.\"}]}}";
        EXPECT_EQ(expected, e.errorContext());
        return;
    }
    FAIL() << "not thrown";
}

TEST(Raise, VariableCodeUsesItsNameAndGroupsPrecedeTranslator) {
    const int32_t errorCode = -52027;
    try {
        // The group becomes an object member holding a string and an integer, and the second
        // details entry has only a type.
        ZUERR_RAISE_EX(errorCode, {{"zuxlator_debug", {{"debug", "x"}, {"lang", 7}}}},
                       {{{"type", "usage"}, {"usage", "u"}}, {{"type", "empty"}}});
    } catch (const std::exception& e) {  // zuerr::Exception is a std::exception too
        const char* t = e.what();
        EXPECT_EQ(member(t, "error_constant"), "errorCode");
        const char* dbg = zuerr::findMember(t, "zuxlator_debug");
        ASSERT_NE(dbg, nullptr);
        // Groups are written before the translator section.
        EXPECT_LT(dbg, zuerr::findMember(t, "translator"));
        const char* od = zuerr::findMember(zuerr::findMember(t, "translator_info"), "ordered_data");
        auto entries = zuerr::arrayElements(od);
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(member(entries[1], "type"), "empty");
        return;
    }
    FAIL() << "not thrown";
}

TEST(Raise, StatusAlreadyHoldingAnErrorKeepsFirst) {
    Status s;
    // ZUERR_TAG returns whether the code was accepted. The second error is refused, so neither the
    // code nor the text changes, and a literal's error_constant is its own spelling.
    ASSERT_TRUE(ZUERR_TAG(s, -1));
    std::string first = s.text();
    EXPECT_FALSE(ZUERR_TAG(s, -2));
    EXPECT_EQ(s.code(), -1);
    EXPECT_EQ(first, s.text());
    EXPECT_EQ(member(s.text(), "error_constant"), "-1");
}

TEST(Raise, CopyingAnExceptionMovesTheStatus) {
    Status s;
    ZUERR_TAG(s, -9);
    // Copying the exception moves its Status on, leaving the source's what() empty.
    zuerr::Exception a(std::move(s));
    const std::string text = a.what();
    zuerr::Exception b(a);
    EXPECT_EQ(b.code(), -9);
    EXPECT_EQ(text, b.what());
    EXPECT_STREQ(a.what(), "");
}

namespace {
// Release requests are forwarded; every allocation is refused.
bool noMemory(Status& s, uint32_t n) { return n == 0 ? zuerr::growBuffer(s, 0) : false; }
}  // namespace

TEST(Raise, AllocationFailureStillSetsCode) {
    Status s(&noMemory);
    // The code is still accepted and the macro reports true, but the context stays empty because
    // no buffer could be made.
    EXPECT_TRUE(ZUERR_TAG(s, -3, {{"g", {{"a", "b"}}}}, {{{"type", "comment"}}}));
    EXPECT_EQ(s.code(), -3);
    EXPECT_STREQ(s.context(), "");
}

TEST(TranslateException, ByExceptionType) {
    struct Case {
        const char* name;
        void (*thrower)();
        int32_t code;
        const char* what;
    } cases[] = {
        {"bad_alloc", [] { throw std::bad_alloc(); }, static_cast<int32_t>(0xBFFA0056u),
         "std::bad_alloc"},
        {"InvalidSequence", [] { throw zu::dsc::exception::InvalidSequence(__LINE__, __FILE__); },
         static_cast<int32_t>(0xBFFA0000u), "Invalid UTF8 encoding sequence"},
        {"derived from bad_alloc", [] { throw std::bad_array_new_length(); },
         static_cast<int32_t>(0xBFFA0000u), nullptr},
        {"runtime_error", [] { throw std::runtime_error("boom\n"); },
         static_cast<int32_t>(0xBFFA0000u), "boom\n"},
    };
    // Only an exact std::bad_alloc gets its own code, while bad_array_new_length, derived from it,
    // gets the generic one. what() text, trailing newline included, is stored under
    // std_exception_what and reads back unchanged.
    for (const Case& c : cases) {
        Status s;
        try {
            c.thrower();
        } catch (...) {
            zuerr::translateException(s);
        }
        EXPECT_EQ(s.code(), c.code) << c.name;
        ASSERT_NE(zuerr::endOf(s.text()), nullptr) << c.name;
        EXPECT_EQ(member(s.text(), "component"), "Tovar") << c.name;
        if (c.what) {
            EXPECT_EQ(member(s.text(), "std_exception_what"), c.what) << c.name;
        }
    }
}

TEST(TranslateException, MergesWithFrameStatus) {
    // A warning in the frame is replaced by a raised error, with its context.
    Status frame;
    // Code 5 is a warning, so the raised error replaces it and brings its own context.
    frame.setCode(5);
    try {
        ZUERR_RAISE(ZUERR_IVI_ERROR_FUNCTION_NOT_SUPPORTED);
    } catch (...) {
        zuerr::translateException(frame);
    }
    EXPECT_EQ(frame.code(), static_cast<int32_t>(0xBFFA0011u));
    EXPECT_EQ(member(frame.text(), "error_constant"), "(((-2147483647L-1) + 0x3FFA0000L) + 0x11)");
    // A frame already holding an error keeps its code; a std::exception only adds detail.
    try {
        throw std::runtime_error("late");
    } catch (...) {
        zuerr::translateException(frame);
    }
    EXPECT_EQ(frame.code(), static_cast<int32_t>(0xBFFA0011u));
    EXPECT_EQ(member(frame.text(), "error_constant"), "(((-2147483647L-1) + 0x3FFA0000L) + 0x11)");
    EXPECT_EQ(member(frame.text(), "std_exception_what"), "late");
    // An invalid context in a frame that keeps its code gets no tags at all.
    Status broken;
    broken.setCode(-1);
    // The context is invalid JSON, so the runtime_error adds no tags and the text stays as
    // assigned.
    broken.assignJson("{\"a\":");
    try {
        throw std::runtime_error("x");
    } catch (...) {
        zuerr::translateException(broken);
    }
    EXPECT_EQ(broken.code(), -1);
    EXPECT_STREQ(broken.text(), "{\"a\":");
    // Other exceptions propagate.
    EXPECT_THROW(
        {
            try {
                // An exception that is neither a std::exception nor a zuerr exception is rethrown.
                throw 42;
            } catch (...) {
                zuerr::translateException(frame);
            }
        },
        int);
}
