// Translation through miivi::MxlWrapper, as the driver's error paths call it.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "zuerr/Status.h"
#include "zuxlator/MxlWrapper.h"
#include "zuxlator/TestSupport.h"

using namespace zuxtest;

namespace {

// The status code that most tests translate; the case tables expect its English description to be
// "Function or method not supported."
constexpr int32_t kNotSupported = int32_t(0xBFFA0011);
// The same value written as a C expression: -2147483648 + 0x3FFA0000 + 0x11 wraps in 32 bits to
// 0xBFFA0011. The 0x7 case in the flags test shows that it is echoed back verbatim as
// error_constant in the debug part.
const char kConstant[] = "(((-2147483647L-1) + 0x3FFA0000L) + 0x11)";

// A fresh MxlWrapper is built for each call, so no wrapper state is carried from one translation
// to the next. The translated text is returned, and whether the translation itself succeeded is
// reported through result, which is separate from the status being translated.
std::string translate(int32_t code, const std::string& context, uint32_t language, uint32_t flags,
                      zuerr::Status& result) {
    zuerr::Status status;
    // The code and context go through makeStatus from TestSupport rather than being set on the
    // Status directly.
    makeStatus(status, code, context);
    std::string text;
    miivi::MxlWrapper().translate(status, language, flags, text, result);
    return text;
}

// jsonValue is pasted in raw, so callers must quote strings themselves ("\"0\"") but pass numbers
// and arrays bare. value_type is "string" in every entry, even when the value is a number or an
// array.
std::string usage(const std::string& key, const std::string& jsonValue) {
    return "{\"type\":\"usage\",\"usage\":\"" + key + "\",\"value\":" + jsonValue +
           ",\"value_type\":\"string\"}";
}

// Its text sits under a "comment" key rather than "usage", so the expected output can show that
// this entry kind adds no line.
const std::string kComment = "{\"type\":\"comment\",\"comment\":\"Null parameter received.\"}";

// Languages 4 and 5 are expected to give exactly the English text of language 0, so indexes past
// the three translated languages fall back to English.
TEST(Translate, UnsupportedFunctionInEveryLanguage) {
    struct Case {
        uint32_t language;
        const char* expected;
    } cases[] = {
        {0, "Function or method not supported.\n\nChannel Name: 0"},
        {1, "Fonction ou méthode non prise en charge.\n\nNom de la voie: 0"},
        {2, "Funktion oder Methode wird nicht unterstützt.\n\nKanalname: 0"},
        {3, "関数またはメソッドはサポートされていません。\n\nチャンネル名: 0"},
        {4, "Function or method not supported.\n\nChannel Name: 0"},
        {5, "Function or method not supported.\n\nChannel Name: 0"},
    };
    // The comment entry renders nothing.
    std::string context =
        tovarContext(kConstant, kComment + "," + usage("kUsageTypeChannelName", "\"0\""));
    for (const Case& c : cases) {
        zuerr::Status result;
        // Flags 0x3 ask for the static description plus the dynamic usage lines, joined by a blank
        // line.
        EXPECT_EQ(translate(kNotSupported, context, c.language, 0x3, result), c.expected)
            << "language " << c.language;
        // A zero code in result means the translation itself succeeded; on failure its context is
        // printed to help diagnosis.
        EXPECT_EQ(result.code(), 0) << result.context();
    }
}

// From the cases: 0x1 gives the static description, 0x2 the usage lines, and 0x4 the debug block
// with the component, file, line and rest_of_input_json. With 0x7 all three appear, separated by
// blank lines. Setting 0x40000000 with English leaves the text unchanged.
TEST(Translate, FlagsSelectStaticDynamicAndDebugParts) {
    std::string context = tovarContext(kConstant, usage("kUsageTypeDevice", "\"Dev1\""));
    struct Case {
        uint32_t flags;
        const char* expected;
    } cases[] = {
        {0x40000001, "Function or method not supported."},
        {0x4000000A, "Device: Dev1"},
        {0x7,
         "Function or method not supported.\n\nDevice: Dev1\n\nComponent: Tovar\n"
         "File: src/Tovar/frame/Frame.cpp\nLine: 120\nrest_of_input_json: "
         "{\"error_constant\":\"(((-2147483647L-1) + 0x3FFA0000L) + "
         "0x11)\",\"translator\":\"mxlator_Tovar\"}"},
    };
    for (const Case& c : cases) {
        zuerr::Status result;
        EXPECT_EQ(translate(kNotSupported, context, 0, c.flags, result), c.expected)
            << std::hex << c.flags;
        EXPECT_EQ(result.code(), 0) << result.context();
    }
}

// Flags 0x2 alone drop the static description, so only the rendered entries remain. The number
// 1104130 is 0x10D902 and is shown zero-padded to eight hex digits. A header followed by an
// elaboration form one line. An "empty" entry gives a blank line. A mixed array of strings and a
// number is joined with ", ". A usage key with no dictionary entry is printed as its own label.
TEST(Translate, ItemKindsAndValues) {
    std::string entries = usage("kUsageTypeAttributeId", "1104130") + "," +
                          "{\"type\":\"header\",\"usage\":\"kAuxTermExplanationHeader\"}," +
                          "{\"type\":\"elaboration\",\"usage\":\"kSidlSetupContainsEqual\"}," +
                          "{\"type\":\"empty\"}," +
                          usage("kUsageTypeValidValues", "[\"1\",\"2\",3]") + "," +
                          usage("kUsageTypeNotInAnyDictionary", "\"x\"");
    zuerr::Status result;
    std::string text = translate(kNotSupported, tovarContext(kConstant, entries), 0, 0x2, result);
    EXPECT_EQ(result.code(), 0) << result.context();
    EXPECT_EQ(text,
              "Attribute ID: 0x0010D902\n"
              "Explanation: DriverSetup string cannot contain a '='\n"
              "\n"
              "Valid Values: 1, 2, 3\n"
              "kUsageTypeNotInAnyDictionary: x");
}

TEST(Translate, JapaneseCharacterWithBackslashSecondByte) {
    // "ソ" is 0x83 0x5C in code page 932.
    std::string context = tovarContext(kConstant, usage("kUsageTypeResourceName", "\"PXI1Slot2\""));
    zuerr::Status result;
    // Without the 0x40000000 flag, the Japanese text comes back in UTF-8.
    EXPECT_EQ(translate(kNotSupported, context, 3, 0x2, result), "リソース名: PXI1Slot2");
    // With 0x40000000 added, the same text must come back converted to code page 932.
    std::string cp = translate(kNotSupported, context, 3, 0x40000002, result);
    EXPECT_EQ(result.code(), 0) << result.context();
    EXPECT_EQ(cp, cp932("リソース名: PXI1Slot2"));
    // The 0x5C trail byte must be kept as the second half of the character and must not be dropped
    // or treated as a separate backslash.
    EXPECT_NE(cp.find("\x83\x5C"), std::string::npos);
}

TEST(Translate, EmptyAndAlreadyFailedStatusesGiveNoText) {
    zuerr::Status result;
    // A status with code 0 has nothing to describe; it gives empty text and leaves result at 0.
    EXPECT_EQ(translate(0, tovarContext(kConstant), 0, 0x3, result), "");
    EXPECT_EQ(result.code(), 0);

    zuerr::Status failed;
    failed.setCode(-1);
    // When the out-status already holds an error, translate writes no text and keeps that code
    // rather than overwriting it.
    EXPECT_EQ(translate(kNotSupported, tovarContext(kConstant), 0, 0x3, failed), "");
    EXPECT_EQ(failed.code(), -1);
}

// Without a "translator" key, even flags 0x7 give only the German static description, with no
// usage or debug lines.
TEST(Translate, ContextWithoutTranslatorUsesDefaultTranslator) {
    // Static description only; dynamic flags have no effect.
    std::string context = "{\"error_constant\":\"errorCode\",\"component\":\"Tovar\"}";
    zuerr::Status result;
    EXPECT_EQ(translate(kNotSupported, context, 2, 0x7, result),
              "Funktion oder Methode wird nicht unterstützt.");
    EXPECT_EQ(result.code(), 0) << result.context();
}

TEST(Translate, InvalidLanguageWithCodePageConversionFails) {
    zuerr::Status result;
    // Language 7 is outside the known range. With the code-page flag set, the call fails with
    // -52005.
    std::string text = translate(kNotSupported, "{}", 7, 0x40000001, result);
    EXPECT_EQ(result.code(), -52005);
    std::string ctx = result.context();
    // The failure context names the cause and the requested language under a "zuxlator_debug" key.
    EXPECT_NE(ctx.find("\"zuxlator_debug\":{\"fderrorsparser\":\"invalid language\",\"lang\":7}"),
              std::string::npos)
        << ctx;
    // The error context follows the text for diagnosis.
    EXPECT_EQ(text, "Function or method not supported.\n\n" + ctx);
}

// Each nesting level indents its lines by three more spaces. The middle error holds nested_error
// as a single object, while the inner one is an element of an array, so both forms are exercised.
// Flags 0xB (0x1, 0x2 and 0x8) are set here.
TEST(Translate, NestedErrorsAreIndentedPerLevel) {
    std::string inner =
        "{\"code\":-1074130544,\"translator\":\"mxlator_Tovar\",\"translator_info\":{"
        "\"ordered_data\":[" +
        usage("kUsageTypeValue", "\"7\"") + "]}}";
    std::string middle =
        "{\"code\":-1074118641,\"translator\":\"mxlator_Tovar\",\"nested_error\":[" + inner + "]}";
    std::string context = tovarContext(kConstant, usage("kUsageTypeDevice", "\"Dev1\""));
    // The nested_error member is spliced in just before the closing brace, which assumes
    // tovarContext returns a JSON object text ending in '}'.
    context.insert(context.size() - 1, ",\"nested_error\":" + middle);
    zuerr::Status result;
    std::string text = translate(kNotSupported, context, 0, 0xB, result);
    EXPECT_EQ(result.code(), 0) << result.context();
    EXPECT_EQ(text,
              "Function or method not supported.\n\nDevice: Dev1\n\n"
              "   Invalid frequency.\n\n"
              "      The session handle is not valid.\n"
              "      \n"  // a blank line inside a nested block is indented too
              "      Value: 7");
}

TEST(Translate, MalformedNestedErrorFallsBackToParentOnly) {
    std::string context = tovarContext(kConstant);
    // A nested_error array whose element is a number rather than an error object.
    context.insert(context.size() - 1, ",\"nested_error\":[1]");
    zuerr::Status result;
    // With flags 0x9 and a nested entry that cannot be read, only the parent's description is
    // produced. result still reports success.
    EXPECT_EQ(translate(kNotSupported, context, 0, 0x9, result),
              "Function or method not supported.");
    EXPECT_EQ(result.code(), 0) << result.context();
}

// describeStatusCode takes just a code and a language, with no context. An unknown code gives the
// fixed English "Error description not found" with result 0, and code 0 gives an empty string.
// Language 4 is again expected in English.
TEST(Translate, DescribeStatusCode) {
    struct Case {
        int32_t code;
        uint32_t language;
        const char* expected;
    } cases[] = {
        {int32_t(0xBFFA0058), 0,
         "A null pointer was passed for a parameter that requires a valid pointer."},
        {int32_t(0xBFFA9175), 1,
         "Le nom de ressource correspond à plusieurs périphériques. Utilisez un nom qui désigne un "
         "seul "
         "périphérique."},
        {int32_t(0xBFFA2007), 4, "Invalid waveform handle."},
        {-52006, 2, "Eine für die Fehlerbeschreibung benötigte Ressource wurde nicht gefunden."},
        // "能" and "ソ" have the second byte 0x5C in code page 932.
        {-52003, 3, "メッセージ翻訳機能で内部ソフトウェアエラーが発生しました。"},
        {0x12345, 0, "Error description not found"},
        {0, 0, ""},
    };
    for (const Case& c : cases) {
        zuerr::Status result;
        std::string text;
        miivi::MxlWrapper().describeStatusCode(c.code, c.language, 0, text, result);
        EXPECT_EQ(text, c.expected) << c.code;
        EXPECT_EQ(result.code(), 0) << result.context();
    }
}

// Eight threads run 25 translations each, rotating through languages (t + i) % 4, so every
// language is requested concurrently. context and expected are shared only for reading. Each
// thread counts its mismatches in its own slot of failures, so no two threads write the same
// element. The counts are checked only after every join.
TEST(Translate, ConcurrentTranslationsStayCorrect) {
    const char* expected[] = {
        "Function or method not supported.\n\nChannel Name: 3",
        "Fonction ou méthode non prise en charge.\n\nNom de la voie: 3",
        "Funktion oder Methode wird nicht unterstützt.\n\nKanalname: 3",
        "関数またはメソッドはサポートされていません。\n\nチャンネル名: 3",
    };
    std::string context = tovarContext(kConstant, usage("kUsageTypeChannelName", "\"3\""));
    std::vector<int> failures(8, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                uint32_t language = uint32_t((t + i) % 4);
                zuerr::Status result;
                if (translate(kNotSupported, context, language, 0x3, result) !=
                        expected[language] ||
                    result.code() != 0)
                    ++failures[t];
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

}  // namespace

namespace {

// For each listed code and each language 0 to 3, a description must exist and must differ from the
// English one. A translation that silently fell back to English is caught by that second check.
TEST(Translate, EveryStackStatusIsDescribedInFourLanguages) {
    std::vector<int32_t> codes = {int32_t(0xBFFA0000),
                                  int32_t(0xBFFA0009),
                                  int32_t(0xBFFA0011),
                                  int32_t(0xBFFA004C),
                                  int32_t(0xBFFA0056),
                                  int32_t(0xBFFA0058),
                                  int32_t(0xBFFA0060),
                                  int32_t(0xBFFA1190),
                                  int32_t(0xBFFA9175),
                                  -52000,
                                  -52003,
                                  -52005,
                                  -52006,
                                  -52027,
                                  -52029};
    // The counter is unsigned because 0xBFFA2001 and above exceed INT32_MAX. Each value is
    // converted to int32_t only when it is pushed. Both bounds are inclusive: 13 codes here and 18
    // in the next loop.
    for (uint32_t c = 0xBFFA2001; c <= 0xBFFA200D; ++c)
        codes.push_back(int32_t(c));  // TOVAR_ERROR_*
    for (uint32_t c = 0xBFFA4001; c <= 0xBFFA4012; ++c) codes.push_back(int32_t(c));
    for (int32_t code : codes) {
        std::string english;
        for (uint32_t language = 0; language < 4; ++language) {
            zuerr::Status result;
            std::string text;
            miivi::MxlWrapper().describeStatusCode(code, language, 0, text, result);
            EXPECT_EQ(result.code(), 0) << std::hex << code << " " << result.context();
            EXPECT_NE(text, "Error description not found")
                << std::hex << code << " language " << language;
            if (language == 0)
                english = text;
            else
                EXPECT_NE(text, english)
                    << std::hex << code << " untranslated in language " << language;
        }
    }
}

}  // namespace
