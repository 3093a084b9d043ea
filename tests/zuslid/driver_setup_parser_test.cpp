/*
 * Tests the driver-setup parser and the Fgen wrapper built on it. The parser can cut a Language
 * item and pull the DriverSetup text out of an option string, and it can parse Tag:Value lists
 * against tags registered with addTag. Each case builds a fresh DriverSetupParser, so no state
 * carries over between cases. getString answers only after a successful parse, and a Status that
 * already holds an error turns later calls into no-ops. Errors are checked through the Status code
 * and by matching substrings of its JSON context. The last test passes the text that
 * extractLanguage leaves over to the Fgen parser.
 */
#include <gtest/gtest.h>

#include <string>

#include "zuerr/Exception.h"
#include "zuslid/DriverSetupParser.h"
#include "zuslid/FgenDriverSetupParser.h"

namespace {

// The code every malformed-setup case expects. The unsigned literal is cast so it compares
// directly with the signed values code() returns.
const int32_t kBadOption = static_cast<int32_t>(0xBFFA004Cu);

std::string context(const zuerr::Status& s) { return s.context(); }

// Matches the whole member "usage":"<usage>" including the closing quote. A usage name that is
// only a prefix of another, or that appears as some other value, does not count.
bool hasUsage(const zuerr::Status& s, const char* usage) {
    return context(s).find(std::string("\"usage\":\"") + usage + "\"") != std::string::npos;
}

struct Language {
    std::string code;
    std::string stripped;
};

// Buffers are sized by the parser's own constants. Every case expects a zero status, so an
// extraction that reports an error fails at this call.
Language extract(zuslid::DriverSetupParser& p, const char* options) {
    char language[zuslid::kLanguageSize];
    char stripped[zuslid::kStrippedSize];
    zuerr::Status status;
    p.extractLanguage(options, language, stripped, status);
    EXPECT_EQ(status.code(), 0);
    return {language, stripped};
}

// A language item is found only as a Tag:Value entry whose tag is exactly Language, ignoring case
// and blanks. XLanguage, Language=jp, Languagejp and an entry with no ';' before it are left in
// place. The expected stripped texts show exactly what is cut; in the third case that includes the
// DriverSetup= key that held only the language. A long code is cut to 15 characters.
TEST(ExtractLanguage, Cases) {
    struct Case {
        const char* options;
        const char* language;
        const char* stripped;
    } cases[] = {
        {"Simulate=1, DriverSetup=Model:7302; Language:jp", "jp",
         "Simulate=1, DriverSetup=Model:7302; "},
        {"Language : fr", "fr", ""},
        {"Simulate=1, DriverSetup=Language:de;, RangeCheck=1", "de", "Simulate=1,  RangeCheck=1"},
        {"Model:7302;XLanguage:jp", "", "Model:7302;XLanguage:jp"},
        {"Model:7302; ;  LANGUAGE :  ko ;BoardType:PXI", "ko", "Model:7302; ;  BoardType:PXI"},
        {"Model:7302 Language:jp", "", "Model:7302 Language:jp"},
        {"Language=jp", "", "Language=jp"},  // not a DriverSetup item
        {"Languagejp", "", "Languagejp"},
        {"Simulate=1", "", "Simulate=1"},
        {"Model:7305", "", "Model:7305"},
        {"  Language:ch;  ", "ch", ""},
        {"Language:averyveryverylongcode", "averyveryverylo", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        zuslid::DriverSetupParser p;
        Language got = extract(p, c.options);
        EXPECT_EQ(got.code, c.language) << c.options;
        EXPECT_EQ(got.stripped, c.stripped) << c.options;
    }
}

// Null options clear both outputs instead of leaving "xx" and "junk" in them. A null stripped
// buffer is accepted, and then only the language is written.
TEST(ExtractLanguage, NullOptionStringAndNullStripped) {
    zuslid::DriverSetupParser p;
    char language[16] = "xx";
    char stripped[512] = "junk";
    zuerr::Status status;
    p.extractLanguage(nullptr, language, stripped, status);
    EXPECT_STREQ(language, "");
    EXPECT_STREQ(stripped, "");
    p.extractLanguage("Language:fr", language, nullptr, status);
    EXPECT_STREQ(language, "fr");
}

// The value of a DriverSetup= key, matched without case, runs to the next ',' with its blanks
// kept. Text with no '=' at all is returned whole but trimmed. Other options, or a DriverSetup key
// with no '=', give an empty result.
TEST(ExtractDriverSetup, Cases) {
    struct Case {
        const char* options;
        const char* setup;
    } cases[] = {
        {"Simulate=1, RangeCheck=1, DriverSetup=Model:7302; BoardType:PXI",
         "Model:7302; BoardType:PXI"},
        {"driversetup = Model:7302 , Simulate=1", " Model:7302 "},
        {"  Model:7302  ", "Model:7302"},
        {"Simulate=1", ""},
        {"DriverSetup", "DriverSetup"},  // no '=': the whole text
        {"Simulate=1, DriverSetup", ""},
        {" \t\r\n", ""},
    };
    for (const Case& c : cases) {
        zuslid::DriverSetupParser p;
        // Seeded with "stale" so each case also proves the output is overwritten, even with an
        // empty string.
        std::string out = "stale";
        zuerr::Status status;
        p.extractDriverSetup(c.options, out, status);
        EXPECT_EQ(out, c.setup) << c.options;
    }
}

// Every case must fail with kBadOption and the fixed error_constant, file and translator members.
// Non-strict parsing accepts an unknown tag such as Foo unless it repeats, and the repeat check
// ignores case; it names the second spelling, so "model" then "MODEL" reports MODEL. Strict
// parsing rejects any tag not registered.
TEST(Parse, ErrorsAndUsages) {
    struct Case {
        const char* text;
        bool strict;
        const char* usage;  // null: error without usage item
        const char* tag;    // the tag the error names, or null
    } cases[] = {
        {"Model=7302", false, "kSidlSetupContainsEqual", nullptr},
        {"Model 7302", false, "kSidlSetupNotParsed", nullptr},
        {"Model:7302;Model:7303", false, "kSidlRepeatedTag", "Model"},
        {"model:7302;MODEL:7303", false, "kSidlRepeatedTag", "MODEL"},
        {"Foo:1;Foo:2", false, "kSidlRepeatedTag", "Foo"},
        {"Foo:1;Model:7302", true, "kSidlInvalidTag", "Foo"},
        {"Model:", false, nullptr, nullptr},
        {":7302", false, nullptr, nullptr},
        {"Model:7302;BoardType", false, nullptr, nullptr},
        {"Model: ;BoardType:PXI", false, nullptr, nullptr},
        {"Model:7302;;", false, nullptr, nullptr},
        // A tag runs to the first ':', across entries without one.
        {"Foo;Model:7302", true, "kSidlInvalidTag", "Foo;Model"},
        {"Model:7302;;BoardType:PXI", true, "kSidlInvalidTag", ";BoardType"},
    };
    for (const Case& c : cases) {
        zuslid::DriverSetupParser p;
        zuerr::Status status;
        // Model and BoardType are the only registered tags, so strict mode refuses every other
        // tag.
        p.addTag("Model", status);
        p.addTag("BoardType", status);
        p.parse(c.text, c.strict, status);
        EXPECT_EQ(status.code(), kBadOption) << c.text;
        std::string ctx = context(status);
        EXPECT_NE(ctx.find("\"error_constant\":\"ivierrors::ERR_BAD_OPTION_VALUE\""),
                  std::string::npos)
            << ctx;
        EXPECT_NE(ctx.find("\"file\":\"zuslid/DriverSetupParser\""), std::string::npos) << ctx;
        EXPECT_NE(ctx.find("\"translator\":\"mxlator_Tovar\""), std::string::npos) << ctx;
        if (c.usage) {
            EXPECT_TRUE(hasUsage(status, c.usage)) << c.text << " " << ctx;
            EXPECT_NE(ctx.find("\"type\":\"elaboration\""), std::string::npos) << ctx;
            // named is built even when no tag is expected, but it is searched for only when a tag
            // is expected.
            const std::string named = std::string("\"value\":\"") + (c.tag ? c.tag : "") + "\"";
            // The tag usage item must appear exactly when a tag is expected, so tagless errors
            // must not add one.
            EXPECT_EQ(hasUsage(status, "kUsageTypeDriverSetupTag"), c.tag != nullptr) << ctx;
            if (c.tag) {
                EXPECT_NE(ctx.find(named), std::string::npos) << ctx;
            }
        } else {
            EXPECT_EQ(ctx.find("\"usage\""), std::string::npos) << c.text << " " << ctx;
        }
        // found starts true and after is fresh, so kErrorInternalUse here can only mean getString
        // treats the failed parse as no parse at all.
        bool found = true;
        zuerr::Status after;
        p.getString("Model", nullptr, 0, found, after);
        EXPECT_EQ(after.code(), zuslid::kErrorInternalUse) << "failed parse counts as not parsed";
    }
}

// Tags and lookup names are trimmed and compared without case, and values are trimmed. getString
// returns the size needed, the length plus one, when the buffer is missing or too small, and
// copies nothing; otherwise it returns the copied length. For "7302": no buffer gives 5, a 4-byte
// buffer gives 5, and a 5-byte buffer gives 4.
TEST(Parse, ValuesAndLookups) {
    zuslid::DriverSetupParser p;
    zuerr::Status status;
    p.addTag("Model", status);
    p.addTag("BoardType", status);
    p.addTag("Unused", status);
    // Foo and Path are not registered but are kept because parsing is non-strict. Path's value
    // runs past its second ':' to the ';'.
    p.parse("  Foo : 1 ; model : 7302 ;Path:/tmp/a:b;", false, status);
    ASSERT_EQ(status.code(), 0) << context(status);

    bool found = false;
    char buf[16];
    EXPECT_EQ(p.getString(" MODEL ", nullptr, 0, found, status), 5);
    EXPECT_TRUE(found);
    EXPECT_EQ(p.getString("Model", buf, 4, found, status), 5);  // too small: nothing copied
    EXPECT_EQ(p.getString("Model", buf, 5, found, status), 4);
    EXPECT_STREQ(buf, "7302");
    EXPECT_EQ(p.getString("Path", buf, sizeof buf, found, status), 8);
    EXPECT_STREQ(buf, "/tmp/a:b");
    // A registered tag missing from the text yields 0 and found=false with no error. Only a name
    // that was neither registered nor parsed is an internal-use error, as the Nowhere lookup below
    // shows.
    EXPECT_EQ(p.getString("BoardType", buf, sizeof buf, found, status), 0);
    EXPECT_FALSE(found);
    EXPECT_EQ(status.code(), 0);

    std::vector<std::string> order;
    for (const auto& e : p.entries()) order.push_back(e.first);
    // Registered tags come first in addTag order, then new tags in text order. Model keeps its
    // registered spelling although the text wrote "model".
    EXPECT_EQ(order, (std::vector<std::string>{"Model", "BoardType", "Unused", "Foo", "Path"}));

    p.getString("Nowhere", buf, sizeof buf, found, status);
    EXPECT_EQ(status.code(), zuslid::kErrorInternalUse);
    EXPECT_NE(context(status).find("zuapalerr_softwareFaultAPALInternalUseOnly"),
              std::string::npos);
}

// addTag rejects an empty tag, a blank tag and a repeat of a registered tag, each with
// kErrorInternalUse.
TEST(Parse, InternalMisuseAndFailedStatus) {
    for (const char* tag : {"", "  ", "Model"}) {
        zuslid::DriverSetupParser p;
        zuerr::Status status;
        p.addTag("Model", status);
        ASSERT_EQ(status.code(), 0);
        p.addTag(tag, status);
        EXPECT_EQ(status.code(), zuslid::kErrorInternalUse) << "'" << tag << "'";
    }
    zuslid::DriverSetupParser p;
    zuerr::Status status;
    bool found;
    p.getString("Model", nullptr, 0, found, status);  // before parse
    EXPECT_EQ(status.code(), zuslid::kErrorInternalUse);

    // A status that already holds an error makes every operation a no-op.
    p.parse("Model=1", false, status);
    EXPECT_EQ(status.code(), zuslid::kErrorInternalUse);
    // This parse is skipped because status still holds the error. The fresh status below shows it:
    // getString still reports the parser as unparsed.
    p.parse("Model:1", false, status);
    zuerr::Status clean;
    p.getString("Model", nullptr, 0, found, clean);
    EXPECT_EQ(clean.code(), zuslid::kErrorInternalUse) << "parse ran on a failed status";
}

// The wrapper parses on construction and exposes Model and BoardType as optionals. Empty, blank
// (including \v and \f) or null text gives neither. Foo does not stop Model being read, so the
// parse is non-strict, and values keep their inner spaces.
TEST(FgenDriverSetup, ModelAndBoardType) {
    struct Case {
        const char* text;
        const char* model;      // null: absent
        const char* boardType;  // null: absent
    } cases[] = {
        {"Model:7302; BoardType:PXI", "7302", "PXI"},
        {"Model:7302;", "7302", nullptr},
        {"Foo:1;Model:7302", "7302", nullptr},
        {"Capture:/tmp/x.bin;model:Harbor Rev B 325", "Harbor Rev B 325", nullptr},
        {"", nullptr, nullptr},
        {" \v\f ", nullptr, nullptr},
        {nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        zuslid::DriverSetupParser p;
        Tovar::FgenDriverSetupParser f(c.text, p);
        EXPECT_EQ(f.getModel().has_value(), c.model != nullptr) << (c.text ? c.text : "null");
        // Dereferences only when a value is both expected and present, so a mismatch stays a
        // failed check above instead of a crash.
        if (c.model && f.getModel()) {
            EXPECT_EQ(*f.getModel(), c.model);
        }
        EXPECT_EQ(f.getBoardType().has_value(), c.boardType != nullptr);
        if (c.boardType && f.getBoardType()) {
            EXPECT_EQ(*f.getBoardType(), c.boardType);
        }
    }
}

// The wrapper throws a zuerr::ExceptionBase carrying the code where the bare parser would only set
// a Status. Reaching ADD_FAILURE means nothing was thrown.
TEST(FgenDriverSetup, MalformedTextRaises) {
    for (const char* text : {"Model:", "Model=7302", "Model:1;Model:2"}) {
        zuslid::DriverSetupParser p;
        try {
            Tovar::FgenDriverSetupParser f(text, p);
            ADD_FAILURE() << text;
        } catch (const zuerr::ExceptionBase& e) {
            EXPECT_EQ(e.code(), kBadOption) << text;
        }
    }
}

// The language item is cut out first, so the Fgen parser never sees Language as a tag. The same
// parser object serves both steps.
TEST(LanguageThenParse, StrippedSetupFeedsTheModelParser) {
    // Second pass of session open: the engine's DriverSetup text.
    struct Case {
        const char* setup;
        const char* language;
        const char* model;
    } cases[] = {
        {"Model:7302; Language:jp", "jp", "7302"},
        {"Language : fr", "fr", nullptr},
        {"Language:de;Model:7305", "de", "7305"},
    };
    for (const Case& c : cases) {
        zuslid::DriverSetupParser p;
        Language got = extract(p, c.setup);
        EXPECT_EQ(got.code, c.language);
        // got.stripped lives until the end of the loop body, so its c_str() stays valid through
        // the constructor's parse.
        Tovar::FgenDriverSetupParser f(got.stripped.c_str(), p);
        EXPECT_EQ(f.getModel().has_value(), c.model != nullptr) << c.setup;
        if (c.model && f.getModel()) {
            EXPECT_EQ(*f.getModel(), c.model);
        }
    }
}

}  // namespace
