/*
 * Parses trace files made of one JSON object per line into TraceRecord values, and renders their
 * elements as text. readTraceFile checks that the path is a regular file, then passes each
 * non-blank line to parseTraceRecord. A line that fails is tried as a drop notice, which adds to
 * the summary's dropped count and can excuse one malformed line before it. Records are then sorted
 * by start time and numbered from 1. TraceElement::display and plain turn a stored JSON value into
 * text for the listings.
 */
#include "trace_file.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "tracing/JsonText.h"

namespace tovarcli {

namespace {

// Renders one array item: integers exactly, reals with up to 15 significant digits, strings passed
// through, and anything else as "null".
std::string number(const JsonValue& v) {
    if (v.kind == JsonValue::Kind::Int) return std::to_string(v.integer);
    if (v.kind == JsonValue::Kind::Real) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.15g", v.real);
        return buf;
    }
    if (v.kind == JsonValue::Kind::String) return v.text;  // "nan", "inf"
    return "null";
}

// A missing list, a non-array or a non-object item returns false, which rejects the whole record.
// Fields that are absent keep TraceElement's defaults.
bool readElements(const JsonValue* list, std::vector<TraceElement>& out) {
    if (list == nullptr || list->kind != JsonValue::Kind::Array) return false;
    for (const JsonValue& item : list->items) {
        if (item.kind != JsonValue::Kind::Object) return false;
        TraceElement e;
        if (const JsonValue* n = item.find("name"); n && n->kind == JsonValue::Kind::String)
            e.name = n->text;
        if (const JsonValue* v = item.find("type")) e.type = v->asInt();
        if (const JsonValue* v = item.find("size")) e.size = v->asInt();
        if (const JsonValue* v = item.find("total")) e.total = v->asInt();
        if (const JsonValue* v = item.find("contents")) e.contents = v->boolean;
        if (const JsonValue* v = item.find("truncated")) e.truncated = v->boolean;
        // Only one of value, values and hex is kept, in that order of preference. hex sets isHex,
        // which display shows in angle brackets.
        if (const JsonValue* v = item.find("value")) {
            e.value = *v;
        } else if (const JsonValue* v = item.find("values")) {
            e.value = *v;
        } else if (const JsonValue* v = item.find("hex")) {
            e.value = *v;
            e.isHex = true;
        }
        out.push_back(std::move(e));
    }
    return true;
}

// {"v":1,"pid":P,"dropped":N[,"cut":true]}: N records of process P were not written;
// "cut" when the line before is the part of one that a failed write left behind.
bool parseDropNotice(const std::string& line, int64_t& dropped, bool& cut) {
    // A notice needs v == 1, a numeric "dropped" and no "fn"; the "fn" test keeps call records
    // from being read as notices.
    JsonValue v;
    std::string ignored;
    if (!parseJson(line, v, ignored) || v.kind != JsonValue::Kind::Object) return false;
    const JsonValue* version = v.find("v");
    const JsonValue* count = v.find("dropped");
    if (version == nullptr || version->asInt(-1) != 1 || count == nullptr || !count->isNumber() ||
        v.find("fn") != nullptr)
        return false;
    dropped = count->asInt();
    const JsonValue* c = v.find("cut");
    cut = c != nullptr && c->kind == JsonValue::Kind::Bool && c->boolean;
    return true;
}

}  // namespace

// Strings of type 45 are JSON-quoted, and other strings are shown bare. Arrays show at most
// maxItems values, so 20 values with maxItems 4 give "[a, b, c, d, ... (20 values)]", plus a
// marker when truncated is set. Null shows as empty.
std::string TraceElement::display(size_t maxItems) const {
    if (isHex) return "<" + value.text + ">";
    switch (value.kind) {
        case JsonValue::Kind::String: {
            if (type != 45) return value.text;  // pointer "0x..." or "nan"
            std::string quoted;
            iotracetools::appendJsonString(quoted, value.text);
            return quoted;
        }
        case JsonValue::Kind::Array: {
            std::string s = "[";
            const size_t shown = std::min(maxItems, value.items.size());
            for (size_t i = 0; i < shown; ++i) {
                if (i) s += ", ";
                s += number(value.items[i]);
            }
            if (shown < value.items.size()) {
                s += ", ... (" + std::to_string(value.items.size()) + " values)";
            }
            if (truncated) s += ", ... (truncated)";
            return s + "]";
        }
        case JsonValue::Kind::Null:
            return "";
        default:
            return number(value);
    }
}

// Keeps strings unquoted and lists every array value; this is the form used for CSV cells.
std::string TraceElement::plain() const {
    if (!isHex && value.kind == JsonValue::Kind::String) return value.text;
    return display(SIZE_MAX);
}

