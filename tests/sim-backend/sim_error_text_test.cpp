// Errors raised by the simulator read through the driver: in every language the base
// description comes from the error files and the details from the dictionary of that
// language, the whole text in the language's code page, and the base description is the
// same bytes through Tovar_GetError(vi), Tovar_error_message(vi) and Tovar_error_message(0).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "TovarSim.h"
#include "platform/CodePage.h"
#include "zuivi.h"

namespace {

// Attribute id used as the target of the set calls in raise; formatted as "0x" plus eight
// uppercase hex digits, it is also the expected attribute-id detail value.
constexpr ViAttr kFuncAmplitude = 1250102;

// One session language under test: the DriverSetup value that selects it, the error-table column
// and dictionary that give its expected texts, and the code page the driver's output must decode
// from.
struct Language {
    const char* code;   // DriverSetup "Language:" value
    int column;         // column of the error tables (2 English .. 5 Japanese)
    const char* terms;  // dictionary
    // Passed to platform::codePageToUtf8 to turn the driver's bytes back into UTF-8 before
    // comparing; the tests also compare it with 1252 to decide whether raw and converted texts
    // should differ.
    unsigned codePage;
};

// Korean and Chinese have no texts of their own: English texts in their code pages.
const Language kLanguages[] = {
    {"en", 2, "eng", 1252}, {"fr", 3, "fra", 1252}, {"de", 4, "deu", 1252},
    {"jp", 5, "jpn", 932},  {"ko", 2, "eng", 949},  {"ch", 2, "eng", 936},
};

// std::getline keeps empty cells between separators but gives no trailing empty cell, e.g.
// "a\t\tb" becomes {"a", "", "b"} while "a\t" becomes {"a"}.
std::vector<std::string> split(const std::string& line, char sep) {
    std::vector<std::string> out;
    std::stringstream in(line);
    std::string cell;
    while (std::getline(in, cell, sep)) out.push_back(cell);
    return out;
}

// The UTF-8 static description of code in a column of the IVI error table.
std::string expectedBase(ViStatus code, int column) {
    char hex[16];
    // Formats the code as the table's first column spells it, e.g. 0xBFFA2006u becomes
    // "0xBFFA2006"; the cast to unsigned gives negative statuses their full bit pattern.
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(code));
    // The table is reopened on each call; if it cannot be opened the loop ends at once and the
    // fallback text is returned, which then fails the comparison visibly.
    std::ifstream in(std::string(TOVAR_SOURCE_DIR) + "/share/tovar/errors/Errors/ivi.tsv");
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> cells = split(line, '\t');
        // Rows with fewer than six cells are skipped so columns 2 to 5 can be indexed; an empty
        // cell in the language's column falls back to the English column 2.
        if (cells.size() > 5 && cells[0] == hex)
            return cells[std::size_t(column)].empty() ? cells[2] : cells[std::size_t(column)];
    }
    // Returned rather than thrown so the EXPECT_EQ that uses it reports which code had no row.
    return "no table entry for " + std::string(hex);
}

// The UTF-8 term of key in a dictionary.
std::string term(const char* dictionary, const std::string& key) {
    // The dictionary name picks the file, e.g. "fra" reads fra.terms under the dictionaries
    // directory.
    std::ifstream in(std::string(TOVAR_SOURCE_DIR) + "/src/zuxlator/dictionaries/" + dictionary +
                     ".terms");
    std::string line;
    while (std::getline(in, line)) {
        std::size_t tab = line.find('\t');
        // compare(0, tab, key) is zero only when the text before the first tab equals key exactly,
        // so a key that is a prefix of a longer key does not match; everything after that tab is
        // the term.
        if (tab != std::string::npos && line.compare(0, tab, key) == 0) return line.substr(tab + 1);
    }
    return "no term for " + key;
}

// One error the first test provokes: the name raise dispatches on, the status it must return, and
// the labelled lines its full text must contain.
struct Raised {
    const char* name;
    ViStatus code;
    // Detail lines "<key>: <value>" expected in the elaboration (value "" = any value).
    std::vector<std::pair<std::string, std::string>> details;
};

// Reads the pending text into a fixed 4096-char buffer and drops the status; with vi 0 it reads
// the error kept outside any session, as after a failed init.
std::string errorText(ViSession vi) {
    ViStatus code = 0;
    std::vector<ViChar> buf(4096);
    Tovar_GetError(vi, &code, static_cast<ViInt32>(buf.size()), buf.data());
    return buf.data();
}

