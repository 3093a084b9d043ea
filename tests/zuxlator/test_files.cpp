// Error description files, path variables and language numbers.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstdlib>

#include "platform/Registry.h"
#include "platform/SystemDirs.h"
#include "platform/CodePage.h"
#include "zuxlator/ErrorFiles.h"
#include "zuxlator/Language.h"
#include "zuxlator/Paths.h"
#include "zuxlator/TestSupport.h"

using namespace zuxlator;

namespace {

// An XML declaration line followed by the zudocument line; entries are searched only after such a
// header.
const char kHeader[] = "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<zudocument>\n";

TEST(ErrorFiles, ReadingOneFile) {
    std::string dir = zuxtest::scratchDir("files");
    struct Case {
        const char* name;
        std::string content;
        int32_t code;
        bool found;
        std::string desc;
        int32_t status;
        const char* debug;
    } cases[] = {
        {"capital header",
         "<?XML VERSION=\"1.0\"?>\n<zudocument>\n<zuerror code=\"-5\">\nfive\n</zuerror>\n", -5,
         true, "five", 0, nullptr},
        {"no zudocument line", "<?xml version=\"1.0\"?>\n<zuerror code=\"-5\">\nfive\n</zuerror>\n",
         -5, false, "", 0, nullptr},
        {"not xml", "hello\n<zudocument>\n<zuerror code=\"-5\">\nfive\n</zuerror>\n", -5, false, "",
         0, nullptr},
        {"hex code, lines joined, trailing CR LF removed",
         std::string(kHeader) +
             "<zuerror code=\"0xBFFA0011\">\r\nline one\r\nline two\r\n\r\n</zuerror>\n",
         int32_t(0xBFFA0011), true, "line one\r\nline two", 0, nullptr},
        {"comments are passed over",
         std::string(kHeader) +
             "<zucomment>\n<zuerror code=\"1\">\nin comment\n</zuerror>\n</zucomment>\n"
             "<zuerror code=\"1\">\none\n</zuerror>\n",
         1, true, "one", 0, nullptr},
        {"first entry wins",
         std::string(kHeader) +
             "<zuerror code=\"2\">\nfirst\n</zuerror>\n<zuerror code=\"2\">\nsecond\n</zuerror>\n",
         2, true, "first", 0, nullptr},
        {"search ends at the document end",
         std::string(kHeader) + "</zudocument>\n<zuerror code=\"3\">\nlate\n</zuerror>\n", 3, false,
         "", 0, nullptr},
        {"unreadable code", std::string(kHeader) + "<zuerror code=\"abc\">\nx\n</zuerror>\n", 3,
         false, "", -52006, "Could not successfully read the status data!"},
        {"entry without end", std::string(kHeader) + "<zuerror code=\"4\">\nx\n", 4, false, "",
         -52006, "Bad explanation file. Could not find the end of the status code definition !"},
        // Lines longer than 1023 bytes are read whole, never as several lines.
        {"long xml line",
         "<?xml version=\"1.0\" note=\"" + std::string(2000, 'n') +
             "\"?>\n<zudocument>\n"
             "<zuerror code=\"5\">\nfive\n</zuerror>\n",
         5, true, "five", 0, nullptr},
        {"long entry line",
         std::string(kHeader) + "<zuerror code=\"6\" note=\"" + std::string(1100, 'n') +
             "\">\nsix\n</zuerror>\n",
         6, true, "six", 0, nullptr},
        {"long comment line",
         std::string(kHeader) + "<zucomment>\n" + std::string(1023, 'c') +
             "</zucomment> is no end here\n<zuerror code=\"7\">\nwrong\n</zuerror>\n</zucomment>\n"
             "<zuerror code=\"7\">\nseven\n</zuerror>\n",
         7, true, "seven", 0, nullptr},
        {"long description line",
         std::string(kHeader) + "<zuerror code=\"8\">\n" + std::string(1023, 'd') +
             "</zuerror> is no end here\nlast\n</zuerror>\n",
         8, true, std::string(1023, 'd') + "</zuerror> is no end here\nlast", 0, nullptr},
        {"line over the limit",
         std::string(kHeader) + "<zuerror code=\"9\">\n" + std::string(70000, 'd') +
             "\n</zuerror>\n",
         9, false, "", -52006, "Line 4 is longer than 65536 bytes"},
        {"line over the limit unterminated", std::string(kHeader) + std::string(70000, 'z'), 9,
         false, "", -52006, "Line 3 is longer than 65536 bytes"},
    };
    // One path is rewritten for each case. The return value says whether the code was found, apart
    // from what status holds.
    for (const Case& c : cases) {
        std::string path = dir + "/f.err";
        zuxtest::writeFile(path, c.content);
        Result status;
        std::string desc;
        EXPECT_EQ(findErrorDescriptionFromFile(path, c.code, desc, status), c.found) << c.name;
        EXPECT_EQ(desc, c.desc) << c.name;
        EXPECT_EQ(status.code, c.status) << c.name;
        if (c.debug) {
            EXPECT_NE(status.context.find(c.debug), std::string::npos) << c.name << status.context;
        }
    }
}

TEST(ErrorFiles, DirectorySearch) {
    std::string dir = zuxtest::scratchDir("dirs");
    std::string entry = std::string(kHeader) + "<zuerror code=\"7\">\n";
    zuxtest::writeFile(dir + "/a.TXT", entry + "upper-case extension\n</zuerror>\n");
    zuxtest::writeFile(dir + "/b.xml", entry + "other extension\n</zuerror>\n");
    zuxtest::writeFile(dir + "/c.txt",
                       std::string(kHeader) + "<zuerror code=\"8\">\neight\n</zuerror>\n");
    zuxtest::writeFile(dir + "/d.err", entry + "seven\n</zuerror>\n");
    std::filesystem::create_directories(dir + "/French");
    zuxtest::writeFile(dir + "/French/x.err",
                       std::string(kHeader) + "<zuerror code=\"8\">\nhuit\n</zuerror>\n");

    Result status;
    std::string desc;
    EXPECT_TRUE(findErrorDescriptionFromDir(dir, 7, desc, status));
    EXPECT_EQ(desc, "seven");
    // Language 1 selects the French subdirectory, whose code 8 takes precedence over c.txt's
    // "eight" in the top directory.
    EXPECT_TRUE(findErrorDescriptionFromErrorsDir(dir, 8, 1, desc, status));
    EXPECT_EQ(desc, "huit");
    // Code 7 is not in French, so the search falls back to the top directory and finds d.err's
    // entry.
    EXPECT_TRUE(findErrorDescriptionFromErrorsDir(dir, 7, 1, desc, status));
    EXPECT_EQ(desc, "seven");
    EXPECT_EQ(status.code, 0) << status.context;

    // A missing language directory is an error, not an empty result.
    EXPECT_FALSE(findErrorDescriptionFromErrorsDir(dir, 7, 2, desc, status));
    EXPECT_EQ(status.code, -52006);
    // The path names the directory for language 2, German, which was never created.
    EXPECT_NE(
        status.context.find("\"debug\":\"get file info failed\",\"path\":\"" + dir + "/German\""),
        std::string::npos)
        << status.context;
}

// A leading $_ variable becomes its directory: the temporary directory, ZUSHAREDDIR read from the
// installer registry key, or the common data directory plus Kelmora. Backslashes become '/'. A
// bare variable with nothing after it is refused with -52005, and an unknown variable fails its
// registry lookup with -52006.
TEST(Paths, Expansion) {
    std::string temp = platform::tempDirectory();
    // Expanded paths use '/' throughout, without the directory's trailing separator.
    std::replace(temp.begin(), temp.end(), '\\', '/');
    while (temp.size() > 1 && temp.back() == '/') temp.pop_back();
    std::string common = platform::commonDataDirectory();
    std::replace(common.begin(), common.end(), '\\', '/');
    std::string shareDir;
    ASSERT_EQ(platform::readRegistryString(kInstallerKey, "ZUSHAREDDIR", shareDir),
              platform::RegistryResult::Ok);
    struct Case {
        const char* path;
        std::string expected;
        int32_t status;
        const char* debug;
    } cases[] = {
        {"$_tempDir/zuxlator/x", temp + "/zuxlator/x", 0, nullptr},
        {"$_tempDir\\a\\b", temp + "/a/b", 0, nullptr},
        {"/plain/path", "/plain/path", 0, nullptr},
        {"$_zuShared32Dir/Errors", shareDir + "/Errors", 0, nullptr},
        {"$_commonAppDataDir/Tovar", common + "/Kelmora/Tovar", 0, nullptr},
        {"$_tempDir", "", -52005,
         "{\"zuxlatordll\":\"plugin dll path invalid\",\"dllPath\":\"$_tempDir\"}"},
        {"$noSuchVariable/x", "", -52006, "\"zusysq_debug\":{\"debug\":\"RegOpenKeyEx failed\""},
    };
    for (const Case& c : cases) {
        Result status;
        std::string out;
        // The boolean result must agree with a zero status.
        EXPECT_EQ(expandPath("mxlator_Test", c.path, out, status), c.status == 0) << c.path;
        EXPECT_EQ(status.code, c.status) << c.path << " " << status.context;
        if (c.status == 0) {
            EXPECT_EQ(out, c.expected) << c.path;
        }
        if (c.debug) {
            EXPECT_NE(status.context.find(c.debug), std::string::npos) << status.context;
        }
    }
}

// Languages 0 to 5 index both tables. Language 6 is out of range, so codePageOf sets -52005 yet
// still returns 1252.
TEST(Languages, DirectoriesAndCodePages) {
    const char* dirs[] = {"English", "French", "German", "Japanese", "Korean", "ChineseS"};
    const unsigned pages[] = {1252, 1252, 1252, 932, 949, 936};
    for (uint32_t lang = 0; lang < 6; ++lang) {
        Result status;
        EXPECT_EQ(convertLangToDir(lang, status), dirs[lang]);
        EXPECT_EQ(codePageOf(lang | 0x300, status), pages[lang]);  // bits 8-11 are a hint only
        EXPECT_EQ(status.code, 0);
    }
    Result status;
    EXPECT_EQ(codePageOf(6, status), 1252u);
    EXPECT_EQ(status.code, -52005);
    EXPECT_NE(status.context.find("{\"fderrorsparser\":\"invalid language\",\"lang\":6}"),
              std::string::npos);

    // Invalid input is rejected, never replaced.
    status.clear();
    std::string out;
    // Language 3 uses code page 932, and a lone \x81 cannot be converted from it. The result is
    // -52027, not a substitute character.
    EXPECT_FALSE(mbsToUtf8(3, "\x81", out, status));
    EXPECT_EQ(status.code, -52027);
    status.clear();
    // Language 0 uses 1252, which has no characters for this text, so the conversion is refused.
    EXPECT_FALSE(utf8ToMbs(0, "日本", out, status));
    EXPECT_EQ(status.code, -52027);
}

// Code page 1252 text is converted without the platform's converter when it allows; the
// results (and refusals) must be the converter's.
TEST(Languages, WesternConversionAgreesWithThePlatform) {
    // Mixes ASCII, accented bytes, bytes from 0x80 to 0x9F and an embedded NUL. The three-byte
    // std::string keeps the NUL, so the length, not a terminator, bounds the input.
    const std::string codePageTexts[] = {
        "Valeur minimale",      "Propri\xE9t\xE9", "\xA0\xBF\xC0\xFF", "\x80 euro", "\x81", "\x9F",
        std::string("a\0b", 3),
    };
    for (const std::string& in : codePageTexts) {
        std::string ours = "unset", platformOut = "unset";
        Result status;
        // Language 1 uses 1252, so both sides convert the same bytes. Outputs are compared even
        // when conversion fails, so ours must be left exactly as the platform leaves its output.
        const bool ok = mbsToUtf8(1, in, ours, status);
        EXPECT_EQ(ok, platform::codePageToUtf8(1252, in, platformOut)) << in;
        EXPECT_EQ(ours, platformOut) << in;
    }
    // Valid, truncated and overlong sequences, plus one character outside 1252. Refusals must
    // match the platform as closely as successes.
    const std::string utf8Texts[] = {
        "Propri\xC3\xA9t\xC3\xA9",
        "\xC2\xA0\xC2\xBF\xC3\x80\xC3\xBF",
        "\xE2\x82\xAC",
        "\xC2\x80",
        "\xC2\x9F",
        "\xC3",
        "\xC3\x28",
        "\xC1\xBF",
        "\xC2",
        "\xE6\x97\xA5",
    };
    for (const std::string& in : utf8Texts) {
        std::string ours = "unset", platformOut = "unset";
        Result status;
        const bool ok = utf8ToMbs(2, in, ours, status);
        EXPECT_EQ(ok, platform::utf8ToCodePage(1252, in, platformOut)) << in;
        EXPECT_EQ(ours, platformOut) << in;
    }
}

}  // namespace
