// The script language: parse results, syntax errors with line and column, expansion.
#include <gtest/gtest.h>

#include <map>

#include "Script.h"

using namespace simbackend;

namespace {

// Two scripts. The second shows keywords in any case, a trailing comment, both kinds of loop, an
// if with an else, a clear and a wait on a trigger.
const char kTwoScripts[] =
    "script first\n"
    "  generate sine marker0(0, 8)\n"
    "  repeat 3\n"
    "    generate ramp subset(4, 8)\n"
    "  end repeat\n"
    "end script\n"
    "# a comment line\n"
    "SCRIPT second   # keywords in any case\n"
    "  repeat until scriptTrigger1\n"
    "    generate Sine\n"
    "  end repeat\n"
    "  if scriptTrigger2\n"
    "    generate pulse\n"
    "  else\n"
    "    wait 100\n"
    "  end if\n"
    "  clear scriptTrigger2\n"
    "  wait until scriptTrigger0\n"
    "end script\n";

TEST(ScriptParse, SeveralScriptsWithTheirWaveformsAndTriggers) {
    std::vector<Script> s = parseScripts(kTwoScripts);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].name, "first");
    // Each waveform comes back once, in the order it is first used.
    EXPECT_EQ(s[0].waveforms(), (std::vector<std::string>{"sine", "ramp"}));
    EXPECT_TRUE(s[0].triggers().empty());
    // The repeat counts as one top-level step. Its generate sits in its body with subset offset 4
    // and length 8.
    ASSERT_EQ(s[0].steps.size(), 2u);
    EXPECT_EQ(s[0].steps[0].markers[0].positions, (std::vector<std::int64_t>{0, 8}));
    EXPECT_EQ(s[0].steps[1].kind, ScriptStep::Repeat);
    EXPECT_EQ(s[0].steps[1].count, 3);
    EXPECT_EQ(s[0].steps[1].body[0].offset, 4);
    EXPECT_EQ(s[0].steps[1].body[0].length, 8);
    EXPECT_EQ(s[1].name, "second");
    EXPECT_EQ(s[1].line, 8);
    // Names compare without case: "Sine" is listed once.
    EXPECT_EQ(s[1].waveforms(), (std::vector<std::string>{"Sine", "pulse"}));
    // Triggers 1 (repeat until), 2 (if and clear) and 0 (wait until) come back sorted, each once.
    EXPECT_EQ(s[1].triggers(), (std::vector<int>{0, 1, 2}));
    // steps[1] is the if, and its else branch holds "wait 100".
    EXPECT_EQ(s[1].steps[1].elseBody[0].kind, ScriptStep::WaitSamples);
}

// Columns count from 1 at the offending token. "  repeat 0" puts the 0 at column 10, and "
// generate" ends at column 10, so the missing name is reported at 11. An "end script" inside a
// repeat is flagged at column 5, where "script" stands in place of "repeat".
TEST(ScriptParse, SyntaxErrorsGiveLineAndColumn) {
    struct Case {
        const char* text;
        int line, column;
        const char* words;  // part of the message
    } cases[] = {
        {"script a\n  generat x\nend script\n", 2, 3, "unknown statement 'generat'"},
        {"script a\n  generate\nend script\n", 2, 11, "expected a waveform name"},
        {"script a\n  repeat 0\n  end repeat\nend script\n", 2, 10, "at least 1"},
        {"script a\n  repeat 2\n    generate w\nend script\n", 4, 5, "expected 'end repeat'"},
        {"script a\n  wait until scriptTrigger4\nend script\n", 2, 14,
         "scriptTrigger0 to scriptTrigger3"},
        {"script a\n  generate w marker0(1 2)\nend script\n", 2, 24, "expected ',' or ')'"},
        {"script a\n  generate w\n", 3, 1, "missing 'end script'"},
        {"script a\n  generate w $\nend script\n", 2, 14, "unexpected character '$'"},
        {"script a\n  else\nend script\n", 2, 3, "'else' outside an if"},
        {"script a\nend script\nscript A\nend script\n", 3, 8, "defined twice"},
        {"generate w\n", 1, 1, "expected 'script <name>'"},
        {"  \n# only a comment\n", 1, 1, "no script"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            parseScripts(c.text);
            ADD_FAILURE() << "parsed";
        } catch (const ScriptSyntaxError& e) {
            EXPECT_EQ(e.line(), c.line);
            EXPECT_EQ(e.column(), c.column);
            EXPECT_NE(e.detail().find(c.words), std::string::npos) << e.detail();
            // Every syntax error carries this one status, whatever its detail.
            EXPECT_EQ(e.status(), static_cast<Status>(0xBFFA6001u));
            // The line and column are also written into the message text.
            EXPECT_NE(std::string(e.what()).find("line " + std::to_string(c.line) + ", column " +
                                                 std::to_string(c.column)),
                      std::string::npos);
        }
    }
}

