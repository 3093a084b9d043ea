/*
 * Implements the `tovar trace` subcommand. runTrace picks show or export, and parseOptions turns
 * the remaining arguments into an Options value. Both commands read the whole file through
 * readTraceFile and then filter records with select. show prints the selected records as an
 * aligned table, as CSV or as their raw JSON lines, or prints one record in detail when --call is
 * given. export builds one trace-event JSON document with chromeJson and writes it to a file or to
 * standard output. Usage problems travel as a thrown UsageError up to runTrace, which turns them
 * into exit code 2 plus the command's help text.
 */
#include "trace_command.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iomanip>
#include <sstream>

#include "platform/Time.h"
#include "trace_file.h"
#include "tracing/JsonText.h"
#include "zu/text/Text.h"

namespace tovarcli {

namespace {

// runTrace prints this to err with exit code 2 when no command is given, and to out with exit code
// 0 for --help or "help".
const char kTraceHelp[] =
    "Usage: tovar trace <command> [options]\n"
    "\n"
    "Read the call traces that the trace recorder writes (TOVAR_TRACE_FILE).\n"
    "\n"
    "Commands:\n"
    "  show FILE     list the calls of a trace, or one call in detail\n"
    "  export FILE   convert a trace for a timeline viewer\n"
    "\n"
    "Run 'tovar trace <command> --help' for the options of a command.\n";

const char kShowHelp[] =
    "Usage: tovar trace show FILE [options]\n"
    "\n"
    "Lists the traced calls of FILE: number, call with its arguments, status, start\n"
    "time, duration, process and thread.\n"
    "\n"
    "Options:\n"
    "  --call N               show call number N with all parameters and results\n"
    "  --function NAME        only calls of function NAME (case-insensitive)\n"
    "  --session VI           only calls on session handle VI, or on the resource\n"
    "                         name VI\n"
    "  --errors               only calls that returned an error status\n"
    "  --all                  with --call, also the internal placeholder elements\n"
    "                         (dummyerror, dummysessn, ...)\n"
    "  --format table|csv|json\n"
    "                         output format (default table; json prints the records\n"
    "                         as a JSON array)\n"
    "  --help                 show this help\n";

const char kExportHelp[] =
    "Usage: tovar trace export FILE --chrome OUT.json [filter options]\n"
    "\n"
    "Writes the calls of FILE as trace-event JSON (one complete event per call, per\n"
    "process and thread) that timeline viewers open. OUT '-' writes to standard\n"
    "output.\n"
    "\n"
    "Options:\n"
    "  --chrome OUT           output file (required)\n"
    "  --function NAME, --session VI, --errors\n"
    "                         filters, as for 'tovar trace show'\n"
    "  --help                 show this help\n";

// Command-line state shared by show and export. format defaults to "table" when --format is
// absent, and hasCall tells "no --call" apart from a call number.
struct Options {
    std::string file;
    std::string function;
    std::string session;
    bool errorsOnly = false;
    bool all = false;
    // Read only when hasCall is set; parseOptions then guarantees a value of at least 1.
    bool hasCall = false;
    int64_t call = 0;
    std::string format = "table";
    std::string chrome;
    bool help = false;
};

// Thrown by parseOptions and caught only in runTrace, which prints message followed by the help of
// the command.
struct UsageError {
    std::string message;
};

using zu::text::equalsNoCase;

// The whole string must parse. Base 0 lets strtoll take decimal, 0x-prefixed hex and 0-prefixed
// octal, so "0x10" gives 16 and "010" gives 8. "12abc" or an out-of-range value fails and leaves v
// unchanged.
bool parseInt(const std::string& s, int64_t& v) {
    if (s.empty()) return false;
    char* end = nullptr;
    // errno is cleared first because strtoll only sets it on a range error; a leftover value would
    // reject a valid number.
    errno = 0;
    const long long x = std::strtoll(s.c_str(), &end, 0);
    if (errno != 0 || *end != '\0') return false;
    v = x;
    return true;
}

// Parses the options of show/export; `allowed` lists the value options accepted.
Options parseOptions(const std::vector<std::string>& args, size_t from, bool isExport) {
    Options o;
    // Options and the single FILE may come in any order. The first non-option argument becomes
    // file and a second one is an error. Options that belong only to the other command (--call,
    // --format and --all for show, --chrome for export) fall through to the unknown-option branch.
    for (size_t i = from; i < args.size(); ++i) {
        const std::string& a = args[i];
        // value() consumes the next argument by advancing i, so the loop skips it. A value option
        // in last position throws rather than reading past the end.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw UsageError{"option " + a + " needs a value"};
            return args[++i];
        };
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--function") {
            o.function = value();
        } else if (a == "--session") {
            o.session = value();
        } else if (a == "--errors") {
            o.errorsOnly = true;
        } else if (a == "--all" && !isExport) {
            o.all = true;
        } else if (a == "--call" && !isExport) {
            if (!parseInt(value(), o.call) || o.call < 1)
                throw UsageError{"--call needs a call number (1 or more)"};
            o.hasCall = true;
        } else if (a == "--format" && !isExport) {
            o.format = value();
            if (o.format != "table" && o.format != "csv" && o.format != "json")
                throw UsageError{"unknown format '" + o.format + "' (table, csv or json)"};
        } else if (a == "--chrome" && isExport) {
            o.chrome = value();
        } else if (a.size() > 1 && a[0] == '-') {
            throw UsageError{"unknown option " + a};
        } else if (o.file.empty()) {
            o.file = a;
        } else {
            throw UsageError{"unexpected argument '" + a + "'"};
        }
    }
    // A missing FILE or --chrome is tolerated with --help, so "tovar trace export --help" works on
    // its own.
    if (!o.help && o.file.empty()) throw UsageError{"missing trace FILE"};
    if (!o.help && isExport && o.chrome.empty()) throw UsageError{"missing --chrome OUT"};
    return o;
}

