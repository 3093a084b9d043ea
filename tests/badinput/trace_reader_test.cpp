// Trace records with numbers that have no 64-bit integer value: the viewer's
// reader takes them without undefined conversions.
#include <gtest/gtest.h>

#include <string>

#include "trace_file.h"

TEST(TraceReader, NumbersOutsideTheIntegerRange) {
    const char* const lines[] = {
        R"({"v":1,"seq":1,"start_ns":17971219956754888000,"fn":"f","params":[],"returns":[]})",
        R"({"v":1,"seq":-1e300,"fn":"f","params":[{"name":"vi","type":1e19,"size":-9.3e18,"total":4,"value":1}],"returns":[]})",
        R"({"v":1,"seq":1,"dur_ns":9223372036854775807,"status":1e400,"fn":"f","params":[],"returns":[]})",
    };
    for (const char* line : lines) {
        tovarcli::TraceRecord record;
        std::string error;
        tovarcli::parseTraceRecord(line, record, error);  // accepted or refused, never undefined
        for (const auto& e : record.params) e.display();
    }
}

TEST(TraceReader, NestingBeyondTheLimitIsRefusedWithItsColumn) {
    const int limit = tovarcli::kMaxTraceJsonDepth;
    auto arrays = [](int n) { return std::string(size_t(n), '[') + std::string(size_t(n), ']'); };
    const std::string head = R"({"v":1,"seq":1,"fn":"f","params":[],"returns":[],"x":)";
    std::string objects;
    for (int i = 0; i < 100000; ++i) objects += R"({"k":)";
    const struct {
        std::string line;
        bool valid;
        size_t column;  // of the first bracket too deep
    } cases[] = {
        {head + arrays(limit - 1) + "}", true, 0},
        {head + arrays(limit) + "}", false, head.size() + limit},
        {head + arrays(100000) + "}", false, head.size() + limit},
        {head + objects, false, head.size() + 5 * (limit - 1) + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.line.size()) + " bytes");
        tovarcli::TraceRecord record;
        std::string error;
        EXPECT_EQ(tovarcli::parseTraceRecord(c.line, record, error), c.valid) << error;
        if (!c.valid) {
            EXPECT_EQ(error, "arrays and objects nested deeper than 64 levels at column " +
                                 std::to_string(c.column));
        }
    }
    tovarcli::JsonValue v;
    std::string error;
    EXPECT_FALSE(tovarcli::parseJson("{\"a\":\n" + arrays(1000), v, error));
    EXPECT_EQ(error, "arrays and objects nested deeper than 64 levels at line 2, column 64");
}
