/*
 * Parses a small line-based language of named scripts (generate, repeat, wait, if/else and clear,
 * the last four keyed to scriptTrigger0 to scriptTrigger3) and expands a parsed script into flat
 * sample and hold segments. tokenize cuts the text into numbered lines of tokens, dropping
 * comments and blank lines. Parser walks those lines with the cursor at_, where each block
 * consumes lines up to its matching "end". Expander walks the resulting step tree with its own
 * copy of the trigger state and stops once a sample limit is reached. expandScript and
 * scriptLength share Expander: the first keeps the segments, and the second only counts samples
 * and reports -1 for output that never ends.
 */
#include "Script.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <limits>
#include <set>

namespace simbackend {

namespace {

// column is the 1-based character position of the token's first character within its line.
struct Token {
    enum Kind { Word, Number, Open, Close, Comma };
    Kind kind;
    std::string text;
    int column;
};

// number is the 1-based source line. Blank and comment lines are counted too, so errors point at
// the real text line.
struct Line {
    int number;
    std::vector<Token> tokens;
};

bool isNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Details of a syntax error for the translator: the token found, what was expected.
Detail found(const std::string& text) { return Detail::of("kUsageTypeSimScriptFound", text); }
Detail expected(const std::string& text) { return Detail::of("kUsageTypeSimScriptExpected", text); }

// A character as a detail value: printable ASCII as itself, any other byte in hexadecimal
// (a lone byte of a multibyte character is no text in any code page).
std::string characterText(char c) {
    // Examples: a tab gives "0x09", and a byte 0xC3 gives "0xC3".
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7F) return std::string(1, c);
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", u);
    return buf;
}

std::vector<Line> tokenize(const std::string& text) {
    std::vector<Line> lines;
    int number = 0;
    std::size_t pos = 0;
    // Using "<=" lets a last line with no trailing newline, or an empty text, still be processed;
    // the break below ends the loop once the final line is done.
    while (pos <= text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string raw = text.substr(pos, end - pos);
        // Strips the carriage return of CRLF line ends so it does not reach the character check
        // below.
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        ++number;
        Line line{number, {}};
        std::size_t i = 0;
        while (i < raw.size()) {
            char c = raw[i];
            int column = static_cast<int>(i) + 1;
            // '#' starts a comment that runs to the end of the line.
            if (c == '#') break;
            if (c == ' ' || c == '\t') {
                ++i;
            } else if (isNameStart(c)) {
                std::size_t j = i;
                while (j < raw.size() && isNameChar(raw[j])) ++j;
                line.tokens.push_back({Token::Word, raw.substr(i, j - i), column});
                i = j;
            } else if (std::isdigit(static_cast<unsigned char>(c))) {
                std::size_t j = i;
                while (j < raw.size() && isNameChar(raw[j])) ++j;
                line.tokens.push_back({Token::Number, raw.substr(i, j - i), column});
                i = j;
            } else if (c == '(' || c == ')' || c == ',') {
                Token::Kind k = c == '(' ? Token::Open : c == ')' ? Token::Close : Token::Comma;
                line.tokens.push_back({k, std::string(1, c), column});
                ++i;
            } else {
                throw ScriptSyntaxError(number, column,
                                        std::string("unexpected character '") + c + "'",
                                        {Detail::explanation("kAuxTermSimScriptBadCharacter"),
                                         found(characterText(c))});
            }
        }
        // Only lines with tokens are kept. This is why the Parser can read tokens[0] of every line
        // without checking for an empty line.
        if (!line.tokens.empty()) lines.push_back(std::move(line));
        if (end == text.size()) break;
        pos = end + 1;
    }
    return lines;
}

// at_ indexes lines_ and only moves forward. Each statement consumes its own line before any
// nested block reads the lines after it.
class Parser {
public:
    explicit Parser(std::vector<Line> lines) : lines_(std::move(lines)) {}

