/*
 * Tests the option-string parser and merger. Each parse case checks three things: the status, the
 * items as formatOptions writes them back, and that a message is present only on failure. The
 * cases show several rules: names match in any letter case and come back in one spelling, and
 * TRUE, vi_false and VI_TRUE become 1 or 0. A text with no '=' becomes DriverSetup, and a later
 * duplicate wins. A failed parse leaves no items. The merge tests parse a configured and a caller
 * string and compare the formatted result of mergeOptions.
 */
#include <gtest/gtest.h>

#include "OptionString.h"

namespace {

struct Case {
    const char* text;
    ViStatus status;
    const char* formatted;  // items after parsing, as formatOptions writes them
};

TEST(OptionString, ParsesNamesValuesAndErrors) {
    // DriverSetup takes the rest of the text, commas included, so Extra=1 stays inside its value
    // rather than failing as an unknown name. A trailing comma adds no item.
    const Case cases[] = {
        {"", VI_SUCCESS, ""},
        {"  ", VI_SUCCESS, ""},
        {"Simulate=1", VI_SUCCESS, "Simulate=1"},
        {"simulate = TRUE , rangecheck=vi_false", VI_SUCCESS, "Simulate=1, RangeCheck=0"},
        {"Cache=0, QueryInstrStatus=1, RecordCoercions=VI_TRUE, InterchangeCheck=false", VI_SUCCESS,
         "Cache=0, QueryInstrStatus=1, RecordCoercions=1, InterchangeCheck=0"},
        {"Simulate=1, DriverSetup=Model:7302; BoardType:PXI, Extra=1", VI_SUCCESS,
         "Simulate=1, DriverSetup=Model:7302; BoardType:PXI, Extra=1"},
        {"DriverSetup=", VI_SUCCESS, "DriverSetup="},
        {"Model:7302; Language:jp", VI_SUCCESS, "DriverSetup=Model:7302; Language:jp"},
        {"Simulate=1,", VI_SUCCESS, "Simulate=1"},
        {"Simulate=0, Simulate=1", VI_SUCCESS, "Simulate=1"},
        {"Simulate=2", IVI_ERROR_BAD_OPTION_VALUE, ""},
        {"Simulate=", IVI_ERROR_BAD_OPTION_VALUE, ""},
        {"Simulation=1", IVI_ERROR_BAD_OPTION_NAME, ""},
        {"=1", IVI_ERROR_MISSING_OPTION_NAME, ""},
        {"Simulate, Cache=1", IVI_ERROR_MISSING_OPTION_VALUE, ""},
    };
    for (const auto& c : cases) {
        const zuivi::OptionResult r = zuivi::parseOptionString(c.text);
        EXPECT_EQ(r.status, c.status) << c.text;
        EXPECT_EQ(zuivi::formatOptions(r.items), c.formatted) << c.text;
        // An error status always carries a message, and a success never does.
        EXPECT_EQ(r.message.empty(), c.status == VI_SUCCESS) << c.text;
    }
}

// Caller items replace configured ones of the same name, and DriverSetup comes out after Simulate
// even though it was the only configured item. An empty caller list leaves the configured items as
// they were.
TEST(OptionString, CallerOverridesConfiguredAndDriverSetupStaysLast) {
    const auto configured = zuivi::parseOptionString("DriverSetup=Model:1").items;
    const auto caller = zuivi::parseOptionString("Simulate=1, DriverSetup=Model:2").items;
    EXPECT_EQ(zuivi::formatOptions(zuivi::mergeOptions(configured, caller)),
              "Simulate=1, DriverSetup=Model:2");
    EXPECT_EQ(zuivi::formatOptions(zuivi::mergeOptions(configured, {})), "DriverSetup=Model:1");
}

// A logical name's DriverSetup keeps the entries the caller does not give.
TEST(OptionString, DriverSetupMergesEntryByEntry) {
    // The caller's entries replace configured entries with the same key in any case (MODEL
    // replaces Model in place), and new keys are appended. Entries are rejoined with ';' and no
    // spaces. An empty caller DriverSetup or empty entries (';;') add nothing, and an entry
    // without a colon is kept as written.
    const struct {
        const char* configured;
        const char* caller;
        const char* merged;
    } cases[] = {
        {"Simulate=1, DriverSetup=Model:7311;Language:jp", "DriverSetup=Language:fr",
         "Simulate=1, DriverSetup=Model:7311;Language:fr"},
        {"DriverSetup=Model:7311", "RangeCheck=0, DriverSetup=language : de; CaptureLength:10",
         "RangeCheck=0, DriverSetup=Model:7311;language : de;CaptureLength:10"},
        {"DriverSetup=Model:7311; Capture:/tmp/a.wav", "DriverSetup=MODEL:7302",
         "DriverSetup=MODEL:7302;Capture:/tmp/a.wav"},
        {"DriverSetup=Model:7311", "DriverSetup=", "DriverSetup=Model:7311"},
        {"Simulate=1", "DriverSetup=Model:7302", "Simulate=1, DriverSetup=Model:7302"},
        {"DriverSetup=Model:7311;;", "DriverSetup=Language", "DriverSetup=Model:7311;Language"},
    };
    for (const auto& c : cases) {
        const auto configured = zuivi::parseOptionString(c.configured).items;
        const auto caller = zuivi::parseOptionString(c.caller).items;
        EXPECT_EQ(zuivi::formatOptions(zuivi::mergeOptions(configured, caller)), c.merged)
            << c.configured << " + " << c.caller;
    }
}

}  // namespace