// `levels` nested blocks opened by `opener` lines (one leading blank each), closed by
// `closer` lines when one is given.
std::string nested(int levels, const std::string& opener, const std::string& closer) {
    // Example: nested(2, "repeat 2", "end repeat") gives "script deep", two " repeat 2" lines, "
    // generate a", two " end repeat" lines and "end script". The block opened at depth k is on
    // line k + 1, column 2.
    std::string text = "script deep\n";
    for (int i = 0; i < levels; ++i) text += " " + opener + "\n";
    text += " generate a\n";
    if (!closer.empty())
        for (int i = 0; i < levels; ++i) text += " " + closer + "\n";
    return text + "end script\n";
}

// Cases far deeper than the limit must fail at the same block as limit + 1 levels. So the parser
// stops at the first block that is too deep, whatever follows and whether or not the blocks are
// closed.
TEST(ScriptParse, NestingDeeperThanTheLimitIsASyntaxErrorAtTheBlock) {
    const int limit = kMaxScriptNesting;
    struct Case {
        int levels;
        const char* opener;
        const char* closer;
    } cases[] = {
        {20000, "repeat 2", "end repeat"},
        {20000, "repeat 2", ""},  // never closed: the limit is met before the missing end
        {20000, "if scriptTrigger0", "end if"},
        {20000, "repeat until scriptTrigger1", "end repeat"},
        {limit + 1, "repeat forever", "end repeat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.levels) + " x " + c.opener);
        try {
            parseScripts(nested(c.levels, c.opener, c.closer));
            ADD_FAILURE() << "parsed";
        } catch (const ScriptSyntaxError& e) {
            // Line 1 holds "script deep": the block one level too deep is on line limit + 2.
            EXPECT_EQ(e.line(), limit + 2);
            // Column 2 is where the opener starts, after its single leading blank.
            EXPECT_EQ(e.column(), 2);
            EXPECT_NE(e.detail().find("is nested deeper than " + std::to_string(limit) + " levels"),
                      std::string::npos)
                << e.detail();
        }
    }
}

// At exactly the limit the script parses. One generate of the 10-sample waveform inside the repeat
// 1 blocks gives a length of 10.
TEST(ScriptParse, NestingAtTheLimitParsesAndPlays) {
    std::map<std::string, std::int64_t> sizes{{"a", 10}};
    auto lengthOf = [&](const std::string& n) { return sizes.at(n); };
    Script s = parseScripts(nested(kMaxScriptNesting, "repeat 1", "end repeat"))[0];
    EXPECT_EQ(scriptLength(s, {}, lengthOf), 10);
    EXPECT_EQ(s.waveforms(), (std::vector<std::string>{"a"}));
    Script ifs = parseScripts(nested(kMaxScriptNesting, "if scriptTrigger2", "end if"))[0];
    // With trigger 2 always asserted every nested if takes its branch, so the generate plays once:
    // length 10.
    ScriptTriggers always;
    always.alwaysAsserted[2] = true;
    EXPECT_EQ(scriptLength(ifs, always, lengthOf), 10);
    EXPECT_EQ(ifs.triggers(), (std::vector<int>{2}));
}

// Segments are written as "name:count" joined by blanks, with "hold" for holds; a hold without an
// end shows count -1.
std::string describe(const std::vector<ScriptSegment>& segs) {
    std::string out;
    for (const ScriptSegment& s : segs) {
        if (!out.empty()) out += " ";
        out += s.kind == ScriptSegment::Hold ? "hold" : s.waveform;
        out += ":" + std::to_string(s.count);
    }
    return out;
}

TEST(ScriptExpand, TriggersDecideTheOrderOfSegments) {
    std::map<std::string, std::int64_t> sizes{{"a", 10}, {"b", 20}, {"c", 30}};
    auto lengthOf = [&](const std::string& n) { return sizes.at(n); };
    const char* text =
        "script s\n"
        "  repeat until scriptTrigger0\n"
        "    generate a\n"
        "  end repeat\n"
        "  generate b\n"
        "  if scriptTrigger1\n"
        "    generate c\n"
        "  else\n"
        "    generate a subset(2, 3)\n"
        "  end if\n"
        "end script\n";
    Script s = parseScripts(text)[0];
    ScriptTriggers none;
    // No trigger: the loop never ends and output stops at the requested length.
    EXPECT_EQ(describe(expandScript(s, none, lengthOf, 35)), "a:10 a:10 a:10 a:5");
    // -1 is the length of a script that never ends under these triggers.
    EXPECT_EQ(scriptLength(s, none, lengthOf), -1);

    // One pending send of each trigger. The loop ends after its first pass and the if takes its
    // then branch: 10 + 20 + 30 = 60 samples.
    ScriptTriggers sent;
    sent.pending[0] = 1;
    sent.pending[1] = 1;
    EXPECT_EQ(describe(expandScript(s, sent, lengthOf, 1000)), "a:10 b:20 c:30");
    EXPECT_EQ(scriptLength(s, sent, lengthOf), 60);

    ScriptTriggers onlyFirst;
    onlyFirst.pending[0] = 1;
    // Without trigger 1 the else branch plays subset(2, 3) of a, which is 3 samples.
    EXPECT_EQ(describe(expandScript(s, onlyFirst, lengthOf, 1000)), "a:10 b:20 a:3");

    // An always-asserted (digital) trigger ends the loop after one pass every time.
    ScriptTriggers digital;
    digital.alwaysAsserted[0] = true;
    digital.alwaysAsserted[1] = true;
    EXPECT_EQ(describe(expandScript(s, digital, lengthOf, 1000)), "a:10 b:20 c:30");
}

TEST(ScriptExpand, WaitsRepeatsAndLengths) {
    std::map<std::string, std::int64_t> sizes{{"a", 10}};
    auto lengthOf = [&](const std::string& n) { return sizes.at(n); };
    Script waits = parseScripts(
        "script s\n generate a\n wait 5\n wait until scriptTrigger3\n generate a\nend script\n")[0];
    // "wait 5" holds for 5 samples. "wait until" on a trigger that is never sent holds without
    // end, so the last generate is never reached.
    EXPECT_EQ(describe(expandScript(waits, {}, lengthOf, 100)), "a:10 hold:5 hold:-1");
    ScriptTriggers t;
    t.pending[3] = 1;
    EXPECT_EQ(describe(expandScript(waits, t, lengthOf, 100)), "a:10 hold:5 a:10");

    // A large repeat count is measured without playing every pass.
    Script big =
        parseScripts("script s\n repeat 1000000000\n generate a\n end repeat\nend script\n")[0];
    // 1000000000 passes of 10 samples make 10000000000, which is beyond a 32-bit count.
    EXPECT_EQ(scriptLength(big, {}, lengthOf), 10000000000LL);
    Script forever =
        parseScripts("script s\n repeat forever\n generate a\n end repeat\nend script\n")[0];
    EXPECT_EQ(scriptLength(forever, {}, lengthOf), -1);
    // The endless repeat is cut at 25 samples: 10 + 10 + 5.
    EXPECT_EQ(describe(expandScript(forever, {}, lengthOf, 25)), "a:10 a:10 a:5");

    // A subset beyond the waveform fails when the script is played.
    Script beyond = parseScripts("script s\n generate a subset(8, 5)\nend script\n")[0];
    // subset(8, 5) needs samples 8 to 12 of a 10-sample waveform. Parsing accepts it; expanding
    // throws.
    EXPECT_THROW(expandScript(beyond, {}, lengthOf, 100), SimError);
}

}  // namespace
