// The shared text helpers: the trim variants, ASCII case and the DriverSetup splitter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zu/text/Text.h"

using namespace zu::text;

// Each row gives an input and what trim, trimSpacesTabs and trimSpace return for it: trim drops
// spaces, tabs, CR and LF but keeps vertical tab and form feed, trimSpacesTabs drops only spaces
// and tabs, and trimSpace drops all six.
TEST(Text, TrimVariantsDifferOnlyInWhatTheyDrop) {
    const struct {
        std::string in, blanks, spacesTabs, space;
    } cases[] = {
        {"  a b \t", "a b", "a b", "a b"},
        {"\r\n a \r\n", "a", "\r\n a \r\n", "a"},
        {"\v\fa\f", "\v\fa\f", "\v\fa\f", "a"},
        {" \t\r\n", "", "\r\n", ""},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trim(c.in), c.blanks) << c.in;
        EXPECT_EQ(trimSpacesTabs(c.in), c.spacesTabs) << c.in;
        EXPECT_EQ(trimSpace(c.in), c.space) << c.in;
    }
    EXPECT_EQ(trimSpaceRight(" a \r\n"), " a");
}

TEST(Text, AsciiCaseLeavesOtherBytes) {
    EXPECT_TRUE(equalsNoCase("DriverSetup", "driversetup"));
    EXPECT_FALSE(equalsNoCase("\xc3\x89", "\xc3\xa9"));  // É and é: not ASCII
    EXPECT_FALSE(equalsNoCase("ab", "abc"));
    EXPECT_EQ(lowerAscii("MiXeD \xc3\x89"), "mixed \xc3\x89");
    // The suffix has to fit inside the text, so "wav" fails against ".wav".
    EXPECT_TRUE(endsWithNoCase("OUT.WAV", ".wav"));
    EXPECT_FALSE(endsWithNoCase("wav", ".wav"));
    // The result is a byte offset: "LANGUAGE" starts at 3 in "a; LANGUAGE:fr", and a start of 1
    // skips the only match.
    EXPECT_EQ(findNoCase("a; LANGUAGE:fr", "Language"), 3u);
    EXPECT_EQ(findNoCase("Language", "Language", 1), std::string::npos);
}

TEST(Text, DriverSetupEntries) {
    auto split = [](const std::string& setup) {
        std::vector<std::string> out;
        for (const SetupEntry& e : splitDriverSetup(setup)) {
            // Every entry's offset must point at its own text within the original setup string.
            EXPECT_EQ(setup.compare(e.offset, e.text.size(), e.text), 0) << setup;
            out.push_back(e.hasColon() ? "[" + e.tag() + "|" + e.value() + "]"
                                       : "[" + e.text + "]");
        }
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(split(""), V{});
    EXPECT_EQ(split("Model:7302"), V({"[Model|7302]"}));
    // Tag and value keep their surrounding spaces, and the empty text after the last semicolon
    // yields no entry.
    EXPECT_EQ(split(" Model : 7302 ;Lang:fr;"), V({"[ Model | 7302 ]", "[Lang|fr]"}));
    // Only the first colon splits, so "b:c:d" gives tag b and value c:d; the empty field between
    // two semicolons is kept.
    EXPECT_EQ(split("a;;b:c:d"), V({"[a]", "[]", "[b|c:d]"}));
    EXPECT_EQ(split(";"), V({"[]"}));
}