    std::vector<Script> scripts() {
        std::vector<Script> out;
        // Names are stored lowercased, so "Main" and "main" count as the same script.
        std::set<std::string> names;
        while (at_ < lines_.size()) {
            const Line& l = lines_[at_];
            const Token& t = l.tokens[0];
            // At the top level every line must open a script; statements outside a script land
            // here.
            if (!isWord(t, "script"))
                throw ScriptSyntaxError(
                    l.number, t.column, "expected 'script <name>', found '" + t.text + "'",
                    {Detail::explanation("kAuxTermSimScriptExpectedScript"), found(t.text)});
            if (l.tokens.size() < 2 || l.tokens[1].kind != Token::Word)
                throw ScriptSyntaxError(l.number, endColumn(l), "expected a script name",
                                        {Detail::explanation("kAuxTermSimScriptExpectedName")});
            expectEnd(l, 2);
            Script s;
            s.name = l.tokens[1].text;
            s.line = l.number;
            if (!names.insert(lower(s.name)).second)
                throw ScriptSyntaxError(l.number, l.tokens[1].column,
                                        "script '" + s.name + "' is defined twice",
                                        {Detail::explanation("kAuxTermSimScriptDefinedTwice"),
                                         Detail::of("kUsageTypeScriptName", s.name)});
            ++at_;
            // Reads the statements up to "end script" and leaves at_ on the line after it.
            s.steps = block("script", l);
            out.push_back(std::move(s));
        }
        // The list can only be empty when the text has no token lines at all.
        if (out.empty())
            throw ScriptSyntaxError(lastLine(), 1, "the text holds no script",
                                    {Detail::explanation("kAuxTermSimScriptNone")});
        return out;
    }

private:
    static bool isWord(const Token& t, const char* word) {
        return t.kind == Token::Word && lower(t.text) == word;
    }
    static int endColumn(const Line& l) {
        const Token& t = l.tokens.back();
        return t.column + static_cast<int>(t.text.size());
    }
    int lastLine() const { return lines_.empty() ? 1 : lines_.back().number; }

    // count is the number of tokens the statement may have; the first token beyond them is
    // reported.
    void expectEnd(const Line& l, std::size_t count) {
        if (l.tokens.size() > count)
            throw ScriptSyntaxError(l.number, l.tokens[count].column,
                                    "unexpected '" + l.tokens[count].text + "'",
                                    {Detail::explanation("kAuxTermSimScriptAfterStatement"),
                                     found(l.tokens[count].text)});
    }

    // `key` is the dictionary key of the sentence "<what> is expected".
    std::int64_t number(const Line& l, std::size_t i, const char* what, const char* key,
                        std::int64_t min) {
        // Reached when the line ends before the number; the error points just past its last token.
        if (i >= l.tokens.size())
            throw ScriptSyntaxError(l.number, endColumn(l), std::string("expected ") + what,
                                    {Detail::explanation(key)});
        const Token& t = l.tokens[i];
        bool digits =
            t.kind == Token::Number && std::all_of(t.text.begin(), t.text.end(), [](char c) {
                return std::isdigit(static_cast<unsigned char>(c));
            });
        // At most 18 digits always fits in int64 (anything below 10^18), so stoll cannot overflow.
        // A minus sign is impossible because tokenize rejects '-'.
        if (!digits || t.text.size() > 18)
            throw ScriptSyntaxError(l.number, t.column,
                                    std::string("expected ") + what + ", found '" + t.text + "'",
                                    {Detail::explanation(key), found(t.text)});
        std::int64_t v = std::stoll(t.text);
        // Example: "repeat 0" has min 1 and fails here with minimum 1, while list() allows 0 for
        // positions.
        if (v < min)
            throw ScriptSyntaxError(l.number, t.column,
                                    std::string(what) + " must be at least " + std::to_string(min),
                                    {Detail::explanation("kAuxTermSimScriptNumberTooSmall"),
                                     Detail::of("kUsageTypeValue", t.text),
                                     Detail::of("kUsageTypeMinimum", std::to_string(min))});
        return v;
    }

    // "scriptTrigger<N>" at token i.
    int trigger(const Line& l, std::size_t i) {
        if (i >= l.tokens.size())
            throw ScriptSyntaxError(l.number, endColumn(l),
                                    "expected scriptTrigger0 to scriptTrigger3",
                                    {Detail::explanation("kAuxTermSimScriptExpectedTrigger")});
        const Token& t = l.tokens[i];
        std::string w = lower(t.text);
        const std::string prefix = "scripttrigger";
        if (t.kind != Token::Word || w.size() != prefix.size() + 1 ||
            w.compare(0, prefix.size(), prefix) != 0 || w.back() < '0' || w.back() > '3')
            throw ScriptSyntaxError(
                l.number, t.column,
                "expected scriptTrigger0 to scriptTrigger3, found '" + t.text + "'",
                {Detail::explanation("kAuxTermSimScriptExpectedTrigger"), found(t.text)});
        return w.back() - '0';
    }