// A session that parses as an integer matches the handle in parameter "vi" or result "*newVi". Any
// other text is compared case-insensitively with the string in a "dummysessn" parameter or result,
// so "--session 5" never compares resource names.
bool matchesSession(const TraceRecord& r, const std::string& session) {
    int64_t vi = 0;
    if (parseInt(session, vi)) {
        for (const TraceElement* e : {r.param("vi"), r.result("*newVi")}) {
            if (e != nullptr && e->value.kind == JsonValue::Kind::Int && e->value.integer == vi)
                return true;
        }
        return false;
    }
    for (const TraceElement* e : {r.param("dummysessn"), r.result("dummysessn")}) {
        // Type 45 is the code typeName renders as ViString; only string-typed placeholders are
        // compared.
        if (e != nullptr && e->type == 45 && equalsNoCase(e->value.text, session)) return true;
    }
    return false;
}

// Filters combine with AND and keep file order. The returned pointers refer into `all`, which must
// outlive them.
std::vector<const TraceRecord*> select(const std::vector<TraceRecord>& all, const Options& o) {
    std::vector<const TraceRecord*> out;
    for (const auto& r : all) {
        if (!o.function.empty() && !equalsNoCase(r.function, o.function)) continue;
        // A record without a recorded status never counts as an error, and neither does one with a
        // status of zero or more.
        if (o.errorsOnly && !(r.hasStatus && r.status < 0)) continue;
        if (!o.session.empty() && !matchesSession(r, o.session)) continue;
        out.push_back(&r);
    }
    return out;
}

// Returns "-" when no status was recorded and "0" for success. Any other status is printed as 8
// hex digits of its 32-bit pattern, so -1 gives "0xFFFFFFFF".
std::string statusText(const TraceRecord& r) {
    if (!r.hasStatus) return "-";
    if (r.status == 0) return "0";
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08" PRIX32, static_cast<uint32_t>(r.status));
    return buf;
}

// Splits nanoseconds since the epoch into whole seconds for local time and a microsecond
// remainder. For example, 1234567890123456 ns gives 1234567 s and 890123 us, printed as
// "HH:MM:SS.890123".
std::string timeText(int64_t ns, bool withDate) {
    const time_t secs = static_cast<time_t>(ns / 1000000000);
    const long micros = static_cast<long>((ns % 1000000000) / 1000);
    tm t{};
    platform::localTime(secs, t);
    char buf[64];
    std::strftime(buf, sizeof buf, withDate ? "%Y-%m-%d %H:%M:%S" : "%H:%M:%S", &t);
    char out[80];
    std::snprintf(out, sizeof out, "%s.%06ld", buf, micros);
    return out;
}