// Any name other than the first two falls through to the channel "9" call, which the "invalid
// channel" case relies on.
ViStatus raise(ViSession vi, const std::string& name) {
    if (name == "out of range")
        return Tovar_ConfigureStandardWaveform(vi, "0", 1 /* sine */, 50.0, 0.0, 1000.0, 0.0);
    // Sets the ViReal64 amplitude attribute through the ViInt32 setter, so the driver reports
    // value 5 with attribute type ViReal64.
    if (name == "wrong type") return Tovar_SetAttributeViInt32(vi, "0", kFuncAmplitude, 5);
    // Channel "9" is not among the valid names "0, 1" the expected details list.
    return Tovar_SetAttributeViReal64(vi, "9", kFuncAmplitude, 1.0);
}

TEST(SimErrorText, EveryLanguageEveryQuerySameBaseInTheLanguagesCodePage) {
    char attrId[16];
    // Same formatting as expectedBase, so the attribute-id detail must read "0x" plus eight
    // uppercase hex digits.
    std::snprintf(attrId, sizeof attrId, "0x%08X", static_cast<unsigned>(kFuncAmplitude));
    // Details with an empty value, such as minimum and maximum, only require the labelled line to
    // exist, whatever value follows.
    const Raised kErrors[] = {
        {"out of range",
         IVI_ERROR_INVALID_VALUE,
         {{"kUsageTypeChannelName", "0"},
          {"kUsageTypeAttributeIdentifier", "TOVAR_ATTR_FUNC_AMPLITUDE"},
          {"kUsageTypeAttributeId", attrId},
          {"kUsageTypeValue", "50"},
          {"kUsageTypeMinimum", ""},
          {"kUsageTypeMaximum", ""}}},
        {"wrong type",
         IVI_ERROR_TYPES_DO_NOT_MATCH,
         {{"kUsageTypeChannelName", "0"},
          {"kUsageTypeAttributeIdentifier", "TOVAR_ATTR_FUNC_AMPLITUDE"},
          {"kUsageTypeValue", "5"},
          {"kUsageTypeAttributeType", "ViReal64"}}},
        {"invalid channel",
         IVI_ERROR_UNKNOWN_CHANNEL_NAME,
         {{"kUsageTypeChannelName", "9"},
          {"kUsageTypeAttributeIdentifier", "TOVAR_ATTR_FUNC_AMPLITUDE"},
          {"kUsageTypeValidChannelNames", "0, 1"}}},
    };
    for (const Language& lang : kLanguages) {
        ViSession vi = 0;
        std::string options =
            std::string("Simulate=1, DriverSetup=Model:7302;Language:") + lang.code;
        // On failure there is no session, so the session-less error text is printed to explain
        // why.
        ASSERT_EQ(
            Tovar_InitWithOptions(const_cast<ViRsrc>(""), VI_FALSE, VI_TRUE, options.c_str(), &vi),
            VI_SUCCESS)
            << errorText(0);
        for (const Raised& e : kErrors) {
            SCOPED_TRACE(std::string(lang.code) + ", " + e.name);
            // ASSERT stops this language's run if the call fails differently, since every later
            // check assumes this error is now pending.
            ASSERT_EQ(raise(vi, e.name), e.code);

            ViStatus code = 0;
            // Size query with a zero size and null buffer: it must answer the length including the
            // terminator and leave the error pending, since the read below still returns e.code.
            ViInt32 needed = Tovar_GetError(vi, &code, 0, nullptr);
            ViChar fromVi[256] = {}, fromZero[256] = {};
            ASSERT_EQ(Tovar_error_message(vi, e.code, fromVi), VI_SUCCESS);
            // With vi 0 the base text must be the same bytes as through the session, in every
            // language.
            ASSERT_EQ(Tovar_error_message(0, e.code, fromZero), VI_SUCCESS);
            // Sized from the answer, with at least one element when it is zero or negative;
            // prefilled with 'x' so unwritten bytes are not mistaken for an empty text.
            std::vector<ViChar> buf(std::size_t(needed > 0 ? needed : 1), 'x');
            ASSERT_EQ(Tovar_GetError(vi, &code, needed, buf.data()), VI_SUCCESS);
            EXPECT_EQ(code, e.code);
            const std::string full = buf.data();
            // The size query must be exact: text length plus one terminator.
            EXPECT_EQ(needed, ViInt32(full.size() + 1));

            // Same base bytes through the three queries; GetError adds a blank line and
            // the details.
            EXPECT_STREQ(fromVi, fromZero);
            // Compares the first strlen(fromVi)+2 bytes with the base plus "\n\n", e.g. base "X"
            // requires full to begin "X\n\n".
            ASSERT_EQ(full.compare(0, std::strlen(fromVi) + 2, std::string(fromVi) + "\n\n"), 0)
                << full;

            // The whole text is valid in the language's code page; in UTF-8 its base is the
            // table's text of that language and every detail carries the language's term.
            std::string utf8;
            // A failed conversion means the bytes are not valid in the language's code page.
            ASSERT_TRUE(platform::codePageToUtf8(lang.codePage, full, utf8))
                << "not code page " << lang.codePage << ": " << full;
            std::string base;
            ASSERT_TRUE(platform::codePageToUtf8(lang.codePage, fromVi, base));
            // The base converted back to UTF-8 must equal the table cell for the language's
            // column, or the English one when that cell is empty.
            EXPECT_EQ(base, expectedBase(e.code, lang.column));
            for (const auto& d : e.details) {
                // With an empty value the line is just "term: ", so any value matches; the leading
                // "\n" below anchors it at the start of a line.
                std::string line = term(lang.terms, d.first) + ": " + d.second;
                EXPECT_NE(utf8.find("\n" + line), std::string::npos)
                    << "missing \"" << line << "\" in:\n"
                    << utf8;
            }
            // No untranslated dictionary key may survive into the text.
            EXPECT_EQ(utf8.find("kUsageType"), std::string::npos) << utf8;
            // Skipped for 1252, where the converted text is not checked either way.
            if (lang.codePage != 1252) {
                // Japanese texts differ from UTF-8; the English ones are plain ASCII.
                EXPECT_EQ(full == utf8, lang.column != 5) << full;
            }

            // Nothing pending now: a size query answers 0 and writes nothing.
            ViChar untouched[4] = {'u', 'u', 'u', '\0'};
            // Preset to nonzero so the test sees GetError reset it to 0.
            code = 1;
            // The full read above cleared the error, so even with a non-null buffer the size query
            // answers 0 and writes nothing.
            EXPECT_EQ(Tovar_GetError(vi, &code, 0, untouched), 0);
            EXPECT_EQ(code, 0);
            EXPECT_STREQ(untouched, "uuu");
        }
        // Closed only after all three errors; each iteration began with nothing pending, as
        // checked above.
        EXPECT_EQ(Tovar_close(vi), VI_SUCCESS);
    }
}