    // Statements up to the matching "end <what>" (or "else" inside an if).
    std::vector<ScriptStep> block(const std::string& what, const Line& opener,
                                  bool* sawElse = nullptr) {
        // depth_ is tested before Level raises it, so it counts the blocks already open around
        // this one, the script block included.
        if (depth_ > kMaxScriptNesting)
            throw ScriptSyntaxError(
                opener.number, opener.tokens[0].column,
                "this '" + what + "' block is nested deeper than " +
                    std::to_string(kMaxScriptNesting) + " levels",
                {Detail::explanation("kAuxTermSimScriptNestedTooDeep"),
                 Detail::of("kUsageTypeMaximum", std::to_string(kMaxScriptNesting))});
        // Level restores depth_ when block returns and also when a syntax error is thrown through
        // it.
        struct Level {
            int& depth;
            explicit Level(int& d) : depth(d) { ++depth; }
            ~Level() { --depth; }
        } level(depth_);
        std::vector<ScriptStep> steps;
        while (true) {
            // Running out of lines reports the line after the last one, since that is where the
            // "end" was due.
            if (at_ >= lines_.size())
                throw ScriptSyntaxError(
                    lastLine() + (lines_.empty() ? 0 : 1), 1,
                    "missing 'end " + what + "' for the '" + what + "' at line " +
                        std::to_string(opener.number),
                    {Detail::explanation("kAuxTermSimScriptMissingEnd"), expected("end " + what),
                     Detail::of("kUsageTypeSimScriptBlockLine", std::to_string(opener.number))});
            const Line& l = lines_[at_];
            const Token& t = l.tokens[0];
            if (isWord(t, "end")) {
                if (l.tokens.size() < 2)
                    throw ScriptSyntaxError(l.number, endColumn(l), "expected 'end " + what + "'",
                                            {Detail::explanation("kAuxTermSimScriptWrongEnd"),
                                             expected("end " + what)});
                // The block word is compared lowercased, so "END Repeat" closes a repeat block,
                // but "end if" inside a repeat does not.
                if (lower(l.tokens[1].text) != what)
                    throw ScriptSyntaxError(
                        l.number, l.tokens[1].column,
                        "expected 'end " + what + "', found 'end " + l.tokens[1].text + "'",
                        {Detail::explanation("kAuxTermSimScriptWrongEnd"), expected("end " + what),
                         found("end " + l.tokens[1].text)});
                expectEnd(l, 2);
                ++at_;
                return steps;
            }
            if (isWord(t, "else")) {
                // Only an if block passes sawElse. An else inside a repeat nested in an if is
                // therefore rejected, and so is a second else, because the else branch is parsed
                // without sawElse.
                if (sawElse == nullptr || *sawElse)
                    throw ScriptSyntaxError(
                        l.number, t.column, "'else' outside an if",
                        {Detail::explanation("kAuxTermSimScriptElseOutsideIf")});
                expectEnd(l, 1);
                *sawElse = true;
                ++at_;
                // Returns the then-branch. The caller parses the else-branch with a second block
                // call, which consumes the final "end if".
                return steps;
            }
            steps.push_back(statement());
        }
    }

