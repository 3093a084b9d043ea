// The translator's JSON reader on numbers without a long long value.
#include <gtest/gtest.h>

#include <climits>

#include "zuxlator/Json.h"

TEST(TranslatorJson, RealsBeyondTheIntegerRangeSaturate) {
    const struct {
        const char* text;
        long long integer;
    } cases[] = {
        {"4.0333e23", LLONG_MAX},
        {"-1e300", LLONG_MIN},
        {"[1.5e19]", LLONG_MAX},
        {"-2.5", -2},
        {"99999999999999999999", LLONG_MAX},  // integral: strtoll saturates
    };
    for (const auto& c : cases) {
        zuxlator::json::Value v;
        ASSERT_TRUE(zuxlator::json::parse(c.text, v)) << c.text;
        const zuxlator::json::Value& n = v.items.empty() ? v : v.items[0];
        EXPECT_EQ(n.integer, c.integer) << c.text;
    }
}

TEST(TranslatorJson, NestingBeyondTheLimitFailsAtItsLineAndColumn) {
    const int limit = zuxlator::json::kMaxDepth;
    auto arrays = [](int n) { return std::string(size_t(n), '[') + std::string(size_t(n), ']'); };
    std::string objects;
    for (int i = 0; i < 100000; ++i) objects += "{\"k\":";
    const struct {
        std::string text;
        bool valid;
        const char* where;  // of the first bracket too deep
    } cases[] = {
        {arrays(limit), true, ""},
        {"[" + arrays(limit - 1) + ",1]", true, ""},
        {arrays(limit + 1), false, "line 1, column 201"},
        {arrays(100000), false, "line 1, column 201"},
        {"{\"a\":\n" + objects, false, "line 2, column 996"},
        {"{\"nested_error\":" + arrays(limit) + "}", false, "line 1, column 216"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 20) + "... (" + std::to_string(c.text.size()) + " bytes)");
        zuxlator::json::Value v;
        std::string error;
        EXPECT_EQ(zuxlator::json::parse(c.text, v, &error), c.valid);
        if (!c.valid) {
            EXPECT_NE(error.find("nested deeper than 200 levels at " + std::string(c.where)),
                      std::string::npos)
                << error;
        }
    }
    zuxlator::json::Value v;
    std::string error;
    EXPECT_FALSE(zuxlator::json::parse("[1,]", v, &error));
    EXPECT_EQ(error, "invalid JSON at line 1, column 4");
}