// Failures explained by a sentence (calibration) carry it in the session's language too.
TEST(SimErrorText, ExplanationsAreInTheSessionsLanguage) {
    for (const Language& lang : kLanguages) {
        SCOPED_TRACE(lang.code);
        ViSession vi = 0;
        std::string options =
            std::string("Simulate=1, DriverSetup=Model:7302;Language:") + lang.code;
        ASSERT_EQ(
            Tovar_InitWithOptions(const_cast<ViRsrc>(""), VI_FALSE, VI_TRUE, options.c_str(), &vi),
            VI_SUCCESS);
        ViReal64 value = 0;
        // The 0 passed here is reported as the value, below the minimum of 1 the expected text
        // names.
        EXPECT_EQ(Tovar_ReadCalADC(vi, 0, VI_FALSE, &value), IVI_ERROR_INVALID_VALUE);
        std::string utf8;
        ASSERT_TRUE(platform::codePageToUtf8(lang.codePage, errorText(vi), utf8));
        // Exact layout: base, blank line, the explanation sentence, then the two labelled lines,
        // with no trailing newline.
        const std::string expected = expectedBase(IVI_ERROR_INVALID_VALUE, lang.column) + "\n\n" +
                                     term(lang.terms, "kAuxTermSimReadsToAverage") + "\n" +
                                     term(lang.terms, "kUsageTypeValue") + ": 0\n" +
                                     term(lang.terms, "kUsageTypeMinimum") + ": 1";
        EXPECT_EQ(utf8, expected);
        EXPECT_EQ(Tovar_close(vi), VI_SUCCESS);
    }
}