// Chooses the unit by magnitude and prints three decimals: 999 ns gives "0.999 us", 1500000 ns
// gives "1.500 ms" and 2500000000 ns gives "2.500 s".
std::string durationText(int64_t ns) {
    char buf[32];
    if (ns < 1000000)
        std::snprintf(buf, sizeof buf, "%.3f us", ns / 1e3);
    else if (ns < 1000000000)
        std::snprintf(buf, sizeof buf, "%.3f ms", ns / 1e6);
    else
        std::snprintf(buf, sizeof buf, "%.3f s", ns / 1e9);
    return buf;
}

// rfind starting at position 0 only tests whether name begins with "dummy".
bool isPlaceholder(const std::string& name) { return name.rfind("dummy", 0) == 0; }

// Builds a one-line call summary that leaves out placeholder parameters and cuts arrays to 4
// items. A result longer than limit keeps limit-3 characters plus "...", so with 72 it is at most
// 72 characters.
std::string callText(const TraceRecord& r, size_t limit) {
    std::string s = r.function + " (";
    bool first = true;
    for (const auto& e : r.params) {
        if (isPlaceholder(e.name)) continue;
        if (!first) s += ", ";
        first = false;
        s += e.display(4);
    }
    s += ")";
    if (s.size() > limit) s = s.substr(0, limit - 3) + "...";
    return s;
}

// Quotes a field only when it contains a comma, a quote or a line break, and doubles embedded
// quotes: a"b,c becomes "a""b,c".
std::string csvField(const std::string& s) {
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string q = "\"";
    for (char c : s) {
        if (c == '"') q += '"';
        q += c;
    }
    return q + "\"";
}

// Maps an element's numeric type code to the name shown in the detail view; codes not listed give
// "?".
const char* typeName(int64_t code) {
    switch (code) {
        case 1:
            return "ViInt32 (16 bits)";
        case 2:
            return "ViUInt32*";
        case 3:
            return "ViInt32";
        case 4:
            return "ViInt32*";
        case 7:
            return "ViInt16";
        case 8:
            return "ViInt16*";
        case 14:
            return "ViAddr";
        case 19:
            return "ViReal64";
        case 20:
            return "ViReal64*";
        case 21:
            return "ViBoolean";
        case 22:
            return "ViBoolean*";
        case 23:
            return "ViStatus";
        case 24:
            return "ViStatus*";
        case 29:
            return "ViAttr";
        case 35:
            return "ViSession";
        case 36:
            return "ViSession*";
        case 45:
            return "ViString";
        case 97:
            return "ViInt64";
        case 98:
            return "ViInt64*";
        default:
            return "?";
    }
}

// When an element carries array contents, the trailing '*' is dropped and a count of total/size is
// appended. For example, code 20 with size 8 and total 80 gives "ViReal64[10] (20)". A size of 0
// yields a count of 0.
std::string elementType(const TraceElement& e) {
    std::string t = typeName(e.type);
    if (e.contents) {
        if (!t.empty() && t.back() == '*') t.pop_back();
        const int64_t count = e.size > 0 ? e.total / e.size : 0;
        t += "[" + std::to_string(count) + "]";
    }
    return t + " (" + std::to_string(e.type) + ")";
}

