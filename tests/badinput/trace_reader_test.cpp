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