// Failures of the arbitrary memory, generation and scripts: the explanation and every
// labelled value in the session's language and code page, nothing of the instrument's English
// sentence.
TEST(SimErrorText, MemoryAndGenerationFailuresAreInTheSessionsLanguage) {
    ViReal64 samples[16] = {};
    // One out-of-range element at index 5, which the 16-sample case must name; the 7-sample case
    // expects the length failure instead.
    samples[5] = 1.5;
    const struct {
        const char* name;
        ViStatus code;
        std::function<ViStatus(ViSession)> call;
        std::vector<std::pair<std::string, std::string>> lines;  // key, value ("" = sentence)
    } cases[] = {
        {"unknown waveform handle",
         static_cast<ViStatus>(0xBFFA2007u),
         [](ViSession vi) { return Tovar_ClearArbWaveform(vi, 12345); },
         {{"kAuxTermSimArbNoSuchWaveform", ""}, {"kUsageTypeWaveformHandle", "12345"}}},
        {"sample outside -1 to +1",
         static_cast<ViStatus>(0xBFFA2006u),
         [&](ViSession vi) {
             ViInt32 handle = 0;
             return Tovar_CreateWaveformF64(vi, "0", 16, samples, &handle);
         },
         {{"kAuxTermSimArbElementOutOfRange", ""},
          {"kUsageTypeSimElementIndex", "5"},
          {"kUsageTypeValue", "1.5"}}},
        {"waveform length",
         static_cast<ViStatus>(0xBFFA2005u),
         [&](ViSession vi) {
             ViInt32 handle = 0;
             return Tovar_CreateWaveformF64(vi, "0", 7, samples, &handle);
         },
         {{"kAuxTermSimArbWaveformLength", ""},
          {"kUsageTypeValue", "7"},
          {"kUsageTypeModel", "7303"},
          {"kUsageTypeMinimum", "2"},
          {"kUsageTypeMaximum", "67108864"},
          {"kUsageTypeSimWaveformQuantum", "2"}}},
        {"software trigger while idle",
         static_cast<ViStatus>(0xBFFA2002u),
         [](ViSession vi) { return Tovar_SendSoftwareEdgeTrigger(vi, 1004, ""); },
         {{"kAuxTermSimGenSwTriggerWhileIdle", ""}}},
        {"script syntax",
         static_cast<ViStatus>(0xBFFA6001u),
         [](ViSession vi) {
             return Tovar_WriteScript(vi, "0", "script a\n  generate w subset(0, 8\nend script\n");
         },
         {{"kAuxTermSimScriptBadList", ""},
          {"kUsageTypeSimScriptLine", "2"},
          {"kUsageTypeSimScriptColumn", "25"},
          {"kUsageTypeSimScriptExpected", ")"}}},
    };
    for (const Language& lang : kLanguages) {
        // Only French and Japanese are run here.
        if (std::string(lang.code) != "fr" && std::string(lang.code) != "jp") continue;
        ViSession vi = 0;
        std::string options =
            std::string("Simulate=1, DriverSetup=Model:7303;Language:") + lang.code;
        ASSERT_EQ(
            Tovar_InitWithOptions(const_cast<ViRsrc>(""), VI_FALSE, VI_TRUE, options.c_str(), &vi),
            VI_SUCCESS);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(lang.code) + ", " + c.name);
            ASSERT_EQ(c.call(vi), c.code);
            ViChar base[256] = {};
            ASSERT_EQ(Tovar_error_message(vi, c.code, base), VI_SUCCESS);
            std::string expected;
            ASSERT_TRUE(platform::codePageToUtf8(lang.codePage, base, expected));
            // One "\n" here plus one before each line gives the blank line after the base;
            // sentence lines (empty value) carry no colon.
            expected += "\n";
            for (const auto& l : c.lines)
                expected +=
                    "\n" + term(lang.terms, l.first) + (l.second.empty() ? "" : ": " + l.second);
            std::string utf8;
            ASSERT_TRUE(platform::codePageToUtf8(lang.codePage, errorText(vi), utf8));
            EXPECT_EQ(utf8, expected);
        }
        EXPECT_EQ(Tovar_close(vi), VI_SUCCESS);
    }
}

