// Fuzzes the trace viewer's reader: one record line, the display of every
// element, and the JSON reader's write-back (which must parse again).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "trace_file.h"
#include "trace_json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    std::string error;

    tovarcli::JsonValue value;
    if (tovarcli::parseJson(line, value, error)) {
        std::string written;
        tovarcli::writeJson(written, value);
        tovarcli::JsonValue again;
        if (!tovarcli::parseJson(written, again, error)) std::abort();
    }

    tovarcli::TraceRecord record;
    if (tovarcli::parseTraceRecord(line, record, error)) {
        for (const auto* list : {&record.params, &record.returns}) {
            for (const tovarcli::TraceElement& e : *list) {
                e.display();
                e.display(0);
                e.plain();
                record.param(e.name);
                record.result(e.name);
            }
        }
    }
    return 0;
}