    ScriptStep statement() {
        const Line& l = lines_[at_];
        const Token& t = l.tokens[0];
        ScriptStep s;
        s.line = l.number;
        s.column = t.column;
        std::string kw = lower(t.text);
        // A line that starts with a number or a bracket is rejected here, before any keyword test.
        if (t.kind != Token::Word) {
            throw ScriptSyntaxError(
                l.number, t.column, "expected a statement, found '" + t.text + "'",
                {Detail::explanation("kAuxTermSimScriptExpectedStatement"), found(t.text)});
        } else if (kw == "generate") {
            ++at_;
            generate(l, s);
        } else if (kw == "repeat") {
            ++at_;
            // Three forms are accepted: "repeat forever", "repeat until scriptTriggerN" and
            // "repeat N" with N at least 1. All three are followed by a body up to "end repeat".
            if (l.tokens.size() >= 2 && isWord(l.tokens[1], "forever")) {
                s.kind = ScriptStep::RepeatForever;
                expectEnd(l, 2);
            } else if (l.tokens.size() >= 2 && isWord(l.tokens[1], "until")) {
                s.kind = ScriptStep::RepeatUntil;
                s.trigger = trigger(l, 2);
                expectEnd(l, 3);
            } else {
                s.kind = ScriptStep::Repeat;
                s.count = number(l, 1, "a repeat count, 'forever' or 'until'",
                                 "kAuxTermSimScriptExpectedRepeatCount", 1);
                expectEnd(l, 2);
            }
            s.body = block("repeat", l);
        } else if (kw == "wait") {
            ++at_;
            // "wait until scriptTriggerN" waits for a trigger; "wait N" holds for N samples, where
            // N is at least 1.
            if (l.tokens.size() >= 2 && isWord(l.tokens[1], "until")) {
                s.kind = ScriptStep::WaitUntil;
                s.trigger = trigger(l, 2);
                expectEnd(l, 3);
            } else {
                s.kind = ScriptStep::WaitSamples;
                s.count = number(l, 1, "a sample count or 'until'",
                                 "kAuxTermSimScriptExpectedWaitCount", 1);
                expectEnd(l, 2);
            }
        } else if (kw == "if") {
            ++at_;
            s.kind = ScriptStep::If;
            s.trigger = trigger(l, 1);
            expectEnd(l, 2);
            bool sawElse = false;
            s.body = block("if", l, &sawElse);
            // The else-branch is read only when an else was seen; without one, the first block
            // call already consumed "end if".
            if (sawElse) s.elseBody = block("if", l);
        } else if (kw == "clear") {
            ++at_;
            s.kind = ScriptStep::Clear;
            s.trigger = trigger(l, 1);
            expectEnd(l, 2);
        } else if (kw == "script") {
            throw ScriptSyntaxError(l.number, t.column, "a script cannot start inside another one",
                                    {Detail::explanation("kAuxTermSimScriptInsideScript")});
        } else {
            throw ScriptSyntaxError(
                l.number, t.column, "unknown statement '" + t.text + "'",
                {Detail::explanation("kAuxTermSimScriptExpectedStatement"), found(t.text)});
        }
        return s;
    }

    // "(<n>, <n>, ...)" starting at token i; returns the numbers, moves i past ')'.
    std::vector<std::int64_t> list(const Line& l, std::size_t& i, const char* what,
                                   const char* key) {
        // Used by subset and marker options. Example: "(4, 16)" gives {4, 16} and leaves i on the
        // token after ')'. "()" is rejected because a number must come first.
        if (i >= l.tokens.size() || l.tokens[i].kind != Token::Open)
            throw ScriptSyntaxError(
                l.number, i < l.tokens.size() ? l.tokens[i].column : endColumn(l), "expected '('",
                {Detail::explanation("kAuxTermSimScriptBadList"), expected("(")});
        ++i;
        std::vector<std::int64_t> values;
        while (true) {
            // Each value must be at least 0.
            values.push_back(number(l, i, what, key, 0));
            ++i;
            if (i >= l.tokens.size())
                throw ScriptSyntaxError(
                    l.number, endColumn(l), "expected ')'",
                    {Detail::explanation("kAuxTermSimScriptBadList"), expected(")")});
            if (l.tokens[i].kind == Token::Close) break;
            if (l.tokens[i].kind != Token::Comma)
                throw ScriptSyntaxError(
                    l.number, l.tokens[i].column,
                    "expected ',' or ')', found '" + l.tokens[i].text + "'",
                    {Detail::explanation("kAuxTermSimScriptBadList"),
                     Detail::list("kUsageTypeSimScriptExpected", {"','", "')'"}),
                     found(l.tokens[i].text)});
            ++i;
        }
        ++i;
        return values;
    }