// All cells are built first so that each column is as wide as its longest header or value.
void showTable(const std::vector<const TraceRecord*>& rows, std::ostream& out) {
    const std::vector<std::string> head = {"#",        "Call", "Status", "Start",
                                           "Duration", "PID",  "TID"};
    std::vector<std::vector<std::string>> cells;
    for (const TraceRecord* r : rows) {
        cells.push_back({std::to_string(r->number), callText(*r, 72), statusText(*r),
                         timeText(r->startNs, false), durationText(r->durationNs),
                         std::to_string(r->pid), std::to_string(r->tid)});
    }
    std::vector<size_t> width(head.size());
    for (size_t c = 0; c < head.size(); ++c) {
        width[c] = head[c].size();
        for (const auto& row : cells) width[c] = std::max(width[c], row[c].size());
    }
    auto line = [&](const std::vector<std::string>& row) {
        std::string s;
        for (size_t c = 0; c < row.size(); ++c) {
            // Indices 0, 4, 5 and 6 are the #, Duration, PID and TID columns of head; these are
            // right-aligned and the others left-aligned.
            const bool right = c == 0 || c == 4 || c == 5 || c == 6;
            const std::string pad(width[c] - row[c].size(), ' ');
            s += right ? pad + row[c] : row[c] + pad;
            if (c + 1 < row.size()) s += "  ";
        }
        while (!s.empty() && s.back() == ' ') s.pop_back();
        out << s << '\n';
    };
    line(head);
    // The dash rule goes through the same line() as the rows, so it lines up with the header.
    std::vector<std::string> rule;
    for (size_t w : width) rule.push_back(std::string(w, '-'));
    line(rule);
    for (const auto& row : cells) line(row);
    // The footer counts the filtered rows and uses the singular for exactly one.
    out << rows.size() << (rows.size() == 1 ? " call\n" : " calls\n");
}

// status and ok are empty when no status was recorded. The session column prefers a string
// "dummysessn" parameter and falls back to the result of that name. The error column comes from
// the "dummyerror" result. Both are used only when typed 45.
void showCsv(const std::vector<const TraceRecord*>& rows, std::ostream& out) {
    out << "number,function,status,ok,start_ns,duration_ns,pid,tid,trace_id,session,error\n";
    for (const TraceRecord* r : rows) {
        const TraceElement* sess = r->param("dummysessn");
        if (sess == nullptr || sess->type != 45) sess = r->result("dummysessn");
        const TraceElement* error = r->result("dummyerror");
        out << r->number << ',' << csvField(r->function) << ','
            << (r->hasStatus ? statusText(*r) : "") << ','
            << (r->hasStatus ? (r->ok ? "1" : "0") : "") << ',' << r->startNs << ','
            << r->durationNs << ',' << r->pid << ',' << r->tid << ',' << r->traceId << ','
            << csvField(sess != nullptr && sess->type == 45 ? sess->value.text : "") << ','
            << csvField(error != nullptr && error->type == 45 ? error->value.text : "") << '\n';
    }
}

void showJson(const std::vector<const TraceRecord*>& rows, std::ostream& out) {
    out << "[";
    // Each record's stored file line is written verbatim as an array element rather than
    // re-encoded from the parsed fields.
    for (size_t i = 0; i < rows.size(); ++i) out << (i ? ",\n " : "\n ") << rows[i]->line;
    out << "\n]\n";
}

