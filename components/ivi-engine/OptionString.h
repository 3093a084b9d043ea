#pragma once

#include <string>
#include <vector>

#include "zu/text/Text.h"
#include "zuivi.h"

namespace zuivi {

// One recognised item of an option string, with its canonical name ("Simulate", ...).
struct OptionItem {
    std::string name;
    std::string value;
};

struct OptionResult {
    ViStatus status = VI_SUCCESS;
    std::string message;  // what was wrong, for the error elaboration
    std::vector<OptionItem> items;
};

// Parses "Name=Value, Name=Value, DriverSetup=..." (names case-insensitive; DriverSetup's value
// runs to the end of the text). A text without '=' is taken whole as the DriverSetup value.
OptionResult parseOptionString(const std::string& text);

// DriverSetup entries ("Tag:value", ';'-separated) of both texts: the caller's replace the
// configured ones of the same tag (case-insensitive) in place, new ones follow.
std::string mergeDriverSetup(const std::string& configured, const std::string& caller);

// The caller's items override the configured ones of the same name, DriverSetup entry by
// entry (mergeDriverSetup); DriverSetup comes last.
std::vector<OptionItem> mergeOptions(const std::vector<OptionItem>& configured,
                                     const std::vector<OptionItem>& caller);
std::string formatOptions(const std::vector<OptionItem>& items);

// Accepts 0/1/true/false/VI_TRUE/VI_FALSE, case-insensitive.
bool parseBoolean(const std::string& text, bool& value);

using zu::text::equalsNoCase;  // ASCII letters
using zu::text::trim;

}  // namespace zuivi