// Linear search that returns the first element with that name, or nullptr.
const TraceElement* TraceRecord::param(const std::string& name) const {
    for (const auto& e : params)
        if (e.name == name) return &e;
    return nullptr;
}

const TraceElement* TraceRecord::result(const std::string& name) const {
    for (const auto& e : returns)
        if (e.name == name) return &e;
    return nullptr;
}

bool parseTraceRecord(const std::string& line, TraceRecord& r, std::string& error) {
    JsonValue v;
    if (!parseJson(line, v, error)) return false;
    if (v.kind != JsonValue::Kind::Object) {
        error = "not a JSON object";
        return false;
    }
    const JsonValue* version = v.find("v");
    if (version == nullptr || version->asInt(-1) != 1) {
        error = "unsupported trace format version";
        return false;
    }
    // Cleared so that nothing from an earlier use of r survives; a failure after this point leaves
    // r partly filled.
    r = TraceRecord{};
    r.line = line;
    if (const JsonValue* x = v.find("seq")) r.seq = x->asInt();
    if (const JsonValue* x = v.find("pid")) r.pid = x->asInt();
    if (const JsonValue* x = v.find("tid")) r.tid = x->asInt();
    if (const JsonValue* x = v.find("start_ns")) r.startNs = x->asInt();
    if (const JsonValue* x = v.find("dur_ns")) r.durationNs = x->asInt();
    if (const JsonValue* x = v.find("id")) r.traceId = x->asInt();
    const JsonValue* fn = v.find("fn");
    if (fn == nullptr || fn->kind != JsonValue::Kind::String) {
        error = "record without a function name";
        return false;
    }
    r.function = fn->text;
    if (!readElements(v.find("params"), r.params) || !readElements(v.find("returns"), r.returns)) {
        error = "bad parameter or return list";
        return false;
    }
    const JsonValue* status = v.find("status");
    if (status != nullptr && status->isNumber()) {
        r.hasStatus = true;
        r.status = status->asInt();
    }
    const JsonValue* ok = v.find("ok");
    // ok comes from a boolean "ok" field when there is one, and otherwise from the status, where
    // non-negative means success.
    r.ok = ok == nullptr || ok->kind != JsonValue::Kind::Bool ? (r.status >= 0) : ok->boolean;
    return true;
}

bool readTraceFile(const std::string& path, std::vector<TraceRecord>& records, std::string& error,
                   TraceFileSummary* summary) {
    // Only a regular file: a directory would read as empty, a device or FIFO without end.
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::status(path, ec);
    if (ec) {
        error = "cannot open " + path + ": " + ec.message();
        return false;
    }
    if (!std::filesystem::is_regular_file(st)) {
        error = "cannot read " + path + ": " +
                (std::filesystem::is_directory(st) ? "it is a directory" : "not a regular file");
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    records.clear();
    if (summary != nullptr) *summary = TraceFileSummary{};
    std::string line;
    size_t number = 0;
    std::string badLine;  // a malformed line, unless a "cut" notice follows it
    while (std::getline(in, line)) {
        ++number;
        // Lines holding only spaces, tabs or CR are skipped but still counted, so the line numbers
        // in errors match the file.
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        TraceRecord r;
        std::string why;
        const bool parsed = parseTraceRecord(line, r, why);
        if (!parsed) {
            bool cut = false;
            int64_t dropped = 0;
            if (parseDropNotice(line, dropped, cut)) {
                // A notice without "cut" that follows a malformed line stops reading with that
                // line's error. With "cut", the partial line is forgiven.
                if (!badLine.empty() && !cut) break;
                badLine.clear();
                if (summary != nullptr) summary->dropped += dropped;
                continue;
            }
        }
        // A malformed line is accepted only when the next non-blank line is a cut notice. Any
        // other line, or the end of the file, returns its error.
        if (!badLine.empty()) break;
        if (!parsed) {
            badLine = path + ":" + std::to_string(number) + ": " + why;
            continue;
        }
        records.push_back(std::move(r));
    }
    if (!badLine.empty()) {
        error = badLine;
        return false;
    }
    // The stable sort orders by start time, then pid, then seq, and keeps file order for equal
    // keys. Numbers are assigned after sorting, so call 1 is the earliest.
    std::stable_sort(records.begin(), records.end(),
                     [](const TraceRecord& a, const TraceRecord& b) {
                         if (a.startNs != b.startNs) return a.startNs < b.startNs;
                         return a.pid != b.pid ? a.pid < b.pid : a.seq < b.seq;
                     });
    for (size_t i = 0; i < records.size(); ++i) records[i].number = static_cast<int64_t>(i) + 1;
    return true;
}

}  // namespace tovarcli
