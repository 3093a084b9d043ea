// Reading trace files written by the trace recorder (JSON lines, format version 1).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "trace_json.h"

namespace tovarcli {

struct TraceElement {
    std::string name;  // empty for the function-return element
    int64_t type = 0;
    int64_t size = 0;
    int64_t total = 0;
    bool contents = false;   // array contents following its pointer element
    bool truncated = false;  // the recorder kept only the first bytes
    JsonValue value;         // "value", "values" or "hex" as recorded
    bool isHex = false;

    // The value for people: numbers, quoted texts, pointers, short arrays.
    std::string display(size_t maxItems = 8) const;
    // As display(), but texts unquoted and arrays complete (CSV cells).
    std::string plain() const;
};

struct TraceRecord {
    int64_t number = 0;  // 1-based position in the ordered file: the call number shown
    int64_t seq = 0;     // the recorder's sequence number within its process
    int64_t pid = 0;
    int64_t tid = 0;
    int64_t startNs = 0;
    int64_t durationNs = 0;
    std::string function;
    int64_t traceId = 0;
    std::vector<TraceElement> params;
    std::vector<TraceElement> returns;
    bool hasStatus = false;
    int64_t status = 0;
    bool ok = true;
    std::string line;  // the record as written

    const TraceElement* param(const std::string& name) const;
    // Return element by name; for an array, its pointer element.
    const TraceElement* result(const std::string& name) const;
};

// What a trace file says about itself besides its records.
struct TraceFileSummary {
    // Records the recorder could not write (its {"dropped":N} notices added up).
    int64_t dropped = 0;
};

// Reads every record of `path`, ordered by start time (then process, sequence). Blank lines are
// skipped; a malformed line or an unknown format version is an error naming the line, except a
// line that a failed write cut short, which the recorder marks by a {"dropped":N,"cut":true}
// notice right after it. Notices are added up in `summary`.
bool readTraceFile(const std::string& path, std::vector<TraceRecord>& records, std::string& error,
                   TraceFileSummary* summary = nullptr);

// Parses one line; false with a message when it is not a version-1 record.
bool parseTraceRecord(const std::string& line, TraceRecord& record, std::string& error);

}  // namespace tovarcli
