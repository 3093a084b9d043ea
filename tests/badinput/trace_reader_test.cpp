// Trace records with numbers that have no 64-bit integer value: the viewer's
// reader takes them without undefined conversions. An integer field keeps a value
// in the range of int64_t (a real one cut toward zero) and reads anything else as
// 0; element values are shown as recorded.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "trace_file.h"

TEST(TraceReader, NumbersOutsideTheIntegerRange) {
    const int64_t max = std::numeric_limits<int64_t>::max();
    const int64_t min = std::numeric_limits<int64_t>::min();
    // Each case gives the expected fields after reading. Values outside int64_t become 0, and
    // reals are cut toward zero. For example, start_ns 17971219956754888000 gives 0, seq 2.9 gives
    // 2, and dur_ns 9223372036854775808 (max plus one) gives 0, while int64_t min itself is kept.
    const struct {
        const char* line;
        int64_t seq, startNs, durationNs;
        bool hasStatus;
        int64_t status;
        // ok follows the status read: -1.5 cuts to -1 and gives false. A status of -1e300 reads as
        // 0, keeps hasStatus, and stays ok.
        bool ok;
    } cases[] = {
        {R"({"v":1,"seq":1,"start_ns":17971219956754888000,"fn":"f","params":[],"returns":[]})", 1,
         0, 0, false, 0, true},
        {R"({"v":1,"seq":-1e300,"fn":"f","params":[],"returns":[]})", 0, 0, 0, false, 0, true},
        {R"({"v":1,"seq":2.9,"start_ns":-9223372036854775808,"dur_ns":9223372036854775808,"fn":"f","params":[],"returns":[]})",
         2, min, 0, false, 0, true},
        {R"({"v":1,"seq":1,"dur_ns":9223372036854775807,"status":-1e300,"fn":"f","params":[],"returns":[]})",
         1, 0, max, true, 0, true},
        {R"({"v":1,"seq":1,"status":-1.5,"fn":"f","params":[],"returns":[]})", 1, 0, 0, true, -1,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        tovarcli::TraceRecord record;
        std::string error;
        ASSERT_TRUE(tovarcli::parseTraceRecord(c.line, record, error)) << error;
        EXPECT_EQ(record.function, "f");
        EXPECT_EQ(record.seq, c.seq);
        EXPECT_EQ(record.startNs, c.startNs);
        EXPECT_EQ(record.durationNs, c.durationNs);
        EXPECT_EQ(record.hasStatus, c.hasStatus);
        EXPECT_EQ(record.status, c.status);
        EXPECT_EQ(record.ok, c.ok);
    }

    tovarcli::TraceRecord record;
    std::string error;
    // type 1e19 and size -9.3e18 lie outside int64_t, so both read as 0. Values are displayed as
    // the recorded numbers, so -9223372036854775809 shows in double form.
    ASSERT_TRUE(tovarcli::parseTraceRecord(
        R"({"v":1,"seq":1,"fn":"f","params":[{"name":"vi","type":1e19,"size":-9.3e18,"total":4,"value":1},)"
        R"({"name":"x","type":5,"value":1e300},{"name":"y","type":5,"value":-9223372036854775809},)"
        R"({"name":"z","type":5,"value":[1e19,-1e300]}],"returns":[]})",
        record, error))
        << error;
    ASSERT_EQ(record.params.size(), 4u);
    const tovarcli::TraceElement& vi = record.params[0];
    EXPECT_EQ(vi.type, 0);
    EXPECT_EQ(vi.size, 0);
    EXPECT_EQ(vi.total, 4);
    EXPECT_EQ(vi.display(), "1");
    EXPECT_EQ(record.params[1].display(), "1e+300");
    EXPECT_EQ(record.params[2].display(), "-9.22337203685478e+18");
    EXPECT_EQ(record.params[3].display(), "[1e+19, -1e+300]");

    // The format version is an integer field too: one beyond the integers is no version 1.
    EXPECT_FALSE(tovarcli::parseTraceRecord(
        R"({"v":1e300,"seq":1,"fn":"f","params":[],"returns":[]})", record, error));
    EXPECT_EQ(error, "unsupported trace format version");

    // A number beyond every double is refused, with where it stands; never read as infinity.
    for (
        const char* line :
        {R"({"v":1,"seq":1,"status":1e400,"fn":"f","params":[],"returns":[]})",
         R"({"v":1,"seq":1,"fn":"f","params":[{"name":"x","type":5,"value":-1e400}],"returns":[]})"}) {
        SCOPED_TRACE(line);
        // 1e400 overflows a double. The reader refuses it, and the error quotes the literal.
        EXPECT_FALSE(tovarcli::parseTraceRecord(line, record, error));
        EXPECT_NE(error.find("1e400"), std::string::npos) << error;
    }
}

TEST(TraceReader, NestingBeyondTheLimitIsRefusedWithItsColumn) {
    const int limit = tovarcli::kMaxTraceJsonDepth;
    auto arrays = [](int n) { return std::string(size_t(n), '[') + std::string(size_t(n), ']'); };
    // The head opens the record object, which counts as one level of nesting.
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