// One call in detail; the internal placeholders (dummy*) only when `all` (their
// contents show as the call's error and session).
void showCall(const TraceRecord& r, const std::string& format, bool all, std::ostream& out) {
    // json prints the stored line as is. csv lists each element with section, index, name, type,
    // size, total and plain value. Any other format prints a labelled text layout.
    if (format == "json") {
        out << r.line << '\n';
        return;
    }
    if (format == "csv") {
        out << "section,index,name,type,size,total,value\n";
        auto rows = [&](const char* section, const std::vector<TraceElement>& list) {
            // i stays the position in the full list even when placeholders are skipped, so indexes
            // match the record.
            for (size_t i = 0; i < list.size(); ++i) {
                const auto& e = list[i];
                if (!all && isPlaceholder(e.name)) continue;
                out << section << ',' << i << ',' << csvField(e.name) << ',' << e.type << ','
                    << e.size << ',' << e.total << ',' << csvField(e.plain()) << '\n';
            }
        };
        rows("param", r.params);
        rows("return", r.returns);
        // The status becomes an extra "return" row. Its index follows the last element, with type
        // 23 and a size and total of 4.
        if (r.hasStatus)
            out << "return," << r.returns.size() << ",,23,4,4," << statusText(r) << '\n';
        return;
    }
    out << "Call #" << r.number << ": " << r.function << " (trace id " << r.traceId << ")\n";
    out << "  Status:    " << statusText(r)
        << (r.hasStatus ? (r.ok ? " (success)" : " (error)") : " (no result recorded)") << '\n';
    out << "  Start:     " << timeText(r.startNs, true) << '\n';
    out << "  Duration:  " << durationText(r.durationNs) << '\n';
    out << "  Process:   " << r.pid << "  Thread: " << r.tid << "  Sequence: " << r.seq << '\n';
    const TraceElement* error = r.result("dummyerror");
    // Printed only when the "dummyerror" result is a non-empty string.
    if (error != nullptr && error->type == 45 && !error->value.text.empty())
        out << "  Error:     " << error->value.text << '\n';
    auto list = [&](const char* title, const std::vector<TraceElement>& elements) {
        out << title << ":\n";
        // The name width is at least 4 and includes hidden placeholder names, so the columns do
        // not move with --all.
        size_t nameWidth = 4;
        for (const auto& e : elements) nameWidth = std::max(nameWidth, e.name.size());
        bool any = false;
        for (size_t i = 0; i < elements.size(); ++i) {
            const auto& e = elements[i];
            if (!all && isPlaceholder(e.name)) continue;
            any = true;
            // std::left stays in effect until the std::right after the type column restores right
            // alignment for later output.
            out << "  [" << i << "] " << std::left << std::setw(static_cast<int>(nameWidth))
                << e.name << "  " << std::setw(18) << elementType(e) << std::right << "  "
                << e.display(64) << '\n';
        }
        // "(none)" appears when the list is empty or when every element was a hidden placeholder.
        if (!any) out << "  (none)\n";
    };
    list("Parameters", r.params);
    list("Returns", r.returns);
    // As in the CSV form, the status is listed as one more return entry after the last index.
    if (r.hasStatus)
        out << "  [" << r.returns.size() << "] return value  ViStatus (23)  " << statusText(r)
            << '\n';
}

// Microseconds with three decimals keep nanosecond resolution in the exported timestamps.
std::string fixed3(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    return buf;
}

std::string chromeJson(const std::vector<const TraceRecord*>& rows, const std::string& source) {
    // Timestamps are relative to the earliest selected start, which is stored as
    // otherData.start_ns; with no rows the base is 0.
    int64_t base = 0;
    if (!rows.empty()) {
        base = rows.front()->startNs;
        for (const auto* r : rows) base = std::min(base, r->startNs);
    }
    using iotracetools::appendJsonString;
    std::string out = "{\"displayTimeUnit\":\"ms\",\"otherData\":{\"source\":";
    appendJsonString(out, source);
    out += ",\"start_ns\":" + std::to_string(base) + "},\"traceEvents\":[";
    bool first = true;
    for (const TraceRecord* r : rows) {
        out += first ? "\n" : ",\n";
        first = false;
        out += "{\"name\":";
        appendJsonString(out, r->function);
        // ts and dur are in microseconds, so a call starting 2500 ns after the base gets
        // "ts":2.500. Each record becomes one "X" event keyed by pid and tid.
        out += ",\"cat\":\"tovar\",\"ph\":\"X\",\"ts\":" + fixed3((r->startNs - base) / 1e3);
        out += ",\"dur\":" + fixed3(r->durationNs / 1e3);
        out += ",\"pid\":" + std::to_string(r->pid) + ",\"tid\":" + std::to_string(r->tid);
        // Calls with a negative status get a cname so they are coloured apart from the others.
        if (r->hasStatus && r->status < 0) out += ",\"cname\":\"terrible\"";
        out += ",\"args\":{\"call\":" + std::to_string(r->number);
        out += ",\"status\":";
        appendJsonString(out, statusText(*r));
        // Element values are keyed by name, with "[]" added for array contents, and arrays are cut
        // to 16 items.
        auto elements = [&](const char* key, const std::vector<TraceElement>& list) {
            out += ",\"";
            out += key;
            out += "\":{";
            for (size_t i = 0; i < list.size(); ++i) {
                if (i) out += ',';
                std::string name = list[i].name;
                if (list[i].contents) name += "[]";
                appendJsonString(out, name);
                out += ':';
                appendJsonString(out, list[i].display(16));
            }
            out += '}';
        };
        elements("params", r->params);
        elements("returns", r->returns);
        out += "}}";
    }
    out += "\n]}\n";
    return out;
}

