// The translator's JSON helpers: numbers without a long long value, and the writer's
// strings read back by the error model's reader.
#include <gtest/gtest.h>

#include <climits>

#include "zuerr/Json.h"
#include "zuxlator/Json.h"

TEST(TranslatorJson, RealsBeyondTheIntegerRangeSaturate) {
    const struct {
        const char* text;
        long long integer;
    } cases[] = {
        {"4.0333e23", LLONG_MAX},
        {"-1e300", LLONG_MIN},
        {"1.5e19", LLONG_MAX},
        {"-2.5", -2},
        {"99999999999999999999", LLONG_MAX},  // integral: strtoll saturates
        {"010", 10},                          // decimal, not octal
        {"\"7\"", 0},                         // not a number
    };
    for (const auto& c : cases) EXPECT_EQ(zuxlator::json::integerAt(c.text), c.integer) << c.text;
}

TEST(TranslatorJson, WrittenStringsReadBackUnchanged) {
    const std::string texts[] = {
        "plain",
        std::string("nul\0inside", 10),
        "\b\t\n\f\r\"\\\x01\x7f",
        "\xc3\xa9 \xff raw bytes",
    };
    for (const std::string& text : texts) {
        const std::string object = zuxlator::json::ObjectWriter().str("k", text).done();
        std::string back;
        ASSERT_TRUE(zuerr::readString(zuerr::findMember(object.c_str(), "k"), back)) << object;
        EXPECT_EQ(back, text) << object;
    }
    EXPECT_EQ(
        zuxlator::json::ObjectWriter().str("a", "\x01\x7f\b").num("n", -3).raw("o", "{}").done(),
        R"({"a":"\u0001\u007f\b","n":-3,"o":{}})");
}