// A damaged calibration store is described in the session's language: what is wrong and
// where (file, line, the text at fault), never the English sentence or a key.
TEST(SimErrorText, DamagedCalibrationStoreInTheSessionsLanguage) {
    // The path comes from the environment; each case overwrites the file and it is removed once
    // both languages are done.
    const char* store = std::getenv("TOVAR_CAL_STORE");  // set by the test's environment
    ASSERT_NE(store, nullptr);
    const std::string path = store;
    const struct {
        const char* content;
        const char* reason;  // explanation key of what is wrong
        const char* line;
        const char* text;  // the text at fault ("" = none shown)
    } cases[] = {
        {"format 9\n", "kAuxTermSimCalDamageFormat", "1", "\"9\""},
        {"format 2\n[device 01AB]\nbogus\nend\n", "kAuxTermSimCalDamageNotAnEntry", "3",
         "\"bogus\""},
        {"format 2\n[device 01AB]\nuser_info = a\n", "kAuxTermSimCalDamageCutShort", "4", ""},
    };
    const Language* languages[] = {&kLanguages[1], &kLanguages[3]};  // French, Japanese
    for (const Language* lang : languages) {
        ViSession vi = 0;
        std::string options =
            std::string("Simulate=1, DriverSetup=Model:7302;Language:") + lang->code;
        ASSERT_EQ(
            Tovar_InitWithOptions(const_cast<ViRsrc>(""), VI_FALSE, VI_TRUE, options.c_str(), &vi),
            VI_SUCCESS);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(lang->code) + ", " + c.reason);
            // The temporary stream truncates, writes and closes at the end of the statement, so
            // the file is complete before the driver reads it.
            std::ofstream(path, std::ios::binary | std::ios::trunc) << c.content;
            ViInt32 year = 0, month = 0, day = 0, hour = 0, minute = 0;
            // Reading the last self-calibration date reads the store, so each damaged content must
            // make this call fail.
            ASSERT_EQ(Tovar_GetSelfCalLastDateAndTime(vi, &year, &month, &day, &hour, &minute),
                      IVI_ERROR_INVALID_FILE_FORMAT);
            const std::string full = errorText(vi);
            std::string utf8;
            ASSERT_TRUE(platform::codePageToUtf8(lang->codePage, full, utf8)) << full;
            if (lang->codePage != 1252) {
                // Japanese text must have been converted from UTF-8, so raw and converted bytes
                // differ.
                EXPECT_NE(full, utf8);  // converted from UTF-8
            }
            std::string expected = expectedBase(IVI_ERROR_INVALID_FILE_FORMAT, lang->column) +
                                   "\n\n" + term(lang->terms, "kAuxTermSimCalStoreDamaged") + "\n" +
                                   term(lang->terms, c.reason) + "\n" +
                                   term(lang->terms, "kUsageTypeFile") + ": " + path + "\n" +
                                   term(lang->terms, "kUsageTypeStoreLine") + ": " + c.line;
            // The cut-short case shows no text; its line "4" is one past the three lines written.
            if (*c.text != '\0')
                expected += "\n" + term(lang->terms, "kUsageTypeStoreText") + ": " + c.text;
            EXPECT_EQ(utf8, expected);
            // A fragment of the instrument's English sentence must not appear in any language.
            EXPECT_EQ(utf8.find("is damaged at line"), std::string::npos) << utf8;
        }
        EXPECT_EQ(Tovar_close(vi), VI_SUCCESS);
    }
    // Reached only when no ASSERT above has stopped the test.
    std::remove(path.c_str());
}

