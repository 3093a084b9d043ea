// Generation scripts of the simulated instrument: the language, its parser and the
// expansion of a script into the segments the output plays.
//
//   script <name>
//     generate <waveform> [subset(<offset>, <length>)] [marker<0-3>(<position>, ...)]
//     repeat <n> | repeat forever | repeat until scriptTrigger<0-3>
//       ...
//     end repeat
//     wait <samples> | wait until scriptTrigger<0-3>
//     if scriptTrigger<0-3>
//       ...
//     [else
//       ...]
//     end if
//     clear scriptTrigger<0-3>
//   end script
//
// Keywords compare without regard to case; names are letters, digits and '_' and start
// with a letter or '_'. '#' starts a comment to the end of the line. One text may hold
// several scripts.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "SimStatus.h"

namespace simbackend {

constexpr int kScriptTriggerCount = 4;
// Deepest nesting of repeat and if blocks a script may use; a deeper block is a syntax
// error at its opening line (the parser, the expansion and the step tree recurse per level).
constexpr int kMaxScriptNesting = 256;

// A syntax error, with the 1-based line and column where it was found. `what` is the English
// reason; `reason` says it for the translator (a sentence, then labelled values).
class ScriptSyntaxError : public SimError {
public:
    ScriptSyntaxError(int line, int column, const std::string& what, std::vector<Detail> reason);
    int line() const { return line_; }
    int column() const { return column_; }
    const std::string& detail() const { return detail_; }

private:
    int line_;
    int column_;
    std::string detail_;
};

struct ScriptMarker {
    int index;                            // 0..3
    std::vector<std::int64_t> positions;  // samples from the start of the generated block
};

struct ScriptStep {
    enum Kind { Generate, Repeat, RepeatForever, RepeatUntil, WaitSamples, WaitUntil, If, Clear };
    Kind kind = Generate;
    int line = 0;
    int column = 0;
    std::string waveform;      // Generate
    std::int64_t offset = 0;   // Generate: subset start
    std::int64_t length = -1;  // Generate: subset length, -1 for the rest
    std::vector<ScriptMarker> markers;
    std::int64_t count = 0;  // Repeat: passes; WaitSamples: samples
    int trigger = -1;        // RepeatUntil, WaitUntil, If, Clear
    std::vector<ScriptStep> body;
    std::vector<ScriptStep> elseBody;  // If
};

struct Script {
    std::string name;
    int line = 0;
    std::vector<ScriptStep> steps;

    // Waveform names in order of first use, each once.
    std::vector<std::string> waveforms() const;
    // Script triggers used, ascending.
    std::vector<int> triggers() const;
};

// Parses every script of `text`; throws ScriptSyntaxError. Two scripts of one text must
// have different names.
std::vector<Script> parseScripts(const std::string& text);

// One stretch of output of an expanded script.
struct ScriptSegment {
    enum Kind { Samples, Hold };
    Kind kind = Samples;
    std::string waveform;     // Samples
    std::int64_t offset = 0;  // Samples: first sample of the waveform
    std::int64_t count = 0;   // samples; -1 for a Hold without end
};

// Script trigger state while a script is expanded: `pending[i]` software edges (or
// always-asserted triggers) that a wait, repeat-until or if may consume.
struct ScriptTriggers {
    std::int64_t pending[kScriptTriggerCount] = {0, 0, 0, 0};
    bool alwaysAsserted[kScriptTriggerCount] = {false, false, false, false};
};

// Expands a script into segments until `maxSamples` samples are covered or the script
// ends. `lengthOf` gives a waveform's size in samples (throws for an unknown name).
// A wait for a trigger that never arrives holds the last value without end.
// Consuming a trigger: wait until, repeat until and a taken if clear it.
std::vector<ScriptSegment> expandScript(
    const Script& script, ScriptTriggers triggers,
    const std::function<std::int64_t(const std::string&)>& lengthOf, std::int64_t maxSamples);

// Samples the script plays before it ends, or -1 when it never ends (a forever loop, or a
// wait for a trigger that has not arrived).
std::int64_t scriptLength(const Script& script, ScriptTriggers triggers,
                          const std::function<std::int64_t(const std::string&)>& lengthOf);

}  // namespace simbackend
