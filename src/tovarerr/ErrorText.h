// Failures described the same way by the driver and by the back-ends: one builder of
// the error context (code, location, usage items for the translator) and one client
// of the translator that renders it in a language and that language's code page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zuxlator/Flags.h"

namespace tovarerr {

// Translator flags: the base description of a code (error files), and the details of
// a failure (usage items and nested errors), both in the language's code page.
inline constexpr std::uint32_t kBaseFlags = miivi::kMxlToCodePage;
inline constexpr std::uint32_t kDetailFlags =
    miivi::kMxlToCodePage | miivi::kMxlDynamic | miivi::kMxlNested;

// Text given when the translator cannot describe a code (or its details).
inline constexpr const char kNoDescription[] = "Could not retrieve error description";

// The longest base description an error_message buffer holds (256 bytes with the NUL).
inline constexpr std::size_t kMessageBytes = 255;

// One entry of the context's "ordered_data".
struct Item {
    enum class Kind { Usage, Elaboration, Header };
    Kind kind = Kind::Usage;
    std::string key;                  // dictionary key: "kUsageTypeValue"
    std::vector<std::string> values;  // usage value; several make a list ("a, b")
    bool list = false;                // written as a JSON array even with one element
    bool number = false;              // written as a JSON number (attribute ids)
    std::int32_t n = 0;

    static Item usage(std::string key, std::string value);
    static Item usage(std::string key, std::int32_t value);
    static Item usageList(std::string key, std::vector<std::string> values);
    static Item elaboration(std::string key);
    static Item header(std::string key);
};

// The base description of code in language with flags (kBaseFlags: code page of the
// language). kNoDescription when the translator fails; "" for code 0.
std::string describeCode(std::int32_t code, std::uint32_t language,
                         std::uint32_t flags = kBaseFlags);

// The details of a failure with code and items in language (usage items and nested
// errors, kDetailFlags): the error context is built with "error_constant", "file", "line",
// "component" and this driver's translator section holding the items in order, then
// translated. "" when it has none, kNoDescription when the translator fails.
std::string describeItems(std::int32_t code, const std::vector<Item>& items, std::uint32_t language,
                          std::uint32_t flags = kDetailFlags);

// Base description, a blank line, then the details (when there are any).
std::string joinDescription(const std::string& base, const std::string& details);

// Language number of a DriverSetup language code ("en", "fr", "de", "jp", "ko", "ch";
// any case), or -1 for any other text.
int languageOfCode(const std::string& code);

}  // namespace tovarerr