// Failures of the exports: explanation and labelled values in the session's language and
// code page, no English sentence; the instrument's own error queue keeps its English one.
TEST(SimErrorText, ExportFailuresAreInTheSessionsLanguage) {
    using Call = ViStatus (*)(ViSession);
    const struct {
        const char* name;
        Call call;
        ViStatus code;
        const char* explanation;
        std::vector<std::pair<std::string, std::string>> details;  // in order
        const char* queued;  // the instrument's error queue, or nullptr when it keeps none
    } cases[] = {
        {"channel index",
         [](ViSession vi) {
             ViChar name[16];
             // Index 5 lies outside the 1 to 2 range the expected details name.
             return Tovar_GetChannelName(vi, 5, sizeof name, name);
         },
         IVI_ERROR_INVALID_VALUE,
         "kAuxTermSimChannelIndexOutside",
         {{"kUsageTypeValue", "5"}, {"kUsageTypeMinimum", "1"}, {"kUsageTypeMaximum", "2"}},
         nullptr},
        {"no script mode",
         [](ViSession vi) {
             // Model 7302 has no script mode, unlike 7303 in the memory test.
             return Tovar_WriteScript(vi, "0", "script s\n generate w\nend script");
         },
         IVI_ERROR_FUNCTION_NOT_SUPPORTED,
         "kAuxTermSimModelNoScripts",
         {{"kUsageTypeModel", "7302"}},
         nullptr},
        {"user waveform element",
         [](ViSession vi) {
             // Element 1 is 2.5, outside -1 to +1, as the details expect.
             ViReal64 data[] = {0.0, 2.5, 0.0};
             return Tovar_DefineUserStandardWaveform(vi, "1", 3, data);
         },
         static_cast<ViStatus>(0xBFFA2006u),
         "kAuxTermSimUserWaveformElement",
         {{"kUsageTypeSimElementIndex", "1"}, {"kUsageTypeValue", "2.5"}},
         "Element 1 of the user waveform is 2.5, outside -1.0 to +1.0."},
        {"sparse marker",
         [](ViSession vi) {
             ViInt64 size = 0;
             // The marker name "m9" matches none, so even this size query with a null buffer
             // fails.
             return Tovar_GetSparseMarkerIndexes(vi, "m9", 0, nullptr, &size);
         },
         static_cast<ViStatus>(0xBFFA400Eu),
         "kAuxTermSimNoSparseMarker",
         {{"kUsageTypeSimMarkerName", "m9"}},
         "There is no sparse marker named \"m9\"."},
    };
    // Iterates over copies of the French and Japanese entries.
    for (const Language& lang : {kLanguages[1], kLanguages[3]}) {
        ViSession vi = 0;
        std::string options =
            std::string("Simulate=1, DriverSetup=Model:7302;Language:") + lang.code;
        ASSERT_EQ(
            Tovar_InitWithOptions(const_cast<ViRsrc>(""), VI_FALSE, VI_TRUE, options.c_str(), &vi),
            VI_SUCCESS);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(lang.code) + ", " + c.name);
            ASSERT_EQ(c.call(vi), c.code);
            ViChar base[256] = {};
            ASSERT_EQ(Tovar_error_message(vi, c.code, base), VI_SUCCESS);
            std::string expected;
            ASSERT_TRUE(platform::codePageToUtf8(lang.codePage, base, expected));
            // Blank line, explanation, then each detail on its own line in the listed order.
            expected += "\n\n" + term(lang.terms, c.explanation);
            for (const auto& d : c.details)
                expected += "\n" + term(lang.terms, d.first) + ": " + d.second;
            std::string utf8;
            const std::string text = errorText(vi);
            ASSERT_TRUE(platform::codePageToUtf8(lang.codePage, text, utf8)) << text;
            EXPECT_EQ(utf8, expected);
            ViInt32 queued = 0;
            ViChar sentence[256] = {};
            // Reads the instrument's own queue: for queued cases it holds this code and the
            // English sentence in either language; otherwise it answers 0.
            ASSERT_EQ(Tovar_error_query(vi, &queued, sentence), VI_SUCCESS);
            if (c.queued != nullptr) {
                EXPECT_EQ(queued, c.code);
                EXPECT_STREQ(sentence, c.queued);
            } else {
                EXPECT_EQ(queued, 0) << sentence;
            }
        }
        EXPECT_EQ(Tovar_close(vi), VI_SUCCESS);
    }
}

// A language code that names no language is refused by the back-end with an English text
// that names the entry and the valid codes, never a key or an empty text.
TEST(SimErrorText, UnknownLanguageCodeIsRefusedInEnglish) {
    const struct {
        const char* code;
        const char* named;  // what the elaboration must say
    } cases[] = {
        {"xx", "DriverSetup Tag: Language\nValue: xx\nValid Values: en, fr, de, jp, ko, ch"},
        {"english", "DriverSetup Tag: Language\nValue: english\n"},
        {"", "DriverSetup contains an entry with no value.\nDriverSetup Tag: Language"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        ViSession vi = 0;
        // An empty code leaves "Language:" with no value, which the third case expects to be
        // described as an entry with no value.
        std::string options = std::string("Simulate=1, DriverSetup=Model:7302;Language:") + c.code;
        EXPECT_EQ(
            Tovar_InitWithOptions(const_cast<ViRsrc>(""), VI_FALSE, VI_TRUE, options.c_str(), &vi),
            IVI_ERROR_BAD_OPTION_VALUE);
        // A refused init must leave the session handle 0.
        EXPECT_EQ(vi, 0u);
        const std::string text = errorText(0);
        // rfind with position 0 checks that the text starts with the English base description and
        // a blank line.
        EXPECT_EQ(text.rfind("The option string contains an invalid option value.\n\n", 0), 0u)
            << text;
        EXPECT_NE(text.find(c.named), std::string::npos) << text;
        // No dictionary key such as a kUsageType label may appear in the refusal.
        EXPECT_EQ(text.find("kUsage"), std::string::npos) << text;
    }
}

}  // namespace
