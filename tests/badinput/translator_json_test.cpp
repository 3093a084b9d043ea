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