    // Options may appear in any order, for example "generate ramp marker1(0, 10) subset(100, 50)".
    void generate(const Line& l, ScriptStep& s) {
        s.kind = ScriptStep::Generate;
        if (l.tokens.size() < 2 || l.tokens[1].kind != Token::Word)
            throw ScriptSyntaxError(l.number,
                                    l.tokens.size() < 2 ? endColumn(l) : l.tokens[1].column,
                                    "expected a waveform name",
                                    {Detail::explanation("kAuxTermSimScriptExpectedWaveform")});
        s.waveform = l.tokens[1].text;
        std::size_t i = 2;
        bool subset = false;
        while (i < l.tokens.size()) {
            const Token& t = l.tokens[i];
            std::string w = lower(t.text);
            // Testing !subset makes a second subset fall through to the unknown-option error.
            if (t.kind == Token::Word && w == "subset" && !subset) {
                ++i;
                std::vector<std::int64_t> v =
                    list(l, i, "a sample position", "kAuxTermSimScriptExpectedSamplePosition");
                // Example: "subset(5)" or "subset(1, 2, 3)" is rejected here; the error points at
                // the subset word rather than inside the list.
                if (v.size() != 2)
                    throw ScriptSyntaxError(
                        l.number, t.column, "subset takes an offset and a length",
                        {Detail::explanation("kAuxTermSimScriptSubsetArguments")});
                // An offset of 0 is allowed, but a length of 0 is not.
                if (v[1] == 0)
                    throw ScriptSyntaxError(l.number, t.column,
                                            "a subset length must be at least 1",
                                            {Detail::explanation("kAuxTermSimScriptSubsetLength")});
                s.offset = v[0];
                s.length = v[1];
                subset = true;
            } else if (t.kind == Token::Word && w.size() == 7 && w.compare(0, 6, "marker") == 0 &&
                       w[6] >= '0' && w[6] <= '3') {
                int index = w[6] - '0';
                // Each of marker0 to marker3 may be given at most once per generate; order does
                // not matter.
                for (const ScriptMarker& m : s.markers)
                    if (m.index == index)
                        throw ScriptSyntaxError(
                            l.number, t.column, t.text + " is given twice",
                            {Detail::explanation("kAuxTermSimScriptMarkerTwice"), found(t.text)});
                ++i;
                s.markers.push_back({index, list(l, i, "a marker position",
                                                 "kAuxTermSimScriptExpectedMarkerPosition")});
            } else {
                throw ScriptSyntaxError(
                    l.number, t.column,
                    "expected subset(...) or marker0(...) to marker3(...), found '" + t.text + "'",
                    {Detail::explanation("kAuxTermSimScriptExpectedOption"), found(t.text)});
            }
        }
    }

    std::vector<Line> lines_;
    std::size_t at_ = 0;
    int depth_ = 0;  // open blocks, the script itself included
};

// Walks both branches of every if, whatever the triggers would choose. Names are compared without
// case, and the first spelling met is the one kept, in order of appearance.
void collectWaveforms(const std::vector<ScriptStep>& steps, std::vector<std::string>& out) {
    for (const ScriptStep& s : steps) {
        if (s.kind == ScriptStep::Generate) {
            bool seen = std::any_of(out.begin(), out.end(), [&](const std::string& n) {
                return lower(n) == lower(s.waveform);
            });
            if (!seen) out.push_back(s.waveform);
        }
        collectWaveforms(s.body, out);
        collectWaveforms(s.elseBody, out);
    }
}

// Only steps with a trigger index of 0 or more are added. The set returns them in ascending order,
// without duplicates.
void collectTriggers(const std::vector<ScriptStep>& steps, std::set<int>& out) {
    for (const ScriptStep& s : steps) {
        if (s.trigger >= 0) out.insert(s.trigger);
        collectTriggers(s.body, out);
        collectTriggers(s.elseBody, out);
    }
}

// Count of a segment that never ends; emit turns it into the end of the output.
constexpr std::int64_t kEndless = -1;

// triggers_ is a private copy that consume uses up as steps run, so the caller's trigger state is
// never changed. lengthOf_ is a reference, so the function passed in must outlive the Expander;
// both callers keep it alive for the whole run.
class Expander {
public:
    Expander(ScriptTriggers triggers,
             const std::function<std::int64_t(const std::string&)>& lengthOf,
             std::int64_t maxSamples, bool measure = false)
        : triggers_(triggers), lengthOf_(lengthOf), max_(maxSamples), measure_(measure) {}

    // Returns false once the output is covered (or holds forever).
    bool run(const std::vector<ScriptStep>& steps) {
        for (const ScriptStep& s : steps)
            if (!step(s)) return false;
        return true;
    }