// A trace with dropped records is incomplete: say so, whatever the output format.
void warnDropped(const char* command, const Options& o, const TraceFileSummary& summary,
                 std::ostream& err) {
    // Written to err, so the warning never mixes with the listing or JSON on out.
    if (summary.dropped > 0)
        err << "tovar trace " << command << ": warning: " << summary.dropped
            << (summary.dropped == 1 ? " record was" : " records were")
            << " dropped by the recorder (the trace file could not be written); " << o.file
            << " is incomplete\n";
}

int show(const Options& o, std::ostream& out, std::ostream& err) {
    std::vector<TraceRecord> records;
    std::string error;
    TraceFileSummary summary;
    // The whole file is read before anything is printed; a read or parse error ends the command
    // with exit code 1.
    if (!readTraceFile(o.file, records, error, &summary)) {
        err << "tovar trace show: " << error << '\n';
        return 1;
    }
    warnDropped("show", o, summary, err);
    // --call uses the sorted 1-based numbering of all records and ignores the --function,
    // --session and --errors filters.
    if (o.hasCall) {
        // parseOptions already ensures call >= 1, so only the upper bound needs checking before
        // the zero-based index call-1.
        if (o.call > static_cast<int64_t>(records.size())) {
            err << "tovar trace show: no call number " << o.call << " in " << o.file << " ("
                << records.size() << " calls)\n";
            return 1;
        }
        showCall(records[static_cast<size_t>(o.call - 1)], o.format, o.all, out);
        return 0;
    }
    const auto rows = select(records, o);
    if (o.format == "csv")
        showCsv(rows, out);
    else if (o.format == "json")
        showJson(rows, out);
    else
        showTable(rows, out);
    return 0;
}

int exportChrome(const Options& o, std::ostream& out, std::ostream& err) {
    std::vector<TraceRecord> records;
    std::string error;
    TraceFileSummary summary;
    if (!readTraceFile(o.file, records, error, &summary)) {
        err << "tovar trace export: " << error << '\n';
        return 1;
    }
    warnDropped("export", o, summary, err);
    const auto rows = select(records, o);
    const std::string json = chromeJson(rows, o.file);
    // "-" sends the JSON to out without the "wrote" message, so standard output carries only the
    // document.
    if (o.chrome == "-") {
        out << json;
        return 0;
    }
    // Binary mode keeps the "\n" line ends unchanged. The flush check reports write errors that
    // appear only when buffered data is written out.
    std::ofstream file(o.chrome, std::ios::binary | std::ios::trunc);
    if (!(file << json) || !(file.flush())) {
        err << "tovar trace export: cannot write " << o.chrome << '\n';
        return 1;
    }
    out << "wrote " << rows.size() << " events to " << o.chrome << '\n';
    return 0;
}

}  // namespace

// Returns 2 for a missing or unknown command and for usage errors, 0 for help, and otherwise the
// result of show or exportChrome.
int runTrace(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.empty()) {
        err << kTraceHelp;
        return 2;
    }
    const std::string& command = args[0];
    // "help" is accepted only as the command word, not after show or export.
    if (command == "--help" || command == "-h" || command == "help") {
        out << kTraceHelp;
        return 0;
    }
    const bool isShow = command == "show";
    if (!isShow && command != "export") {
        err << "tovar trace: unknown command '" << command << "'\n\n" << kTraceHelp;
        return 2;
    }
    Options o;
    try {
        // Options start after the command word. isExport is !isShow because every other command
        // was rejected above.
        o = parseOptions(args, 1, !isShow);
    } catch (const UsageError& e) {
        err << "tovar trace " << command << ": " << e.message << "\n\n"
            << (isShow ? kShowHelp : kExportHelp);
        return 2;
    }
    if (o.help) {
        out << (isShow ? kShowHelp : kExportHelp);
        return 0;
    }
    return isShow ? show(o, out, err) : exportChrome(o, out, err);
}

}  // namespace tovarcli
