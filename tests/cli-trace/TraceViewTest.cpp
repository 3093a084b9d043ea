/*
 * Exercises the `tovar trace` command through runTrace against a small JSON-lines trace that SetUp
 * writes into the test temporary directory before each test. The command is checked in its table,
 * CSV and JSON listings, its filters, the per-call detail, the trace-event export, its error exits
 * and its handling of the recorder's dropped-record notices. The JSON parser that reads those
 * outputs is tested too. run() stores the command's standard output and standard error in out_ and
 * err_ and returns its exit code, so each assertion sees only the latest run. Calls are numbered
 * by start time, so the second sample line becomes call 1.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "trace_command.h"
#include "trace_file.h"
#include "trace_json.h"

using tovarcli::JsonValue;

namespace {

// Three calls of two processes, written out of start order.
const char* const kSample[] = {
    R"({"v":1,"seq":2,"pid":100,"tid":101,"start_ns":2000000000,"dur_ns":1500,"fn":"Tovar_ConfigureSampleRate","id":17,)"
    R"("params":[{"name":"dummyerror","type":14,"size":8,"total":8,"value":"0x7ffd0000"},)"
    R"({"name":"dummysessn","type":45,"size":1,"total":9,"value":"SIM::AWG1"},)"
    R"({"name":"vi","type":35,"size":4,"total":4,"value":1},{"name":"sampleRate","type":19,"size":8,"total":8,"value":-5}],)"
    R"("returns":[{"name":"dummyerror","type":45,"size":1,"total":20,"value":"Invalid value, \"x\""}],"status":-1074135024,"ok":false})",
    R"({"v":1,"seq":1,"pid":100,"tid":101,"start_ns":1000000000,"dur_ns":2500000,"fn":"Tovar_InitWithOptions","id":1,)"
    R"("params":[{"name":"resourceName","type":45,"size":1,"total":9,"value":"SIM::AWG1"}],)"
    R"("returns":[{"name":"dummyerror","type":45,"size":1,"total":0,"value":""},)"
    R"({"name":"dummysessn","type":45,"size":1,"total":9,"value":"SIM::AWG1"},{"name":"*newVi","type":35,"size":4,"total":4,"value":1}],"status":0,"ok":true})",
    "",
    R"({"v":1,"seq":1,"pid":200,"tid":201,"start_ns":3000000000,"dur_ns":10,"fn":"Tovar_GetFIRFilterCoefficients","id":162,)"
    R"("params":[{"name":"vi","type":35,"size":4,"total":4,"value":2}],)"
    R"("returns":[{"name":"coefficients","type":20,"size":8,"total":8,"value":"0x5000"},)"
    R"({"name":"coefficients","type":20,"size":8,"total":32,"contents":true,"values":[1,2,3,4]}],"status":1073676290,"ok":true})",
};

// Each test gets a fresh copy of kSample on disk, and TearDown deletes it afterwards.
class TraceView : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = ::testing::TempDir();
        // The process id in the name keeps test processes that share one temporary directory from
        // overwriting each other's file.
        path_ = dir_ + "view_" + std::to_string(getpid()) + ".jsonl";
        // The count includes the empty third entry, so the file holds a blank line; the listing
        // still reports 3 calls, so the reader passes over blank lines.
        write(path_, kSample, sizeof kSample / sizeof *kSample);
    }
    void TearDown() override { std::remove(path_.c_str()); }

    // Each entry is written as one line. Opening with ofstream truncates any existing file, which
    // lets DroppedRecordNotices reuse one path for every case.
    static void write(const std::string& path, const char* const* lines, size_t n) {
        std::ofstream out(path);
        for (size_t i = 0; i < n; ++i) out << lines[i] << '\n';
    }
    // The arguments start after the command name; `show` or `export` comes first.
    int run(std::vector<std::string> args) {
        std::ostringstream o, e;
        const int rc = tovarcli::runTrace(args, o, e);
        out_ = o.str();
        err_ = e.str();
        return rc;
    }
    // Function names of the rows of a CSV listing.
    static std::vector<std::string> csvFunctions(const std::string& csv) {
        // Each row's second comma-separated field is taken as the function name, and the header
        // row is skipped. For the row "1,Tovar_InitWithOptions,..." a is 1 and the substring runs
        // from 2 up to the next comma. Quoted fields are not handled.
        std::vector<std::string> names;
        std::istringstream in(csv);
        std::string line;
        std::getline(in, line);  // header
        while (std::getline(in, line)) {
            const auto a = line.find(',');
            names.push_back(line.substr(a + 1, line.find(',', a + 1) - a - 1));
        }
        return names;
    }

    std::string dir_, path_, out_, err_;
};

}  // namespace

// Six lines are expected: the header, a second line not checked here, the three call rows and the
// count. The seq-2 record starts at 1 s and so lists first, even though it comes second in the
// file.
TEST_F(TraceView, TableListsCallsInStartOrder) {
    ASSERT_EQ(run({"show", path_}), 0) << err_;
    std::istringstream in(out_);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0].substr(0, 8), "#  Call ");
    // The parameter list leaves out the dummy placeholders, so the call shows only the resource
    // name, and the sampleRate call shows (1, -5).
    EXPECT_NE(lines[2].find("1  Tovar_InitWithOptions (\"SIM::AWG1\")"), std::string::npos);
    EXPECT_NE(lines[3].find("2  Tovar_ConfigureSampleRate (1, -5)  "), std::string::npos);
    // A negative status is printed in hex: -1074135024 shows as 0xBFFA0010. Durations are scaled
    // to a unit: 1500 ns becomes "1.500 us" and 2500000 ns becomes "2.500 ms".
    EXPECT_NE(lines[3].find("  0xBFFA0010  "), std::string::npos);
    EXPECT_NE(lines[3].find("1.500 us"), std::string::npos);
    EXPECT_NE(lines[2].find("2.500 ms"), std::string::npos);
    EXPECT_NE(lines[4].find("0x3FFF0002"), std::string::npos);  // a warning
    EXPECT_NE(lines[4].find("200"), std::string::npos);
    EXPECT_EQ(lines[5], "3 calls");
}

// Each case runs in CSV form and compares the listed function names in order. --function and a
// resource name in --session match without regard to case. Tovar_InitWithOptions matches session 1
// although it has no vi parameter. Filters combine, so the last case selects nothing.
TEST_F(TraceView, FiltersSelectCalls) {
    struct Case {
        std::vector<std::string> filter;
        std::vector<std::string> functions;
    };
    const std::vector<Case> cases = {
        {{"--errors"}, {"Tovar_ConfigureSampleRate"}},
        {{"--function", "tovar_initwithoptions"}, {"Tovar_InitWithOptions"}},
        {{"--session", "1"}, {"Tovar_InitWithOptions", "Tovar_ConfigureSampleRate"}},
        {{"--session", "sim::awg1"}, {"Tovar_InitWithOptions", "Tovar_ConfigureSampleRate"}},
        {{"--session", "2"}, {"Tovar_GetFIRFilterCoefficients"}},
        {{"--session", "1", "--errors", "--function", "Tovar_InitWithOptions"}, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"show", path_, "--format", "csv"};
        args.insert(args.end(), c.filter.begin(), c.filter.end());
        ASSERT_EQ(run(args), 0) << err_;
        // Every filter vector is non-empty, so filter[0] can label the failure.
        EXPECT_EQ(csvFunctions(out_), c.functions) << c.filter[0];
    }
}

// A CSV field holding a comma or quotes is enclosed in quotes, with each inner quote doubled:
// Invalid value, "x" becomes "Invalid value, ""x""". The JSON listing is an array of the three
// records in start order.
TEST_F(TraceView, CsvQuotesAndJsonRoundTrips) {
    ASSERT_EQ(run({"show", path_, "--errors", "--format", "csv"}), 0);
    EXPECT_NE(out_.find(",SIM::AWG1,\"Invalid value, \"\"x\"\"\"\n"), std::string::npos) << out_;

    ASSERT_EQ(run({"show", path_, "--format", "json"}), 0);
    JsonValue v;
    std::string error;
    ASSERT_TRUE(tovarcli::parseJson(out_, v, error)) << error;
    ASSERT_EQ(v.items.size(), 3u);
    EXPECT_EQ(v.items[2].find("fn")->text, "Tovar_GetFIRFilterCoefficients");
}

// Call 3 is the pid 200 call whose trace id is 162. The detail shows its status in hex with a
// verdict, the type number beside a type name, and the recorded array contents. The status also
// appears as a final "return value" row of type 23.
TEST_F(TraceView, CallDetailShowsParametersAndResults) {
    ASSERT_EQ(run({"show", path_, "--call", "3"}), 0) << err_;
    for (const char* text :
         {"Call #3: Tovar_GetFIRFilterCoefficients (trace id 162)",
          "Status:    0x3FFF0002 (success)", "[0] vi", "ViSession (35)", "[1] coefficients",
          "ViReal64[4] (20)", "[1, 2, 3, 4]", "[2] return value  ViStatus (23)  0x3FFF0002"}) {
        EXPECT_NE(out_.find(text), std::string::npos) << text << "\n" << out_;
    }
    ASSERT_EQ(run({"show", path_, "--call", "1", "--format", "csv"}), 0);
    // A CSV detail row reads kind, index, name, type, size, total and value.
    EXPECT_NE(out_.find("param,0,resourceName,45,1,9,SIM::AWG1\n"), std::string::npos) << out_;
    ASSERT_EQ(run({"show", path_, "--call", "2"}), 0);
    // The dummyerror return text is shown as the Error line, while the placeholder's own name
    // stays hidden unless --all is given.
    EXPECT_NE(out_.find("Error:     Invalid value, \"x\""), std::string::npos) << out_;
    // The internal placeholders only when asked for.
    EXPECT_EQ(out_.find("dummyerror"), std::string::npos) << out_;
    EXPECT_NE(out_.find("return value  ViStatus (23)  0xBFFA0010"), std::string::npos) << out_;
    ASSERT_EQ(run({"show", path_, "--call", "2", "--all"}), 0);
    EXPECT_NE(out_.find("[0] dummyerror"), std::string::npos) << out_;
    ASSERT_EQ(run({"show", path_, "--call", "2", "--format", "csv"}), 0);
    EXPECT_EQ(out_.find("dummy"), std::string::npos) << out_;
    // In CSV the return-value row leaves its index and name fields empty.
    EXPECT_NE(out_.find(",,23,4,4,0xBFFA0010\n"), std::string::npos) << out_;
}

// The export keeps only the two session-1 calls. ts is in microseconds from the first exported
// call: (2000000000 - 1000000000) ns gives 1e6. dur 1500 ns gives 1.5. Parameter values are kept
// as text under args.params, keyed by name.
TEST_F(TraceView, ChromeExportIsTraceEventJson) {
    const std::string out = dir_ + "chrome_" + std::to_string(getpid()) + ".json";
    ASSERT_EQ(run({"export", path_, "--chrome", out, "--session", "1"}), 0) << err_;
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    // The export file is deleted before any ASSERT can end the test early.
    std::remove(out.c_str());
    JsonValue v;
    std::string error;
    ASSERT_TRUE(tovarcli::parseJson(text.str(), v, error)) << error;
    const JsonValue* events = v.find("traceEvents");
    ASSERT_NE(events, nullptr);
    ASSERT_EQ(events->items.size(), 2u);
    const JsonValue& second = events->items[1];
    EXPECT_EQ(second.find("name")->text, "Tovar_ConfigureSampleRate");
    EXPECT_EQ(second.find("ph")->text, "X");
    EXPECT_DOUBLE_EQ(second.find("ts")->asReal(), 1e6);  // µs after the first call
    EXPECT_DOUBLE_EQ(second.find("dur")->asReal(), 1.5);
    EXPECT_EQ(second.find("pid")->asInt(), 100);
    EXPECT_EQ(second.find("args")->find("params")->find("sampleRate")->text, "-5");
}

// Usage mistakes exit with 2 and failures while reading or writing exit with 1; each case checks
// the code and a substring of the standard error message. --call 0 is a usage error, while 4 is
// beyond the three calls. Parse errors name the file and line, as ":2: " for the cut-off second
// line of bad. A record with v 2 is refused.
TEST_F(TraceView, FailuresExitNonZeroWithMessage) {
    const std::string bad = dir_ + "bad_" + std::to_string(getpid()) + ".jsonl";
    const char* const badLines[] = {kSample[1], R"({"v":1,"fn":"x","params":[)"};
    write(bad, badLines, 2);
    const std::string future = dir_ + "future_" + std::to_string(getpid()) + ".jsonl";
    const char* const futureLines[] = {R"({"v":2,"fn":"x","params":[],"returns":[]})"};
    write(future, futureLines, 1);

    struct Case {
        std::vector<std::string> args;
        int code;
        const char* message;
    };
    const std::vector<Case> cases = {
        {{}, 2, "Usage: tovar trace"},
        {{"show"}, 2, "missing trace FILE"},
        {{"show", path_, "--bogus"}, 2, "unknown option --bogus"},
        {{"show", path_, "--call", "0"}, 2, "--call needs a call number"},
        {{"show", path_, "--call"}, 2, "--call needs a value"},
        {{"show", path_, "--call", "4"}, 1, "no call number 4"},
        {{"show", dir_ + "missing.jsonl"}, 1, "missing.jsonl: "},  // and the system's reason
        {{"show", dir_}, 1, "it is a directory"},
        {{"show", bad}, 1, ":2: "},
        {{"show", future}, 1, "unsupported trace format version"},
        {{"export", path_, "--chrome", dir_ + "no/such/dir/x.json"}, 1, "cannot write"},
    };
    // Only EXPECT is used, so the loop always finishes and the files below are always removed.
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.args), c.code) << c.message;
        EXPECT_NE(err_.find(c.message), std::string::npos) << err_;
    }
    std::remove(bad.c_str());
    std::remove(future.c_str());
}

// The recorder's notices of dropped records, and the line a failed write cut short.
TEST_F(TraceView, DroppedRecordNotices) {
    // fragment is a record cut off mid-line. A notice carries a count of dropped records, and
    // "cut":true on a notice says the line before it was cut short. Notice counts are added up (2
    // + 2 = 4) and reported once as a warning on standard error. A cut line is skipped only when a
    // cut notice follows it; otherwise it is a parse error at its line number.
    const std::string file = dir_ + "dropped_" + std::to_string(getpid()) + ".jsonl";
    const char* const fragment = R"({"v":1,"seq":5,"pid":100,"tid":1)";
    const char* const notice = R"({"v":1,"pid":100,"dropped":2})";
    const char* const cutNotice = R"({"v":1,"pid":100,"dropped":3,"cut":true})";
    struct Case {
        const char* name;
        std::vector<const char*> lines;
        int code;
        size_t calls;
        const char* said;  // on standard error
    } cases[] = {
        {"no notice", {kSample[1]}, 0, 1, ""},
        {"notices add up",
         {kSample[1], notice, kSample[0], notice},
         0,
         2,
         "tovar trace show: warning: 4 records were dropped by the recorder (the trace file "
         "could not be written); "},
        {"a cut line before a cut notice is skipped",
         {kSample[1], fragment, cutNotice, kSample[0]},
         0,
         2,
         "warning: 3 records were dropped"},
        {"a cut line before a plain notice is malformed",
         {kSample[1], fragment, notice, kSample[0]},
         1,
         0,
         ":2: "},
        {"a cut line at the end is malformed", {kSample[1], fragment}, 1, 0, ":2: "},
        {"a malformed line before a record", {fragment, kSample[1]}, 1, 0, ":1: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write(file, c.lines.data(), c.lines.size());
        EXPECT_EQ(run({"show", file, "--format", "csv"}), c.code);
        EXPECT_NE(err_.find(c.said), std::string::npos) << err_;
        // On success standard error is empty exactly when the case expects no warning.
        if (c.code == 0) {
            EXPECT_EQ(csvFunctions(out_).size(), c.calls);
            EXPECT_EQ(err_.empty(), std::string(c.said).empty()) << err_;
        }
    }
    // The warning names the subcommand that gave it, here export, with "-" given as the export's
    // output name.
    write(file, cases[1].lines.data(), cases[1].lines.size());
    EXPECT_EQ(run({"export", file, "--chrome", "-"}), 0);
    EXPECT_NE(err_.find("tovar trace export: warning: 4 records were dropped"), std::string::npos)
        << err_;
    std::remove(file.c_str());
}

TEST(TraceJson, ParsesAndRejects) {
    JsonValue v;
    std::string error;
    ASSERT_TRUE(
        tovarcli::parseJson(R"({"a":[1,-2.5e3,"\u00e9\ud83d\ude00",true,null]})", v, error));
    const JsonValue& a = *v.find("a");
    EXPECT_EQ(a.items[0].integer, 1);
    EXPECT_DOUBLE_EQ(a.items[1].real, -2500);
    EXPECT_EQ(a.items[2].text, "\xc3\xa9\xf0\x9f\x98\x80");
    const std::vector<std::string> bad = {"",    "{",     "[1,]",    "{\"a\" 1}",          "\"abc",
                                          "01x", "[1] 2", "\"\\q\"", std::string(100, '[')};
    for (const auto& text : bad) {
        EXPECT_FALSE(tovarcli::parseJson(text, v, error)) << text;
    }
}