    std::vector<ScriptSegment> segments;
    std::int64_t done() const { return done_; }
    bool endless() const { return endless_; }

private:
    // Compares only the pending counts; alwaysAsserted cannot change while expanding.
    bool sameTriggers(const ScriptTriggers& a) const {
        return std::equal(std::begin(a.pending), std::end(a.pending),
                          std::begin(triggers_.pending));
    }

    bool full() const { return done_ >= max_; }

    // An always-asserted trigger never runs out. A pending trigger is used up one count per call,
    // and the change carries into every later step.
    bool consume(int t) {
        if (triggers_.alwaysAsserted[t]) return true;
        if (triggers_.pending[t] > 0) {
            --triggers_.pending[t];
            return true;
        }
        return false;
    }

    // Example: with max_ 1000 and done_ 900, a segment of 300 samples is cut to 100, done_ becomes
    // 1000, and false stops the walk. An endless segment fills the output at once, so nothing
    // after it is expanded.
    bool emit(ScriptSegment seg) {
        if (seg.count == 0) return !full();
        if (seg.count == kEndless) {
            endless_ = true;
            if (!measure_) segments.push_back(seg);
            done_ = max_;
            return false;
        }
        seg.count = std::min(seg.count, max_ - done_);
        done_ += seg.count;
        if (!measure_) segments.push_back(seg);
        return !full();
    }

    bool step(const ScriptStep& s) {
        if (full()) return false;
        switch (s.kind) {
            case ScriptStep::Generate: {
                std::int64_t size = lengthOf_(s.waveform);
                // A negative length means "to the end of the waveform". Example: size 1000 and
                // offset 200 give length 800.
                std::int64_t length = s.length < 0 ? size - s.offset : s.length;
                // Example: size 1000, offset 900 and length 200 reach sample 1100 and fail. An
                // offset equal to the size fails even when no length was given.
                if (s.offset >= size || s.offset + length > size)
                    fail(kErrInvalidValue,
                         "line " + std::to_string(s.line) + ": the subset of '" + s.waveform +
                             "' lies beyond its " + std::to_string(size) + " samples",
                         {Detail::explanation("kAuxTermSimScriptSubsetBeyond"),
                          Detail::of("kUsageTypeSimScriptLine", std::to_string(s.line)),
                          Detail::of("kUsageTypeSimWaveformName", s.waveform),
                          Detail::of("kUsageTypeSimWaveformLength", std::to_string(size))});
                return emit({ScriptSegment::Samples, s.waveform, s.offset, length});
            }
            case ScriptStep::Repeat:
                // Each pass runs on the live trigger state, so an if inside the body can take a
                // different branch on a later pass.
                for (std::int64_t i = 0; i < s.count; ++i) {
                    std::int64_t before = done_;
                    ScriptTriggers was = triggers_;
                    if (!run(s.body)) return false;
                    if (done_ == before) break;  // an empty body plays nothing however often
                    // Measurement shortcut: when a pass left the pending counts unchanged, every
                    // later pass plays the same number of samples. Example: per 100, 5 passes left
                    // and done_ 300 give done_ 800 without running them. If that would pass max_,
                    // done_ saturates at max_, which scriptLength reports as -1.
                    if (measure_ && sameTriggers(was)) {
                        // Every further pass plays the same samples.
                        std::int64_t per = done_ - before, left = s.count - i - 1;
                        if (left > (max_ - done_) / per) {
                            done_ = max_;
                            return false;
                        }
                        done_ += left * per;
                        return true;
                    }
                }
                return true;
            case ScriptStep::RepeatForever:
            case ScriptStep::RepeatUntil:
                // A "repeat until" runs its body at least once before its trigger is checked. Each
                // pass consumes a pending trigger if one is there.
                while (true) {
                    std::int64_t before = done_;
                    if (!run(s.body)) return false;
                    if (s.kind == ScriptStep::RepeatUntil && consume(s.trigger)) return true;
                    // A body that plays no samples would loop forever without filling the output,
                    // so it becomes an endless hold.
                    if (done_ == before) return emit({ScriptSegment::Hold, {}, 0, kEndless});
                    // The consume above already returned for an always-asserted trigger, so in a
                    // measurement any further pass could only be ended by a trigger that never
                    // comes. When expanding, the loop instead runs until the sample limit makes
                    // run return false.
                    if (measure_ && (s.kind == ScriptStep::RepeatForever ||
                                     !triggers_.alwaysAsserted[s.trigger])) {
                        // No trigger can arrive later in a measurement: the loop never ends.
                        return emit({ScriptSegment::Hold, {}, 0, kEndless});
                    }
                }
            case ScriptStep::WaitSamples:
                return emit({ScriptSegment::Hold, {}, 0, s.count});
            // If the trigger is already available it is used up and no time passes; otherwise no
            // later trigger can arrive during expansion, so the wait never ends.
            case ScriptStep::WaitUntil:
                if (consume(s.trigger)) return true;
                return emit({ScriptSegment::Hold, {}, 0, kEndless});
            case ScriptStep::If:
                // The consumed trigger stays consumed, so a second if on the same trigger sees one
                // fewer pending count.
                return run(consume(s.trigger) ? s.body : s.elseBody);
            case ScriptStep::Clear:
                // Only pending counts are dropped; an always-asserted trigger stays asserted.
                if (!triggers_.alwaysAsserted[s.trigger]) triggers_.pending[s.trigger] = 0;
                return true;
        }
        return true;
    }

    ScriptTriggers triggers_;
    const std::function<std::int64_t(const std::string&)>& lengthOf_;
    std::int64_t max_;
    bool measure_;
    std::int64_t done_ = 0;
    bool endless_ = false;
};

}  // namespace

namespace {

// The reason's sentences, then where the error is, then the reason's labelled values.
std::vector<Detail> syntaxDetails(int line, int column, std::vector<Detail> reason) {
    // Example: a reason of an explanation sentence plus a "found" value gives the sentence, then
    // the line and column, then the found value.
    std::vector<Detail> out;
    for (const Detail& d : reason)
        if (d.sentence) out.push_back(d);
    out.push_back(Detail::of("kUsageTypeSimScriptLine", std::to_string(line)));
    out.push_back(Detail::of("kUsageTypeSimScriptColumn", std::to_string(column)));
    for (Detail& d : reason)
        if (!d.sentence) out.push_back(std::move(d));
    return out;
}

}  // namespace

ScriptSyntaxError::ScriptSyntaxError(int line, int column, const std::string& what,
                                     std::vector<Detail> reason)
    : SimError(static_cast<Status>(0xBFFA6001u),
               "Script syntax error at line " + std::to_string(line) + ", column " +
                   std::to_string(column) + ": " + what + ".",
               syntaxDetails(line, column, std::move(reason))),
      line_(line),
      column_(column),
      detail_(what) {}

// Lists every waveform any branch could generate, not only those one expansion plays.
std::vector<std::string> Script::waveforms() const {
    std::vector<std::string> out;
    collectWaveforms(steps, out);
    return out;
}

std::vector<int> Script::triggers() const {
    std::set<int> set;
    collectTriggers(steps, set);
    return {set.begin(), set.end()};
}

// Stops at the first syntax error by throwing ScriptSyntaxError; no partial list of scripts is
// returned.
std::vector<Script> parseScripts(const std::string& text) {
    Parser parser(tokenize(text));
    return parser.scripts();
}

// The segments' sample counts add up to at most maxSamples. An endless hold, if one is reached, is
// the last segment.
std::vector<ScriptSegment> expandScript(
    const Script& script, ScriptTriggers triggers,
    const std::function<std::int64_t(const std::string&)>& lengthOf, std::int64_t maxSamples) {
    Expander e(triggers, lengthOf, maxSamples);
    e.run(script.steps);
    return std::move(e.segments);
}

std::int64_t scriptLength(const Script& script, ScriptTriggers triggers,
                          const std::function<std::int64_t(const std::string&)>& lengthOf) {
    // The largest int64 serves as an unreachable limit. Measure mode records no segments and
    // enables the shortcuts for repeats and loops.
    Expander e(triggers, lengthOf, std::numeric_limits<std::int64_t>::max(), true);
    e.run(script.steps);
    // -1 stands both for output that never ends and for a count too large for int64.
    return e.endless() || e.done() == std::numeric_limits<std::int64_t>::max() ? -1 : e.done();
}

}  // namespace simbackend
